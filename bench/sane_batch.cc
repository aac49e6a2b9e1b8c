// The same batch from the SANE test device, acquired by scanimage --batch and by Pagimo's TWAIN
// acquisition through the SANE source manager, side by side in one run: ten US Letter pages in
// colour at 150 dpi from the feeder. The summary gives the time ratios against scanimage, for
// the whole acquisition and for the source manager alone (its DSM_Entry driven directly, the
// strips kept in memory).
//
// Scanimage writes PNM files, Pagimo stores the pages in its page list. The page list is
// cleared between batches, as after a save, so later batches reuse the page memory the earlier
// ones freed, as a session of batches does.
// The acquisition keeps the source manager loaded between runs, as the workstation does, so the
// device list taken when SANE starts is not part of a batch (it is reported apart).

#include "test_device.h"

#include "imaging/page_strip_io.h"
#include "platform/global_memory.h"
#include "platform/hex.h"
#include "platform/shared_library.h"
#include "platform/window_record.h"
#include "twain/acquire.h"
#include "twain/twain_params.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace pagimo;
namespace fs = std::filesystem;

constexpr int kPages = 10;
constexpr int kResolution = 150;
constexpr std::int32_t kLetterWidth = 1275;  // 8.5 inches at 150 dpi
constexpr std::int32_t kLetterHeight = 1650;
// The area the source manager sets for US Letter at 150 dpi (a quarter pixel beyond the edges).
constexpr const char* kScanimageArea = "-l 0 -t 0 -x 215.942333 -y 279.442333";

double g_scanimageSeconds = 0;
double g_pagimoSeconds = 0;
double g_firstUseSeconds = 0;
double g_managerSeconds = 0;

void BM_ScanimageBatch(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("pagimo-bench-scanimage-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string command = std::string("scanimage -d test:0 --source 'Automatic Document Feeder' --mode Color") +
                                " --resolution " + std::to_string(kResolution) + " " + kScanimageArea +
                                " --test-picture 'Color pattern' --format=pnm --batch=" + (folder / "p%d.pnm").string() +
                                " >/dev/null 2>&1";
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        state.PauseTiming();
        int pages = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            ++pages;
            fs::remove(entry.path());
        }
        state.ResumeTiming();
        if (status != 0 || pages != kPages) {
            state.SkipWithError("scanimage did not deliver the batch");
            break;
        }
    }
    fs::remove_all(folder);
    state.counters["pages"] = kPages;
}

struct PagimoScanner {
    imaging::TPageStripIO io;
    twain::TStripAcquisition acquisition{io};

    PagimoScanner() {
        const auto start = std::chrono::steady_clock::now();
        bench::setUpFeeder(acquisition, kResolution);
        g_firstUseSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_PagimoBatch(benchmark::State& state) {
    static PagimoScanner scanner;
    for (auto _ : state) {
        const bool acquired = scanner.acquisition.Acquire(true);
        state.PauseTiming();
        imaging::TPageList& pages = scanner.io.Pages();
        const bool complete = acquired && pages.PageCount() == kPages && pages.PageBitmap(0)->Width() == kLetterWidth &&
                              pages.PageBitmap(0)->Height() == kLetterHeight;
        pages.Clear();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("the acquisition did not deliver the batch");
            break;
        }
    }
    state.counters["pages"] = kPages;
}

// The same batch through DSM_Entry alone, as an application without a page store would take it.
struct DirectSource {
    std::unique_ptr<platform::SharedLibrary> library = platform::SharedLibrary::open(std::getenv("PAGIMO_TWAIN_DSM"));
    twain::DSMENTRYPROC entry = library ? library->function<twain::DSMENTRYPROC>(twain::kDsmEntryName) : nullptr;
    platform::Window window{"Benchmark"};
    twain::TW_IDENTITY app{};
    twain::TW_IDENTITY source{};

    twain::TW_UINT16 call(twain::TW_IDENTITY* dest, twain::TW_UINT32 dg, twain::TW_UINT16 dat, twain::TW_UINT16 msg,
                          void* data) {
        return entry(&app, dest, dg, dat, msg, data);
    }
    twain::TW_UINT16 setOne(twain::TW_UINT16 cap, twain::TW_UINT16 type, twain::TW_UINT32 value) {
        platform::GlobalMemory block = platform::GlobalMemory::allocate(sizeof(twain::TW_ONEVALUE));
        {
            platform::GlobalLock lock(block.get());
            const twain::TW_ONEVALUE one{type, value};
            std::memcpy(lock.data(), &one, sizeof one);
        }
        twain::TW_CAPABILITY request{cap, twain::TWON_ONEVALUE, block.get()};
        return call(&source, twain::DG_CONTROL, twain::DAT_CAPABILITY, twain::MSG_SET, &request);
    }

    // Pages of the batch, or -1 when a call failed.
    int scanBatch(std::vector<std::vector<std::uint8_t>>& pages) {
        using namespace twain;
        TW_HANDLE parent = window.handle();
        source = TW_IDENTITY{};
        std::memcpy(source.ProductName, "frontend-tester", 16);
        if (call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) != TWRC_SUCCESS ||
            call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source) != TWRC_SUCCESS)
            return -1;
        setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB);
        setOne(ICAP_XRESOLUTION, TWTY_FIX32, fix32ToSlot(doubleToFix32(kResolution)));
        setOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_USLETTER);
        setOne(CAP_FEEDERENABLED, TWTY_BOOL, 1);
        TW_USERINTERFACE ui{kTwainFalse, kTwainFalse, parent};
        int count = call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) == TWRC_SUCCESS ? 0 : -1;
        std::vector<std::uint8_t> buffer(1 << 20);
        TW_PENDINGXFERS pending{};
        pending.Count = count < 0 ? 0 : 1;
        while (pending.Count != 0) {
            std::vector<std::uint8_t>& page = pages.emplace_back();
            TW_IMAGEINFO info{};
            if (call(&source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) == TWRC_SUCCESS && info.ImageLength > 0)
                page.reserve(std::size_t{3} * static_cast<std::size_t>(info.ImageWidth) * static_cast<std::size_t>(info.ImageLength));
            TW_UINT16 rc = TWRC_SUCCESS;
            while (rc == TWRC_SUCCESS) {
                TW_IMAGEMEMXFER xfer{};
                xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
                rc = call(&source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
                page.insert(page.end(), buffer.begin(), buffer.begin() + xfer.BytesWritten);
            }
            if (rc != TWRC_XFERDONE || call(&source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS) {
                count = -1;
                break;
            }
            ++count;
        }
        call(&source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
        call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
        return count;
    }
};

void BM_SourceManagerBatch(benchmark::State& state) {
    static DirectSource direct;
    if (!direct.entry) {
        state.SkipWithError("no source manager library");
        return;
    }
    for (auto _ : state) {
        std::vector<std::vector<std::uint8_t>> pages;
        const int count = direct.scanBatch(pages);
        state.PauseTiming();
        const bool complete = count == kPages && pages.front().size() == std::size_t{kLetterWidth} * 3 * kLetterHeight;
        pages.clear();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("the source manager did not deliver the batch");
            break;
        }
    }
    state.counters["pages"] = kPages;
}

// The machine's load drifts over seconds: short repetitions of the three, in random order, and
// their medians compared.
constexpr int kRepetitions = 15;
BENCHMARK(BM_ScanimageBatch)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_PagimoBatch)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_SourceManagerBatch)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kRepetitions)->UseRealTime();

// Keeps each benchmark's median real time per batch for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            const double seconds = run.GetAdjustedRealTime() / 1000.0;  // the unit is milliseconds
            if (run.benchmark_name().find("Scanimage") != std::string::npos)
                g_scanimageSeconds = seconds;
            else if (run.benchmark_name().find("Pagimo") != std::string::npos)
                g_pagimoSeconds = seconds;
            else if (run.benchmark_name().find("SourceManager") != std::string::npos)
                g_managerSeconds = seconds;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    bench::prepareTestDevice();
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());  // a later flag of the caller's wins
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_scanimageSeconds > 0 && g_pagimoSeconds > 0) {
        std::cout << "10-page colour batch (medians), US Letter at 150 dpi: scanimage " << g_scanimageSeconds * 1000 << " ms, Pagimo "
                  << g_pagimoSeconds * 1000 << " ms, ratio Pagimo/scanimage " << g_pagimoSeconds / g_scanimageSeconds
                  << " (SANE start and device list on first use: " << g_firstUseSeconds * 1000 << " ms)\n";
    }
    if (g_scanimageSeconds > 0 && g_managerSeconds > 0) {
        std::cout << "source manager alone: " << g_managerSeconds * 1000 << " ms, ratio source manager/scanimage "
                  << g_managerSeconds / g_scanimageSeconds << "\n";
    }
    return 0;
}
