#pragma once
// A TIFF page coded apart from the file it goes into: its image data and everything its
// directory needs. Coding takes the time and needs the pixels; writing needs neither, so
// pages can be coded on other threads, or long before the save, and written in order.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "imaging/progress.h"
#include "tiff/tiff_writer_context.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::tiff {

struct TCodedTiffPage {
    imaging::TImageParams Params;  // normalised: what the page's parameters become once written
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    TSampleLayout Layout;
    std::uint32_t Compression = 1;
    std::uint32_t T4TwoD = 0;
    std::int32_t FillOrder = 1;
    std::uint8_t Photometric = imaging::TiffPhotoRGB;
    std::int32_t Predictor = 0;
    bool ExtraAlpha = false;
    std::vector<std::uint32_t> Palette;  // 0x00RRGGBB, for a palette page only
    std::int32_t RowsPerStrip = 0;
    // The strips one after another (old-style JPEG: the interchange stream), and the byte count
    // of each complete strip.
    std::vector<std::uint8_t> Data;
    std::vector<std::uint32_t> StripBytes;
    bool Cut = false;  // the abort flag stopped the coding: the page is no page

    std::size_t Bytes() const { return Data.size(); }
};

// Codes the page under `params` (left unchanged). Progress and the abort flag as the page
// writer has them; throws platform::Error for a page it cannot write (no pixels, or a pixel
// format with no TIFF form here), codec::Error naming `fileName` and the page when a coder fails.
TCodedTiffPage CodeTiffPage(const imaging::TPageBitmap& page, const imaging::ProgressRecord& progress,
                            const imaging::TImageParams& params, const std::string& fileName = {});

// Writes a coded page as WriteTiffPage would write the page it was coded from: append false
// starts a TIFF at the stream's position, append true links the page into the TIFF there at
// insertIndex. Answers the TIFF's page count (0 when the data are no TIFF to link into). A short
// write raises *aborting; the directory and the link are then not written, nor for a cut page.
std::int32_t WriteCodedTiffPage(platform::Stream& output, bool append, std::int32_t insertIndex,
                                const TCodedTiffPage& page, bool* aborting);

}  // namespace pagimo::tiff
