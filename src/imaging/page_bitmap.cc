/*
 * Sizes pixel formats and manages TPageBitmap's storage, with rows padded to a multiple of four
 * bytes. Allocate validates a size and format and either reuses or replaces the pixel block,
 * Assign builds a deep copy on top of it, and Clear drops everything. The alpha channel is a
 * separate pf8g bitmap made only on first request. SameContent compares pixel bits and ignores row
 * padding.
 */
#include "imaging/page_bitmap.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace pagimo::imaging {

namespace {

// The top bit of the format byte is ignored when sizing.
constexpr int kFormatMask = 0x7F;

}  // namespace

int BitsPerPixel(std::uint8_t pixelFormat)
{
    switch (pixelFormat & kFormatMask) {
    case pf1g: return 1;
    case pf8p:
    case pf8g: return 8;
    case pf16g: return 16;
    case pf24RGB:
    case pfCIELab: return 24;
    case pf32f:
    case pfCMYK:
    case pf32RGB: return 32;
    case pfRGB48: return 48;
    // Zero marks an unknown format, and Allocate refuses any format other than pfNone that gets
    // it.
    default: return 0;
    }
}

std::int64_t RowLengthFor(std::int32_t width, std::uint8_t pixelFormat)
{
    const std::int64_t bits = static_cast<std::int64_t>(width) * BitsPerPixel(pixelFormat);
    // Width 10 in pf24RGB is 240 bits, rounded up to 256, so 32 bytes. Width 1 in pf1g still takes
    // 4 bytes.
    return (bits + 31) / 32 * 4;
}

TPageBitmap& TPageBitmap::operator=(const TPageBitmap& other)
{
    if (this != &other) Assign(other);
    return *this;
}

void TPageBitmap::Allocate(std::int32_t width, std::int32_t height, TPixelFormat format)
{
    if (width < 0 || height < 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        throw std::invalid_argument("bitmap size out of range: " + std::to_string(width) + " x " +
                                    std::to_string(height));
    if (format != pfNone && BitsPerPixel(format) == 0)
        throw std::invalid_argument("unknown pixel format " + std::to_string(static_cast<int>(format)));
    const std::int64_t rowLength = RowLengthFor(width, format);
    const std::size_t bytes = static_cast<std::size_t>(rowLength) * static_cast<std::size_t>(height);
    if (bytes > static_cast<std::size_t>(kMaxBitmapBytes))
        throw std::invalid_argument("bitmap too large: " + std::to_string(width) + " x " +
                                    std::to_string(height) + " pixels need " + std::to_string(bytes) +
                                    " bytes");
    // The alpha channel is dropped even when the size stays the same.
    m_alpha.reset();
    // A block of the same byte count is kept with its old pixels still in it, so callers must not
    // expect zeros.
    if (bytes != ByteSize() || !m_pixels) {
        // The old block is freed before the new one is taken, so both never exist at once.
        m_pixels.reset();
        m_pixels = platform::allocateLargeBlock(bytes);
    }
    m_width = width;
    m_height = height;
    m_format = format;
    m_rowLength = static_cast<std::int32_t>(rowLength);
}

void TPageBitmap::Clear()
{
    m_pixels.reset();
    m_alpha.reset();
    m_width = 0;
    m_height = 0;
    m_format = pfNone;
    m_rowLength = 0;
}

void TPageBitmap::Fill(std::uint8_t byte)
{
    if (m_pixels) std::memset(m_pixels.get(), byte, ByteSize());
}

const TPageBitmap& WithBilevelMethod(const TPageBitmap& page, TBilevelMethod method, TPageBitmap& work)
{
    // When the method already matches, the result is the page itself and work is left untouched.
    // Otherwise the result refers to work, which must outlive its use.
    if (page.BilevelConversionMethod == method) return page;
    work.Assign(page);
    work.BilevelConversionMethod = method;
    return work;
}

void TPageBitmap::Assign(const TPageBitmap& source)
{
    if (this == &source) return;
    // Allocate here also drops this bitmap's alpha, so a source without alpha leaves none.
    Allocate(source.m_width, source.m_height, source.m_format);
    if (source.ByteSize() > 0) std::memcpy(m_pixels.get(), source.m_pixels.get(), source.ByteSize());
    std::memcpy(Palette, source.Palette, sizeof Palette);
    BilevelConversionMethod = source.BilevelConversionMethod;
    if (source.m_alpha) m_alpha = std::make_unique<TPageBitmap>(*source.m_alpha);
}

void TPageBitmap::InvertBits()
{
    // RowLength is a multiple of four, so XORing every 16-bit word of a row with 0xFFFF is
    // XORing every byte with 0xFF.
    std::uint8_t* bytes = m_pixels.get();
    const std::size_t count = ByteSize();
    for (std::size_t i = 0; i < count; ++i) bytes[i] ^= 0xFF;
}

TPageBitmap& TPageBitmap::AlphaChannel()
{
    if (!m_alpha) {
        // A new alpha channel has the bitmap's size and starts with every byte at 0xFF.
        auto alpha = std::make_unique<TPageBitmap>(m_width, m_height, pf8g);
        alpha->Fill(0xFF);
        m_alpha = std::move(alpha);
    }
    return *m_alpha;
}

bool TPageBitmap::SameContent(const TPageBitmap& other) const
{
    if (m_width != other.m_width || m_height != other.m_height || m_format != other.m_format) return false;
    const std::int64_t bits = static_cast<std::int64_t>(m_width) * BitsPerPixel(m_format);
    const std::size_t wholeBytes = static_cast<std::size_t>(bits / 8);
    const int restBits = static_cast<int>(bits % 8);
    // For a width of 10 in pf1g, restBits is 2 and the mask is 0xC0, so only the two pixel bits of
    // the last byte are compared.
    const std::uint8_t restMask = static_cast<std::uint8_t>(0xFF00 >> restBits);
    for (std::int32_t y = 0; y < m_height; ++y) {
        const std::uint8_t* a = Scanline(y);
        const std::uint8_t* b = other.Scanline(y);
        if (std::memcmp(a, b, wholeBytes) != 0) return false;
        if (restBits != 0 && ((a[wholeBytes] ^ b[wholeBytes]) & restMask) != 0) return false;
    }
    return true;
}

}  // namespace pagimo::imaging
