#pragma once
// The JPEG page encoder: a whole page as one baseline (or progressive) JPEG interchange stream,
// SOI to EOI with its own tables, on libjpeg-turbo, under a page's JPEG settings.

#include <cstddef>

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "imaging/progress.h"

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

// Bytes go to the output in blocks of this size (the last one shorter).
inline constexpr std::size_t kJpegOutputBlock = 65536;

// Encodes the bitmap with the JPEG settings of params (JpegColorSpace, JpegQuality, JpegDctMethod,
// JpegChromaSubsampling, JpegOptimalHuffman, JpegSmoothing, JpegProgressive, DpiX/DpiY,
// JpegMarkers) and writes it at the output's position; answers the bytes the output took.
//  - pf24RGB rows go to the library as they are stored; other formats through a pf24RGB copy.
//  - CMYK (3) and YCbCrK (4) give four components in Adobe's convention (inverted, with the
//    APP14 marker the library writes), so extra APP14 markers are not written.
//  - Between rows, a raised progress.Aborting flag stops the encoder: what was coded so far is
//    written and the stream ends there, without EOI.
//  - A block the output does not take in full raises the abort flag (and so stops after the
//    row); with no abort flag it throws platform::Error.
// Throws platform::Error for an empty bitmap, a format with no colour conversion, a marker that
// is not APPn or COM, and every library failure (the message gives the library's reason).
std::size_t EncodeJpegPage(const imaging::TPageBitmap& bitmap, const imaging::TImageParams& params,
                           platform::Stream& output, const imaging::ProgressRecord& progress);

}  // namespace pagimo::tiff
