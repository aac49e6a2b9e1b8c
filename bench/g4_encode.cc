// G4 (T.6) encoding throughput of the CCITT encoder on 300-dpi text pages (2550 x 3300, US
// Letter): megabytes of 1-bit page data per second and pages per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "codec/ccitt.h"

namespace {

constexpr int kPageWidth = 2550;
constexpr int kPageHeight = 3300;
constexpr int kMargin = 300;       // one inch
constexpr int kLinePitch = 50;     // 12 pt text with 1.2 spacing
constexpr int kGlyphHeight = 34;   // cap height plus descender
constexpr int kGlyphCount = 64;

// Takes the bytes and only counts them, so the figure is the encoder's alone.
class CountingStage final : public pagimo::codec::TStage {
public:
    void write(const std::uint8_t*, std::size_t count) override { m_size += count; }
    void finish() override {}
    std::size_t size() const { return m_size; }

private:
    std::size_t m_size = 0;
};

struct Glyph {
    int width;
    std::vector<bool> ink;  // width x kGlyphHeight
};

// Letter-like shapes: stems, bars, diagonals and bowls drawn with 3-4 pixel pens.
std::vector<Glyph> makeGlyphs(std::mt19937& random) {
    std::vector<Glyph> glyphs;
    for (int g = 0; g < kGlyphCount; ++g) {
        Glyph glyph{16 + static_cast<int>(random() % 11), {}};
        glyph.ink.assign(static_cast<std::size_t>(glyph.width) * kGlyphHeight, false);
        auto plot = [&](double x, double y, int pen) {
            for (int dy = 0; dy < pen; ++dy) {
                for (int dx = 0; dx < pen; ++dx) {
                    const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                    if (px >= 0 && px < glyph.width && py >= 0 && py < kGlyphHeight) glyph.ink[py * glyph.width + px] = true;
                }
            }
        };
        const int top = random() % 3 == 0 ? 0 : 10;  // ascender or x-height letter
        const int bottom = random() % 5 == 0 ? kGlyphHeight - 1 : 26;
        const int strokes = 2 + static_cast<int>(random() % 3);
        for (int s = 0; s < strokes; ++s) {
            const int pen = 3 + static_cast<int>(random() % 2);
            switch (random() % 4) {
            case 0: {  // stem
                const int x = static_cast<int>(random() % (glyph.width - pen));
                for (int y = top; y < bottom; ++y) plot(x, y, pen);
                break;
            }
            case 1: {  // bar
                const int y = top + static_cast<int>(random() % (bottom - top));
                for (int x = 0; x < glyph.width - pen; ++x) plot(x, y, pen);
                break;
            }
            case 2:  // diagonal
                for (int y = top; y < bottom; ++y) plot((glyph.width - pen) * (y - top) / double(bottom - top), y, pen);
                break;
            default: {  // bowl
                const double cx = glyph.width / 2.0 - 2, cy = (top + bottom) / 2.0, r = (glyph.width - pen) / 2.0;
                for (int a = 0; a < 120; ++a) plot(cx + r * std::cos(a * 0.0524), cy + (bottom - top) / 2.6 * std::sin(a * 0.0524), pen);
                break;
            }
            }
        }
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

// One page of paragraphs: words of 2-9 letters, ragged line ends, a blank line between
// paragraphs. Rows of ((width + 31) / 32) x 4 bytes, 1 = black, as the TIFF writer hands them.
std::vector<std::uint8_t> makeTextPage(unsigned seed, std::size_t rowBytes) {
    std::mt19937 random(seed);
    const std::vector<Glyph> glyphs = makeGlyphs(random);
    std::vector<std::uint8_t> page(rowBytes * kPageHeight, 0);
    for (int line = kMargin; line + kLinePitch < kPageHeight - kMargin; line += kLinePitch) {
        if (random() % 9 == 0) continue;  // paragraph break
        const int lineEnd = kPageWidth - kMargin - static_cast<int>(random() % 4 == 0 ? random() % 1200 : random() % 80);
        int x = kMargin + (random() % 9 == 0 ? 60 : 0);
        while (x < lineEnd) {
            const int letters = 2 + static_cast<int>(random() % 8);
            for (int l = 0; l < letters && x < lineEnd; ++l) {
                const Glyph& glyph = glyphs[random() % glyphs.size()];
                for (int gy = 0; gy < kGlyphHeight; ++gy) {
                    std::uint8_t* row = page.data() + static_cast<std::size_t>(line + gy) * rowBytes;
                    for (int gx = 0; gx < glyph.width && x + gx < kPageWidth; ++gx) {
                        if (glyph.ink[gy * glyph.width + gx]) row[(x + gx) / 8] |= static_cast<std::uint8_t>(0x80 >> ((x + gx) % 8));
                    }
                }
                x += glyph.width + 2 + static_cast<int>(random() % 3);
            }
            x += 16;  // word space
        }
    }
    return page;
}

void BM_G4EncodeTextPage(benchmark::State& state) {
    const std::size_t rowBytes = (kPageWidth + 31) / 32 * 4;
    const std::vector<std::uint8_t> page = makeTextPage(1, rowBytes);
    std::size_t coded = 0;
    for (auto _ : state) {
        CountingStage out;
        pagimo::codec::TCcittStage coder(out, pagimo::codec::TCcittCoding::G4, kPageWidth, 1);
        for (int y = 0; y < kPageHeight; ++y) coder.write(page.data() + y * rowBytes, pagimo::codec::CcittRowBytes(kPageWidth));
        coder.finish();
        coded = out.size();
        benchmark::DoNotOptimize(coded);
    }
    const auto pageBytes = static_cast<std::int64_t>(kPageWidth / 8.0 * kPageHeight);
    state.SetBytesProcessed(state.iterations() * pageBytes);
    state.SetItemsProcessed(state.iterations());  // pages
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["G4 bytes"] = static_cast<double>(coded);
}
BENCHMARK(BM_G4EncodeTextPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
