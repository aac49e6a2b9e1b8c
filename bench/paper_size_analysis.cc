// The paper-size analysis on 300-dpi pages: the band of a Legal page measured as 1-bit bits, as
// a uniform colour band, and as a band of colour noise (every pixel its own colour), and the
// whole analysis of one black-and-white Legal page (band, measure, crop).

#include "app/image_view.h"
#include "app/paper_size_analysis.h"
#include "app/window_controls.h"
#include "imaging/page_list.h"

#include <benchmark/benchmark.h>

namespace {

using namespace pagimo;
using namespace pagimo::imaging;

constexpr std::int32_t kWidth = 2550;   // 8.5 inches at 300 dpi
constexpr std::int32_t kHeight = 4200;  // 14 inches
constexpr std::int32_t kScale = 3;

class NoOwner final : public app::TControlOwner {
public:
    void ControlChanged(const app::TControl&, app::TChange) override {}
};

TPageBitmap legalPage(TPixelFormat format, bool noise) {
    TPageBitmap page(kWidth, kHeight, format);
    page.Fill(0xFF);
    if (noise) {
        std::uint32_t state = 12345;
        for (std::int32_t y = 3300; y < kHeight; ++y) {
            std::uint8_t* row = page.Scanline(y);
            for (std::int32_t i = 0; i < 3 * kWidth; ++i) {
                state = state * 1664525u + 1013904223u;
                row[i] = static_cast<std::uint8_t>(state >> 24);
            }
        }
    }
    return page;
}

void measureBand(benchmark::State& state, TPixelFormat format, bool noise) {
    const TPageBitmap band = app::BottomBand(legalPage(format, noise), kScale);
    for (auto _ : state) benchmark::DoNotOptimize(app::DominantColourShare(band));
    state.SetItemsProcessed(state.iterations() * band.Width() * band.Height());
}

void BM_ShareOneBitBand(benchmark::State& state) { measureBand(state, pf1g, false); }
void BM_ShareUniformColourBand(benchmark::State& state) { measureBand(state, pf24RGB, false); }
void BM_ShareNoisyColourBand(benchmark::State& state) { measureBand(state, pf24RGB, true); }

void BM_AnalyseBlackAndWhiteLegalPage(benchmark::State& state) {
    NoOwner owner;
    app::TImageView view(&owner, "i2");
    app::TMemo journal(&owner, "Memo1");
    const TPageBitmap page = legalPage(pf1g, false);
    for (auto _ : state) {
        state.PauseTiming();
        TPageList pages;
        pages.SetPageBitmap(pages.AppendPage(), page);
        journal.Clear();
        state.ResumeTiming();
        app::AnalysePaperSizes(pages, view, journal, false, 600);
    }
}

BENCHMARK(BM_ShareOneBitBand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShareUniformColourBand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShareNoisyColourBand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseBlackAndWhiteLegalPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
