// Page files of a 2550 x 3300 colour page (25 MB): WritePageFile (without the sync, which is the
// disk's time) and ReadPageFile, and beside them zstd at the levels page_file.cc chose among,
// packing and unpacking the same pixels in memory. Three contents: a smooth test chart, random
// noise over a gradient (a scanner's sensor noise at its worst) and the PDF benchmarks' document
// scan. Every run gives the packed bytes.

#include "page_file_timing.h"
#include "pdf_bench_pages.h"

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using namespace pagimo;
using imaging::TPageBitmap;

enum Content { Chart, Noise, Document, kContents };
const char* const kContentNames[kContents] = {"chart", "noise over a gradient", "document scan"};

// Grey ramp, colour bars, and rings of smooth colour on white paper, as a scanner's test target.
TPageBitmap chartPage()
{
    TPageBitmap page(bench::kLetterWidth, bench::kLetterHeight, imaging::pf24RGB);
    const double centreX = page.Width() / 2.0, centreY = 2000.0, radius = 900.0;
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = 0; x < page.Width(); ++x) {
            std::uint8_t* p = row + 3 * x;
            p[0] = p[1] = p[2] = 255;
            const double distance = std::hypot(x - centreX, y - centreY);
            if (y < 400) {
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x * 255 / page.Width());
            } else if (y < 800) {
                const int bar = x * 8 / page.Width();
                p[0] = bar & 1 ? 255 : 0, p[1] = bar & 2 ? 255 : 0, p[2] = bar & 4 ? 255 : 0;
            } else if (distance < radius) {
                const auto wave = static_cast<std::uint8_t>(127.5 + 127.5 * std::sin(distance / 12));
                p[0] = wave, p[1] = static_cast<std::uint8_t>(255 - wave), p[2] = static_cast<std::uint8_t>(distance * 255 / radius);
            }
        }
    }
    return page;
}

// A gradient across the page with Gaussian noise of 3 levels on every sample.
TPageBitmap noisePage()
{
    TPageBitmap page(bench::kLetterWidth, bench::kLetterHeight, imaging::pf24RGB);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 3.0);
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = 0; x < page.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double level = 180 + 60.0 * x / page.Width() - 40.0 * y / page.Height() + 10 * c + noise(random);
                row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
            }
    }
    return page;
}

const TPageBitmap& page(std::int64_t content)
{
    static const TPageBitmap pages[kContents] = {chartPage(), noisePage(), bench::ColourScan(3)};
    return pages[content];
}

void BM_WritePageFile(benchmark::State& state)
{
    bench::TimePageFileWrite(state, page(state.range(0)), imaging::TPageFileSync::No);
    state.SetLabel(kContentNames[state.range(0)]);
}

void BM_ReadPageFile(benchmark::State& state)
{
    bench::TimePageFileRead(state, page(state.range(0)));
    state.SetLabel(kContentNames[state.range(0)]);
}

struct ZstdFree {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// The pixels packed as page_file.cc packs them, at `level`.
std::vector<std::uint8_t> pack(const TPageBitmap& source, int level)
{
    const std::unique_ptr<ZSTD_CCtx, ZstdFree> context(ZSTD_createCCtx());
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    std::vector<std::uint8_t> packed(ZSTD_compressBound(source.ByteSize()));
    const std::size_t size = ZSTD_compress2(context.get(), packed.data(), packed.size(), source.Bits(), source.ByteSize());
    if (ZSTD_isError(size)) throw std::runtime_error(ZSTD_getErrorName(size));
    packed.resize(size);
    return packed;
}

void BM_ZstdPack(benchmark::State& state)
{
    const TPageBitmap& source = page(state.range(0));
    const int level = static_cast<int>(state.range(1));
    std::size_t bytes = 0;
    for (auto _ : state) bytes = pack(source, level).size();
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetLabel(std::string(kContentNames[state.range(0)]) + ", level " + std::to_string(level));
}

void BM_ZstdUnpack(benchmark::State& state)
{
    const TPageBitmap& source = page(state.range(0));
    const int level = static_cast<int>(state.range(1));
    const std::vector<std::uint8_t> packed = pack(source, level);
    TPageBitmap target(source.Width(), source.Height(), source.PixelFormat());
    const std::unique_ptr<ZSTD_DCtx, ZstdFree> context(ZSTD_createDCtx());
    for (auto _ : state) {
        const std::size_t size = ZSTD_decompressDCtx(context.get(), target.Bits(), target.ByteSize(), packed.data(), packed.size());
        if (size != source.ByteSize()) state.SkipWithError("the page did not unpack whole");
    }
    state.counters["bytes"] = static_cast<double>(packed.size());
    state.SetLabel(std::string(kContentNames[state.range(0)]) + ", level " + std::to_string(level));
}

}  // namespace

BENCHMARK(BM_WritePageFile)->DenseRange(0, kContents - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPageFile)->DenseRange(0, kContents - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZstdPack)->ArgsProduct({{Chart, Noise, Document}, {-5, -1, 1, 3}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZstdUnpack)->ArgsProduct({{Chart, Noise, Document}, {-5, -1, 1, 3}})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
