// Searchable PDF from scanned text, side by side with the tools a Linux user would otherwise
// chain, in one run:
//  - 20 Letter pages of typed text at 300 dpi (1-bit, one G4 TIFF each): pagimo-save --ocr,
//    whose workers read the pages on every core, against the tesseract program run page by
//    page into one-page PDFs joined by qpdf --empty --pages. Both read French and English. The
//    words each found (pdftotext of each document) are compared with the words drawn, and with
//    each other.
//  - what a scan loses when recognition runs beside it: the test device's feeder (10 colour
//    Letter pages at 300 dpi) acquired in-process with each page queued for recognition as it
//    comes, as the window does, against the same scan with recognition off; as fast as the test
//    device goes, and at the pace of an office feeder (about 60 pages a minute).

#include "command_timing.h"
#include "scan_beside.h"

#include "app/background_encoder.h"
#include "drawn/text_page.h"
#include "imaging/page_strip_io.h"
#include "platform/ordered_work.h"
#include "tiff/tiff_save.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace pagimo;

constexpr int kPages = 20;
constexpr int kRuns = 2;  // the slower of two: a run of the tools takes minutes
constexpr const char* kLanguages = "fra+eng";
constexpr double kOcrGoal = 0.6;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

double medianSeconds(const std::string& command) { return bench::medianSeconds(command, kRuns); }

std::string outputOf(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return text;
}

using bench::Folder;

// Each page as a one-page G4 TIFF, as a scanner's own software might leave it; the words drawn,
// in reading order over all pages.
std::vector<std::string> writePages(const Folder& folder, std::string& inputs) {
    std::vector<std::string> words;
    for (int i = 0; i < kPages; ++i) {
        ocr::testing::TTextPage page = ocr::testing::DrawProsePage(static_cast<std::uint32_t>(i + 1), imaging::pf1g);
        for (const std::string& word : ocr::testing::WordsOf(page.Words)) words.push_back(word);
        imaging::TPageStripIO io;
        const int k = io.Pages().AppendPage();
        io.Pages().SetPageBitmap(k, std::move(page.Bitmap));
        imaging::TImageParams& params = io.Pages().PageParams(k);
        params.BitsPerSample = 1;
        params.SamplesPerPixel = 1;
        params.DpiX = params.DpiY = ocr::testing::kPageDpi;
        params.TiffCompressionMode = imaging::TiffCompressG4;
        char name[32];
        std::snprintf(name, sizeof name, "page-%02d.tif", i + 1);
        tiff::SavePagesToTiffFile(io, folder.file(name), false);
        inputs += " " + quoted(folder.file(name));
    }
    return words;
}

std::string tesseractChain(const Folder& folder, const std::string& output) {
    const std::string pages = quoted(folder.file("page-")), parts = quoted(folder.file("tesseract-"));
    return "set -e; for f in " + pages + "*.tif; do n=$(basename \"$f\" .tif); tesseract \"$f\" " + parts +
           "\"$n\" -l " + kLanguages + " --dpi 300 pdf >/dev/null 2>&1; done; qpdf --empty --pages " + parts +
           "*.pdf -- " + quoted(output);
}

struct TReading {
    std::vector<std::string> words;
    std::size_t errors = 0;  // against the words drawn
};

TReading readBack(const std::string& pdf, const std::vector<std::string>& drawn) {
    TReading reading;
    reading.words = ocr::testing::WordsOf(outputOf("pdftotext " + quoted(pdf) + " -"));
    reading.errors = ocr::testing::WordErrors(drawn, reading.words);
    return reading;
}

// The window keeps its workers and their engines for the session: they are made, and have read
// a page, before the scans are timed.
void warmUp(app::TBackgroundEncoder& encoder) {
    imaging::TPageStripIO io;
    for (int i = 0; i < static_cast<int>(platform::CoreCount()); ++i)
        io.Pages().SetPageBitmap(io.Pages().AppendPage(), ocr::testing::DrawTextPage(imaging::pf1g).Bitmap);
    encoder.awaitRecognition(io.Pages(), kLanguages, {});
}

void compareScans() {
    bench::prepareTestDevice();
    bench::scanSeconds(nullptr, 0);  // SANE's start and the device list, apart
    app::TBackgroundEncoder encoder(platform::CoreCount());
    warmUp(encoder);
    const bench::TBesideWork reading{[&](imaging::TPageList& pages, int) { encoder.recognize(pages, kLanguages); },
                                     [&](imaging::TPageList& pages) { encoder.awaitRecognition(pages, kLanguages, {}); }};
    bench::compareScans(reading);
}

}  // namespace

// With "scan", only the scan's comparison.
int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "scan") {
        compareScans();
        return 0;
    }
    const Folder folder("pagimo-ocr-compare");
    std::string inputs;
    const std::vector<std::string> drawn = writePages(folder, inputs);

    const std::string ours = folder.file("ours.pdf"), theirs = folder.file("theirs.pdf");
    const double ourSeconds = medianSeconds(quoted(PAGIMO_SAVE_PROGRAM) + " --ocr=" + kLanguages + " " + quoted(ours) + inputs);
    const double theirSeconds = medianSeconds(tesseractChain(folder, theirs));
    const TReading ourReading = readBack(ours, drawn), theirReading = readBack(theirs, drawn);
    const double ratio = ourSeconds / theirSeconds;

    std::printf("\n%-58s %8s %8s %7s %6s\n", "work", "pagimo", "tools", "ratio", "goal");
    std::printf("%-58s %7.3fs %7.3fs %7.2f %6.2f %s\n", "OCR of 20 text pages at 300 dpi (tesseract pdf + qpdf)", ourSeconds,
                theirSeconds, ratio, kOcrGoal, ratio <= kOcrGoal ? "met" : "missed");
    std::printf("  words drawn %zu; word errors: pagimo %zu (%.2f%%), tesseract %zu (%.2f%%); between the two %zu\n",
                drawn.size(), ourReading.errors, 100.0 * ourReading.errors / drawn.size(), theirReading.errors,
                100.0 * theirReading.errors / drawn.size(), ocr::testing::WordErrors(theirReading.words, ourReading.words));
    std::printf("  sizes: pagimo %ju bytes, tesseract + qpdf %ju bytes\n\n", fs::file_size(ours), fs::file_size(theirs));

    std::printf("%-58s %8s %8s %7s\n", "scan with recognition beside it", "alone", "beside", "loss");
    compareScans();
    return 0;
}
