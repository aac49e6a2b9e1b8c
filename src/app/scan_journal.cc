/*
 * Turns journal line identifiers into their French or English text, and writes the window's
 * journal to a log file. JournalText indexes a fixed table in TJournalLine order. SaveJournalAsLog
 * names the file after the local time, in the program folder, and writes every line through
 * WriteJournalFile. When that raises a std::exception, it copies the error and every line to the
 * given stream instead and returns an empty path.
 */
#include "app/scan_journal.h"

#include "app/main_window.h"
#include "platform/error.h"
#include "platform/program_folder.h"
#include "platform/stream.h"

#include <array>
#include <ostream>

namespace pagimo::app {

namespace {

// One row of the table: the same journal line in each language.
struct TJournalTexts {
    const char* French;
    const char* English;
};

// In the order of TJournalLine; the texts stand exactly as the workstation has always written
// them, misspellings included.
constexpr std::array<TJournalTexts, 35> kJournalTexts = {{
    {"Aucun numériseur disponible!", "No scanner found!"},
    {"Numériser sur ", "Scanning on "},
    {"Initialisation du numériseur", "Initialisation"},
    {"Résolution de ", "Resolution of "},
    {"Recto/verso activé", "Activating both side"},
    {"Recto/verso désactivé", "Desactivating both side"},
    {"Détection des bords activée", "Autoborder on"},
    {"Détection des bords désactivée", "Autoborder off"},
    {"Detection des pages vide activée", "Auto discarde blank page on"},
    {"Detection des pages vide désactivée", "Auto discarde blank page off"},
    {"Rotation automatique activée", "Autorotate on"},
    {"Rotation automatique déactivée", "Autorotate off"},
    {"A partir du plateau", "Use glass"},
    {"A partir du chargeur", "Use feeder"},
    {"Avec dialogue", "Use dialog"},
    {"Sans dialogue", "No dialog"},
    {"Couleur", "Color"},
    {"Noir et blanc", "Black and white"},
    {"Sauvegarde automatique dans", "Auto save in"},
    {"Numérisation en cours...", "Scanning in progress"},
    {"Analyse de taille du papier page ", "Sofware paper detection"},
    {" Pourcentage de blanc :", " White percent :"},
    {"8.5 x 11 ajustement de la taille en cours ", "8.5 x 11 size Ajustment in progress"},
    {"8.5 x 14", "8.5 x 14"},
    {"Bords redressés et rognés par le numériseur", "Pages straightened and cropped by the scanner"},
    {"Bords redressés et rognés par le programme", "Pages straightened and cropped by the program"},
    {"Pages vides écartées par le numériseur", "Blank pages discarded by the scanner"},
    {"Pages vides mises de côté par le programme", "Blank pages set aside by the program"},
    {"Pages remises à l'endroit par le numériseur", "Pages turned upright by the scanner"},
    {"Pages remises à l'endroit par le programme", "Pages turned upright by the program"},
    {"Pages sans couleur enregistrées en gris ou en noir et blanc", "Pages without colour saved in grey or black and white"},
    {" page(s) vide(s) laissée(s) hors du document", " blank page(s) left out of the document"},
    {"Aucune page enregistrée : toutes les pages sont vides, pages mises de côté : ", "No page saved: every page is blank, pages set aside: "},
    {"Pas d'écran pour le dialogue du numériseur : numérisation sans dialogue", "No display for the scanner's dialog: scanning without it"},
    {"Numérisation annulée dans le dialogue du numériseur", "Scanning cancelled in the scanner's dialog"},
}};

constexpr const char* kLogPrefix = "kapi_";
constexpr const char* kLogExtension = ".log";

}  // namespace

const char* JournalText(TJournalLine line, bool english) {
    // at() throws std::out_of_range for a value past the table's 35 entries rather than reading
    // beyond it, so the table's order must match TJournalLine exactly.
    const TJournalTexts& texts = kJournalTexts.at(static_cast<std::size_t>(line));
    return english ? texts.English : texts.French;
}

std::string LogFileName(const platform::LocalDateTime& time) {
    // The name is the prefix, then the time formatted with the log pattern, then the extension.
    return kLogPrefix + platform::formatDateTime(platform::kLogNamePattern, time) + kLogExtension;
}

void WriteJournalFile(const std::vector<std::string>& lines, const std::string& path) {
    std::string text;
    // Every line ends with a newline, the last one too, so the file's text is built whole and goes
    // out in a single write.
    for (const std::string& line : lines) text += line + "\n";
    platform::FileStream file(path, platform::FileMode::Create);
    // A short write counts as a failure: the stream's error number is raised together with the
    // path, and finish is reached only after a complete write.
    if (file.write(text.data(), text.size()) != text.size()) {
        const int reason = file.lastError();
        platform::throwFileError("Cannot write the log file", path, reason);
    }
    file.finish();
}

std::string SaveJournalAsLog(const TForm1& form, std::ostream& fallback) {
    // The path is settled before the try, so a failed write can still be reported against it.
    const std::string path =
        platform::joinPath(platform::programFolder(), LogFileName(platform::localNow()));
    try {
        WriteJournalFile(form.Memo1.Lines(), path);
        return path;
    } catch (const std::exception& error) {
        // Any std::exception, including the file error above, sends its message and then every
        // journal line to `fallback`, so the run's record is not lost; the empty return tells the
        // caller that no file was made.
        fallback << error.what() << "\n";
        for (const std::string& line : form.Memo1.Lines()) fallback << line << "\n";
        // Flushed here because callers such as endByFailure close the window right after.
        fallback.flush();
        return {};
    }
}

}  // namespace pagimo::app
