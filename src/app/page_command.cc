/*
 * Maps each page command to its stored label and to its French and English display names, using
 * the one table kNames. Every lookup scans the table linearly. PageCommandFromLabel reverses
 * PageCommandLabel, so labels kept for the page list's undo steps read back as the same command.
 */
#include "app/page_command.h"

#include <array>

namespace pagimo::app {

namespace {

struct Names {
    TPageCommand command;
    const char* label;
    const char* french;
    const char* english;
};

constexpr std::array kNames{
    Names{TPageCommand::Delete, "delete", "Suppression", "Delete"},
    Names{TPageCommand::Move, "move", "Déplacement", "Move"},
    Names{TPageCommand::Rotate, "rotate", "Rotation", "Rotate"},
    Names{TPageCommand::Crop, "crop", "Recadrage", "Crop"},
    Names{TPageCommand::Paste, "paste", "Collage", "Paste"},
    Names{TPageCommand::Load, "load", "Ajout de fichiers", "Add files"},
    Names{TPageCommand::Scan, "scan", "Numérisation", "Scan"},
    Names{TPageCommand::PutBack, "put back", "Remise des pages vides", "Put back blank pages"},
};

const Names& names(TPageCommand command) {
    for (const Names& n : kNames)
        if (n.command == command) return n;
    // Every enumerator has an entry, so this fallback to the first entry (Delete) is reached only
    // for a value outside the enum.
    return kNames.front();
}

}  // namespace

std::string PageCommandName(TPageCommand command, bool english) {
    return english ? names(command).english : names(command).french;
}

std::string PageCommandLabel(TPageCommand command) { return names(command).label; }

// The label must match exactly, including case. On false, command keeps whatever it held before
// the call.
bool PageCommandFromLabel(const std::string& label, TPageCommand& command) {
    for (const Names& n : kNames)
        if (label == n.label) {
            command = n.command;
            return true;
        }
    return false;
}

}  // namespace pagimo::app
