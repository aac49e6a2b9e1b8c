#pragma once
// The commands that change pages, as the undo and redo buttons name them.

#include <string>

namespace pagimo::app {

enum class TPageCommand { Delete, Move, Rotate, Crop, Paste, Load, Scan, PutBack };

// The command's name in the window's language ("Rotation", "Rotate").
std::string PageCommandName(TPageCommand command, bool english);
// The command a label of the page list's undo steps stands for; false for an unknown label.
bool PageCommandFromLabel(const std::string& label, TPageCommand& command);
// The label the page list keeps for a step of the command.
std::string PageCommandLabel(TPageCommand command);

}  // namespace pagimo::app
