/*
 * Packs a page's top-down device rows into one global-memory block laid out as a DIB. packDib
 * works out the bit count, colour table size and four-byte row stride, then refuses a page with no
 * rows, one whose header plus pixels would pass kMaxDibBytes, or one whose row buffer is short. It
 * writes a 40-byte info header and, for 1- and 8-bit data, a grey table. Then it passes each input
 * row to convertRow, which writes it into its mirrored bottom-up slot. put16 and put32 write
 * little-endian whatever the host's order.
 */
#include "sanedsm/dib.h"

#include <cmath>
#include <cstring>

namespace pagimo::sanedsm {

using namespace twain;

namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPaletteEntrySize = 4;
// Turns dots per inch into the header's pixels per metre: 300 dpi gives lround(11811.02), so
// 11811.
constexpr double kInchesPerMetre = 39.3700787;
constexpr std::uint64_t kMaxDibBytes = std::uint64_t{1} << 31;

void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The high byte of a 16-bit sample in host order.
std::uint8_t highByte(const std::uint8_t* sample) {
    // memcpy reads the two sample bytes without assuming they are aligned.
    std::uint16_t v;
    std::memcpy(&v, sample, 2);
    return static_cast<std::uint8_t>(v >> 8);
}

void convertRow(const PageLayout& layout, const std::uint8_t* in, std::uint8_t* out) {
    const auto width = static_cast<std::size_t>(layout.width);
    if (layout.depth == 1) {
        // 1-bit rows go over as they are: a width of 10 copies (10 + 7) / 8 = 2 bytes, and any
        // bits past the tenth stay as the device sent them.
        std::memcpy(out, in, (width + 7) / 8);
    } else if (layout.channels == 1) {
        for (std::size_t x = 0; x < width; ++x)
            out[x] = layout.depth == 16 ? highByte(in + 2 * x) : in[x];
    } else {
        // Red, green, blue in; blue, green, red out.
        const std::size_t sample = static_cast<std::size_t>(layout.depth / 8);
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint8_t* s = in + (x * 3 + c) * sample;
                out[x * 3 + (2 - c)] = sample == 2 ? highByte(s) : *s;
            }
    }
}

}  // namespace

TW_HANDLE packDib(const PageLayout& layout, const std::vector<std::uint8_t>& rows, std::int32_t rowCount,
                  bool zeroIsBlack, double xResolution, double yResolution) {
    const bool colour = layout.channels == 3;
    const std::uint16_t bitCount = layout.depth == 1 ? 1 : colour ? 24 : 8;
    const std::uint32_t paletteEntries = colour ? 0 : (bitCount == 1 ? 2 : 256);
    // Rows round up to whole 32-bit words: a width of 10 at 24 bits is 240 bits, so (240 + 31) /
    // 32 = 8 words, 32 bytes, two of them padding.
    const std::uint64_t stride = ((std::uint64_t{static_cast<std::uint32_t>(layout.width)} * bitCount + 31) / 32) * 4;
    const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(rowCount);
    const std::uint64_t headerBytes = kInfoHeaderSize + paletteEntries * kPaletteEntrySize;
    const auto rowBytes = static_cast<std::size_t>(layout.bytesPerRow);
    // The limit is checked before anything is allocated, and the row buffer must hold every row
    // that convertRow will read.
    if (rowCount <= 0 || headerBytes + imageBytes > kMaxDibBytes || rows.size() < rowBytes * static_cast<std::size_t>(rowCount))
        return nullptr;
    platform::GlobalMemory block = platform::GlobalMemory::allocate(static_cast<std::size_t>(headerBytes + imageBytes));
    platform::GlobalLock lock(block.get());
    if (!lock)
        return nullptr;
    auto* dib = static_cast<std::uint8_t*>(lock.data());
    put32(dib, kInfoHeaderSize);
    put32(dib + 4, static_cast<std::uint32_t>(layout.width));
    put32(dib + 8, static_cast<std::uint32_t>(rowCount));  // positive: bottom-up
    put16(dib + 12, 1);
    put16(dib + 14, bitCount);
    put32(dib + 16, 0);  // BI_RGB
    put32(dib + 20, static_cast<std::uint32_t>(imageBytes));
    put32(dib + 24, static_cast<std::uint32_t>(std::lround(xResolution * kInchesPerMetre)));
    put32(dib + 28, static_cast<std::uint32_t>(std::lround(yResolution * kInchesPerMetre)));
    put32(dib + 32, paletteEntries);
    put32(dib + 36, paletteEntries);
    std::uint8_t* palette = dib + kInfoHeaderSize;
    for (std::uint32_t i = 0; i < paletteEntries; ++i) {
        // Two entries give levels 0 and 255, and 256 entries give 0 to 255. With zeroIsBlack false
        // the table is inverted, so entry 0 is white.
        const std::uint32_t level = paletteEntries == 2 ? i * 255 : i;
        const auto grey = static_cast<std::uint8_t>(zeroIsBlack ? level : 255 - level);
        std::uint8_t* entry = palette + i * kPaletteEntrySize;
        entry[0] = entry[1] = entry[2] = grey;
    }
    std::uint8_t* pixels = dib + headerBytes;
    for (std::int32_t y = 0; y < rowCount; ++y) {
        // Device row y lands in slot rowCount - 1 - y. With three rows, the first row sent is
        // written last in the block, where a bottom-up DIB keeps its top line.
        std::uint8_t* out = pixels + stride * static_cast<std::uint64_t>(rowCount - 1 - y);
        convertRow(layout, rows.data() + rowBytes * static_cast<std::size_t>(y), out);
    }
    // The caller takes ownership of the block; the lock above is released when it goes out of
    // scope.
    return block.release();
}

}  // namespace pagimo::sanedsm
