#pragma once
// Page pictures for the PDF tests: a bilevel page with text-like marks and a colour page with
// smooth gradients and sharp edges.

#include "imaging/page_bitmap.h"

#include <cstdint>

namespace pagimo::pdf::testing {

// pf1g (1 = white): blocks of black "words" on rows, a frame, and a diagonal.
inline imaging::TPageBitmap BilevelPage(std::int32_t width, std::int32_t height, int seed = 0) {
    imaging::TPageBitmap page(width, height, imaging::pf1g);
    page.Fill(0xFF);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const bool frame = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
            const bool word = (y / 7 + seed) % 4 == 1 && ((x / 5) * 7 + (y / 28) * 3 + seed) % 11 < 7 && x % 5 != 0;
            const bool diagonal = width > 0 && (x - y * width / height) / 2 == 0;
            if (frame || word || diagonal) row[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
        }
    }
    return page;
}

// pf24RGB: gradients (blue, green, red in memory) with a dark rectangle.
inline imaging::TPageBitmap ColourPage(std::int32_t width, std::int32_t height, int seed = 0) {
    imaging::TPageBitmap page(width, height, imaging::pf24RGB);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const bool box = x > width / 4 && x < width / 2 && y > height / 4 && y < height / 2;
            row[3 * x + 0] = static_cast<std::uint8_t>(box ? 20 : 255 * x / (width > 1 ? width - 1 : 1));
            row[3 * x + 1] = static_cast<std::uint8_t>(box ? 30 : (128 + seed * 40) % 256);
            row[3 * x + 2] = static_cast<std::uint8_t>(box ? 40 : 255 * y / (height > 1 ? height - 1 : 1));
        }
    }
    return page;
}

}  // namespace pagimo::pdf::testing
