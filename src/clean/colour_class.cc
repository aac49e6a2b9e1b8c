/*
 * Measures how much of a page is coloured and how many of its dark marks are middle tones, and
 * from those two shares picks 1 bit, grey or colour. For each channel, or for the grey plane, a
 * histogram is built and its median is taken as the paper's level. A lookup then scales that level
 * to white, so a tinted or dim paper counts neither as colour nor as marks. Colour pages are read
 * twice, first for the histograms and then to count chroma and luma on the scaled levels; grey
 * pages are counted from the histogram alone, and 1-bit pages measure zero on both.
 */
#include "clean/colour_class.h"

#include "clean/pix_page.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace pagimo::clean {

using imaging::TPageBitmap;

namespace {

// Grey levels, after the paper is scaled to white: darker than kPaperEdge is a mark, and a mark
// between the two bounds is a middle tone.
constexpr int kPaperEdge = 208;
constexpr int kMidtoneDark = 64;
constexpr int kLevels = 256;

using THistogram = std::array<std::int64_t, kLevels>;

int median(const THistogram& histogram, std::int64_t total) {
    std::int64_t seen = 0;
    for (int level = 0; level < kLevels; ++level) {
        seen += histogram[level];
        // The result is at least 1 so that whiteScale never divides by zero: on a mostly black
        // page the median is 0, becomes 1, and every level above 0 scales to white.
        if (seen * 2 >= total) return std::max(level, 1);
    }
    return kLevels - 1;
}

// A lookup per channel that scales the paper's level to white.
std::array<int, kLevels> whiteScale(int paper) {
    std::array<int, kLevels> scale{};
    // With paper at 230, level 200 becomes 200*255/230 = 221, still at or above kPaperEdge and so
    // not a mark; levels 230 and up clamp to 255.
    for (int level = 0; level < kLevels; ++level) scale[level] = std::min(255, level * 255 / paper);
    return scale;
}

struct TCounts {
    std::int64_t Coloured = 0;
    std::int64_t Marks = 0;
    std::int64_t Midtones = 0;

    // `pixels` lets countGrey add a whole histogram bin in one call instead of one pixel at a
    // time.
    void addGrey(int level, std::int64_t pixels = 1) {
        if (level >= kPaperEdge) return;
        Marks += pixels;
        if (level >= kMidtoneDark) Midtones += pixels;
    }
};

TCounts countColour(const TPageBitmap& page) {
    std::array<THistogram, 3> histograms{};
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        const std::uint8_t* bgr = page.Scanline(y);
        for (std::int32_t x = 0; x < page.Width(); ++x, bgr += 3)
            for (int c = 0; c < 3; ++c) ++histograms[c][bgr[c]];
    }
    const std::int64_t total = std::int64_t{page.Width()} * page.Height();
    std::array<std::array<int, kLevels>, 3> scales{};
    // Channel 0 is blue and channel 2 is red, following the scanline's byte order; each channel
    // gets its own scale, which cancels a paper's cast.
    for (int c = 0; c < 3; ++c) scales[c] = whiteScale(median(histograms[c], total));
    TCounts counts;
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        const std::uint8_t* bgr = page.Scanline(y);
        for (std::int32_t x = 0; x < page.Width(); ++x, bgr += 3) {
            const int blue = scales[0][bgr[0]], green = scales[1][bgr[1]], red = scales[2][bgr[2]];
            const int chroma = std::max({red, green, blue}) - std::min({red, green, blue});
            // A pixel scaled to 250, 240, 190 has a chroma of 60, which passes 48 and counts as
            // coloured; the same pixel is still counted as grey below.
            if (chroma > kChromaThreshold) ++counts.Coloured;
            // Rec. 601 luma, in integers.
            counts.addGrey((299 * red + 587 * green + 114 * blue) / 1000);
        }
    }
    return counts;
}

TCounts countGrey(const TPageBitmap& page) {
    THistogram histogram{};
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        const std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = 0; x < page.Width(); ++x) ++histogram[row[x]];
    }
    const std::array<int, kLevels> scale = whiteScale(median(histogram, std::int64_t{page.Width()} * page.Height()));
    TCounts counts;
    // Each level is scaled once, and its whole count is judged by the scaled level.
    for (int level = 0; level < kLevels; ++level) counts.addGrey(scale[level], histogram[level]);
    return counts;
}

}  // namespace

TColourMeasure MeasureColour(const TPageBitmap& page) {
    detail::RequireCleanableFormat(page, "Colour classification");
    if (page.PixelFormat() == imaging::pf1g) return {0.0, 0.0};
    const TCounts counts = page.PixelFormat() == imaging::pf8g ? countGrey(page) : countColour(page);
    const double pixels = static_cast<double>(page.Width()) * page.Height();
    // The coloured share is of the whole page; the midtone share is only of the marks, and is 0 on
    // a page with none.
    return {100.0 * static_cast<double>(counts.Coloured) / pixels,
            counts.Marks == 0 ? 0.0 : 100.0 * static_cast<double>(counts.Midtones) / static_cast<double>(counts.Marks)};
}

TColourClass ClassifyColour(const TPageBitmap& page) {
    const TColourMeasure measure = MeasureColour(page);
    // Colour is tested first, so a page with enough coloured pixels is colour whatever its tones.
    if (measure.ColouredPercent >= kColouredPercentForColour) return TColourClass::Colour;
    if (measure.MidtonePercent >= kMidtonePercentForGrey) return TColourClass::Grey;
    return TColourClass::BlackTextOnWhite;
}

}  // namespace pagimo::clean
