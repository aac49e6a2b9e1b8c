// Our PDF save side by side with the usual Linux tools, in one run on the same pages:
//  - 20 black-and-white 300-dpi Letter pages: pagimo (Group 4 from the page list) against
//    tiff2pdf and img2pdf, both given a Group 4 TIFF of the pages (made with tiffcp -c g4 from
//    an uncompressed TIFF, untimed);
//  - 20 colour 300-dpi Letter pages: pagimo (JPEG quality 80 from the page list) against
//    img2pdf of JPEG files made by cjpeg -quality 80 (cjpeg timed on its own as well).
// The summary gives the time ratios and the output sizes.

#include "app/compress.h"
#include "imaging/page_strip_io.h"
#include "pdf/pdf_save.h"
#include "pdf_bench_pages.h"
#include "tiff/tiff_save.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace pagimo;

constexpr int kPages = 20;

void fill(imaging::TPageList& list, bool colour) {
    for (int i = 0; i < kPages; ++i) {
        const auto seed = static_cast<std::uint32_t>(i + 1);
        list.SetPageBitmap(list.AppendPage(), colour ? bench::ColourScan(seed) : bench::TypedPage(seed));
    }
}

// The page lists keep their usual 10 pages decoded (the rest wait in the page store's file, so
// a save also pays for reading them back), or all 20 (the save's own cost).
struct Workspace {
    std::string folder;
    imaging::TPageList bilevel, colour;
    imaging::TPageList bilevelDecoded{kPages}, colourDecoded{kPages};
    Workspace() {
        folder = (std::filesystem::temp_directory_path() / ("pagimo-pdf-bench-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        fill(bilevel, false);
        fill(colour, true);
        fill(bilevelDecoded, false);
        fill(colourDecoded, true);
    }
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }
};

Workspace& workspace() {
    static Workspace w;
    return w;
}

struct Result {
    double seconds = 0;     // wall clock per run
    double cpuSeconds = 0;  // user + system time per run of the process doing the work
    std::uintmax_t bytes = 0;
};
std::map<std::string, Result> g_results;

// Results by benchmark name without the run arguments ("/iterations:3...").
Result& resultOf(const std::string& runName) { return g_results[runName.substr(0, runName.find('/'))]; }

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Measures the CPU time of the loop's work: this process's or its children's.
class CpuClock {
public:
    CpuClock(benchmark::State& state, const std::string& name, int who)
        : m_state(state), m_name(name), m_who(who), m_start(cpuSeconds(who)) {}
    ~CpuClock() {
        if (m_state.iterations() > 0)
            resultOf(m_name).cpuSeconds = (cpuSeconds(m_who) - m_start) / static_cast<double>(m_state.iterations());
    }

private:
    benchmark::State& m_state;
    std::string m_name;
    int m_who;
    double m_start;
};

bool run(benchmark::State& state, const std::string& command) {
    if (std::system(command.c_str()) == 0) return true;
    state.SkipWithError(("failed: " + command).c_str());
    return false;
}

void record(benchmark::State& state, const std::string& name, const std::string& output) {
    const auto bytes = std::filesystem::file_size(output);
    resultOf(name).bytes = bytes;
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

void pagimoSave(benchmark::State& state, const std::string& name, imaging::TPageList& pages, const std::string& output) {
    imaging::TPageStripIO io(&pages);
    app::compress(pages, app::TSaveFormat::Pdf);
    {
        CpuClock clock(state, name, RUSAGE_SELF);
        for (auto _ : state) pdf::SavePagesToPdfFile(io, output, false);
    }
    record(state, name, output);
}

void BM_PagimoPdfGroup4(benchmark::State& state) {
    pagimoSave(state, "BM_PagimoPdfGroup4", workspace().bilevel, workspace().file("pagimo-g4.pdf"));
}
void BM_PagimoPdfGroup4AllDecoded(benchmark::State& state) {
    pagimoSave(state, "BM_PagimoPdfGroup4AllDecoded", workspace().bilevelDecoded, workspace().file("pagimo-g4.pdf"));
}

// The Group 4 TIFF the other tools start from.
const std::string& group4Tiff(benchmark::State& state) {
    static std::string path;
    if (!path.empty()) return path;
    const std::string plain = workspace().file("pages-none.tif");
    imaging::TPageStripIO io(&workspace().bilevel);
    app::compress(workspace().bilevel, app::TSaveFormat::Tiff);
    for (int i = 0; i < kPages; ++i) workspace().bilevel.PageParams(i).TiffCompressionMode = imaging::TiffCompressNone;
    tiff::SavePagesToTiffFile(io, plain, false);
    if (run(state, "tiffcp -c g4 '" + plain + "' '" + workspace().file("pages-g4.tif") + "'"))
        path = workspace().file("pages-g4.tif");
    return path;
}

// Runs another program once per iteration; its output file gives the size.
void externalTool(benchmark::State& state, const std::string& name, const std::string& command, const std::string& output) {
    {
        CpuClock clock(state, name, RUSAGE_CHILDREN);
        for (auto _ : state)
            if (!run(state, command)) return;
    }
    if (!output.empty()) record(state, name, output);
}

void BM_Tiff2pdfGroup4(benchmark::State& state) {
    const std::string input = group4Tiff(state), output = workspace().file("tiff2pdf.pdf");
    if (!input.empty()) externalTool(state, "BM_Tiff2pdfGroup4", "tiff2pdf -o '" + output + "' '" + input + "'", output);
}

void BM_Img2pdfGroup4(benchmark::State& state) {
    const std::string input = group4Tiff(state), output = workspace().file("img2pdf-g4.pdf");
    // img2pdf chatters on stdout; its exit status tells failure.
    if (!input.empty())
        externalTool(state, "BM_Img2pdfGroup4", "img2pdf -o '" + output + "' '" + input + "' >/dev/null 2>&1", output);
}

void BM_PagimoPdfJpeg(benchmark::State& state) {
    pagimoSave(state, "BM_PagimoPdfJpeg", workspace().colour, workspace().file("pagimo-jpeg.pdf"));
}
void BM_PagimoPdfJpegAllDecoded(benchmark::State& state) {
    pagimoSave(state, "BM_PagimoPdfJpegAllDecoded", workspace().colourDecoded, workspace().file("pagimo-jpeg.pdf"));
}

// One PPM per colour page.
void writePpms() {
    for (int i = 0; i < kPages; ++i)
        bench::WritePpm(*workspace().colour.PageBitmap(i), workspace().file("page" + std::to_string(100 + i) + ".ppm"));
}

void BM_CjpegQuality80(benchmark::State& state) {
    writePpms();
    externalTool(state, "BM_CjpegQuality80",
                 "for f in '" + workspace().folder + "'/page*.ppm; do cjpeg -quality 80 -outfile \"${f%.ppm}.jpg\" \"$f\" || exit 1; done",
                 {});
    std::uintmax_t bytes = 0;
    for (int i = 0; i < kPages; ++i) bytes += std::filesystem::file_size(workspace().file("page" + std::to_string(100 + i) + ".jpg"));
    resultOf("BM_CjpegQuality80").bytes = bytes;
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Img2pdfJpeg(benchmark::State& state) {
    const std::string output = workspace().file("img2pdf-jpeg.pdf");
    externalTool(state, "BM_Img2pdfJpeg", "img2pdf -o '" + output + "' '" + workspace().folder + "'/page*.jpg >/dev/null 2>&1",
                 output);
}

BENCHMARK(BM_PagimoPdfGroup4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PagimoPdfGroup4AllDecoded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Tiff2pdfGroup4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Img2pdfGroup4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PagimoPdfJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PagimoPdfJpegAllDecoded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CjpegQuality80)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Img2pdfJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps the wall time per run of each benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                resultOf(r.benchmark_name()).seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

void compare(const std::string& ours, const std::vector<std::string>& theirs) {
    const Result& o = resultOf(ours);
    Result sum;
    for (const std::string& name : theirs) {
        const Result& t = resultOf(name);
        std::cout << "    " << name << ": " << t.seconds * 1000 << " ms wall, " << t.cpuSeconds * 1000 << " ms CPU, "
                  << t.bytes << " bytes\n";
        sum.seconds += t.seconds;
        sum.cpuSeconds += t.cpuSeconds;
        sum.bytes = t.bytes;  // the last tool writes the document
    }
    if (o.seconds <= 0 || sum.seconds <= 0 || sum.cpuSeconds <= 0 || sum.bytes == 0) return;
    std::cout << "    " << ours << ": " << o.seconds * 1000 << " ms wall, " << o.cpuSeconds * 1000 << " ms CPU, " << o.bytes
              << " bytes: x" << o.seconds / sum.seconds << " the wall time, x" << o.cpuSeconds / sum.cpuSeconds
              << " the CPU time, x" << static_cast<double>(o.bytes) / static_cast<double>(sum.bytes) << " the size\n";
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\n" << kPages << " Letter pages at 300 dpi (" << bench::kLetterWidth << " x " << bench::kLetterHeight
              << "); pagimo's time against the other tool's (ratio below 1: pagimo is faster)\n";
    std::cout << "  black and white, Group 4 (the others start from a Group 4 TIFF):\n";
    for (const char* ours : {"BM_PagimoPdfGroup4", "BM_PagimoPdfGroup4AllDecoded"}) {
        compare(ours, {"BM_Tiff2pdfGroup4"});
        compare(ours, {"BM_Img2pdfGroup4"});
    }
    std::cout << "  colour, JPEG quality 80 (img2pdf wraps cjpeg's files; cjpeg + img2pdf do the work of one save):\n";
    for (const char* ours : {"BM_PagimoPdfJpeg", "BM_PagimoPdfJpegAllDecoded"}) {
        compare(ours, {"BM_Img2pdfJpeg"});
        compare(ours, {"BM_CjpegQuality80", "BM_Img2pdfJpeg"});
    }
    benchmark::Shutdown();
    return 0;
}
