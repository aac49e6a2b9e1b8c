#pragma once
// Small copies of pages for the page strip.

#include "imaging/page_bitmap.h"

namespace pagimo::imaging {

// A pf24RGB copy whose longer side is at most maxSide pixels, each pixel the average of the
// page pixels it covers; a page that is already small enough is only converted.
TPageBitmap ScaledThumbnail(const TPageBitmap& page, std::int32_t maxSide);

}  // namespace pagimo::imaging
