#pragma once
// The wall between the cleaning steps and Leptonica: a page as a Pix and back. Internal to the layer.

#include "imaging/page_bitmap.h"
#include "ocr/page_image.h"

namespace pagimo::clean::detail {

using ocr::detail::PixPtr;

// 1-bit pages stay 1 bit, grey pages 8-bit grey, the others 32-bit colour.
PixPtr PagePix(const imaging::TPageBitmap& page);

// The 8-bit grey of any page.
PixPtr GreyPix(const imaging::TPageBitmap& page);

// A 1, 8 or 32-bit Pix as a pf1g, pf8g or pf24RGB page; throws std::invalid_argument for other depths.
imaging::TPageBitmap PixToPage(Pix* pix);

// Throws std::invalid_argument unless the page is pf1g, pf8g or pf24RGB and not empty.
void RequireCleanableFormat(const imaging::TPageBitmap& page, const char* step);

}  // namespace pagimo::clean::detail
