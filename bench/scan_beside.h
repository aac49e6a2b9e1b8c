#pragma once
// What a scan loses when background work runs beside it: the test device's feeder (10 colour
// Letter pages) acquired in-process, each page handed to the work as it comes, as the window
// does, against the same scan alone; as fast as the test device goes, and at the pace of an
// office feeder (about 60 pages a minute). The work on the pages ends before the next scan.

#include "test_device.h"

#include "imaging/page_list.h"
#include "imaging/page_strip_io.h"
#include "twain/acquire.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace pagimo::bench {

struct TBesideWork {
    std::function<void(imaging::TPageList& pages, int page)> Queue;  // on the scan thread, as the page comes
    std::function<void(imaging::TPageList& pages)> Await;            // after the scan
};

inline constexpr int kScanRuns = 5;
inline constexpr int kScanResolution = 300;
inline constexpr int kFeederReadDelay = 8000;  // microseconds a read: some 60 pages a minute
inline constexpr double kScanLossGoal = 0.10;

inline double medianOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// One scan of the feeder, with `work` beside it when given; the scan's own time.
inline double scanSeconds(const TBesideWork* work, int readDelay) {
    imaging::TPageStripIO io;
    twain::TStripAcquisition acquisition{io};
    setUpFeeder(acquisition, kScanResolution, readDelay);
    if (work) io.OnAfterAcquireBitmap = [&](void*, int page) { work->Queue(io.Pages(), page); };
    const auto start = std::chrono::steady_clock::now();
    if (!acquisition.Acquire(true) || io.Pages().PageCount() == 0) throw std::runtime_error("the test device gave no pages");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (work) work->Await(io.Pages());
    return seconds;
}

// One line a pace: the median scan alone, beside the work, and the loss against the goal.
inline void compareScans(const TBesideWork& work) {
    for (const int readDelay : {0, kFeederReadDelay}) {
        std::vector<double> alone, beside;
        for (int run = 0; run < kScanRuns; ++run) {
            alone.push_back(scanSeconds(nullptr, readDelay));
            beside.push_back(scanSeconds(&work, readDelay));
        }
        const double loss = medianOf(beside) / medianOf(alone) - 1;
        char what[80];
        std::snprintf(what, sizeof what, "10 colour pages, 300 dpi, %.0f pages a minute alone", 600 / medianOf(alone));
        std::printf("%-58s %7.3fs %7.3fs %+6.1f%% goal <%.0f%% %s\n", what, medianOf(alone), medianOf(beside),
                    100 * loss, 100 * kScanLossGoal, loss < kScanLossGoal ? "met" : "missed");
    }
}

}  // namespace pagimo::bench
