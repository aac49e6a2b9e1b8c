// PNG through libpng's simplified reading interface, which needs no setjmp of ours. The
// header and the physical-pixel chunk are read here to tell 1-bit images and the resolution.

#include "imaging/reader_support.h"

#include <png.h>

#include <cstring>
#include <memory>

namespace pagimo::imaging::detail {

namespace {

constexpr std::size_t kSignatureLength = 8;
constexpr std::size_t kChunkHeader = 8;  // length, type
constexpr std::size_t kChunkCrc = 4;
constexpr std::size_t kHeaderDataLength = 13;
constexpr std::size_t kPhysDataLength = 9;
constexpr std::uint8_t kUnitMetre = 1;
// Deflate never expands its output more than 1032 times; a little more for the chunks around.
constexpr double kMostRowBytesPerByte = 1100;

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct PngFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int dpiX = 0;
    int dpiY = 0;
};

// Walks the chunks before the image data; the decoder checks them in full afterwards.
PngFacts readFacts(std::span<const std::uint8_t> bytes, const std::string& name)
{
    PngFacts facts;
    facts.dpiX = facts.dpiY = dpiOrDefault(0);
    std::size_t at = kSignatureLength;
    bool sawHeader = false;
    while (at + kChunkHeader <= bytes.size()) {
        const std::uint32_t length = bigEndian32(&bytes[at]);
        const std::uint8_t* type = &bytes[at + 4];
        const std::size_t data = at + kChunkHeader;
        if (length > bytes.size() - data) failRead(name, "a PNG chunk runs past the end of the file");
        if (std::memcmp(type, "IHDR", 4) == 0 && length == kHeaderDataLength) {
            facts.width = bigEndian32(&bytes[data]);
            facts.height = bigEndian32(&bytes[data + 4]);
            facts.bitDepth = bytes[data + 8];
            facts.colourType = bytes[data + 9];
            sawHeader = true;
        } else if (std::memcmp(type, "pHYs", 4) == 0 && length == kPhysDataLength && bytes[data + 8] == kUnitMetre) {
            facts.dpiX = dpiOrDefault(bigEndian32(&bytes[data]) * kMetresPerInch);
            facts.dpiY = dpiOrDefault(bigEndian32(&bytes[data + 4]) * kMetresPerInch);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            break;
        }
        at = data + length + kChunkCrc;
    }
    if (!sawHeader) failRead(name, "the PNG header is missing");
    return facts;
}

struct ImageFreer {
    void operator()(png_image* image) const { png_image_free(image); }
};

}  // namespace

void readPng(std::span<const std::uint8_t> bytes, const std::string& name, const PageSink& onPage)
{
    const PngFacts facts = readFacts(bytes, name);
    // A byte of filtered rows per pixel is the least any colour type and depth of 8 bits takes.
    const double pixelsPerByte = kMostRowBytesPerByte * (facts.bitDepth > 0 && facts.bitDepth < 8 ? 8.0 / facts.bitDepth : 1.0);
    checkDataHolds(name, facts.width, facts.height, pixelsPerByte, static_cast<std::int64_t>(bytes.size()));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::unique_ptr<png_image, ImageFreer> owner(&image);
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
        failRead(name, std::string("bad PNG data: ") + image.message);
    const bool bilevel = facts.bitDepth == 1 && (facts.colourType == PNG_COLOR_TYPE_GRAY);
    image.format = bilevel ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
    TLoadedPage page;
    TPageBitmap& bitmap = page.Bitmap;
    allocatePage(bitmap, image.width, image.height, bilevel ? pf8g : pf24RGB, name);
    const png_color white{255, 255, 255};  // transparent parts lie on paper
    if (png_image_finish_read(&image, &white, bitmap.Bits(), bitmap.RowLength(), nullptr) == 0)
        failRead(name, std::string("bad PNG data: ") + image.message);
    if (bilevel) bitmap.ConvertTo(pf1g, bmThreshold);
    clearRowPadding(bitmap);
    page.DpiX = facts.dpiX;
    page.DpiY = facts.dpiY;
    onPage(std::move(page));
}

}  // namespace pagimo::imaging::detail
