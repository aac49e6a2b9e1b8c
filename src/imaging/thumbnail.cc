/*
 * Makes a box-averaged pf24RGB thumbnail. ScaledThumbnail works out the thumbnail's size, maps
 * each page column to a thumbnail column with columnsOf, and walks the page rows. It adds each row
 * through addRow into one row of Sum, one Sum per thumbnail column. After the last page row that
 * maps to the current thumbnail row, it turns the sums into averages in that row and clears them
 * for the next band.
 */
#include "imaging/thumbnail.h"

#include "imaging/pixel_access.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <vector>

namespace pagimo::imaging {

namespace {

// 64-bit sums, so that any number of 255-valued pixels in one band can be added without overflow.
struct Sum {
    std::uint64_t blue = 0, green = 0, red = 0, count = 0;
};

// The thumbnail column of every page column.
std::vector<std::uint32_t> columnsOf(std::int32_t width, std::int64_t scaledWidth) {
    std::vector<std::uint32_t> columns(static_cast<std::size_t>(width));
    for (std::int32_t x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(std::int64_t{x} * scaledWidth / width);
    return columns;
}

// Set bits of a 1-bit row from bit `from` up to, not including, `to`.
std::uint64_t onesIn(const std::uint8_t* row, std::int32_t from, std::int32_t to) {
    std::uint64_t ones = 0;
    // Counts leading bits one at a time until x reaches a byte boundary.
    for (std::int32_t x = from; x < to && (x & 7) != 0; ++x) ones += detail::bitAt(row, x) ? 1 : 0;
    // Rounds from up to a multiple of 8. The min with to keeps a range that ends before that
    // boundary out of the byte loop: from 5 to 20 counts bits 5 to 7 singly, bits 8 to 15 by
    // popcount and bits 16 to 19 singly.
    std::int32_t x = std::min(to, (from + 7) & ~7);
    for (; x + 8 <= to; x += 8) ones += static_cast<std::uint64_t>(std::popcount(row[x >> 3]));
    for (; x < to; ++x) ones += detail::bitAt(row, x) ? 1 : 0;
    return ones;
}

// Adds one page row to the sums of the thumbnail columns: 1-bit and colour rows the fast way,
// the other formats pixel by pixel.
void addRow(const TPageBitmap& page, const std::uint8_t* row, const std::vector<std::uint32_t>& columns,
            std::vector<Sum>& sums) {
    const std::int32_t width = page.Width();
    switch (page.PixelFormat()) {
    case pf1g:
        // Walks runs of page columns that share one thumbnail column. A set bit adds 255 to all
        // three channels and a clear bit adds 0.
        for (std::int32_t from = 0; from < width;) {
            const std::uint32_t column = columns[static_cast<std::size_t>(from)];
            std::int32_t to = from;
            while (to < width && columns[static_cast<std::size_t>(to)] == column) ++to;
            const std::uint64_t white = onesIn(row, from, to) * 255;
            Sum& s = sums[column];
            s.blue += white;
            s.green += white;
            s.red += white;
            s.count += static_cast<std::uint64_t>(to - from);
            from = to;
        }
        return;
    case pf24RGB:
        for (std::int32_t x = 0; x < width; ++x) {
            // Three bytes a pixel, read in the order blue, green, red.
            const std::uint8_t* p = row + 3 * x;
            Sum& s = sums[columns[static_cast<std::size_t>(x)]];
            s.blue += p[0];
            s.green += p[1];
            s.red += p[2];
            ++s.count;
        }
        return;
    default:
        for (std::int32_t x = 0; x < width; ++x) {
            // Every other format that readableFormat accepts is read one pixel at a time through
            // readPixel.
            const detail::Bgr p = detail::readPixel(page, row, x);
            Sum& s = sums[columns[static_cast<std::size_t>(x)]];
            s.blue += p.blue;
            s.green += p.green;
            s.red += p.red;
            ++s.count;
        }
    }
}

}  // namespace

TPageBitmap ScaledThumbnail(const TPageBitmap& page, std::int32_t maxSide)
{
    if (maxSide < 1) throw std::invalid_argument("thumbnail size must be at least 1");
    // Checked before the format, so an empty page of any format gives a 0 x 0 thumbnail.
    if (page.IsEmpty()) return TPageBitmap(0, 0, pf24RGB);
    if (!detail::readableFormat(page.PixelFormat()))
        throw std::invalid_argument("no thumbnail of pixel format " + std::to_string(static_cast<int>(page.PixelFormat())));
    const std::int32_t longer = std::max(page.Width(), page.Height());
    // A 2480 x 3508 page with maxSide 200 gives 141 x 200. The max with 1 keeps a thin page from
    // losing a side: a 5000 x 3 page at 100 would otherwise get height 0.
    const std::int64_t scaledWidth =
        longer <= maxSide ? page.Width() : std::max<std::int64_t>(1, std::int64_t{page.Width()} * maxSide / longer);
    const std::int64_t scaledHeight =
        longer <= maxSide ? page.Height() : std::max<std::int64_t>(1, std::int64_t{page.Height()} * maxSide / longer);
    TPageBitmap result(static_cast<std::int32_t>(scaledWidth), static_cast<std::int32_t>(scaledHeight), pf24RGB);
    // Zeroed first, so any thumbnail pixel that no page pixel reaches stays black.
    result.Fill(0);
    // Each page pixel adds to the thumbnail pixel it falls in; one row of sums at a time.
    const std::vector<std::uint32_t> columns = columnsOf(page.Width(), scaledWidth);
    std::vector<Sum> sums(static_cast<std::size_t>(scaledWidth));
    std::int32_t target = 0;
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        addRow(page, page.Scanline(y), columns, sums);
        // Page row y belongs to thumbnail row y * scaledHeight / height, and a band ends where the
        // next row maps elsewhere. With height 10 and scaledHeight 4, bands end at rows 2, 4, 7
        // and 9.
        const bool lastOfBand = y + 1 == page.Height() ||
                                std::int64_t{y + 1} * scaledHeight / page.Height() != std::int64_t{y} * scaledHeight / page.Height();
        if (!lastOfBand) continue;
        std::uint8_t* out = result.Scanline(target++);
        for (std::size_t i = 0; i < sums.size(); ++i) {
            const Sum& s = sums[i];
            if (s.count != 0) {
                // Integer division, so each average is rounded down.
                out[3 * i] = static_cast<std::uint8_t>(s.blue / s.count);
                out[3 * i + 1] = static_cast<std::uint8_t>(s.green / s.count);
                out[3 * i + 2] = static_cast<std::uint8_t>(s.red / s.count);
            }
            // Cleared whether used or not, ready for the next band.
            sums[i] = {};
        }
    }
    return result;
}

}  // namespace pagimo::imaging
