#pragma once
// Telling a blank page from one with content, however little.

#include "imaging/page_bitmap.h"

namespace pagimo::clean {

// The share of the page, in percent, covered by ink: marks darker than the paper, once the
// scanner's traces are left out: shadow along the edges (marks lying in a band along an edge, and
// what marks touching an edge leave in a wider zone along the edges), speckle (marks a few pixels
// across) and punch holes (round solid marks near an edge). Takes pf1g, pf8g and pf24RGB pages, else throws std::invalid_argument.
double ContentPercent(const imaging::TPageBitmap& page);

// Between the most a blank page left after its traces were removed (0.002 %: dust clumps) and
// the least a page with content gave (0.028 %: a signature), measured on drawn Letter pages at
// 300 dpi; near their geometric middle, so either side has the same margin by ratio.
inline constexpr double kDefaultBlankThreshold = 0.01;

bool IsBlank(const imaging::TPageBitmap& page, double thresholdPercent = kDefaultBlankThreshold);

}  // namespace pagimo::clean
