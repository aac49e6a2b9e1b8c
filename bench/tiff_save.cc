// The multi-page TIFF save of 20 black-and-white 300-dpi text pages, side by side with
// libtiff's own Group 4 writer (tiffcp -c g4 on an uncompressed TIFF of the same pages), in the
// same run. The summary gives the throughput ratio and both output sizes.

#include "imaging/page_strip_io.h"
#include "platform/error.h"
#include "tiff/tiff_save.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace pagimo;
using imaging::TPageBitmap;

// Builds 20 identical-per-run text pages from a seeded generator, times saving them as a Group 4
// TIFF with two page-cache sizes, and times tiffcp converting an uncompressed save of the same
// pages. Each benchmark writes its CPU time and output size into a global Result, and the reporter
// adds the wall time per save from the iteration runs. main prints the comparison only after every
// benchmark has run, and only when the tiffcp run got a wall time. The temporary folder is made on
// first use and removed at program exit.
constexpr int kPages = 20;
constexpr std::int32_t kWidth = 2550;   // 8.5 inches at 300 dpi
constexpr std::int32_t kHeight = 3300;  // 11 inches
constexpr std::int32_t kMargin = 300;
constexpr std::int32_t kLineHeight = 50;  // 12-point text
constexpr std::int32_t kStroke = 3;

// Linear congruential step, modulo 2^32 through unsigned wraparound; the result drops the low 8
// bits, which cycle with short periods in such a generator, and keeps the top 24.
std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Clears pixels to black in the half-open box [x0, x1) x [y0, y1) of a 1-bit page whose set bits
// are white; bit 7 is the leftmost pixel of a byte, so x = 10 is byte 1 with mask 0x80 >> 2 =
// 0x20. It checks no bounds: the strokes below stay inside the margins.
void blackBox(TPageBitmap& page, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    for (std::int32_t y = y0; y < y1; ++y) {
        std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = x0; x < x1; ++x) row[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
    }
}

// Lines of glyph-like strokes (stems, bowls, bars) with word gaps, as a typed page looks.
TPageBitmap textPage(std::uint32_t seed) {
    TPageBitmap page(kWidth, kHeight, imaging::pf1g);
    page.Fill(0xFF);
    std::uint32_t state = seed;
    // Baselines step 50 rows from 300 while a whole line fits above the bottom margin at 3000, so
    // base runs 300 to 2900: 53 lines.
    for (std::int32_t base = kMargin; base + kLineHeight < kHeight - kMargin; base += kLineHeight) {
        if (nextRandom(state) % 12 == 0) continue;  // paragraph break
        // Ragged right edge: each line stops 0 to 399 pixels short of the right margin.
        const std::int32_t lineEnd = kWidth - kMargin - static_cast<std::int32_t>(nextRandom(state) % 400);
        for (std::int32_t x = kMargin; x < lineEnd;) {
            // Glyphs are 14 to 25 pixels wide; one in three is tall and starts at the baseline,
            // the rest start 12 rows lower, and all end at base + 34.
            const std::int32_t w = 14 + static_cast<std::int32_t>(nextRandom(state) % 12);
            const bool tall = nextRandom(state) % 3 == 0;
            const std::int32_t top = base + (tall ? 0 : 12), bottom = base + 34;
            switch (nextRandom(state) % 4) {
            case 0:  // stem
                blackBox(page, x, top, x + kStroke, bottom);
                break;
            case 1:  // bowl
                blackBox(page, x, top + 10, x + kStroke, bottom);
                blackBox(page, x + w - kStroke, top + 10, x + w, bottom);
                blackBox(page, x, top + 10, x + w, top + 10 + kStroke);
                blackBox(page, x, bottom - kStroke, x + w, bottom);
                break;
            case 2:  // arch
                blackBox(page, x, top, x + kStroke, bottom);
                blackBox(page, x + w - kStroke, top + 12, x + w, bottom);
                blackBox(page, x, top + 12, x + w, top + 12 + kStroke);
                break;
            default:  // bar and stem
                blackBox(page, x + w / 2 - 1, top, x + w / 2 + 2, bottom);
                blackBox(page, x, top + 14, x + w, top + 14 + kStroke);
                break;
            }
            // Four pixels between glyphs, plus 16 more one time in six.
            x += w + 4;
            if (nextRandom(state) % 6 == 0) x += 16;  // word gap
        }
    }
    return page;
}

// Page i comes from seed i + 1, so every strip holds the same 20 pages in the same order and all
// runs compress the same content.
void fillStrip(imaging::TPageStripIO& io, std::uint8_t mode) {
    for (int i = 0; i < kPages; ++i) {
        const int k = io.Pages().AppendPage();
        io.Pages().SetPageBitmap(k, textPage(static_cast<std::uint32_t>(i + 1)));
        imaging::TImageParams& params = io.Pages().PageParams(k);
        params.BitsPerSample = 1;
        params.SamplesPerPixel = 1;
        params.TiffCompressionMode = mode;
    }
}

// The folder is named by process id so that two runs at once use separate files; removal errors
// are ignored.
struct Workspace {
    std::string folder;
    std::string uncompressed, ours, theirs;
    Workspace() {
        folder = (std::filesystem::temp_directory_path() / ("pagimo-bench-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        uncompressed = folder + "/pages-none.tif";
        ours = folder + "/pages-pagimo-g4.tif";
        theirs = folder + "/pages-tiffcp-g4.tif";
    }
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Function-local static: created at first call, destroyed after main returns.
Workspace& workspace() {
    static Workspace w;
    return w;
}

struct Result {
    double secondsPerSave = 0;     // wall clock
    double cpuSecondsPerSave = 0;  // user + system time of the process doing the work
    std::uintmax_t bytes = 0;
};

// `who` is RUSAGE_SELF or RUSAGE_CHILDREN; RUSAGE_CHILDREN counts only children already waited
// for, which std::system does.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
// Benchmarks fill in CPU time and bytes, and the reporter fills in secondsPerSave.
Result g_ours, g_oursDecoded, g_theirs;

// The page list keeps `cached` pages decoded; the rest wait deflated in its temporary file, so
// the save also pays for reading them back.
void savePages(benchmark::State& state, std::size_t cached, Result& result) {
    imaging::TPageList pages(cached);
    imaging::TPageStripIO io(&pages);
    fillStrip(io, imaging::TiffCompressG4);
    // The benchmark library may call this several times with growing iteration counts; each call
    // overwrites `result`, so the last run's figures stay.
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) tiff::SavePagesToTiffFile(io, workspace().ours, false);
    result.cpuSecondsPerSave = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / static_cast<double>(state.iterations());
    // Every iteration rewrites the same file, so this is the size of one save.
    result.bytes = std::filesystem::file_size(workspace().ours);
    // An iteration-invariant rate multiplies 20 by the iterations and divides by the time, giving
    // pages per second.
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(result.bytes);
}

void BM_PagimoTiffSaveG4(benchmark::State& state) { savePages(state, imaging::TPageList::DefaultCacheSize, g_ours); }
void BM_PagimoTiffSaveG4AllDecoded(benchmark::State& state) { savePages(state, kPages, g_oursDecoded); }

// The uncompressed input is written before the timed loop, so only tiffcp's conversion is
// measured.
void BM_LibtiffTiffcpG4(benchmark::State& state) {
    {
        // The same pages, uncompressed, as tiffcp's input.
        imaging::TPageStripIO io;
        fillStrip(io, imaging::TiffCompressNone);
        tiff::SavePagesToTiffFile(io, workspace().uncompressed, false);
    }
    // Single quotes keep each path one shell word.
    const std::string command = "tiffcp -c g4 '" + workspace().uncompressed + "' '" + workspace().theirs + "'";
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        // Each conversion starts with no output file present.
        std::filesystem::remove(workspace().theirs);
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("tiffcp failed (is libtiff-tools installed?)");
            return;
        }
    }
    // Children include the shell std::system starts as well as tiffcp.
    g_theirs.cpuSecondsPerSave = (cpuSeconds(RUSAGE_CHILDREN) - cpuBefore) / static_cast<double>(state.iterations());
    g_theirs.bytes = std::filesystem::file_size(workspace().theirs);
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(g_theirs.bytes);
}

// Real time decides and reports the timing, since tiffcp's work is done in child processes outside
// this thread's CPU clock.
BENCHMARK(BM_PagimoTiffSaveG4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PagimoTiffSaveG4AllDecoded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibtiffTiffcpG4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the real time per iteration of each run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Only per-iteration runs are used, not aggregates; "AllDecoded" is tested first because that
    // benchmark's name also contains "Pagimo".
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            const std::string name = run.benchmark_name();
            if (name.find("AllDecoded") != std::string::npos) g_oursDecoded.secondsPerSave = seconds;
            else if (name.find("Pagimo") != std::string::npos) g_ours.secondsPerSave = seconds;
            if (name.find("Tiffcp") != std::string::npos) g_theirs.secondsPerSave = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_theirs.secondsPerSave > 0) {
        const auto line = [](const char* name, const Result& r) {
            std::cout << "  " << name << r.secondsPerSave * 1000 << " ms wall, " << r.cpuSecondsPerSave * 1000
                      << " ms CPU, " << r.bytes << " bytes\n";
        };
        const auto ratios = [](const char* name, const Result& r) {
            if (r.secondsPerSave <= 0) return;
            // Ratios above 1 favour pagimo: tiffcp at 200 ms and pagimo at 100 ms give x2.
            std::cout << "  " << name << ": throughput x" << g_theirs.secondsPerSave / r.secondsPerSave << " wall clock, x"
                      << g_theirs.cpuSecondsPerSave / r.cpuSecondsPerSave << " CPU time; size "
                      << static_cast<double>(r.bytes) / static_cast<double>(g_theirs.bytes) << " of libtiff's\n";
        };
        std::cout << "\n" << kPages << " pages of " << kWidth << " x " << kHeight << ", Group 4:\n";
        line("pagimo save (10 pages decoded)  ", g_ours);
        line("pagimo save (all pages decoded) ", g_oursDecoded);
        line("tiffcp -c g4                    ", g_theirs);
        ratios("pagimo (10 decoded) / libtiff", g_ours);
        ratios("pagimo (all decoded) / libtiff", g_oursDecoded);
    }
    benchmark::Shutdown();
    return 0;
}
