#pragma once
// The JPEG page encoder: a whole page as one baseline (or progressive) JPEG interchange stream,
// SOI to EOI with its own tables, on libjpeg-turbo, under a page's JPEG settings.

#include <cstddef>

#include "codec/stage.h"
#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "imaging/progress.h"

namespace pagimo::codec {

// Bytes go to the output stage in blocks of this size (the last one shorter).
inline constexpr std::size_t kJpegOutputBlock = 65536;

// Encodes the bitmap with the JPEG settings of params (JpegColorSpace, JpegQuality, JpegDctMethod,
// JpegChromaSubsampling, JpegOptimalHuffman, JpegSmoothing, JpegProgressive, DpiX/DpiY,
// JpegMarkers) into the output stage, then finishes it.
//  - pf24RGB rows go to the library as they are stored; other formats through a pf24RGB copy.
//  - CMYK (3) and YCbCrK (4) give four components in Adobe's convention (inverted, with the
//    APP14 marker the library writes), so extra APP14 markers are not written.
//  - Between rows, a raised progress.Aborting flag (or a stop signal) stops the encoder: what
//    was coded so far is handed on and the stream ends there, without EOI.
// Throws codec::Error naming the site for an empty bitmap, a format with no colour conversion,
// a marker that is not APPn or COM, and every library failure (with the library's reason). A
// failure of the output stage passes through unchanged, after the library has let go.
void EncodeJpegPage(const imaging::TPageBitmap& bitmap, const imaging::TImageParams& params, TStage& output,
                    const imaging::ProgressRecord& progress, const TCodeSite& site = {});

}  // namespace pagimo::codec
