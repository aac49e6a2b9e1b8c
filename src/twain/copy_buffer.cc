// One memory-transfer strip into the page bitmap, and the crop to what was received.

#include "imaging/rgb_swap.h"
#include "twain/global_settings.h"
#include "twain/page_transfer.h"
#include "twain/trace.h"
#include "twain/transfer.h"

#include <algorithm>
#include <cstring>

namespace pagimo::twain {

namespace {

using imaging::TPageBitmap;

constexpr int kBitsPerByte = 8;

// Rounds up to whole bytes in 64 bits: 10 pixels at 1 bit need (10 + 7) / 8 = 2 bytes.
std::uint64_t bytesForPixels(std::uint64_t pixels, int bitsPerPixel)
{
    return (pixels * static_cast<std::uint64_t>(bitsPerPixel) + kBitsPerByte - 1) / kBitsPerByte;
}

// `count` bits from bit 0 of `source` to bit `position` of `target`, most significant first.
// Each source byte lands in at most two target bytes; bits around the strip stay as they were.
void copyBits(const std::uint8_t* source, std::uint8_t* target, std::uint32_t position, std::uint32_t count)
{
    // For example, position 13 starts at target byte 1 with a shift of 5.
    std::uint8_t* out = target + position / kBitsPerByte;
    const std::uint32_t shift = position % kBitsPerByte;
    std::uint32_t j = 0;
    // When the target is byte-aligned, the whole bytes go across in one memcpy and the loop
    // handles only a final partial byte, if there is one.
    if (shift == 0) {
        j = count / kBitsPerByte;
        std::memcpy(out, source, j);
    }
    for (; j * kBitsPerByte < count; ++j) {
        const std::uint32_t bits = std::min<std::uint32_t>(kBitsPerByte, count - j * kBitsPerByte);
        // The mask keeps the top `bits` bits of a source byte: with bits 3, 0xFF00 >> 3 = 0x1FE0,
        // which truncates to 0xE0; with bits 8 it is 0xFF.
        const auto mask = static_cast<std::uint8_t>(0xFF00u >> bits);
        const auto value = static_cast<std::uint8_t>(source[j] & mask);
        const auto highMask = static_cast<std::uint8_t>(mask >> shift);
        out[j] = static_cast<std::uint8_t>((out[j] & ~highMask) | (value >> shift));
        // Bits that spill past the target byte go to the next one. With shift 5 and 8 bits, the
        // top 3 bits land under highMask 0x07 and the other 5 land under lowMask 0xF8.
        if (shift + bits > kBitsPerByte) {
            const auto lowMask = static_cast<std::uint8_t>(mask << (kBitsPerByte - shift));
            const auto low = static_cast<std::uint8_t>(value << (kBitsPerByte - shift));
            out[j + 1] = static_cast<std::uint8_t>((out[j + 1] & ~lowMask) | low);
        }
    }
}

void greyToTriples(const std::uint8_t* source, std::uint8_t* target, std::uint32_t columns, int step)
{
    // With 16-bit samples (step 2) the high byte sits second in memory.
    const int high = step - 1;
    // Each sample is reduced to one byte and written three times, as a grey pixel in the 24-bit
    // layout.
    for (std::uint32_t x = 0; x < columns; ++x) {
        const std::uint8_t v = source[x * step + high];
        target[3 * x] = v;
        target[3 * x + 1] = v;
        target[3 * x + 2] = v;
    }
}

// The common case, without the sample-size arithmetic of the general loop.
void rgbToBgr(const std::uint8_t* source, std::uint8_t* target, std::uint32_t columns, int bytesPerSample)
{
    // With 2-byte samples a pixel is 6 bytes: blue is taken from in[5], green from in[3] and red
    // from in[1], which are the high bytes.
    const int high = bytesPerSample - 1;
    const int pixel = 3 * bytesPerSample;
    for (std::uint32_t x = 0; x < columns; ++x) {
        const std::uint8_t* in = source + x * pixel;
        target[3 * x] = in[2 * bytesPerSample + high];
        target[3 * x + 1] = in[bytesPerSample + high];
        target[3 * x + 2] = in[high];
    }
}

// Copies one row of `columns` pixels; the bitmap's format has been checked against the depth.
void copyRow(const std::uint8_t* source, TPageBitmap& bitmap, std::uint32_t row, std::uint32_t x,
             std::uint32_t columns, int bitsPerPixel, bool native)
{
    // When native is set, a row is copied in the page's own format; otherwise it is expanded to
    // the 3-byte layout of pf24RGB. 24-bit rows take the same path either way, and any other depth
    // writes nothing.
    std::uint8_t* line = bitmap.Scanline(static_cast<std::int32_t>(row));
    switch (bitsPerPixel) {
    case 1:
        copyBits(source, line, x, columns);
        break;
    case 8:
        if (native)
            std::memcpy(line + x, source, columns);
        else
            greyToTriples(source, line + 3 * x, columns, 1);
        break;
    case 16:
        if (native)
            std::memcpy(line + 2 * x, source, 2 * std::size_t{columns});
        else
            greyToTriples(source, line + 3 * x, columns, 2);
        break;
    case 24:
        imaging::SwapRedAndBlue(source, line + 3 * x, columns);
        break;
    case 48:
        if (native)
            std::memcpy(line + 6 * x, source, 6 * std::size_t{columns});
        else
            rgbToBgr(source, line + 3 * x, columns, 2);
        break;
    default:
        break;
    }
}

bool copiedDepth(int bitsPerPixel)
{
    // These are exactly the depths copyRow writes; each pairs with its page format through
    // PagePixelFormat.
    return bitsPerPixel == 1 || bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 48;
}

// Zeroes the bytes and bits of each row beyond its last pixel, as a crop leaves them.
void clearRowPadding(TPageBitmap& bitmap)
{
    // For example, width 10 at 1 bit gives 10 used bits: byte 1 keeps its top 2 bits (mask 0xC0),
    // and every byte from byte 2 on is zeroed.
    const std::uint64_t usedBits =
        static_cast<std::uint64_t>(bitmap.Width()) * imaging::BitsPerPixel(bitmap.PixelFormat());
    const std::size_t wholeBytes = usedBits / kBitsPerByte;
    const auto partBits = static_cast<std::uint32_t>(usedBits % kBitsPerByte);
    const auto rowLength = static_cast<std::size_t>(bitmap.RowLength());
    for (std::int32_t row = 0; row < bitmap.Height(); ++row) {
        std::uint8_t* line = bitmap.Scanline(row);
        std::size_t from = wholeBytes;
        if (partBits != 0) {
            line[from] = static_cast<std::uint8_t>(line[from] & (0xFF00u >> partBits));
            ++from;
        }
        std::memset(line + from, 0, rowLength - from);
    }
}

// CopyBuffer; rows of a page without its white fill are made ready first.
bool copyStrip(TPageBitmap& bitmap, const TW_IMAGEINFO& info, const TW_IMAGEMEMXFER& strip,
               const std::uint8_t* data, std::size_t dataSize, bool nativePixelFormat, TReceivedArea& area,
               detail::UnfilledRows* unfilled)
{
    const int bitsPerPixel = info.BitsPerPixel;
    Trace("CopyBuffer : Comp=", strip.Compression, " BytesPerRow=", strip.BytesPerRow, " Cols=", strip.Columns,
          " Rows=", strip.Rows, " XOff=", strip.XOffset, " YOff=", strip.YOffset, " BytesWrt=", strip.BytesWritten,
          " BitsPerPx=", bitsPerPixel);
    // Strips of other depths leave both the page and the received area untouched.
    if (!copiedDepth(bitsPerPixel))
        return true;  // nothing to copy for other depths
    // The page must have been created with the format that this depth and native flag map to;
    // otherwise rows would be written with the wrong stride.
    if (bitmap.IsEmpty() || bitmap.PixelFormat() != PagePixelFormat(bitsPerPixel, nativePixelFormat)) {
        Trace("CopyBuffer : the strip's depth does not match the page");
        return false;
    }
    // The strip as declared must lie inside what the source wrote.
    const std::uint64_t rowBytes = bytesForPixels(strip.Columns, bitsPerPixel);
    if (strip.Rows > 0 && strip.Columns > 0) {
        // The last row needs only its pixel bytes and not a full BytesPerRow. For example, 3 rows
        // of 300 one-bit columns at 40 bytes per row need 2 × 40 + 38 = 118 bytes.
        const std::uint64_t needed = std::uint64_t{strip.Rows - 1} * strip.BytesPerRow + rowBytes;
        if (strip.BytesPerRow < rowBytes || needed > dataSize || data == nullptr) {
            Trace("CopyBuffer : malformed strip");
            return false;
        }
    }
    const auto width = static_cast<std::uint64_t>(bitmap.Width());
    const auto height = static_cast<std::uint64_t>(bitmap.Height());
    // The strip is clipped to the page: on a page 100 rows high, YOffset 90 with 20 rows copies 10
    // rows, and an offset past the page copies none.
    const std::uint64_t rows = strip.YOffset >= height ? 0 : std::min<std::uint64_t>(strip.Rows, height - strip.YOffset);
    const std::uint64_t columns =
        strip.XOffset >= width ? 0 : std::min<std::uint64_t>(strip.Columns, width - strip.XOffset);
    Trace("SrcPtr=", static_cast<const void*>(data), " NativPxFrmt=", nativePixelFormat ? 1 : 0,
          " DestPixFrmt=", static_cast<int>(bitmap.PixelFormat()), " DestSize:", bitmap.Width(), "x", bitmap.Height(),
          " colrowCount:", columns, "x", rows);
    if (rows == 0 || columns == 0) {
        Trace("CopyBuffer : Ok");
        return true;
    }
    // The edges are inclusive and cover only the clipped part of the strip.
    area.Left = std::min<std::int32_t>(area.Left, static_cast<std::int32_t>(strip.XOffset));
    area.Top = std::min<std::int32_t>(area.Top, static_cast<std::int32_t>(strip.YOffset));
    area.Right = std::max<std::int32_t>(area.Right, static_cast<std::int32_t>(strip.XOffset + columns - 1));
    area.Bottom = std::max<std::int32_t>(area.Bottom, static_cast<std::int32_t>(strip.YOffset + rows - 1));
    for (std::uint64_t r = 0; r < rows; ++r) {
        const auto row = static_cast<std::uint32_t>(strip.YOffset + r);
        // The white fill comes before the copy, so it never covers pixels that this strip writes.
        if (unfilled != nullptr)
            unfilled->prepare(bitmap, static_cast<std::int32_t>(row), strip.XOffset,
                              static_cast<std::uint32_t>(columns));
        copyRow(data + r * strip.BytesPerRow, bitmap, row, strip.XOffset, static_cast<std::uint32_t>(columns),
                bitsPerPixel, nativePixelFormat);
    }
    Trace("CopyBuffer : Ok");
    return true;
}

}  // namespace

namespace detail {

void UnfilledRows::prepare(TPageBitmap& bitmap, std::int32_t row, std::uint32_t x, std::uint32_t columns)
{
    const auto index = static_cast<std::size_t>(row);
    // Each row is whitened at most once, and rows outside the tracked range are left alone. A row
    // whitened by a partial strip stays white where later strips do not write.
    if (index >= m_filled.size() || m_filled[index] != 0)
        return;
    m_filled[index] = 1;
    std::uint8_t* line = bitmap.Scanline(row);
    std::size_t from = 0;
    if (x == 0 && columns == static_cast<std::uint32_t>(bitmap.Width())) {
        // The strip writes every pixel; only the byte it may share with the padding and the
        // padding itself need the white.
        const std::uint64_t usedBits = std::uint64_t{columns} * imaging::BitsPerPixel(bitmap.PixelFormat());
        // For example, width 10 at 1 bit gives from = 1: byte 1, which holds pixels 8 and 9, is
        // whitened, and copyBits then replaces only those two bits.
        from = usedBits / kBitsPerByte;
    }
    std::memset(line + from, 0xFF, static_cast<std::size_t>(bitmap.RowLength()) - from);
}

void UnfilledRows::whitenRest(TPageBitmap& bitmap)
{
    // Rows are whitened only when the tracking covers exactly the page's height.
    if (!bitmap.IsEmpty() && m_filled.size() == static_cast<std::size_t>(bitmap.Height())) {
        const auto rowLength = static_cast<std::size_t>(bitmap.RowLength());
        for (std::size_t row = 0; row < m_filled.size(); ++row) {
            if (m_filled[row] == 0)
                std::memset(bitmap.Scanline(static_cast<std::int32_t>(row)), 0xFF, rowLength);
        }
    }
    // Every row is then marked filled, so later calls to prepare or whitenRest change nothing.
    m_filled.assign(m_filled.size(), 1);
}

bool CopyStrip(TPageBitmap& bitmap, const TW_IMAGEINFO& info, const TW_IMAGEMEMXFER& strip,
               const std::uint8_t* data, std::size_t dataSize, bool nativePixelFormat, TReceivedArea& area,
               UnfilledRows& unfilled)
{
    // The same copy as CopyBuffer, except that each row it touches is first whitened once.
    return copyStrip(bitmap, info, strip, data, dataSize, nativePixelFormat, area, &unfilled);
}

}  // namespace detail

imaging::TPixelFormat PagePixelFormat(int bitsPerPixel, bool nativePixelFormat)
{
    // 1-bit pages keep their depth even when native is off; every other non-native depth becomes
    // pf24RGB. With native on, 24 bits and any unlisted depth also map to pf24RGB.
    if (bitsPerPixel == 1)
        return imaging::pf1g;
    if (!nativePixelFormat)
        return imaging::pf24RGB;
    switch (bitsPerPixel) {
    case 8: return imaging::pf8g;
    case 16: return imaging::pf16g;
    case 48: return imaging::pfRGB48;
    default: return imaging::pf24RGB;
    }
}

bool CopyBuffer(TPageBitmap& bitmap, const TW_IMAGEINFO& info, const TW_IMAGEMEMXFER& strip,
                const std::uint8_t* data, std::size_t dataSize, bool nativePixelFormat, TReceivedArea& area)
{
    return copyStrip(bitmap, info, strip, data, dataSize, nativePixelFormat, area, nullptr);
}

void FixBitmapSize(TPageBitmap& bitmap, const TReceivedArea& area)
{
    // The crop happens only when the global setting asks for it and the received area is complete.
    if (bitmap.IsEmpty() || !GlobalSettings().CropToReceivedArea || !area.complete())
        return;
    Trace("FixBitmapSize: ", area.Left, " ", area.Top, " ", area.Right, " ", area.Bottom);
    // The whole page arrived: the crop would only copy it.
    if (area.Left == 0 && area.Top == 0 && area.Right + 1 == bitmap.Width() && area.Bottom + 1 == bitmap.Height()) {
        // Only the row padding is zeroed, so the page ends up as a crop would leave it.
        clearRowPadding(bitmap);
        return;
    }
    // Right and Bottom are inclusive, so adding 1 gives one past the last column and row: Left 10
    // and Right 109 span 100 columns.
    bitmap.Crop(area.Left, area.Top, area.Right + 1, area.Bottom + 1);
}

}  // namespace pagimo::twain
