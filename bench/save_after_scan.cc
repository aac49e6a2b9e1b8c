// The save that follows a scan: 100 colour Letter pages at 300 dpi in a page list with its
// session folder (as the window holds them after a scan; only the last ten are still decoded),
// then the save command's steps to PDF: compress, and the save into a file. The time counts from
// the save command to the complete file. Wall time (the save codes pages on every core) and the
// process's processor time.
//
// Two ways: the save codes every page itself, or the pages were coded in the background as
// they came (as the window does while the scan goes on) and the save takes them ready. The
// second also tells how long the background coding ran on after the last page came in.

#include "app/background_encoder.h"
#include "app/compress.h"
#include "imaging/page_list.h"
#include "imaging/page_strip_io.h"
#include "imaging/session_folder.h"
#include "pdf/pdf_save.h"
#include "pdf_bench_pages.h"
#include "platform/date_time.h"
#include "platform/ordered_work.h"
#include "platform/temp_file.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using namespace pagimo;

constexpr int kPages = 100;

double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string temporaryFolder(const char* stem) {
    std::string folder = platform::temporaryFolder() + stem + "-XXXXXX";
    if (!::mkdtemp(folder.data())) throw std::runtime_error("cannot make a folder for the benchmark");
    return folder;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void saveAfterScan(benchmark::State& state, bool codedAhead) {
    const std::string root = temporaryFolder("pagimo-bench-save-after-scan");
    imaging::TSessionInfo info;
    info.Started = platform::localNow();
    imaging::TPageList list;
    list.AttachSession(imaging::TSessionFolder::Create(root, info.Started), info);
    imaging::TPageStripIO io(&list);
    app::TBackgroundEncoder encoder(platform::CoreCount());
    const auto codeAhead = [&] {
        if (codedAhead) encoder.request(list, app::TSaveFormat::Pdf, io.BilevelConversionMethod);
    };
    // A handful of distinct pages, each scanned many times over, as a batch of forms would be.
    for (int i = 0; i < kPages; ++i) {
        list.SetPageBitmap(list.AppendPage(), bench::ColourScan(static_cast<std::uint32_t>(i % 7 + 1)));
        codeAhead();
    }
    const auto lastPage = std::chrono::steady_clock::now();
    encoder.drain();
    double codingAfterLastPage = secondsSince(lastPage);

    const std::string output = root + "/document.pdf";
    double processor = 0;
    for (auto _ : state) {
        const double before = processorSeconds();
        encoder.settle();
        app::compress(list, app::TSaveFormat::Pdf);
        pdf::SavePagesToPdfFile(io, output, false);
        processor += processorSeconds() - before;

        // The pages again as the next scan would leave them: ready under the parameters the
        // save gave them.
        state.PauseTiming();
        codeAhead();
        encoder.drain();
        state.ResumeTiming();
    }
    state.counters["processor_s"] = processor / static_cast<double>(state.iterations());
    state.counters["pages"] = kPages;
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(output)) / (1 << 20);
    if (codedAhead) state.counters["coding_after_last_page_s"] = codingAfterLastPage;
    list.CloseSession(true);
    std::filesystem::remove_all(root);
}

void BM_SaveAfterScan(benchmark::State& state) { saveAfterScan(state, false); }
void BM_SaveAfterScanPagesCodedAhead(benchmark::State& state) { saveAfterScan(state, true); }
BENCHMARK(BM_SaveAfterScan)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SaveAfterScanPagesCodedAhead)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
