// The saves side by side with the tools a Linux user would otherwise chain, in one run, each
// row timed as whole programs (median of a few runs; this machine is shared):
//  - 20 typed black-and-white Letter pages at 300 dpi (an uncompressed TIFF) to a Group 4 TIFF:
//    pagimo-save against tiffcp -c g4, and to PDF against tiffcp -c g4 + tiff2pdf;
//  - 5 and 50 colour Letter pages at 300 dpi (PPM files) to PDF: pagimo-save against
//    cjpeg -quality 80 of each page + img2pdf;
//  - an unattended pagimo run of the SANE test device's feeder (10 Letter pages at 300 dpi) to
//    PDF, in colour against scanimage --batch --format=jpeg + img2pdf, in black and white
//    against scanimage --batch --format=tiff + tiffcp -c g4 + tiff2pdf of each page; both
//    see only the test device.
// Each row prints both times, the ratio and its goal, and the output sizes.

#include "command_timing.h"
#include "pdf_bench_pages.h"

#include "imaging/page_strip_io.h"
#include "tiff/tiff_save.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace pagimo;

constexpr int kRuns = 5;
constexpr int kBilevelPages = 20;
constexpr int kFewColour = 5, kManyColour = 50;
// Letter, a hair over so that scanimage's rounding gives 2550 x 3300 pixels as Pagimo's does.
constexpr const char* kScanimageArea = "-l 0 -t 0 -x 215.942333 -y 279.442333";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

double medianSeconds(const std::string& command, const std::string& prepare = {}) {
    return bench::medianSeconds(command, kRuns, prepare);
}

std::uintmax_t bytesOf(const std::string& path) { return fs::exists(path) ? fs::file_size(path) : 0; }

struct Row {
    std::string work;
    double ours = 0, theirs = 0, goal = 0;
    std::uintmax_t ourBytes = 0, theirBytes = 0;
};

void print(const std::vector<Row>& rows) {
    std::printf("\n%-58s %8s %8s %7s %6s %s\n", "work", "pagimo", "tools", "ratio", "goal", "bytes (pagimo / tools)");
    for (const Row& r : rows) {
        const double ratio = r.ours / r.theirs;
        std::printf("%-58s %7.3fs %7.3fs %7.2f %6.2f %s  %ju / %ju = x%.3f\n", r.work.c_str(), r.ours, r.theirs, ratio,
                    r.goal, ratio <= r.goal ? "met   " : "missed", r.ourBytes, r.theirBytes,
                    r.theirBytes > 0 ? static_cast<double>(r.ourBytes) / static_cast<double>(r.theirBytes) : 0.0);
    }
}

using bench::Folder;

// The typed pages as one uncompressed TIFF, as a scanner's own software might leave them.
void writeBilevelInput(const std::string& path) {
    imaging::TPageStripIO io;
    for (int i = 0; i < kBilevelPages; ++i) {
        const int k = io.Pages().AppendPage();
        io.Pages().SetPageBitmap(k, bench::TypedPage(static_cast<std::uint32_t>(i + 1)));
        imaging::TImageParams& params = io.Pages().PageParams(k);
        params.BitsPerSample = 1;
        params.SamplesPerPixel = 1;
        params.DpiX = params.DpiY = 300;
        params.TiffCompressionMode = imaging::TiffCompressNone;
    }
    tiff::SavePagesToTiffFile(io, path, false);
}

std::string colourInputs(const Folder& folder, int pages) {
    std::string list;
    for (int i = 0; i < pages; ++i) {
        const std::string path = folder.file("colour-" + std::to_string(i) + ".ppm");
        if (!fs::exists(path)) bench::WritePpm(bench::ColourScan(static_cast<std::uint32_t>(i + 1)), path);
        list += " " + quoted(path);
    }
    return list;
}

// cjpeg of every page, then img2pdf of the JPEG files, in one shell command.
std::string jpegChain(const std::string& inputs, const Folder& folder, const std::string& output) {
    return "set -e; n=0; jpgs=''; for f in" + inputs + "; do n=$((n+1)); j=" + quoted(folder.file("c")) +
           "$n.jpg; cjpeg -quality 80 \"$f\" > \"$j\"; jpgs=\"$jpgs $j\"; done; img2pdf $jpgs -o " + quoted(output);
}

// An unattended run in its own program folder; the document goes to documents/.
std::string pagimoRun(const Folder& folder, bool colour) {
    const std::string home = folder.file(colour ? "home-colour" : "home-bw");
    fs::create_directories(home);
    std::ofstream(home + "/Kapi.ini") << "ScanSource=frontend-tester\npdf=O\nScancache=O\n"
                                      << (colour ? "couleur=O\nScanPPPCouleur=3\n" : "ScanPPPNB=3\n")
                                      << "directory=" << folder.file("documents") << "\n";
    return "PAGIMO_HOME=" + quoted(home) + " " + quoted(PAGIMO_PROGRAM) + " --unattended >/dev/null 2>&1";
}

std::string lastDocument(const Folder& folder) {
    std::string newest;
    for (const auto& entry : fs::directory_iterator(folder.file("documents")))
        if (entry.path().extension() == ".pdf" && entry.path().string() > newest) newest = entry.path().string();
    return newest;
}

std::string scanimage(const std::string& mode, const std::string& format, const std::string& pattern) {
    return "scanimage -d test:0 --source 'Automatic Document Feeder' --mode " + mode + " --resolution 300 " +
           kScanimageArea + " --format=" + format + " --batch=" + quoted(pattern) + " >/dev/null 2>&1";
}

}  // namespace

// Only the test device, for both sides: the machine's own backends (network discovery among
// them) would time the machine, not the scan.
void testDeviceOnly(const Folder& folder) {
    const std::string sane = folder.file("sane");
    fs::create_directories(sane);
    std::ofstream(sane + "/dll.conf") << "test\n";
    fs::copy_file(std::string(PAGIMO_SOURCE_DIR) + "/config/sane/test.conf", sane + "/test.conf");
    setenv("SANE_CONFIG_DIR", sane.c_str(), 1);
    setenv("PAGIMO_SESSIONS", folder.file("sessions").c_str(), 1);
}

int main() {
    const Folder folder("pagimo-save-compare");
    testDeviceOnly(folder);
    std::vector<Row> rows;
    const std::string bilevel = folder.file("typed.tif");
    writeBilevelInput(bilevel);
    const std::string save = quoted(PAGIMO_SAVE_PROGRAM);
    {
        Row r{"20 text pages, 1-bit, to G4 TIFF (tiffcp -c g4)"};
        r.ours = medianSeconds(save + " " + quoted(folder.file("ours.tif")) + " " + quoted(bilevel));
        r.theirs = medianSeconds("tiffcp -c g4 " + quoted(bilevel) + " " + quoted(folder.file("theirs.tif")));
        r.goal = 0.5;
        r.ourBytes = bytesOf(folder.file("ours.tif"));
        r.theirBytes = bytesOf(folder.file("theirs.tif"));
        rows.push_back(r);
    }
    {
        Row r{"same pages to PDF (tiffcp -c g4 + tiff2pdf)"};
        r.ours = medianSeconds(save + " " + quoted(folder.file("ours.pdf")) + " " + quoted(bilevel));
        r.theirs = medianSeconds("tiffcp -c g4 " + quoted(bilevel) + " " + quoted(folder.file("g4.tif")) +
                                 " && tiff2pdf -o " + quoted(folder.file("theirs.pdf")) + " " + quoted(folder.file("g4.tif")));
        r.goal = 0.5;
        r.ourBytes = bytesOf(folder.file("ours.pdf"));
        r.theirBytes = bytesOf(folder.file("theirs.pdf"));
        rows.push_back(r);
    }
    for (const int pages : {kFewColour, kManyColour}) {
        const std::string inputs = colourInputs(folder, pages);
        Row r{std::to_string(pages) + " colour pages to PDF (cjpeg -quality 80 + img2pdf)"};
        r.ours = medianSeconds(save + " " + quoted(folder.file("ours-colour.pdf")) + inputs);
        r.theirs = medianSeconds(jpegChain(inputs, folder, folder.file("theirs-colour.pdf")));
        r.goal = 0.6;
        r.ourBytes = bytesOf(folder.file("ours-colour.pdf"));
        r.theirBytes = bytesOf(folder.file("theirs-colour.pdf"));
        rows.push_back(r);
    }
    const std::string scans = folder.file("scans");
    const std::string clearScans = "rm -rf " + quoted(scans) + " && mkdir -p " + quoted(scans);
    {
        Row r{"unattended, 10 colour pages from the test device (scanimage jpeg + img2pdf)"};
        r.ours = medianSeconds(pagimoRun(folder, true));
        r.ourBytes = bytesOf(lastDocument(folder));
        r.theirs = medianSeconds(scanimage("Color --depth 8", "jpeg", scans + "/p%02d.jpg") + " && img2pdf " + quoted(scans) +
                                     "/p*.jpg -o " + quoted(folder.file("theirs-scan.pdf")),
                                 clearScans);
        r.goal = 1.0;
        r.theirBytes = bytesOf(folder.file("theirs-scan.pdf"));
        rows.push_back(r);
    }
    {
        Row r{"same, black and white (scanimage tiff + tiffcp -c g4 + tiff2pdf)"};
        r.ours = medianSeconds(pagimoRun(folder, false));
        r.ourBytes = bytesOf(lastDocument(folder));
        r.theirs = medianSeconds(scanimage("Gray --depth 1", "tiff", scans + "/p%02d.tif") + " && tiffcp -c g4 " + quoted(scans) +
                                     "/p*.tif " + quoted(folder.file("scan-g4.tif")) + " && tiff2pdf -o " +
                                     quoted(folder.file("theirs-scan-bw.pdf")) + " " + quoted(folder.file("scan-g4.tif")),
                                 clearScans + " && rm -f " + quoted(folder.file("scan-g4.tif")));
        r.goal = 1.5;
        r.theirBytes = bytesOf(folder.file("theirs-scan-bw.pdf"));
        rows.push_back(r);
    }
    print(rows);
    return 0;
}
