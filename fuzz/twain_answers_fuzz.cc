// What a source manager hands back is outside input: a packed DIB of a native transfer, and a
// memory-transfer strip with its image info. Every byte string must be imported, copied or
// refused, never read or written out of bounds.
//
// Input: one byte choosing the answer, then for 0 the DIB block; for 1 the page width and
// height (two bytes each), the image info's bits per pixel (one byte), the strip record
// (TW_IMAGEMEMXFER without its memory part) and the strip's bytes.

#include "imaging/page_bitmap.h"
#include "twain/transfer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

using namespace pagimo::twain;

constexpr std::size_t kStripFields = offsetof(TW_IMAGEMEMXFER, Memory);

void dib(const std::uint8_t* data, std::size_t size)
{
    pagimo::imaging::TPageBitmap page;
    try {
        if (ImportPackedDib(data, size, page) && !page.IsEmpty()) {
            volatile std::uint8_t last = page.Scanline(page.Height() - 1)[page.RowLength() - 1];
            (void)last;
        }
    } catch (const std::exception&) {
        // A size the page cannot have.
    }
}

void strip(const std::uint8_t* data, std::size_t size)
{
    if (size < 5 + kStripFields)
        return;
    const std::int32_t width = (data[0] | data[1] << 8) % 1024 + 1;
    const std::int32_t height = (data[2] | data[3] << 8) % 1024 + 1;
    TW_IMAGEINFO info{};
    info.BitsPerPixel = data[4];
    const bool native = (data[4] & 0x80) != 0;
    TW_IMAGEMEMXFER xfer{};
    std::memcpy(&xfer, data + 5, kStripFields);
    const std::uint8_t* bytes = data + 5 + kStripFields;
    const std::size_t count = size - 5 - kStripFields;
    info.BitsPerPixel = static_cast<TW_INT16>(info.BitsPerPixel & 0x7F);
    pagimo::imaging::TPageBitmap page(width, height, PagePixelFormat(info.BitsPerPixel, native));
    page.Fill(0xFF);
    TReceivedArea area;
    if (CopyBuffer(page, info, xfer, bytes, count, native, area))
        FixBitmapSize(page, area);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        dib(data + 1, size - 1);
    else
        strip(data + 1, size - 1);
    return 0;
}
