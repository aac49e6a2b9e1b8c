#pragma once
// Running the built pagimo-save from a test: its path, its status and what it printed.

#include "support/temp_dir.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace pagimo::testing {

inline constexpr int kSaveToolUsageError = 2;
inline constexpr int kSaveToolSaveError = 1;

// The build folder's program: ctest names the folder in PAGIMO_BINARY_DIR.
inline std::string SaveToolProgram() {
    if (const char* build = std::getenv("PAGIMO_BINARY_DIR")) return std::string(build) + "/pagimo-save";
    return "pagimo-save";
}

inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

struct TToolRun {
    int Status;
    std::string Output;  // stdout and stderr
};

inline TToolRun RunSaveTool(const std::string& arguments) {
    TToolRun run;
    run.Status = runCommand(Quoted(SaveToolProgram()) + " " + arguments, &run.Output);
    return run;
}

// What a reader program printed, or a line saying it failed.
inline std::string ReaderOutput(const std::string& commandLine) {
    std::string output;
    if (runCommand(commandLine, &output) != 0) return "FAILED: " + commandLine + "\n" + output;
    return output;
}

// One row of `pdfimages -list`: an image of the document as poppler reads it.
struct TListedImage {
    int Page = 0;
    int Width = 0, Height = 0;
    std::string Colour;  // gray, rgb...
    int Components = 0;
    std::string Encoding;  // jpeg, ccitt...
};

// The images of a PDF, in page order; empty when pdfimages fails.
inline std::vector<TListedImage> ListPdfImages(const std::string& path) {
    std::string output;
    if (runCommand("pdfimages -list " + Quoted(path), &output) != 0) return {};
    std::vector<TListedImage> images;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        TListedImage image;
        std::string number, type;
        // page num type width height color comp bpc enc ...
        if (!(fields >> image.Page >> number >> type >> image.Width >> image.Height >> image.Colour >>
              image.Components))
            continue;  // the heading lines
        int bitsPerComponent = 0;
        fields >> bitsPerComponent >> image.Encoding;
        images.push_back(image);
    }
    return images;
}

}  // namespace pagimo::testing
