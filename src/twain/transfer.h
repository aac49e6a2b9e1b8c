#pragma once
// Pulling the pages of an enabled source after MSG_XFERREADY: memory transfer in strips,
// native transfer of a packed DIB, file transfer through a temporary .bmp file. Everything the
// source hands back is checked before use; a malformed answer fails the transfer.

#include "twain/twain_context.h"

#include <cstddef>
#include <cstdint>

namespace pagimo::twain {

// Every page the source has ready, delivered one by one; runs in state 6 and ends in state 5.
TBatchOutcome Twain_XferReadyMulti(TwainContext& context);
// One image into the context's page bitmap; the pending transfers are ended afterwards.
TBatchOutcome Twain_XferReady(TwainContext& context);

// The pixel format a page gets from the source's bits per pixel (pfNone for unknown depths).
imaging::TPixelFormat PagePixelFormat(int bitsPerPixel, bool nativePixelFormat);

// Copies one strip (Columns x Rows pixels at XOffset, YOffset, BytesPerRow bytes a row, the
// first `dataSize` bytes at `data` being what the source wrote) into the bitmap, clipped to it,
// and grows the received area. Answers false, copying nothing, when the strip is malformed:
// rows that would read beyond the written bytes, a row too short for its columns, or a depth
// the bitmap cannot take.
bool CopyBuffer(imaging::TPageBitmap& bitmap, const TW_IMAGEINFO& info, const TW_IMAGEMEMXFER& strip,
                const std::uint8_t* data, std::size_t dataSize, bool nativePixelFormat, TReceivedArea& area);

// Crops the bitmap to the received area when it is complete (and CropToReceivedArea is on);
// columns and rows outside the old bitmap become white.
void FixBitmapSize(imaging::TPageBitmap& bitmap, const TReceivedArea& area);

// A packed DIB (BITMAPINFOHEADER, colour table, bottom-up rows padded to 32 bits) into a page:
// 1 bit per pixel gives pf1g, any other depth pf24RGB. False for a block too small for what
// its header announces, or a layout it does not handle.
bool ImportPackedDib(const std::uint8_t* data, std::size_t size, imaging::TPageBitmap& bitmap);

}  // namespace pagimo::twain
