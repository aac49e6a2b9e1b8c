#pragma once
// The journal of a scan: its lines in French and in English, and the log file a run that ends by
// a failure leaves in the program folder.

#include "platform/date_time.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace pagimo::app {

class TForm1;

enum class TJournalLine {
    NoScanner,
    ScanOn,          // followed by the source name
    Initialisation,
    ResolutionOf,    // followed by the resolution and " ppp"
    DuplexOn,
    DuplexOff,
    BorderOn,
    BorderOff,
    BlankOn,
    BlankOff,
    RotateOn,
    RotateOff,
    Glass,
    Feeder,
    Dialog,
    NoDialog,
    Colour,
    BlackAndWhite,
    AutoSaveIn,
    Scanning,
    PaperSizePage,   // followed by the page index
    WhitePercent,    // followed by the share and "%"
    LetterAdjust,    // "8.5 x 11 " and the adjustment text
    LegalKept,       // "8.5 x 14"
    // Which side does a cleaning step the window asked for: the scanner, or the program when
    // the scanner cannot.
    BorderByScanner,
    BorderByProgram,
    BlankByScanner,
    BlankByProgram,
    RotateByScanner,
    RotateByProgram,
    ColourWhereNeeded,
    BlankPagesLeftOut,  // preceded by their count
    OnlyBlankPages,     // followed by their count
    DialogNotShown,     // the scanner's dialog was asked for where there is no display
    DialogCancelled,
};

// The text of a journal line; French unless `english`.
const char* JournalText(TJournalLine line, bool english);

// "kapi_" + the date and time with the log pattern + ".log" (no day: kapi_202403aa143012123.log).
std::string LogFileName(const platform::LocalDateTime& time);

// Writes the lines, one per line, into `path` (replacing a file of that name); raises
// platform::Error naming the file and the reason.
void WriteJournalFile(const std::vector<std::string>& lines, const std::string& path);

// Saves the journal of the window as a log file in the program folder, named by the current
// time; the answer is its path. When the file cannot be written, the reason and the journal go
// to `fallback` instead and the answer is empty: the journal of a failed run is never lost.
std::string SaveJournalAsLog(const TForm1& form, std::ostream& fallback);

}  // namespace pagimo::app
