#include "clean/paper_edges.h"

#include "clean/pix_page.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace pagimo::clean {

using imaging::TPageBitmap;

namespace {

// Grey levels apart from the backing: above a sensor's noise, below the step from a white
// backing to a paper edge's shadow.
constexpr int kApartLevels = 40;
// A row or column belongs to the paper when this share of it stands apart.
constexpr double kLineShare = 0.02;
// Against a bright backing only the paper's shadow marks its edge, an unbroken line along most
// of it: text does not, and cropping to it would cut the page's margins away.
constexpr double kShadowLineShare = 0.5;
constexpr int kBrightBacking = 128;

int backingLevel(const TPageBitmap& grey) {
    std::array<std::int64_t, 256> histogram{};
    std::int64_t total = 0;
    auto add = [&](std::int32_t x, std::int32_t y) {
        ++histogram[grey.Scanline(y)[x]];
        ++total;
    };
    for (std::int32_t x = 0; x < grey.Width(); ++x) {
        add(x, 0);
        add(x, grey.Height() - 1);
    }
    for (std::int32_t y = 0; y < grey.Height(); ++y) {
        add(0, y);
        add(grey.Width() - 1, y);
    }
    std::int64_t seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram[level];
        if (seen * 2 >= total) return level;
    }
    return 255;
}

// First and one past the last index whose count reaches `least`; the whole span when none does.
std::pair<std::int32_t, std::int32_t> span(const std::vector<std::int32_t>& counts, std::int32_t least) {
    const auto reaches = [least](std::int32_t count) { return count >= least; };
    const auto first = std::find_if(counts.begin(), counts.end(), reaches);
    if (first == counts.end()) return {0, static_cast<std::int32_t>(counts.size())};
    const auto last = std::find_if(counts.rbegin(), counts.rend(), reaches);
    return {static_cast<std::int32_t>(first - counts.begin()), static_cast<std::int32_t>(counts.rend() - last)};
}

}  // namespace

TCropBox FindPaperEdges(const TPageBitmap& page) {
    detail::RequireCleanableFormat(page, "Paper edge detection");
    TPageBitmap grey(page);
    if (grey.PixelFormat() != imaging::pf8g) grey.ConvertTo(imaging::pf8g);
    const int backing = backingLevel(grey);
    const bool bright = backing >= kBrightBacking;
    // Against a dark backing, how many pixels of each row and column stand apart; against a
    // bright one, the longest unbroken run of them, since only a shadow line runs unbroken.
    std::vector<std::int32_t> rows(grey.Height()), columns(grey.Width()), columnRuns(grey.Width());
    for (std::int32_t y = 0; y < grey.Height(); ++y) {
        const std::uint8_t* row = grey.Scanline(y);
        std::int32_t run = 0;
        for (std::int32_t x = 0; x < grey.Width(); ++x) {
            if (std::abs(row[x] - backing) <= kApartLevels) {
                run = 0;
                columnRuns[x] = 0;
                continue;
            }
            ++run;
            ++columnRuns[x];
            rows[y] = bright ? std::max(rows[y], run) : rows[y] + 1;
            columns[x] = bright ? std::max(columns[x], columnRuns[x]) : columns[x] + 1;
        }
    }
    const double share = bright ? kShadowLineShare : kLineShare;
    const auto [left, right] = span(columns, std::max(1, static_cast<std::int32_t>(grey.Height() * share)));
    const auto [top, bottom] = span(rows, std::max(1, static_cast<std::int32_t>(grey.Width() * share)));
    return {left, top, right, bottom};
}

}  // namespace pagimo::clean
