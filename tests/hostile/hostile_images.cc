/*
 * Builds small image files byte by byte whose headers claim far more pixels or data than the file
 * holds, for tests that require readers to refuse them. TIFF files are assembled by hand: an
 * 8-byte little-endian header pointing past the strip, the strip itself, then one or more
 * directories chained by their next-offset fields, each listing the same page tags. JPEG files are
 * made with libjpeg in memory and then altered, either by overwriting the frame header's
 * dimensions or by cutting the scan data. HostileImages gathers all five, each with the message
 * fragment its refusal must carry.
 */
#include "hostile/hostile_images.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace pagimo::hostile {

namespace {

// ---- TIFF, little-endian, by hand ----

enum TagType : std::uint16_t { kShort = 3, kLong = 4 };

// One directory entry that carries a single value, either a short or a long.
struct Tag {
    std::uint16_t id;
    TagType type;
    std::uint32_t value;
};

// Writes the low 16 bits of v, least significant byte first; put32 writes two such halves, low
// half first.
void put16(std::string& out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One directory of single-value tags (in ascending order), then the offset of the next one.
void putDirectory(std::string& out, const std::vector<Tag>& tags, std::uint32_t next)
{
    // Entry count, then 12 bytes per entry: id, type, a value count of 1, and a 4-byte value field
    // in which a short fills the first two bytes and is padded with zeros.
    put16(out, static_cast<std::uint32_t>(tags.size()));
    for (const Tag& tag : tags) {
        put16(out, tag.id);
        put16(out, tag.type);
        put32(out, 1);
        if (tag.type == kShort) {
            put16(out, tag.value);
            put16(out, 0);
        } else {
            put32(out, tag.value);
        }
    }
    // A next offset of 0 ends the chain of directories.
    put32(out, next);
}

// The size of one directory: 2 + 12 × 9 + 4 = 114 bytes for the nine tags pageTags gives.
constexpr std::size_t kDirectoryBytes(std::size_t tags) { return 2 + 12 * tags + 4; }

std::string tiffHeader(std::uint32_t firstDirectory)
{
    // The little-endian byte order mark followed by the version 42 ('*'), then the 4-byte offset
    // of the first directory: 8 bytes in all.
    std::string out = "II*";
    out += '\0';
    put32(out, firstDirectory);
    return out;
}

struct Page {
    std::uint32_t width, height, bits, samples, compression, photometric, stripAt, stripBytes;
};

// The ids ascend, as a TIFF directory requires; the height goes into two entries.
std::vector<Tag> pageTags(const Page& p)
{
    return {{256, kLong, p.width},   {257, kLong, p.height},      {258, kShort, p.bits},
            {259, kShort, p.compression}, {262, kShort, p.photometric}, {273, kLong, p.stripAt},
            {277, kShort, p.samples}, {278, kLong, p.height},      {279, kLong, p.stripBytes}};
}

// The strip first, then `pages` directories of the same page.
std::string tiffWithStrip(const std::string& strip, const Page& page, int pages)
{
    constexpr std::uint32_t kStripAt = 8;
    Page p = page;
    // The strip sits right after the 8-byte header, so every directory points at offset 8.
    p.stripAt = kStripAt;
    const std::vector<Tag> tags = pageTags(p);
    const auto first = static_cast<std::uint32_t>(kStripAt + strip.size());
    std::string out = tiffHeader(first) + strip;
    for (int i = 0; i < pages; ++i) {
        const bool last = i + 1 == pages;
        // Directories follow one another: with FaxBombTiff's 12503-byte strip, the first is at
        // 12511 and page i + 1's at 12511 + (i + 1) × 114.
        putDirectory(out, tags, last ? 0 : static_cast<std::uint32_t>(first + (i + 1) * kDirectoryBytes(tags.size())));
    }
    return out;
}

// ---- JPEG through libjpeg ----

struct Compressor {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Filled in by libjpeg's memory destination as it writes and freed by the destructor.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Compressor()
    {
        info.err = jpeg_std_error(&errors);
        // No exception may cross libjpeg's frames; a fixture that cannot be made is a broken build.
        errors.error_exit = [](j_common_ptr common) {
            (*common->err->output_message)(common);
            // libjpeg cannot continue after error_exit, so its message is printed and the process
            // stops; a lambda without captures converts to the function pointer error_exit takes.
            std::abort();
        };
        jpeg_create_compress(&info);
        // jpeg_mem_dest keeps the addresses of buffer and size, so a Compressor must stay where it
        // is; copying is deleted for that and because the destructor frees buffer.
        jpeg_mem_dest(&info, &buffer, &size);
    }
    ~Compressor()
    {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

// A colour pattern with detail in every block, so the scan data are long enough to cut.
std::string encodeJpeg(int width, int height, int quality)
{
    Compressor c;
    c.info.image_width = static_cast<JDIMENSION>(width);
    c.info.image_height = static_cast<JDIMENSION>(height);
    c.info.input_components = 3;
    c.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.info);
    jpeg_set_quality(&c.info, quality, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    while (c.info.next_scanline < c.info.image_height) {
        const unsigned y = c.info.next_scanline;
        for (int x = 0; x < width; ++x) {
            // The samples wrap modulo 256 when cast.
            row[3 * x] = static_cast<JSAMPLE>(x * 7 + y * 3);
            row[3 * x + 1] = static_cast<JSAMPLE>((x ^ y) * 5);
            row[3 * x + 2] = static_cast<JSAMPLE>(x * y);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c.info, rows, 1);
    }
    jpeg_finish_compress(&c.info);
    return std::string(reinterpret_cast<const char*>(c.buffer), c.size);
}

std::size_t findMarker(const std::string& jpeg, unsigned char marker)
{
    // Returns the position of the first 0xFF followed by the marker byte; a missing marker throws,
    // so a changed fixture fails at once.
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == marker) return i;
    throw std::runtime_error("the JPEG fixture has no marker " + std::to_string(marker));
}

constexpr unsigned char kStartOfFrame = 0xC0;
constexpr unsigned char kStartOfScan = 0xDA;
const std::string kEndOfImage = "\xFF\xD9";

}  // namespace

std::string FaxBombTiff()
{
    constexpr std::uint32_t kSide = 100000;
    // A white row coded against a white reference row is one vertical-mode bit; then EOFB.
    const std::string strip = std::string(kSide / 8, '\xFF') + std::string("\x00\x10\x01", 3);
    // The strip is kSide / 8 = 12500 bytes, which is 100000 bits, one for each row of the page,
    // plus the three closing bytes; ten directories then share it.
    const Page page{kSide, kSide, 1, 1, 4, 0, 0, static_cast<std::uint32_t>(strip.size())};
    return tiffWithStrip(strip, page, 10);
}

std::string ManySamplesTiff()
{
    const std::string strip(16, '\x28');
    // 8 bits × 601 samples × 4000 × 4000 pixels is a strip of 9,616,000,000 bytes, decoded from 16
    // stored ones.
    const Page page{4000, 4000, 8, 601, 50000, 2, 0, static_cast<std::uint32_t>(strip.size())};
    return tiffWithStrip(strip, page, 1);
}

std::string HugeJpeg()
{
    std::string jpeg = encodeJpeg(16, 16, 50);
    // The frame header: length (2), precision (1), height (2), width (2).
    const std::size_t frame = findMarker(jpeg, kStartOfFrame) + 2;
    constexpr unsigned kHeight = 27000, kWidth = 26000;
    // The fields are big-endian: 27000 is written as 105 then 120, since 105 × 256 + 120 = 27000;
    // the scan data stay those of the 16 × 16 image.
    jpeg[frame + 3] = static_cast<char>(kHeight >> 8), jpeg[frame + 4] = static_cast<char>(kHeight & 0xFF);
    jpeg[frame + 5] = static_cast<char>(kWidth >> 8), jpeg[frame + 6] = static_cast<char>(kWidth & 0xFF);
    return jpeg;
}

std::string CutScanJpeg()
{
    const std::string whole = encodeJpeg(256, 256, 90);
    const std::size_t scan = findMarker(whole, kStartOfScan);
    // Keeps everything before the start-of-scan marker and half the bytes from it on: with the
    // marker at 600 of 20000 bytes, 600 + 9700 = 10300 bytes remain.
    const std::size_t keep = scan + (whole.size() - scan) / 2;
    std::string cut = whole.substr(0, keep);
    // A 0xFF at the cut would swallow the marker's first byte as a stuffed byte.
    if (static_cast<unsigned char>(cut.back()) == 0xFF) cut.pop_back();
    return cut + kEndOfImage;
}

std::string ShortStripTiff()
{
    constexpr std::uint32_t kSide = 64;
    const std::string strip(100, '\x80');
    // 64 × 64 pixels of 8 bits need 4096 bytes, but the strip holds and declares only 100.
    const Page page{kSide, kSide, 8, 1, 1, 1, 0, static_cast<std::uint32_t>(strip.size())};
    std::string file = tiffWithStrip(strip, page, 1);
    // Room for the rows libtiff would make up, so that only its own check can refuse them.
    file.append(kSide * kSide, '\x00');
    return file;
}

std::vector<HostileImage> HostileImages()
{
    // Each reason is a fragment that the reader's error message must contain.
    return {
        {"fax-bomb.tif", FaxBombTiff(), "too large"},
        {"many-samples.tif", ManySamplesTiff(), "byte limit"},
        {"huge.jpg", HugeJpeg(), "more than its"},
        {"cut-scan.jpg", CutScanJpeg(), "damaged JPEG data"},
        {"short-strip.tif", ShortStripTiff(), "StripByteCounts"},
    };
}

}  // namespace pagimo::hostile
