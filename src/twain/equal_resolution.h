#pragma once
// Pages scanned with different horizontal and vertical resolutions, stretched along the coarser
// axis so that both become the finer one.

#include "imaging/page_bitmap.h"

namespace pagimo::twain {

// A copy of `page` whose resolution is the larger of the two in both directions. Nearest
// neighbour, or with `filtered` linear interpolation for 8-bit-per-sample formats (others stay
// nearest neighbour). Resolutions must be positive.
imaging::TPageBitmap EqualResolutionCopy(const imaging::TPageBitmap& page, int resolutionX, int resolutionY,
                                         bool filtered);

}  // namespace pagimo::twain
