// Memory-transfer strips into a page: an A4 page at 300 dpi (2550 x 3300) in strips of about
// 1 MiB, colour (24 bits, R G B to B G R) and black and white (1 bit, aligned and not).

#include "imaging/page_bitmap.h"
#include "twain/transfer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using pagimo::twain::TW_IMAGEINFO;
using pagimo::twain::TW_IMAGEMEMXFER;

// Times CopyBuffer filling one page from successive memory-transfer strips, as a source would
// deliver them, reusing one patterned buffer for every strip. The three benchmarks differ only in
// bits per pixel and horizontal offset.
constexpr std::int32_t kWidth = 2550;
constexpr std::int32_t kHeight = 3300;
constexpr std::uint32_t kStripBytes = 1u << 20;

void copyPage(benchmark::State& state, int bitsPerPixel, std::uint32_t xOffset)
{
    // Rows are padded to 32 bits: colour 2550 * 24 bits is 7650 bytes, and 1 bit gives 80 words,
    // 320 bytes.
    const std::uint32_t bytesPerRow = ((kWidth * bitsPerPixel + 31) / 32) * 4;
    // Colour: 1048576 / 7650 = 137 rows a strip, so 25 strips, the last of 12 rows.
    const std::uint32_t rowsPerStrip = kStripBytes / bytesPerRow;
    std::vector<std::uint8_t> strip(std::size_t{bytesPerRow} * rowsPerStrip);
    for (std::size_t i = 0; i < strip.size(); ++i)
        strip[i] = static_cast<std::uint8_t>(i * 31);
    // Widened by the offset so strips placed 3 pixels in still fit; at 1 bit that starts each row
    // mid-byte.
    pagimo::imaging::TPageBitmap page(kWidth + static_cast<std::int32_t>(xOffset), kHeight,
                                      pagimo::twain::PagePixelFormat(bitsPerPixel, false));
    TW_IMAGEINFO info{};
    info.BitsPerPixel = static_cast<pagimo::twain::TW_INT16>(bitsPerPixel);
    for (auto _ : state) {
        pagimo::twain::TReceivedArea area;
        for (std::uint32_t top = 0; top < kHeight; top += rowsPerStrip) {
            TW_IMAGEMEMXFER xfer{};
            xfer.BytesPerRow = bytesPerRow;
            xfer.Columns = kWidth;
            xfer.Rows = std::min<std::uint32_t>(rowsPerStrip, kHeight - top);
            xfer.XOffset = xOffset;
            xfer.YOffset = top;
            xfer.BytesWritten = bytesPerRow * xfer.Rows;
            pagimo::twain::CopyBuffer(page, info, xfer, strip.data(), xfer.BytesWritten, false, area);
        }
        benchmark::DoNotOptimize(page.Bits());
    }
    // Counts the padded row bytes handed over, not page bytes.
    state.SetBytesProcessed(state.iterations() * std::int64_t{bytesPerRow} * kHeight);
}

void BM_CopyColourPage(benchmark::State& state) { copyPage(state, 24, 0); }
void BM_CopyBilevelPage(benchmark::State& state) { copyPage(state, 1, 0); }
void BM_CopyBilevelPageUnaligned(benchmark::State& state) { copyPage(state, 1, 3); }

BENCHMARK(BM_CopyColourPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBilevelPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBilevelPageUnaligned)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
