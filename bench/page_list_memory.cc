// A batch of 300 colour Letter pages at 300 dpi in the page list: the page store must keep
// the resident memory well under 400 MB while every page still reads back. Once with the pages
// spilled to the store's private folder (pagimo-save), once with a session folder attached,
// where every page is written as it arrives (the window).

#include "imaging/page_list.h"
#include "imaging/page_store.h"
#include "imaging/session_folder.h"
#include "platform/date_time.h"
#include "platform/temp_file.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

using pagimo::imaging::TPageBitmap;
using pagimo::imaging::TPageList;

constexpr int kPages = 300;
constexpr std::int32_t kWidth = 2550;   // 8.5 inches at 300 dpi
constexpr std::int32_t kHeight = 3300;  // 11 inches
constexpr std::int32_t kMargin = 150;
constexpr std::int32_t kLineHeight = 50;
constexpr std::int32_t kGlyphHeight = 30;
constexpr std::uint8_t kPaper = 0xF4;   // scanned paper is not quite white

void fillRect(TPageBitmap& page, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
              std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    for (std::int32_t y = top; y < top + height && y < kHeight; ++y) {
        std::uint8_t* p = page.Scanline(y) + 3 * left;
        for (std::int32_t x = 0; x < width && left + x < kWidth; ++x, p += 3) p[0] = blue, p[1] = green, p[2] = red;
    }
}

// White paper with sensor noise, lines of word-like dark blocks, and a photo whose place, size
// and colours change from page to page.
TPageBitmap makePage(int n, std::mt19937& random)
{
    TPageBitmap page(kWidth, kHeight, pagimo::imaging::pf24RGB);
    page.Fill(kPaper);
    std::uniform_int_distribution<int> word(40, 220), gap(15, 40), noise(0, 63);
    for (std::int32_t y = kMargin; y < kHeight - kMargin; y += kLineHeight) {
        if ((y / kLineHeight + n) % 17 == 0) continue;  // paragraph break
        for (std::int32_t x = kMargin; x < kWidth - kMargin;) {
            const std::int32_t length = word(random);
            fillRect(page, x, y, std::min(length, kWidth - kMargin - x), kGlyphHeight, 0x20, 0x20, 0x28);
            x += length + gap(random);
        }
    }
    const std::int32_t photoWidth = 700 + (n * 37) % 600;
    const std::int32_t photoHeight = 500 + (n * 53) % 500;
    const std::int32_t left = kMargin + (n * 101) % (kWidth - 2 * kMargin - photoWidth);
    const std::int32_t top = kMargin + (n * 211) % (kHeight - 2 * kMargin - photoHeight);
    for (std::int32_t y = 0; y < photoHeight; ++y) {
        std::uint8_t* p = page.Scanline(top + y) + 3 * left;
        for (std::int32_t x = 0; x < photoWidth; ++x, p += 3) {
            p[0] = static_cast<std::uint8_t>(x * 255 / photoWidth / 2 + noise(random) + n);
            p[1] = static_cast<std::uint8_t>(y * 255 / photoHeight / 2 + noise(random));
            p[2] = static_cast<std::uint8_t>((x + y + n * 7) % 160 + noise(random));
        }
    }
    // Light sensor noise on the paper: one byte in 64.
    std::uint8_t* bytes = page.Bits();
    for (std::size_t i = n % 64; i < page.ByteSize(); i += 64) bytes[i] = static_cast<std::uint8_t>(kPaper - (i & 7));
    return page;
}

// Each benchmark measures its own peak: the kernel starts the count again.
void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void fillAndReadBack(benchmark::State& state, TPageList& list)
{
    resetPeakResident();
    std::mt19937 random(42);
    const auto fillStart = std::chrono::steady_clock::now();
    double makeSeconds = 0;
    for (int n = 0; n < kPages; ++n) {
        const auto makeStart = std::chrono::steady_clock::now();
        TPageBitmap page = makePage(n, random);
        makeSeconds += secondsSince(makeStart);
        list.SetPageBitmap(list.AppendPage(), std::move(page));
    }
    list.Flush();  // a session's writer may still be at work
    const double fillSeconds = secondsSince(fillStart) - makeSeconds;
    const double fileMegabytes = static_cast<double>(list.Store().spillFileBytes()) / (1 << 20);

    // Every page comes back whole, most of them from their files.
    const auto readStart = std::chrono::steady_clock::now();
    std::uint64_t checksum = 0;
    for (int n = 0; n < kPages; ++n) {
        const auto page = list.PageBitmap(n);
        if (page->Width() != kWidth || page->Height() != kHeight) throw std::runtime_error("page lost its size");
        checksum += page->Scanline(kHeight / 2)[3 * (kWidth / 2)];
    }
    benchmark::DoNotOptimize(checksum);
    const double readSeconds = secondsSince(readStart);

    state.counters["pages"] = kPages;
    state.counters["make_pages_s"] = makeSeconds;
    state.counters["store_s"] = fillSeconds;
    state.counters["read_back_s"] = readSeconds;
    state.counters["pages_in_file"] = static_cast<double>(list.Store().spilledCount());
    state.counters["file_MB"] = fileMegabytes;
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}

void BM_FillPageList(benchmark::State& state)
{
    for (auto _ : state) {
        TPageList list;
        fillAndReadBack(state, list);
    }
}
BENCHMARK(BM_FillPageList)->Iterations(1)->Unit(benchmark::kSecond);

// The pages come more slowly than the session's writer packs them: pages that came faster
// would wait for it in memory.
void BM_FillDurablePageList(benchmark::State& state)
{
    for (auto _ : state) {
        std::string root = pagimo::platform::temporaryFolder() + "pagimo-bench-sessions-XXXXXX";
        if (!::mkdtemp(root.data())) throw std::runtime_error("cannot make a folder for the session");
        {
            pagimo::imaging::TSessionInfo info;
            info.Started = pagimo::platform::localNow();
            TPageList list;
            list.AttachSession(pagimo::imaging::TSessionFolder::Create(root, info.Started), info);
            fillAndReadBack(state, list);
            list.CloseSession(true);
        }
        std::filesystem::remove_all(root);
    }
}
BENCHMARK(BM_FillDurablePageList)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
