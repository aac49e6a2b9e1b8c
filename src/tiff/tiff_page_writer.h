#pragma once
// One page of a TIFF: its image data and its directory, as a new single-page TIFF or linked
// into the TIFF that already occupies the stream.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "imaging/progress.h"

#include <cstdint>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

// append false: the TIFF starts at the stream's position. append true: the stream's position
// is the start of an existing little-endian TIFF and the page goes in at
// params.TiffInsertIndex. Answers the number of pages the TIFF then holds (0 when the
// existing data are no TIFF the page can be linked into; the abort flag is then raised and
// nothing is written). A short write raises the abort flag: the directory and the link are then
// not written. params receive the normalised sample layout and compression.
std::int32_t WriteTiffPage(platform::Stream& output, bool append, const imaging::TPageBitmap& page,
                           const imaging::ProgressRecord& progress, imaging::TImageParams& params);

}  // namespace pagimo::tiff
