#pragma once
// Pages whose pixels tell where they came from: pixel (x, y) of a 24-bit page has blue x,
// green y and red `mark`, so tests can follow pages through moves, turns and cuts.

#include "imaging/page_bitmap.h"

#include <cstdint>

namespace pagimo::testing {

inline imaging::TPageBitmap patternPage(std::int32_t width, std::int32_t height, std::uint8_t mark) {
    imaging::TPageBitmap page(width, height, imaging::pf24RGB);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* pixel = page.Scanline(y) + 3 * x;
            pixel[0] = static_cast<std::uint8_t>(x);
            pixel[1] = static_cast<std::uint8_t>(y);
            pixel[2] = mark;
        }
    return page;
}

inline std::uint8_t markOf(const imaging::TPageBitmap& page) { return page.Scanline(0)[2]; }

}  // namespace pagimo::testing
