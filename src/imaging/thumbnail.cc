#include "imaging/thumbnail.h"

#include "imaging/pixel_access.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace pagimo::imaging {

namespace {

struct Sum {
    std::uint64_t blue = 0, green = 0, red = 0, count = 0;
};

}  // namespace

TPageBitmap ScaledThumbnail(const TPageBitmap& page, std::int32_t maxSide)
{
    if (maxSide < 1) throw std::invalid_argument("thumbnail size must be at least 1");
    if (page.IsEmpty()) return TPageBitmap(0, 0, pf24RGB);
    if (!detail::readableFormat(page.PixelFormat()))
        throw std::invalid_argument("no thumbnail of pixel format " + std::to_string(static_cast<int>(page.PixelFormat())));
    const std::int32_t longer = std::max(page.Width(), page.Height());
    const std::int64_t scaledWidth =
        longer <= maxSide ? page.Width() : std::max<std::int64_t>(1, std::int64_t{page.Width()} * maxSide / longer);
    const std::int64_t scaledHeight =
        longer <= maxSide ? page.Height() : std::max<std::int64_t>(1, std::int64_t{page.Height()} * maxSide / longer);
    TPageBitmap result(static_cast<std::int32_t>(scaledWidth), static_cast<std::int32_t>(scaledHeight), pf24RGB);
    result.Fill(0);
    // Each page pixel adds to the thumbnail pixel it falls in; one row of sums at a time.
    std::vector<Sum> sums(static_cast<std::size_t>(scaledWidth));
    std::int32_t target = 0;
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        const std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = 0; x < page.Width(); ++x) {
            const detail::Bgr p = detail::readPixel(page, row, x);
            Sum& s = sums[static_cast<std::size_t>(std::int64_t{x} * scaledWidth / page.Width())];
            s.blue += p.blue;
            s.green += p.green;
            s.red += p.red;
            ++s.count;
        }
        const bool lastOfBand = y + 1 == page.Height() ||
                                std::int64_t{y + 1} * scaledHeight / page.Height() != std::int64_t{y} * scaledHeight / page.Height();
        if (!lastOfBand) continue;
        std::uint8_t* out = result.Scanline(target++);
        for (std::size_t i = 0; i < sums.size(); ++i) {
            const Sum& s = sums[i];
            if (s.count != 0) {
                out[3 * i] = static_cast<std::uint8_t>(s.blue / s.count);
                out[3 * i + 1] = static_cast<std::uint8_t>(s.green / s.count);
                out[3 * i + 2] = static_cast<std::uint8_t>(s.red / s.count);
            }
            sums[i] = {};
        }
    }
    return result;
}

}  // namespace pagimo::imaging
