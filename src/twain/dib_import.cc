// A packed device-independent bitmap, as a native transfer hands it over, into a page bitmap.

#include "twain/transfer.h"

#include <cstring>

namespace pagimo::twain {

namespace {

using imaging::TPageBitmap;

// BITMAPINFOHEADER, as the bitmap format lays it out (little-endian).
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::size_t kPaletteEntrySize = 4;
constexpr int kMiddleGrey = 128;

std::uint32_t u32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint16_t u16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

struct DibLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;  // rows, whatever the direction
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t colours = 0;
    const std::uint8_t* palette = nullptr;
    const std::uint8_t* pixels = nullptr;
    std::uint64_t rowSize = 0;
};

bool readLayout(const std::uint8_t* data, std::size_t size, DibLayout& dib)
{
    if (data == nullptr || size < kInfoHeaderSize)
        return false;
    const std::uint32_t headerSize = u32(data);
    const auto width = static_cast<std::int32_t>(u32(data + 4));
    const auto height = static_cast<std::int32_t>(u32(data + 8));
    const std::uint16_t planes = u16(data + 12);
    dib.bitCount = u16(data + 14);
    const std::uint32_t compression = u32(data + 16);
    const std::uint32_t coloursUsed = u32(data + 32);
    if (headerSize < kInfoHeaderSize || headerSize > size || planes != 1 || compression != kBiRgb || width <= 0 ||
        height == 0 || height == INT32_MIN)
        return false;
    switch (dib.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    dib.width = width;
    dib.topDown = height < 0;
    dib.height = height < 0 ? -height : height;
    const std::uint32_t tableMax = dib.bitCount <= 8 ? (1u << dib.bitCount) : 0;
    dib.colours = dib.bitCount <= 8 ? (coloursUsed == 0 || coloursUsed > tableMax ? tableMax : coloursUsed) : 0;
    // A colour-table size the block cannot hold is refused before any pointer is formed.
    const std::uint64_t paletteEnd = std::uint64_t{headerSize} + std::uint64_t{coloursUsed > tableMax ? coloursUsed : dib.colours} * kPaletteEntrySize;
    dib.rowSize = (std::uint64_t(width) * dib.bitCount + 31) / 32 * 4;
    const std::uint64_t pixelsEnd = paletteEnd + dib.rowSize * std::uint64_t(dib.height);
    if (pixelsEnd > size)
        return false;
    dib.palette = data + headerSize;
    dib.pixels = data + paletteEnd;
    return true;
}

struct Bgr {
    std::uint8_t blue, green, red;
};

Bgr paletteColour(const DibLayout& dib, std::uint32_t index)
{
    if (index >= dib.colours)
        return {0, 0, 0};
    const std::uint8_t* entry = dib.palette + index * kPaletteEntrySize;
    return {entry[0], entry[1], entry[2]};
}

bool lightColour(Bgr colour)
{
    return (colour.red * 299 + colour.green * 587 + colour.blue * 114) / 1000 >= kMiddleGrey;
}

Bgr pixelAt(const DibLayout& dib, const std::uint8_t* row, std::int32_t x)
{
    switch (dib.bitCount) {
    case 4: return paletteColour(dib, (row[x / 2] >> ((x % 2) == 0 ? 4 : 0)) & 0x0F);
    case 8: return paletteColour(dib, row[x]);
    case 16: {
        // 5-5-5 without bit fields.
        const std::uint16_t v = u16(row + 2 * x);
        auto expand = [](unsigned five) { return static_cast<std::uint8_t>((five << 3) | (five >> 2)); };
        return {expand(v & 0x1F), expand((v >> 5) & 0x1F), expand((v >> 10) & 0x1F)};
    }
    case 24: return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    case 32: return {row[4 * x], row[4 * x + 1], row[4 * x + 2]};
    default: return {0, 0, 0};
    }
}

void importBilevel(const DibLayout& dib, TPageBitmap& bitmap)
{
    // Page bits are 1 for white: each palette entry says what its bit means.
    const bool zeroIsLight = lightColour(paletteColour(dib, 0));
    const bool oneIsLight = lightColour(paletteColour(dib, 1));
    const std::size_t bytes = static_cast<std::size_t>((dib.width + 7) / 8);
    for (std::int32_t y = 0; y < dib.height; ++y) {
        const std::uint8_t* in = dib.pixels + dib.rowSize * static_cast<std::uint64_t>(dib.topDown ? y : dib.height - 1 - y);
        std::uint8_t* out = bitmap.Scanline(y);
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::uint8_t ones = oneIsLight ? in[i] : 0;
            const std::uint8_t zeros = zeroIsLight ? static_cast<std::uint8_t>(~in[i]) : 0;
            out[i] = static_cast<std::uint8_t>(ones | zeros);
        }
    }
}

void importColour(const DibLayout& dib, TPageBitmap& bitmap)
{
    for (std::int32_t y = 0; y < dib.height; ++y) {
        const std::uint8_t* in = dib.pixels + dib.rowSize * static_cast<std::uint64_t>(dib.topDown ? y : dib.height - 1 - y);
        std::uint8_t* out = bitmap.Scanline(y);
        if (dib.bitCount == 24) {
            std::memcpy(out, in, 3 * static_cast<std::size_t>(dib.width));
            continue;
        }
        for (std::int32_t x = 0; x < dib.width; ++x) {
            const Bgr pixel = pixelAt(dib, in, x);
            out[3 * x] = pixel.blue;
            out[3 * x + 1] = pixel.green;
            out[3 * x + 2] = pixel.red;
        }
    }
}

}  // namespace

bool ImportPackedDib(const std::uint8_t* data, std::size_t size, TPageBitmap& bitmap)
{
    DibLayout dib;
    if (!readLayout(data, size, dib))
        return false;
    TPageBitmap page;
    page.Allocate(dib.width, dib.height, dib.bitCount == 1 ? imaging::pf1g : imaging::pf24RGB);
    page.Fill(0xFF);
    if (dib.bitCount == 1)
        importBilevel(dib, page);
    else
        importColour(dib, page);
    bitmap = std::move(page);
    return true;
}

}  // namespace pagimo::twain
