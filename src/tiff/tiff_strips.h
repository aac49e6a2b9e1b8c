#pragma once
// The image data of a page as strips: layout, the per-compression strip encoders and the
// strip tags.

#include "imaging/progress.h"
#include "tiff/ifd_writer.h"
#include "tiff/tiff_writer_context.h"

#include <cstdint>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

// About this many bytes of stored image go into one strip.
inline constexpr std::int64_t kStripTargetBytes = 524288;

struct TStripLayout {
    std::int32_t RowsPerStrip = 0;
    std::int32_t StripCount = 0;
};

// One strip for JPEG (7) and Deflate; else TiffStripCount strips, or one per ~512 KB of stored
// rows, plus one for the rows left over.
TStripLayout StripLayoutOf(const imaging::TPageBitmap& work, const TTIFFWriterContext& ctx);

struct TCodedTiffPage;

// Codes the image data of every compression but old-style JPEG (6) into page.Data, listing each
// complete strip. Stops after the row during which the abort flag was raised (page.Cut).
void CodeTiffStrips(const imaging::TPageBitmap& work, const imaging::ProgressRecord& progress,
                    TTIFFWriterContext& ctx, TCodedTiffPage& page);

// Writes the coded strips at the stream's position and adds RowsPerStrip, StripOffsets and
// StripByteCounts.
void AddTiffStrips(platform::Stream& stream, TTIFFIFDWriter& ifd, bool* aborting, const TCodedTiffPage& page);

}  // namespace pagimo::tiff
