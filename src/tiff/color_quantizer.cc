/*
 * Builds the palette for one page and maps colours onto it. The constructor reads every pixel once
 * through PixelRgb and gathers three things: a histogram of 5-bit-per-channel cells, the page's
 * distinct colours (counted only up to one past the requested count), and whether every pixel is
 * grey. It then picks one mode in this order: a grey ramp, the page's own stored 256-entry
 * palette, the page's exact colours, or a median cut of the histogram. IndexOf answers through the
 * same mode, so the palette and the index lookup always agree.
 */
#include "tiff/color_quantizer.h"

#include <algorithm>
#include <array>

namespace pagimo::tiff {

using imaging::TPageBitmap;

namespace {

// Five bits per channel give 32 levels per axis, 32768 cells, and each cell covers 8 levels of a
// channel.
constexpr int kCellBits = 5;
constexpr int kCellLevels = 1 << kCellBits;
constexpr int kCellCount = kCellLevels * kCellLevels * kCellLevels;
constexpr int kMaxLevel = 255;

int red(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
int green(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int blue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }
std::uint32_t rgb(int r, int g, int b) {
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}
// Drops the low 3 bits of each channel: 0x00FF8040 gives red 31, green 16, blue 8, so the cell is
// (31<<10)|(16<<5)|8 = 32264.
int cellOf(std::uint32_t c) {
    return ((red(c) >> 3) << (2 * kCellBits)) | ((green(c) >> 3) << kCellBits) | (blue(c) >> 3);
}
// Axis 0 is red (the top 5 bits), 1 green, 2 blue, matching the layout cellOf builds.
int cellAxis(int cell, int axis) { return (cell >> (kCellBits * (2 - axis))) & (kCellLevels - 1); }

// A box of histogram cells, bounds inclusive, per axis red, green, blue.
struct Box {
    std::array<int, 3> low{0, 0, 0};
    std::array<int, 3> high{kCellLevels - 1, kCellLevels - 1, kCellLevels - 1};
    std::uint64_t population = 0;
};

template <typename Visit>
void forEachCell(const Box& box, Visit visit) {
    for (int r = box.low[0]; r <= box.high[0]; ++r)
        for (int g = box.low[1]; g <= box.high[1]; ++g)
            for (int b = box.low[2]; b <= box.high[2]; ++b) visit(r, g, b, (r << (2 * kCellBits)) | (g << kCellBits) | b);
}

// Tightens the box to the occupied cells it contains and recounts their pixels; an empty box keeps
// its bounds and gets population 0.
void shrink(Box& box, const std::vector<std::uint32_t>& histogram) {
    Box tight;
    tight.low = {kCellLevels, kCellLevels, kCellLevels};
    tight.high = {-1, -1, -1};
    std::uint64_t population = 0;
    forEachCell(box, [&](int r, int g, int b, int cell) {
        if (histogram[cell] == 0) return;
        population += histogram[cell];
        const int v[3] = {r, g, b};
        for (int a = 0; a < 3; ++a) {
            tight.low[a] = std::min(tight.low[a], v[a]);
            tight.high[a] = std::max(tight.high[a], v[a]);
        }
    });
    if (population == 0) {
        box.population = 0;
        return;
    }
    tight.population = population;
    box = tight;
}

// Splits at the median of the longest axis; false when the box is one cell.
bool split(Box& box, Box& other, const std::vector<std::uint32_t>& histogram) {
    // Ties between equally long axes go to the earlier axis, red before green before blue.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (box.high[a] - box.low[a] > box.high[axis] - box.low[axis]) axis = a;
    if (box.high[axis] == box.low[axis]) return false;
    std::vector<std::uint64_t> slice(kCellLevels, 0);
    forEachCell(box, [&](int r, int g, int b, int cell) {
        const int v[3] = {r, g, b};
        slice[v[axis]] += histogram[cell];
    });
    std::uint64_t below = 0;
    int cut = box.low[axis];
    // The cut stops at high - 1, so the upper half always keeps at least one slice. Worked case:
    // low 2, high 5, slices 10, 1, 1, 20 with population 32: below never reaches half, so the cut
    // ends at 4, leaving 2..4 and 5..5.
    for (; cut < box.high[axis] - 1; ++cut) {
        below += slice[cut];
        if (2 * below >= box.population) break;
    }
    other = box;
    box.high[axis] = cut;
    other.low[axis] = cut + 1;
    // Both halves keep an occupied end slice because the box was shrunk beforehand, so neither
    // half comes out empty.
    shrink(box, histogram);
    shrink(other, histogram);
    return true;
}

}  // namespace

std::uint32_t PixelRgb(const TPageBitmap& image, const std::uint8_t* row, std::int32_t x) {
    switch (image.PixelFormat()) {
    // Bit 7 of byte 0 is pixel 0, and a set bit gives white.
    case imaging::pf1g: return ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0 ? 0xFFFFFF : 0;
    case imaging::pf8p: {
        const auto& e = image.Palette[row[x]];
        return rgb(e.red, e.green, e.blue);
    }
    case imaging::pf8g: return rgb(row[x], row[x], row[x]);
    case imaging::pf16g: {
        const int v = row[2 * x + 1];  // high byte of the little-endian sample
        return rgb(v, v, v);
    }
    // The three bytes of a pf24RGB pixel are stored blue, green, red.
    case imaging::pf24RGB: return rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default: return 0;
    }
}

// Clamping to 2..256 keeps the divisor m_colours - 1 non-zero and every index within a uint8.
TColorQuantizer::TColorQuantizer(const TPageBitmap& image, int colours) : m_colours(std::clamp(colours, 2, 256)) {
    std::vector<std::uint32_t> histogram(kCellCount, 0);
    std::unordered_map<std::uint32_t, std::uint8_t> distinct;
    bool fewColours = true;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const std::uint8_t* row = image.Scanline(y);
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            const std::uint32_t c = PixelRgb(image, row, x);
            if (red(c) != green(c) || green(c) != blue(c)) m_grey = false;
            ++histogram[cellOf(c)];
            // The short circuit stops inserting once the count exceeds m_colours, so the map holds
            // at most m_colours + 1 entries.
            if (fewColours && distinct.emplace(c, 0).second && static_cast<int>(distinct.size()) > m_colours)
                fewColours = false;
        }
    }
    // Grey is tested first, so a grey pf8p page gets a ramp rather than its stored palette.
    if (m_grey) {
        buildGreyRamp();
    } else if (image.PixelFormat() == imaging::pf8p && m_colours == 256) {
        m_keepsStoredIndexes = true;
        for (const auto& e : image.Palette) m_palette.push_back(rgb(e.red, e.green, e.blue));
    } else if (fewColours) {
        m_exact = true;
        std::vector<std::uint32_t> sorted;
        // Sorting by the 0x00RRGGBB value makes the order independent of the hash map's iteration
        // order.
        for (const auto& [c, unused] : distinct) sorted.push_back(c);
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size(); ++i) m_exactIndex[sorted[i]] = static_cast<std::uint8_t>(i);
        m_palette = sorted;
    } else {
        buildMedianCut(histogram);
    }
    // Pads a short palette with black entries, or cuts a longer stored palette, to exactly
    // m_colours entries.
    m_palette.resize(static_cast<std::size_t>(m_colours), 0);
}

void TColorQuantizer::buildGreyRamp() {
    for (int i = 0; i < m_colours; ++i) {
        // The ramp is rounded to spread evenly: with 4 colours the levels are 0, 85, 170 and 255.
        const int v = (i * kMaxLevel + (m_colours - 1) / 2) / (m_colours - 1);
        m_palette.push_back(rgb(v, v, v));
    }
}

void TColorQuantizer::buildMedianCut(const std::vector<std::uint32_t>& histogram) {
    std::vector<Box> boxes(1);
    shrink(boxes[0], histogram);
    // Ends early when no box can be split; the padding at the constructor's end then fills the
    // missing entries.
    while (static_cast<int>(boxes.size()) < m_colours) {
        // Split the most populated box that can still be split.
        std::size_t best = boxes.size();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            // Compares the whole bound arrays, so only a box of a single cell counts as
            // unsplittable.
            const bool splittable = b.low != b.high;
            if (splittable && (best == boxes.size() || b.population > boxes[best].population)) best = i;
        }
        if (best == boxes.size()) break;
        Box other;
        if (!split(boxes[best], other, histogram)) break;
        boxes.push_back(other);
    }
    for (const Box& box : boxes) {
        std::uint64_t sum[3] = {0, 0, 0};
        std::uint64_t population = 0;
        forEachCell(box, [&](int r, int g, int b, int cell) {
            const std::uint64_t n = histogram[cell];
            // Each cell stands for its centre level, (r << 3) | 4, so cell 31 counts as 252; the
            // entry is the population-weighted mean.
            sum[0] += n * static_cast<std::uint64_t>((r << 3) | 4);
            sum[1] += n * static_cast<std::uint64_t>((g << 3) | 4);
            sum[2] += n * static_cast<std::uint64_t>((b << 3) | 4);
            population += n;
        });
        if (population == 0) population = 1;
        m_palette.push_back(rgb(static_cast<int>(sum[0] / population), static_cast<int>(sum[1] / population),
                                static_cast<int>(sum[2] / population)));
    }
    // Each cell maps to the entry nearest its centre by squared distance; the strict comparison
    // keeps the lowest index on a tie.
    m_cellIndex.assign(kCellCount, 0);
    for (int cell = 0; cell < kCellCount; ++cell) {
        const int r = (cellAxis(cell, 0) << 3) | 4, g = (cellAxis(cell, 1) << 3) | 4, b = (cellAxis(cell, 2) << 3) | 4;
        int bestDistance = INT32_MAX;
        for (std::size_t i = 0; i < m_palette.size(); ++i) {
            const int dr = r - red(m_palette[i]), dg = g - green(m_palette[i]), db = b - blue(m_palette[i]);
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                m_cellIndex[cell] = static_cast<std::uint8_t>(i);
            }
        }
    }
}

std::uint8_t TColorQuantizer::IndexOf(std::uint32_t c) const {
    // Uses only the red channel, rounded to the ramp: with 4 colours, 170 gives (510 + 127) / 255
    // = 2.
    if (m_grey) return static_cast<std::uint8_t>((red(c) * (m_colours - 1) + kMaxLevel / 2) / kMaxLevel);
    if (m_exact) {
        const auto it = m_exactIndex.find(c);
        // A colour that is not on the page maps to entry 0.
        return it != m_exactIndex.end() ? it->second : 0;
    }
    if (m_keepsStoredIndexes) {
        for (std::size_t i = 0; i < m_palette.size(); ++i)
            if (m_palette[i] == c) return static_cast<std::uint8_t>(i);
        return 0;
    }
    return m_cellIndex[static_cast<std::size_t>(cellOf(c))];
}

}  // namespace pagimo::tiff
