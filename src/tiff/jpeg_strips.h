#pragma once
// The two JPEG forms of a TIFF page: one strip holding one JPEG stream (Compression 7) and the
// old-style whole-image interchange stream (Compression 6).

#include "imaging/progress.h"
#include "tiff/ifd_writer.h"
#include "tiff/tiff_writer_context.h"

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

struct TCodedTiffPage;

// Codes the whole work image as one JPEG stream into page.Data, with the page's TIFF quality
// and colour space and every other JPEG setting at its default.
void CodeJpegStrip(const imaging::TPageBitmap& work, const imaging::ProgressRecord& progress,
                   const TTIFFWriterContext& ctx, TCodedTiffPage& page);

// Codes the whole work image as one JPEG interchange stream into page.Data.
void CodeOldJpegImage(const imaging::TPageBitmap& work, const imaging::ProgressRecord& progress,
                      const TTIFFWriterContext& ctx, TCodedTiffPage& page);

// Writes the coded interchange stream and adds its entries: 514, 513, 278, 279, 273 (the data
// from the start-of-scan marker on), 512 and 530.
void AddOldJpegImage(platform::Stream& stream, TTIFFIFDWriter& ifd, bool* aborting, const TCodedTiffPage& page);

}  // namespace pagimo::tiff
