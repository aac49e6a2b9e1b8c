#pragma once
// The palette of a page written with one sample per pixel: the page's own colours when they
// are few enough, else a median cut of its colour histogram; a grey ramp for grey pages.
// Deterministic: the same page always gives the same palette.

#include "imaging/page_bitmap.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace pagimo::tiff {

// The colour of pixel x of a row as 0x00RRGGBB, for pf1g, pf8p, pf8g, pf16g and pf24RGB.
std::uint32_t PixelRgb(const imaging::TPageBitmap& image, const std::uint8_t* row, std::int32_t x);

class TColorQuantizer {
public:
    TColorQuantizer(const imaging::TPageBitmap& image, int colours);

    bool IsGrey() const { return m_grey; }
    int ColourCount() const { return m_colours; }
    const std::vector<std::uint32_t>& Palette() const { return m_palette; }  // 0x00RRGGBB
    // True for a pf8p page whose own 256-entry palette is kept: rows keep their stored indexes.
    bool KeepsStoredIndexes() const { return m_keepsStoredIndexes; }
    std::uint8_t IndexOf(std::uint32_t rgb) const;

private:
    void buildGreyRamp();
    void buildMedianCut(const std::vector<std::uint32_t>& histogram);

    int m_colours;
    bool m_grey = true;
    bool m_keepsStoredIndexes = false;
    bool m_exact = false;
    std::vector<std::uint32_t> m_palette;
    std::unordered_map<std::uint32_t, std::uint8_t> m_exactIndex;
    std::vector<std::uint8_t> m_cellIndex;  // nearest palette entry of each 5-5-5 histogram cell
};

}  // namespace pagimo::tiff
