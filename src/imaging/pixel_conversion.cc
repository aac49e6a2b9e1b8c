// Pixel-format conversion and the rectangle copy of TPageBitmap.

#include "imaging/page_bitmap.h"
#include "imaging/pixel_access.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace pagimo::imaging {

using detail::Bgr;

namespace {

// The message gives both formats by their numeric values.
[[noreturn]] void unsupported(TPixelFormat from, TPixelFormat to)
{
    throw std::invalid_argument("no conversion from pixel format " + std::to_string(static_cast<int>(from)) +
                                " to " + std::to_string(static_cast<int>(to)));
}

void clearPadding(TPageBitmap& bitmap, std::uint8_t* row)
{
    // Bytes holding real pixels, rounded up: a width of 10 at 1 bit uses (10 + 7) / 8 = 2 bytes,
    // and the rest of the row up to RowLength is zeroed.
    const std::int64_t usedBytes = (static_cast<std::int64_t>(bitmap.Width()) * BitsPerPixel(bitmap.PixelFormat()) + 7) / 8;
    std::memset(row + usedBytes, 0, static_cast<std::size_t>(bitmap.RowLength() - usedBytes));
}

// Writes the pixels in blue, green, red order; `out` must hold 3 * Width bytes.
void writeRowAs24(const TPageBitmap& source, std::int32_t y, std::uint8_t* out)
{
    const std::uint8_t* row = source.Scanline(y);
    for (std::int32_t x = 0; x < source.Width(); ++x) {
        const Bgr p = detail::readPixel(source, row, x);
        out[3 * x] = p.blue;
        out[3 * x + 1] = p.green;
        out[3 * x + 2] = p.red;
    }
}

void lumaRow(const TPageBitmap& source, std::int32_t y, std::vector<int>& luma)
{
    const std::uint8_t* row = source.Scanline(y);
    // `luma` must hold at least Width entries.
    for (std::int32_t x = 0; x < source.Width(); ++x) luma[x] = detail::luminance(detail::readPixel(source, row, x));
}

// Floyd-Steinberg error diffusion: each pixel's rounding error goes 7/16 right, 3/16 down-left,
// 5/16 down and 1/16 down-right. The error rows carry one guard cell at either end.
void toBilevel(const TPageBitmap& source, TPageBitmap& target, TBilevelMethod method)
{
    // error[x + 1] is the error carried to pixel x, so the guard cells absorb the spread past
    // either edge. For a value of 100 the pixel goes black and the rest of 100 spreads 43 right,
    // 18 down-left, 31 down and 6 down-right, with integer division truncating.
    const std::int32_t width = source.Width();
    std::vector<int> luma(static_cast<std::size_t>(width));
    std::vector<int> error(static_cast<std::size_t>(width) + 2, 0);
    std::vector<int> nextError(static_cast<std::size_t>(width) + 2, 0);
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        lumaRow(source, y, luma);
        std::uint8_t* out = target.Scanline(y);
        // The row starts all black, so only white pixels (bit set) need writing; this also clears
        // the padding.
        std::memset(out, 0, static_cast<std::size_t>(target.RowLength()));
        for (std::int32_t x = 0; x < width; ++x) {
            // Threshold: no error is spread; luma of at least 128 is white.
            if (method == bmThreshold) {
                if (luma[x] >= detail::kMiddleGrey) detail::setBit(out, x, true);
                continue;
            }
            const int value = luma[x] + error[x + 1];
            const bool white = value >= detail::kMiddleGrey;
            if (white) detail::setBit(out, x, true);
            const int rest = value - (white ? 255 : 0);
            error[x + 2] += rest * 7 / 16;
            nextError[x] += rest * 3 / 16;
            nextError[x + 1] += rest * 5 / 16;
            nextError[x + 2] += rest / 16;
        }
        // The next row's error becomes current, and the used row is zeroed for the row after it.
        error.swap(nextError);
        std::fill(nextError.begin(), nextError.end(), 0);
    }
}

void convertRows(const TPageBitmap& source, TPageBitmap& target, TBilevelMethod method)
{
    // The bilevel path clears whole rows itself, so it needs no clearPadding.
    if (target.PixelFormat() == pf1g) {
        toBilevel(source, target, method);
        return;
    }
    std::vector<int> luma(static_cast<std::size_t>(source.Width()));
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        std::uint8_t* out = target.Scanline(y);
        // Any other target reaching here is pf8g, since ConvertTo admits only pf24RGB, pf8g and
        // pf1g.
        if (target.PixelFormat() == pf24RGB) {
            writeRowAs24(source, y, out);
        } else {
            lumaRow(source, y, luma);
            for (std::int32_t x = 0; x < source.Width(); ++x) out[x] = static_cast<std::uint8_t>(luma[x]);
        }
        clearPadding(target, out);
    }
}

struct Clipped {
    std::int32_t sourceX, sourceY, destinationX, destinationY, width, height;
};

// Shrinks the rectangle to what lies inside both bitmaps; false when nothing does.
bool clip(std::int64_t sx, std::int64_t sy, std::int64_t dx, std::int64_t dy, std::int64_t w, std::int64_t h,
          const TPageBitmap& source, const TPageBitmap& destination, Clipped& out)
{
    // When either start is negative, both starts move forward by the same amount and the length
    // shrinks by it: sx = -3, dx = 2, w = 10 gives sx = 0, dx = 5, w = 7.
    auto shift = [](std::int64_t& a, std::int64_t& b, std::int64_t& length) {
        const std::int64_t under = std::min<std::int64_t>({a, b, 0});
        a -= under;
        b -= under;
        length += under;
    };
    shift(sx, dx, w);
    shift(sy, dy, h);
    // Then the length is cut to what remains in both bitmaps; 64-bit arithmetic keeps these sums
    // from overflowing.
    w = std::min({w, source.Width() - sx, destination.Width() - dx});
    h = std::min({h, source.Height() - sy, destination.Height() - dy});
    if (w <= 0 || h <= 0) return false;
    out = {static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy), static_cast<std::int32_t>(dx),
           static_cast<std::int32_t>(dy), static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    return true;
}

void copyBits(const std::uint8_t* from, std::int32_t fromX, std::uint8_t* to, std::int32_t toX, std::int32_t count)
{
    // With both starts on a byte boundary, whole bytes are copied at once and the tail bit by bit:
    // a count of 13 copies 1 byte, then 5 bits. Otherwise every bit is copied alone.
    if (fromX % 8 == 0 && toX % 8 == 0) {
        const std::int32_t whole = count / 8;
        std::memcpy(to + toX / 8, from + fromX / 8, static_cast<std::size_t>(whole));
        for (std::int32_t i = whole * 8; i < count; ++i) detail::setBit(to, toX + i, detail::bitAt(from, fromX + i));
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) detail::setBit(to, toX + i, detail::bitAt(from, fromX + i));
}

void copyClipped(const TPageBitmap& source, TPageBitmap& destination, const Clipped& r)
{
    const TPixelFormat from = source.PixelFormat();
    const TPixelFormat to = destination.PixelFormat();
    for (std::int32_t row = 0; row < r.height; ++row) {
        const std::uint8_t* in = source.Scanline(r.sourceY + row);
        std::uint8_t* out = destination.Scanline(r.destinationY + row);
        if (from == to && from == pf1g) {
            copyBits(in, r.sourceX, out, r.destinationX, r.width);
        } else if (from == to) {
            // Equal formats other than pf1g copy BitsPerPixel / 8 bytes per pixel.
            const std::size_t bytes = static_cast<std::size_t>(BitsPerPixel(from) / 8);
            std::memcpy(out + r.destinationX * bytes, in + r.sourceX * bytes, r.width * bytes);
        } else {
            // Mixed formats go through blue, green, red; a pf1g target is thresholded at middle
            // grey with no error diffusion.
            for (std::int32_t i = 0; i < r.width; ++i) {
                const Bgr p = detail::readPixel(source, in, r.sourceX + i);
                const std::int32_t x = r.destinationX + i;
                if (to == pf24RGB) {
                    out[3 * x] = p.blue;
                    out[3 * x + 1] = p.green;
                    out[3 * x + 2] = p.red;
                } else if (to == pf8g) {
                    out[x] = static_cast<std::uint8_t>(detail::luminance(p));
                } else {
                    detail::setBit(out, x, detail::luminance(p) >= detail::kMiddleGrey);
                }
            }
        }
    }
}

}  // namespace

void TPageBitmap::CopyRectangle(TPageBitmap& destination, std::int32_t sourceX, std::int32_t sourceY,
                                std::int32_t destinationX, std::int32_t destinationY, std::int32_t width,
                                std::int32_t height) const
{
    // An empty source or destination copies nothing.
    if (IsEmpty() || destination.IsEmpty()) return;
    const TPixelFormat from = m_format;
    const TPixelFormat to = destination.m_format;
    // A copy within one format is allowed for any format; mixing formats needs a readable source
    // and a pf24RGB, pf8g or pf1g destination.
    if (from != to && (!detail::readableFormat(from) || (to != pf24RGB && to != pf8g && to != pf1g)))
        unsupported(from, to);
    Clipped r;
    if (!clip(sourceX, sourceY, destinationX, destinationY, width, height, *this, destination, r)) return;
    // The rectangle is first copied to a separate bitmap in the source's format at 0,0, then from
    // there into place, so no pixel is read after it was overwritten.
    if (&destination == this) {
        // Overlapping parts of one bitmap: go through a copy of the source rectangle.
        TPageBitmap part(r.width, r.height, from);
        copyClipped(*this, part, {r.sourceX, r.sourceY, 0, 0, r.width, r.height});
        copyClipped(part, destination, {0, 0, r.destinationX, r.destinationY, r.width, r.height});
        return;
    }
    copyClipped(*this, destination, r);
}

void TPageBitmap::ConvertTo(TPixelFormat format, TBilevelMethod method)
{
    // Converting to the current format does nothing, whatever `method` is.
    if (format == m_format) return;
    if (!detail::readableFormat(m_format) || (format != pf24RGB && format != pf8g && format != pf1g))
        unsupported(m_format, format);
    TPageBitmap result(m_width, m_height, format);
    // A bitmap of zero bytes has no rows to convert.
    if (result.ByteSize() > 0) convertRows(*this, result, method);
    // The alpha is moved over unchanged, and the conversion method setting is carried to the
    // result.
    result.m_alpha = std::move(m_alpha);
    result.BilevelConversionMethod = BilevelConversionMethod;
    *this = std::move(result);
}

}  // namespace pagimo::imaging
