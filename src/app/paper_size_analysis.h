#pragma once
// The application's own Letter/Legal decision: a page scanned as US Legal whose bottom 3 inches
// are one uniform colour was a Letter sheet, and is cut to its top 11 inches. The resolution is
// inferred from the page height, assuming a 14-inch page.

#include "imaging/page_bitmap.h"

#include <cstdint>
#include <string>

namespace pagimo::imaging {
class TPageList;
}

namespace pagimo::app {

class TImageView;
class TMemo;

// The scale S: the page resolution estimated in hundreds of dots per inch from its height,
// rounded to tenths and then to a whole number, halves to even at both steps.
std::int32_t PaperScale(std::int32_t heightPixels);

// The bottom band a page is judged by: round(S x 850) columns from row round(S x 1100),
// round(S x 300) rows; pixels outside the page are white. A 1-bit page gives a 1-bit band,
// any other page a 24-bit (blue, green, red) band whose 1-bit pixels are pure black or white.
imaging::TPageBitmap BottomBand(const imaging::TPageBitmap& page, std::int32_t scale);

// The share, in percent, of the pixels that have the image's most frequent exact colour (24-bit
// colour, or black/white for a 1-bit image); -1 for an image with no pixels. Other formats raise
// std::invalid_argument. Extended precision, so that its 15 significant digits in the journal
// are those of the true ratio (99.9999564270153 for one pixel in 2295000).
long double DominantColourShare(const imaging::TPageBitmap& image);

// The share in the shortest general form with up to 15 significant digits, "." as separator,
// whole values without decimals (100, -1).
std::string FormatShare(long double share);

// The share above which the band counts as blank.
inline constexpr double kUniformShare = 99.8;

// Runs the analysis over every page, from the last to the first: journal lines, the band into
// the hidden view `band` (fitted to `bandViewHeight`), the decision and the crop. Page 0 is the
// current page afterwards.
void AnalysePaperSizes(imaging::TPageList& pages, TImageView& band, TMemo& journal, bool english,
                       std::int32_t bandViewHeight);

}  // namespace pagimo::app
