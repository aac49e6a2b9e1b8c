#pragma once
// The scan command's settings: the window's options, read on the window's thread, and their
// way into the TWAIN parameter set, on the scan thread (the first look at a value list opens the
// scanner, which can take seconds), each step reported as a journal line.

#include "clean/blank_page.h"
#include "clean/clean_page.h"
#include "twain/twain_params.h"

#include <functional>
#include <optional>
#include <string>

namespace pagimo::app {

class TForm1;

// What the options of the window said when the scan began.
struct TScanOptions {
    std::string Source;      // the text of Sources
    int SizeItem = -1;       // num_taille
    std::string Resolution;  // the text of ppp
    bool Duplex = false;
    bool Border = false;
    bool Blank = false;
    bool Rotate = false;
    bool Glass = false;
    bool Dialog = false;
    bool Colour = false;
    bool AutoSave = false;   // started with arguments: the journal names the folder
    std::string Directory;
    double BlankThreshold = clean::kDefaultBlankThreshold;  // seuilvide=, percent of content
    bool ColourAuto = false;  // couleurauto: colour pages without colour kept grey or 1 bit
};

// seuilvide= as a share of content in percent ("0.05" or "0,05", from 0 to 100); nothing when
// the text is none of those.
std::optional<double> ParseBlankThreshold(const std::string& text);

TScanOptions ReadScanOptions(const TForm1& form);

// Gives the parameter set the options, in the order it receives them, and hands each journal
// line to `journal` on the way. Throws what the parameter set throws, and for a resolution that
// is no number. The answer: the cleaning steps the scanner cannot do, which the program does
// to each page it delivers.
clean::TCleanSteps ApplyScanOptions(const TScanOptions& options, twain::TTwainParams& params, bool english,
                      const std::function<void(std::string line)>& journal);

}  // namespace pagimo::app
