// The cost of each cleaning step on one Letter page of prose at 300 dpi, slanted by 3 degrees
// (fed sideways for the upright turn, which comes after the slant is gone), in 1 bit and in
// colour: what a background worker spends on a page before it is saved.

#include "clean/blank_page.h"
#include "clean/colour_class.h"
#include "clean/deskew.h"
#include "clean/paper_edges.h"
#include "clean/upright.h"
#include "drawn/text_page.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace pagimo;
using imaging::TPageBitmap;

constexpr double kSlantDegrees = 3.0;

TPageBitmap slanted(imaging::TPixelFormat format) {
    return clean::Deskew(ocr::testing::DrawProsePage(1, format).Bitmap, -kSlantDegrees);
}

TPageBitmap sideways(imaging::TPixelFormat format) {
    TPageBitmap page = ocr::testing::DrawProsePage(1, format).Bitmap;
    page.Rotate90Clockwise();
    return page;
}

// Each page is drawn once, outside the timing.
template <TPageBitmap (*Draw)(imaging::TPixelFormat)>
const TPageBitmap& drawnOnce(imaging::TPixelFormat format) {
    static std::map<imaging::TPixelFormat, TPageBitmap> pages;
    auto found = pages.find(format);
    if (found == pages.end()) found = pages.emplace(format, Draw(format)).first;
    return found->second;
}

template <typename Step>
void runStep(benchmark::State& state, Step step,
             const TPageBitmap& (*pageOf)(imaging::TPixelFormat) = drawnOnce<slanted>) {
    const TPageBitmap& page = pageOf(static_cast<imaging::TPixelFormat>(state.range(0)));
    for (auto _ : state) step(page);
    state.SetItemsProcessed(state.iterations());  // pages
    state.SetLabel(state.range(0) == imaging::pf1g ? "1-bit" : "colour");
}

void BM_MeasureSkew(benchmark::State& state) {
    runStep(state, [](const TPageBitmap& page) { benchmark::DoNotOptimize(clean::MeasureSkew(page)); });
}
void BM_Deskew(benchmark::State& state) {
    runStep(state, [](const TPageBitmap& page) { benchmark::DoNotOptimize(clean::Deskew(page, kSlantDegrees)); });
}
void BM_ContentPercent(benchmark::State& state) {
    runStep(state, [](const TPageBitmap& page) { benchmark::DoNotOptimize(clean::ContentPercent(page)); });
}
void BM_ClassifyColour(benchmark::State& state) {
    runStep(state, [](const TPageBitmap& page) { benchmark::DoNotOptimize(clean::ClassifyColour(page)); });
}
void BM_FindPaperEdges(benchmark::State& state) {
    runStep(state, [](const TPageBitmap& page) { benchmark::DoNotOptimize(clean::FindPaperEdges(page)); });
}

void BM_UprightTurns(benchmark::State& state) {
    static const clean::TUprightFinder finder = clean::MakeUprightFinder();  // the engine starts once a worker
    // Timing a page the engine gives up on would time the short way out.
    if (finder(drawnOnce<sideways>(static_cast<imaging::TPixelFormat>(state.range(0))), 300) != 3) {
        state.SkipWithError("the sideways page was not found sideways");
        return;
    }
    runStep(state, [](const TPageBitmap& page) { benchmark::DoNotOptimize(finder(page, 300)); }, drawnOnce<sideways>);
}

void bothFormats(benchmark::internal::Benchmark* bench) {
    bench->Arg(imaging::pf1g)->Arg(imaging::pf24RGB)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_MeasureSkew)->Apply(bothFormats);
BENCHMARK(BM_Deskew)->Apply(bothFormats);
BENCHMARK(BM_ContentPercent)->Apply(bothFormats);
BENCHMARK(BM_ClassifyColour)->Apply(bothFormats);
BENCHMARK(BM_FindPaperEdges)->Apply(bothFormats);
BENCHMARK(BM_UprightTurns)->Apply(bothFormats);

}  // namespace

BENCHMARK_MAIN();
