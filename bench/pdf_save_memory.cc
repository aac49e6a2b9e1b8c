// Peak memory of the PDF save of 200 colour Letter pages at 300 dpi: each page's image goes to
// a temporary file as soon as it is built, so the save itself must stay within a few pages'
// worth of resident memory above what the page list already holds.

#include "app/compress.h"
#include "imaging/page_strip_io.h"
#include "pdf/pdf_save.h"
#include "pdf_bench_pages.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace pagimo;

constexpr int kPages = 200;
constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr double kPageMegabytes = bench::kLetterWidth * 3.0 * bench::kLetterHeight / kMegabyte;

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The "VmRSS" or "VmHWM" line of /proc/self/status, in megabytes.
double statusMegabytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return -1;
}

// Sets the peak back to the current resident size, so the next peak is the save's own.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

void BM_PdfSave200ColourPages(benchmark::State& state) {
    const std::string output =
        (std::filesystem::temp_directory_path() / ("pagimo-pdf-memory-" + std::to_string(getpid()) + ".pdf")).string();
    for (auto _ : state) {
        state.PauseTiming();
        imaging::TPageList pages;
        for (int i = 0; i < kPages; ++i) pages.SetPageBitmap(pages.AppendPage(), bench::ColourScan(static_cast<std::uint32_t>(i)));
        app::compress(pages, app::TSaveFormat::Pdf);
        imaging::TPageStripIO io(&pages);
        const double listPeak = peakResidentMegabytes();
        const bool reset = resetPeak();
        const double baseline = reset ? statusMegabytes("VmRSS") : listPeak;
        state.ResumeTiming();

        pdf::SavePagesToPdfFile(io, output, false);

        state.PauseTiming();
        const double savePeak = peakResidentMegabytes();
        state.counters["list_peak_rss_MB"] = listPeak;
        state.counters["baseline_rss_MB"] = baseline;
        state.counters["save_peak_rss_MB"] = savePeak;
        state.counters["save_above_baseline_MB"] = savePeak - baseline;
        state.counters["save_above_baseline_pages"] = (savePeak - baseline) / kPageMegabytes;
        state.counters["pdf_MB"] = static_cast<double>(std::filesystem::file_size(output)) / kMegabyte;
        state.counters["peak_was_reset"] = reset ? 1 : 0;
        std::filesystem::remove(output);
        state.ResumeTiming();
    }
    state.counters["pages"] = kPages;
}
BENCHMARK(BM_PdfSave200ColourPages)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
