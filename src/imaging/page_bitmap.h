#pragma once
// A page's pixels: rows top-down, each padded to a multiple of four bytes.

#include <cstdint>
#include <memory>

#include "platform/large_block.h"

namespace pagimo::imaging {

enum TPixelFormat : std::uint8_t {
    pfNone = 0,
    pf1g = 1,      // 8 pixels a byte, bit 7 leftmost, 1 = white
    pf8p = 2,      // palette index
    pf8g = 3,      // grey level
    pf16g = 4,     // 16-bit grey level
    pf24RGB = 5,   // blue, green, red bytes
    pf32f = 6,     // one float
    pfCMYK = 7,    // cyan, magenta, yellow, black bytes
    pfRGB48 = 8,   // three 16-bit samples
    pfCIELab = 9,  // L, a, b bytes
    pf32RGB = 10,  // four bytes
};

// Bits per pixel of a format (masked with 0x7F, as the writers do); 0 for unknown values.
int BitsPerPixel(std::uint8_t pixelFormat);

// ((width x bits + 31) div 32) x 4, computed in 64 bits.
std::int64_t RowLengthFor(std::int32_t width, std::uint8_t pixelFormat);

// The largest bitmap Allocate gives: far beyond any scanner's page, near enough to catch a
// corrupt header before it allocates.
inline constexpr std::int32_t kMaxBitmapSide = 1 << 20;
inline constexpr std::int64_t kMaxBitmapBytes = std::int64_t{2} << 30;

// How a grey or colour page becomes 1 bit.
enum TBilevelMethod : std::uint8_t {
    bmThreshold = 0,       // luminance against the middle grey
    bmFloydSteinberg = 1,  // error diffusion (the default)
};
inline constexpr TBilevelMethod kDefaultBilevelMethod = bmFloydSteinberg;

class TPageBitmap;
// The page as a save with `method` reads it: the page itself when its method is that one, else
// a copy of it in `work` with the method set (the page is never changed).
const TPageBitmap& WithBilevelMethod(const TPageBitmap& page, TBilevelMethod method, TPageBitmap& work);

class TPageBitmap {
public:
    TPageBitmap() = default;
    TPageBitmap(std::int32_t width, std::int32_t height, TPixelFormat format) { Allocate(width, height, format); }
    TPageBitmap(const TPageBitmap& other) { Assign(other); }
    TPageBitmap& operator=(const TPageBitmap& other);
    TPageBitmap(TPageBitmap&&) noexcept = default;
    TPageBitmap& operator=(TPageBitmap&&) noexcept = default;

    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }
    TPixelFormat PixelFormat() const { return m_format; }
    std::int32_t RowLength() const { return m_rowLength; }
    bool IsEmpty() const { return m_format == pfNone || m_width <= 0 || m_height <= 0; }

    std::uint8_t* Scanline(std::int32_t row) { return m_pixels.get() + static_cast<std::size_t>(row) * m_rowLength; }
    const std::uint8_t* Scanline(std::int32_t row) const { return m_pixels.get() + static_cast<std::size_t>(row) * m_rowLength; }
    std::uint8_t* Bits() { return m_pixels.get(); }
    const std::uint8_t* Bits() const { return m_pixels.get(); }
    std::size_t ByteSize() const { return static_cast<std::size_t>(m_rowLength) * static_cast<std::size_t>(m_height); }

    // Gives the bitmap that size and format; the content is not defined and the alpha plane
    // goes. Throws std::invalid_argument for negative or oversized dimensions (more than
    // kMaxBitmapSide pixels a side or kMaxBitmapBytes of pixels), std::bad_alloc when out of
    // memory. A zero width or height leaves an empty bitmap of that format.
    void Allocate(std::int32_t width, std::int32_t height, TPixelFormat format);
    void Clear();  // back to pfNone, no pixels, no alpha
    void Fill(std::uint8_t byte);  // every stored byte, padding included

    void Assign(const TPageBitmap& source);  // pixels, format and alpha plane

    // Copies width x height pixels from (sourceX, sourceY) of this bitmap to (destinationX,
    // destinationY) of destination, clipped to both. Same formats copy bytes; pf1g into pf24RGB
    // gives pure black or pure white; other pairs convert as ConvertTo does (threshold into
    // pf1g). Alpha is not copied.
    void CopyRectangle(TPageBitmap& destination, std::int32_t sourceX, std::int32_t sourceY,
                       std::int32_t destinationX, std::int32_t destinationY,
                       std::int32_t width, std::int32_t height) const;

    // XORs every 16-bit word of every stored row with 0xFFFF (RowLength / 2 words a row).
    void InvertBits();

    // Converts in place, keeping the alpha plane. To pf1g uses `method`; from pf1g gives black
    // and white pixels. Targets pf1g, pf8g and pf24RGB, from pf1g, pf8p, pf8g, pf16g, pf24RGB,
    // pf32RGB (blue, green, red, unused), pfRGB48 (blue, green, red) and pfCMYK. Anything else
    // throws std::invalid_argument.
    void ConvertTo(TPixelFormat format, TBilevelMethod method = kDefaultBilevelMethod);

    // Quarter turn counter-clockwise: the old top-right corner becomes the top-left one.
    void Rotate90CounterClockwise();
    void Rotate90Clockwise();
    // Keeps columns left..right-1 and rows top..bottom-1, clipped to the bitmap.
    void Crop(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

    // The alpha plane, 8-bit grey and the bitmap's size.
    bool HasAlphaChannel() const { return m_alpha != nullptr; }
    TPageBitmap& AlphaChannel();  // creates an opaque (255) plane when there is none
    const TPageBitmap* AlphaChannelOrNull() const { return m_alpha.get(); }
    void RemoveAlphaChannel() { m_alpha.reset(); }

    // Palette of pf8p bitmaps: entries of blue, green, red, unused.
    struct PaletteEntry { std::uint8_t blue, green, red, reserved; };
    PaletteEntry Palette[256] = {};

    // Bilevel conversion method copied in by the savers (matters only for conversions to 1 bit).
    TBilevelMethod BilevelConversionMethod = kDefaultBilevelMethod;

    bool SameContent(const TPageBitmap& other) const;  // size, format and every row's pixels

private:
    void rotate90(bool clockwise);
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    TPixelFormat m_format = pfNone;
    std::int32_t m_rowLength = 0;
    platform::LargeBlock m_pixels;
    std::unique_ptr<TPageBitmap> m_alpha;
};

}  // namespace pagimo::imaging
