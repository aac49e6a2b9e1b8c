// Windows bitmap files (what TWAIN file transfers produce), uncompressed or with bit fields.
// Every size and offset from the file is checked against the bytes actually there.

#include "imaging/reader_support.h"
#include "imaging/pixel_access.h"

#include <cstring>

namespace pagimo::imaging::detail {

namespace {

// BITMAPFILEHEADER and the fields of the DIB headers, by offset from the start of the file.
constexpr std::size_t kFileHeaderSize = 14;
// The 32-bit field of the file header that gives where the pixel rows start.
constexpr std::size_t kPixelOffsetAt = 10;
constexpr std::size_t kInfoAt = kFileHeaderSize;
constexpr std::uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER and its successors
constexpr std::uint32_t kLargestHeaderSize = 124;
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

// Little-endian reads at file offsets, each checked by need, so a field past the end ends in
// failRead with the file's name. It holds a reference to name, so the string must outlive it.
class Bytes {
public:
    Bytes(std::span<const std::uint8_t> bytes, const std::string& name) : m_bytes(bytes), m_name(name) {}

    std::uint32_t u32(std::size_t at) const
    {
        need(at, 4);
        return std::uint32_t{m_bytes[at]} | std::uint32_t{m_bytes[at + 1]} << 8 | std::uint32_t{m_bytes[at + 2]} << 16 |
               std::uint32_t{m_bytes[at + 3]} << 24;
    }
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    std::uint16_t u16(std::size_t at) const
    {
        need(at, 2);
        return static_cast<std::uint16_t>(m_bytes[at] | m_bytes[at + 1] << 8);
    }
    const std::uint8_t* at(std::size_t offset, std::uint64_t count) const
    {
        need(offset, count);
        return m_bytes.data() + offset;
    }
    void need(std::uint64_t offset, std::uint64_t count) const
    {
        // Offset is compared first and then count against the bytes left, so offset + count is
        // never computed and cannot overflow. With 100 bytes, offset 98 and count 4, 4 > 2 fails.
        if (offset > m_bytes.size() || count > m_bytes.size() - offset) failRead(m_name, "the BMP file is truncated");
    }

private:
    std::span<const std::uint8_t> m_bytes;
    const std::string& m_name;
};

// One colour of a 16- or 32-bit pixel: its mask, the position of the mask's lowest set bit, and
// the mask shifted down to bit 0, which is used as the value's maximum.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t maximum = 0;

    explicit Channel(std::uint32_t m = 0) : mask(m)
    {
        if (mask == 0) return;
        while (((mask >> shift) & 1) == 0) ++shift;
        maximum = mask >> shift;
    }
    std::uint8_t of(std::uint32_t pixel) const
    {
        // A zero mask gives 0 for that colour.
        if (maximum == 0) return 0;
        const std::uint64_t value = (pixel & mask) >> shift;
        // Scales 0..maximum to 0..255 with rounding: a 5-bit value 16 with maximum 31 gives (16 x
        // 255 + 15) / 31 = 132.
        return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
    }
};

struct BmpLayout {
    std::int64_t width = 0;
    std::int64_t height = 0;  // rows, always positive
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = kRgb;
    Channel red, green, blue;
    TPageBitmap::PaletteEntry palette[256] = {};
    double dpiX = 0, dpiY = 0;
};

// Reads count entries of entrySize bytes each (3 after a core header, 4 otherwise) and keeps the
// first three bytes of each. The caller limits count to 2^bits, at most 256.
void readPalette(const Bytes& file, std::size_t at, std::size_t entrySize, std::uint32_t count, BmpLayout& layout)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = file.at(at + i * entrySize, entrySize);
        layout.palette[i] = {p[0], p[1], p[2], 0};
    }
}

BmpLayout readLayout(const Bytes& file, const std::string& name)
{
    BmpLayout layout;
    const std::uint32_t headerSize = file.u32(kInfoAt);
    std::uint32_t colours = 0;
    // The palette follows the DIB header directly unless bit-field masks come in between.
    std::size_t paletteAt = kInfoAt + headerSize;
    std::size_t entrySize = 4;
    // The core header has 16-bit unsigned sizes and no compression, resolution or colour count, so
    // those keep their defaults: uncompressed, no resolution, full palette.
    if (headerSize == kCoreHeaderSize) {
        layout.width = file.u16(kInfoAt + 4);
        layout.height = file.u16(kInfoAt + 6);
        layout.bits = file.u16(kInfoAt + 10);
        entrySize = 3;
    } else if (headerSize >= kInfoHeaderSize && headerSize <= kLargestHeaderSize) {
        layout.width = file.i32(kInfoAt + 4);
        const std::int64_t height = file.i32(kInfoAt + 8);
        // A negative height marks rows stored top row first.
        layout.topDown = height < 0;
        layout.height = height < 0 ? -height : height;
        layout.bits = file.u16(kInfoAt + 14);
        layout.compression = file.u32(kInfoAt + 16);
        // The header gives pixels per metre, which this converts to dots per inch.
        layout.dpiX = file.i32(kInfoAt + 24) * kMetresPerInch;
        layout.dpiY = file.i32(kInfoAt + 28) * kMetresPerInch;
        colours = file.u32(kInfoAt + 32);
        if (layout.compression == kBitFields || layout.compression == kAlphaBitFields) {
            // The masks follow a 40-byte header, or are part of a longer one.
            layout.red = Channel(file.u32(kInfoAt + kInfoHeaderSize));
            layout.green = Channel(file.u32(kInfoAt + kInfoHeaderSize + 4));
            layout.blue = Channel(file.u32(kInfoAt + kInfoHeaderSize + 8));
            // After a bare 40-byte header the masks sit before the palette: three masks (12
            // bytes), or 16 bytes with the alpha mask.
            if (headerSize == kInfoHeaderSize) paletteAt += layout.compression == kBitFields ? 12 : 16;
        }
    } else {
        failRead(name, "unknown BMP header size " + std::to_string(headerSize));
    }
    const int bits = layout.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        failRead(name, "unsupported BMP depth of " + std::to_string(bits) + " bits");
    const bool fields = layout.compression == kBitFields || layout.compression == kAlphaBitFields;
    // Only uncompressed data, or bit fields at 16 or 32 bits, is accepted.
    if (!(layout.compression == kRgb || (fields && (bits == 16 || bits == 32))))
        failRead(name, "compressed BMP (method " + std::to_string(layout.compression) + ") is not supported");
    // Without masks, 16-bit pixels are 5-5-5 and 32-bit ones 8-8-8, with the top bits ignored.
    if (!fields && bits == 16) layout.red = Channel(0x7C00), layout.green = Channel(0x03E0), layout.blue = Channel(0x001F);
    if (!fields && bits == 32) layout.red = Channel(0xFF0000), layout.green = Channel(0xFF00), layout.blue = Channel(0xFF);
    if (bits <= 8) {
        // A colour count of 0, or more than the depth allows, means all 2^bits entries: 8 bits
        // with a count of 300 reads 256.
        const std::uint32_t most = 1u << bits;
        readPalette(file, paletteAt, entrySize, colours == 0 || colours > most ? most : colours, layout);
    }
    return layout;
}

// Turns one stored row into a bitmap row. A 1-bit row is copied as bytes, inverted when bit 0 is
// the lighter colour, so that a set bit is always the lighter one. Every other depth becomes three
// bytes per pixel in blue, green, red order, as 24-bit files store them.
void readRow(const BmpLayout& layout, const std::uint8_t* in, std::uint8_t* out, bool whiteIsOne)
{
    const std::int64_t width = layout.width;
    if (layout.bits == 1) {
        const std::size_t bytes = static_cast<std::size_t>((width + 7) / 8);
        for (std::size_t i = 0; i < bytes; ++i) out[i] = whiteIsOne ? in[i] : static_cast<std::uint8_t>(~in[i]);
        return;
    }
    for (std::int64_t x = 0; x < width; ++x) {
        std::uint8_t* p = out + 3 * x;
        if (layout.bits <= 8) {
            const int perByte = 8 / layout.bits;
            // Pixels are packed from the high bits down: at 4 bits, pixel 3 lies in byte 1 at
            // shift 8 - 4 x 2 = 0.
            const int shift = 8 - layout.bits * (static_cast<int>(x % perByte) + 1);
            const int index = (in[x / perByte] >> shift) & ((1 << layout.bits) - 1);
            const auto& entry = layout.palette[index];
            p[0] = entry.blue, p[1] = entry.green, p[2] = entry.red;
        } else if (layout.bits == 24) {
            std::memcpy(p, in + 3 * x, 3);
        } else {
            const std::uint8_t* q = in + (layout.bits / 8) * x;
            // Pixels are little-endian; each Channel then picks and scales its own bits.
            const std::uint32_t pixel = layout.bits == 16 ? (q[0] | q[1] << 8u)
                                                          : (q[0] | q[1] << 8u | q[2] << 16u | std::uint32_t{q[3]} << 24);
            p[0] = layout.blue.of(pixel), p[1] = layout.green.of(pixel), p[2] = layout.red.of(pixel);
        }
    }
}

}  // namespace

void readBmp(std::span<const std::uint8_t> bytes, const std::string& name, const PageSink& onPage)
{
    const Bytes file(bytes, name);
    const BmpLayout layout = readLayout(file, name);
    // The width is read signed, so a negative width also ends here; the height is already made
    // positive, so only 0 fails for it.
    if (layout.width <= 0 || layout.height <= 0)
        failRead(name, "the image has no pixels (" + std::to_string(layout.width) + " x " +
                           std::to_string(layout.height) + ")");
    // Rows are padded to a multiple of 4 bytes: width 10 at 24 bits is 240 bits, and (240 + 31) /
    // 32 x 4 = 32 bytes.
    const std::uint64_t stride = static_cast<std::uint64_t>((layout.width * layout.bits + 31) / 32 * 4);
    const std::uint32_t pixelsAt = file.u32(kPixelOffsetAt);
    file.need(pixelsAt, stride * static_cast<std::uint64_t>(layout.height));  // before allocating
    TLoadedPage page;
    // 1-bit files become pf1g; every other depth becomes pf24RGB.
    allocatePage(page.Bitmap, layout.width, layout.height, layout.bits == 1 ? pf1g : pf24RGB, name);
    // A 1-bit file says through its two colours which bit value is the lighter one.
    const bool whiteIsOne = luminance({layout.palette[1].blue, layout.palette[1].green, layout.palette[1].red}) >=
                            luminance({layout.palette[0].blue, layout.palette[0].green, layout.palette[0].red});
    for (std::int64_t row = 0; row < layout.height; ++row) {
        // Bottom-up files store the last image row first, so row 0 of the file lands at y = height
        // - 1.
        const std::int64_t y = layout.topDown ? row : layout.height - 1 - row;
        readRow(layout, file.at(pixelsAt + row * stride, stride), page.Bitmap.Scanline(static_cast<std::int32_t>(y)),
                whiteIsOne);
    }
    clearRowPadding(page.Bitmap);
    page.DpiX = dpiOrDefault(layout.dpiX);
    page.DpiY = dpiOrDefault(layout.dpiY);
    onPage(std::move(page));
}

}  // namespace pagimo::imaging::detail
