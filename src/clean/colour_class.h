#pragma once
// Whether a page needs colour, grey, or only black and white to be kept as it is.

#include "imaging/page_bitmap.h"

#include <cstdint>

namespace pagimo::clean {

enum class TColourClass : std::uint8_t {
    BlackTextOnWhite,  // dark marks on paper, little else: fit for 1 bit
    Grey,              // tones but no colour
    Colour,
};

struct TColourMeasure {
    double ColouredPercent;  // pixels whose chroma, against the paper's own tint, passes kChromaThreshold
    double MidtonePercent;   // of the pixels darker than the paper, those in the middle tones
};

// Chroma is the spread of red, green and blue after each is scaled so the paper is white: a
// paper's cast and a sensor's noise stay below it, ink of any hue passes it.
inline constexpr int kChromaThreshold = 48;
// Less than this share of coloured pixels is taken for colour fringes and noise.
inline constexpr double kColouredPercentForColour = 0.02;
// Anti-aliased text has a grey rim; pictures are mostly middle tones.
inline constexpr double kMidtonePercentForGrey = 50.0;

// pf1g, pf8g and pf24RGB pages, else throws std::invalid_argument.
TColourMeasure MeasureColour(const imaging::TPageBitmap& page);
TColourClass ClassifyColour(const imaging::TPageBitmap& page);

}  // namespace pagimo::clean
