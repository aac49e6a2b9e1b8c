#pragma once
// Pages told apart by a number: their own random pixels, and a resolution of 100 + n, so a test
// can say which page stands where and whether its pixels are still its own.

#include "imaging/page_bitmap.h"
#include "imaging/page_list.h"

namespace pagimo::imaging::testing {

// Even numbers pf24RGB, odd ones pf1g; the size grows with the number.
TPageBitmap numberedPage(int n);
// Appends pages 0..count-1.
void fillNumbered(TPageList& list, int count);

}  // namespace pagimo::imaging::testing
