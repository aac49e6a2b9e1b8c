#pragma once
// Scan-like pages for the PDF benchmarks: typed text in a 5 x 7 dot font (bilevel), and a
// colour page with a photo, coloured headings and paper noise. Letter at 300 dpi. And a PPM
// writer, for the other tools that are given the same pages.

#include "imaging/page_bitmap.h"
#include "platform/stream.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::bench {

inline constexpr std::int32_t kLetterWidth = 2550;   // 8.5 inches at 300 dpi
inline constexpr std::int32_t kLetterHeight = 3300;  // 11 inches

namespace detail {

// Columns of seven dots (bit 0 at the top) of a few letters; enough variety for a coder.
inline constexpr std::array<std::array<std::uint8_t, 5>, 12> kGlyphs = {{
    {0x7E, 0x09, 0x09, 0x09, 0x7E},  // A
    {0x7F, 0x49, 0x49, 0x49, 0x36},  // B
    {0x3E, 0x41, 0x41, 0x41, 0x22},  // C
    {0x7F, 0x49, 0x49, 0x49, 0x41},  // E
    {0x7F, 0x08, 0x08, 0x08, 0x7F},  // H
    {0x00, 0x41, 0x7F, 0x41, 0x00},  // I
    {0x7F, 0x02, 0x0C, 0x02, 0x7F},  // M
    {0x7F, 0x04, 0x08, 0x10, 0x7F},  // N
    {0x3E, 0x41, 0x41, 0x41, 0x3E},  // O
    {0x46, 0x49, 0x49, 0x49, 0x31},  // S
    {0x01, 0x01, 0x7F, 0x01, 0x01},  // T
    {0x3F, 0x40, 0x40, 0x40, 0x3F},  // U
}};

inline constexpr std::int32_t kDot = 4;        // a dot is 4 x 4 pixels: 10-point type at 300 dpi
inline constexpr std::int32_t kAdvance = 6 * kDot;
inline constexpr std::int32_t kLeading = 12 * kDot;
inline constexpr std::int32_t kMargin = 300;

inline std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
}

// Calls dot(x, y) for the top-left pixel of every inked dot of a page of text.
template <typename Dot>
void typeText(std::uint32_t seed, Dot dot) {
    std::uint32_t state = seed;
    for (std::int32_t top = kMargin; top + kLeading < kLetterHeight - kMargin; top += kLeading) {
        if (nextRandom(state) % 9 == 0) continue;  // blank line between paragraphs
        const std::int32_t right = kLetterWidth - kMargin - static_cast<std::int32_t>(nextRandom(state) % 300);
        for (std::int32_t left = kMargin; left + kAdvance < right; left += kAdvance) {
            if (nextRandom(state) % 7 == 0) continue;  // space between words
            const auto& glyph = kGlyphs[nextRandom(state) % kGlyphs.size()];
            for (std::int32_t column = 0; column < 5; ++column)
                for (std::int32_t row = 0; row < 7; ++row)
                    if ((glyph[static_cast<std::size_t>(column)] >> row) & 1) dot(left + column * kDot, top + row * kDot);
        }
    }
}

}  // namespace detail

inline imaging::TPageBitmap TypedPage(std::uint32_t seed) {
    imaging::TPageBitmap page(kLetterWidth, kLetterHeight, imaging::pf1g);
    page.Fill(0xFF);
    detail::typeText(seed, [&](std::int32_t x0, std::int32_t y0) {
        for (std::int32_t y = y0; y < y0 + detail::kDot; ++y)
            for (std::int32_t x = x0; x < x0 + detail::kDot; ++x)
                page.Scanline(y)[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
    });
    return page;
}

// Off-white paper with a little noise, dark blue text and a photo-like gradient block.
inline imaging::TPageBitmap ColourScan(std::uint32_t seed) {
    imaging::TPageBitmap page(kLetterWidth, kLetterHeight, imaging::pf24RGB);
    std::uint32_t state = seed;
    for (std::int32_t y = 0; y < kLetterHeight; ++y) {
        std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = 0; x < 3 * kLetterWidth; ++x)
            row[x] = static_cast<std::uint8_t>(238 + detail::nextRandom(state) % 8);
    }
    detail::typeText(seed, [&](std::int32_t x0, std::int32_t y0) {
        for (std::int32_t y = y0; y < y0 + detail::kDot; ++y)
            for (std::int32_t x = x0; x < x0 + detail::kDot; ++x) {
                std::uint8_t* p = page.Scanline(y) + 3 * x;
                p[0] = 90, p[1] = 40, p[2] = 30;  // blue, green, red
            }
    });
    const std::int32_t left = 400 + static_cast<std::int32_t>(seed % 7) * 60, top = 700 + static_cast<std::int32_t>(seed % 5) * 80;
    for (std::int32_t y = 0; y < 1100; ++y) {
        std::uint8_t* p = page.Scanline(top + y) + 3 * left;
        for (std::int32_t x = 0; x < 1500; ++x, p += 3) {
            p[0] = static_cast<std::uint8_t>(60 + x / 8 + detail::nextRandom(state) % 24);
            p[1] = static_cast<std::uint8_t>(40 + y / 6 + detail::nextRandom(state) % 24);
            p[2] = static_cast<std::uint8_t>(((x + y) / 5 + seed * 17) % 200 + detail::nextRandom(state) % 24);
        }
    }
    return page;
}

// A binary PPM of a colour page, in red-green-blue order.
inline void WritePpm(const imaging::TPageBitmap& page, const std::string& path) {
    platform::FileStream out(path, platform::FileMode::Create);
    const std::string header = "P6\n" + std::to_string(page.Width()) + " " + std::to_string(page.Height()) + "\n255\n";
    out.write(header.data(), header.size());
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(page.Width()));
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        const std::uint8_t* bgr = page.Scanline(y);
        for (std::size_t x = 0; x < row.size(); x += 3) row[x] = bgr[x + 2], row[x + 1] = bgr[x + 1], row[x + 2] = bgr[x];
        out.write(row.data(), row.size());
    }
    out.finish();
}

}  // namespace pagimo::bench
