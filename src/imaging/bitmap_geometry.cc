// Turning and cutting TPageBitmap.

#include "imaging/page_bitmap.h"
#include "imaging/pixel_access.h"

#include <algorithm>
#include <cstring>

namespace pagimo::imaging {

namespace {

// Square tiles keep both the rows read and the rows written in the cache.
constexpr std::int32_t kTile = 64;

// Counter-clockwise, old pixel (x, y) lands on new pixel (y, width - 1 - x); clockwise, on
// (height - 1 - y, x).
void rotatePixels(const TPageBitmap& source, TPageBitmap& target, bool clockwise)
{
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    // pf1g pixels are single bits and go through bitAt/setBit; every other format is copied whole,
    // BitsPerPixel / 8 bytes per pixel.
    const bool bits = source.PixelFormat() == pf1g;
    const std::size_t bytes = static_cast<std::size_t>(BitsPerPixel(source.PixelFormat()) / 8);
    // The target is height wide and width tall, so newY runs over old columns and newX over old
    // rows, one 64 x 64 tile at a time.
    for (std::int32_t tileY = 0; tileY < width; tileY += kTile) {
        for (std::int32_t tileX = 0; tileX < height; tileX += kTile) {
            const std::int32_t endY = std::min(tileY + kTile, width);
            const std::int32_t endX = std::min(tileX + kTile, height);
            for (std::int32_t newY = tileY; newY < endY; ++newY) {
                std::uint8_t* out = target.Scanline(newY);
                // Each new row takes one old column. Clockwise, new row y reads old column y;
                // counter-clockwise it reads column width - 1 - y, so with width 10 new row 0
                // reads old column 9.
                const std::int32_t oldX = clockwise ? newY : width - 1 - newY;
                for (std::int32_t newX = tileX; newX < endX; ++newX) {
                    // Clockwise, new column x comes from old row height - 1 - x;
                    // counter-clockwise, from old row x.
                    const std::uint8_t* in = source.Scanline(clockwise ? height - 1 - newX : newX);
                    if (bits)
                        detail::setBit(out, newX, detail::bitAt(in, oldX));
                    else
                        std::memcpy(out + newX * bytes, in + oldX * bytes, bytes);
                }
            }
        }
    }
}

}  // namespace

void TPageBitmap::Rotate90CounterClockwise() { rotate90(false); }

void TPageBitmap::Rotate90Clockwise() { rotate90(true); }

void TPageBitmap::rotate90(bool clockwise)
{
    if (m_format == pfNone) return;
    // Width and height are swapped. The palette, bilevel method and alpha plane are carried over
    // to the result, which then replaces this bitmap.
    TPageBitmap result(m_height, m_width, m_format);
    if (result.ByteSize() > 0) {
        // Zeroed first, so any byte the pixel copy never reaches, such as the end of a row past
        // its last pixel, holds 0.
        result.Fill(0);
        rotatePixels(*this, result, clockwise);
    }
    std::memcpy(result.Palette, Palette, sizeof Palette);
    result.BilevelConversionMethod = BilevelConversionMethod;
    // The alpha plane is turned the same way and moved into the result before the move-assignment
    // below replaces this bitmap.
    if (m_alpha) {
        m_alpha->rotate90(clockwise);
        result.m_alpha = std::move(m_alpha);
    }
    *this = std::move(result);
}

void TPageBitmap::Crop(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    if (m_format == pfNone) return;
    // Each edge is clamped into the bitmap, and right and bottom to at least left and top. With
    // width 100, left -5 and right 150 become 0 and 100; right 20 with left 30 becomes 30, an
    // empty width.
    left = std::clamp(left, 0, m_width);
    right = std::clamp(right, left, m_width);
    top = std::clamp(top, 0, m_height);
    bottom = std::clamp(bottom, top, m_height);
    TPageBitmap result(right - left, bottom - top, m_format);
    // A box of zero width or height skips the copy but still gives a bitmap of the same format.
    if (result.ByteSize() > 0) {
        result.Fill(0);
        CopyRectangle(result, left, top, 0, 0, result.m_width, result.m_height);
    }
    std::memcpy(result.Palette, Palette, sizeof Palette);
    result.BilevelConversionMethod = BilevelConversionMethod;
    if (m_alpha) {
        // The alpha plane is cut with the clamped box.
        m_alpha->Crop(left, top, right, bottom);
        result.m_alpha = std::move(m_alpha);
    }
    *this = std::move(result);
}

}  // namespace pagimo::imaging
