#pragma once
// The data of a page's image XObject, coded as the page's PdfCompressionMode asks. Each
// function answers a stream whose dictionary holds Length, then the filter entries, the colour
// space and the bits per component; the caller adds Type, Subtype, Width and Height.

#include "codec/codec_error.h"
#include "pdf/pdf_objects.h"

#include <memory>

namespace pagimo::imaging {
class TPageBitmap;
struct TImageParams;
struct ProgressRecord;
}  // namespace pagimo::imaging

namespace pagimo::pdf {

// A pf1g bitmap, /DeviceGray 1 bit: none, run-length, Group 4, Group 3 two-dimensional or
// LZW. JPEG is not for bilevel data: the parameters are switched to Group 3 first.
std::unique_ptr<TPDFStreamObject> BuildBilevelImage(const imaging::TPageBitmap& bitmap, imaging::TImageParams& params);

// A pf24RGB bitmap, 8 bits a component: JPEG, LZW of RGB rows, or RGB rows as they are.
// `site` names the page in the JPEG coder's errors.
std::unique_ptr<TPDFStreamObject> BuildColourImage(const imaging::TPageBitmap& bitmap,
                                                   const imaging::TImageParams& params,
                                                   const imaging::ProgressRecord& progress, const codec::TCodeSite& site);

// The soft mask of a bitmap's alpha plane: /DeviceGray, 8 bits, one byte a pixel.
std::unique_ptr<TPDFStreamObject> BuildSoftMask(const imaging::TPageBitmap& alpha);

}  // namespace pagimo::pdf
