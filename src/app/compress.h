#pragma once
// The save command's `compress` step: every page's output parameters before a save.
// Black-and-white pages become CCITT Group 4, colour and grey pages JPEG.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"

#include <cstdint>

namespace pagimo::imaging {
class TPageList;
}

namespace pagimo::app {

enum class TSaveFormat { Tiff, Pdf };

// The PDF page size of a page: US Legal when it is at least 13 inches tall at its vertical
// resolution (height / dpiY rounded, halves to even), US Letter otherwise and when the
// resolution is 0.
imaging::TPdfPaperSize PdfPaperSizeFor(std::int32_t heightPixels, std::int32_t dpiY);

// For each page from the first to the last: makes it current and sets the fields of the chosen
// format. TIFF: pf1g pages BitsPerSample 1, SamplesPerPixel 1, TiffCompressionMode 4; other
// pages TiffCompressionMode 7. PDF: pf1g pages BitsPerSample 1, SamplesPerPixel 1, the page
// size, PdfCompressionMode 2; other pages PdfCompressionMode 4 and the page size. pf8g pages
// also get one 8-bit sample, black-is-zero and grey JPEG in both formats. Nothing else
// changes; the last page stays current.
void compress(imaging::TPageList& pages, TSaveFormat format);

// The same for one page of that pixel format and height.
void CompressPage(imaging::TImageParams& params, imaging::TPixelFormat pageFormat, std::int32_t pageHeight,
                  TSaveFormat format);

}  // namespace pagimo::app
