/*
 * Builds repeatable test pages and reads TIFF files back through libtiff, so that what the writer
 * produced can be checked against a separate decoder. WhitePage, TextPage and ColourPage draw into
 * TPageBitmap, and RgbAt reads any pixel back as 0xRRGGBB. ReadWithLibTiff decodes every directory
 * of a file into LibTiffPage records, and MaxChannelDifference compares one record with the bitmap
 * that was written. While ReadWithLibTiff runs, libtiff's warning and error handlers point at
 * collect, which appends messages to that file's Messages through the shared g_messages pointer.
 */
#include "tiff/tiff_test_pages.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace pagimo::tiff::test_pages {

using namespace imaging;

namespace {

// Set only for the duration of ReadWithLibTiff; while it is null, collect discards libtiff's
// messages.
std::string* g_messages = nullptr;

// Formats one libtiff message as "module: text" and appends it with a newline. A null module
// becomes an empty prefix, and the fax-options notice is dropped here, so Messages stays empty for
// a file that is otherwise clean.
void collect(const char* module, const char* format, va_list args) {
    if (g_messages == nullptr) return;
    char text[1024];
    // Text past 1023 characters is cut off, since vsnprintf always terminates the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    if (IsFaxOptionsNotice(text)) return;
    *g_messages += std::string(module != nullptr ? module : "") + ": " + text + "\n";
}

// One linear congruential step, taken modulo 2^32 by unsigned wraparound. The low 8 bits are
// dropped because they repeat with short periods, and the result lies in [0, 2^24).
std::uint32_t next(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// In pf1g a set bit is white, so drawing black clears the pixel's bit, most significant bit first;
// for x = 10 that clears mask 0x20 of byte 1.
void setBlack(TPageBitmap& page, std::int32_t x, std::int32_t y) {
    page.Scanline(y)[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
}

}  // namespace

// A pf1g page with every bit set, which RgbAt reads as white everywhere.
TPageBitmap WhitePage(std::int32_t width, std::int32_t height) {
    TPageBitmap page(width, height, pf1g);
    page.Fill(0xFF);
    return page;
}

// The same seed always gives the same page, because all randomness comes from next() on a local
// state.
TPageBitmap TextPage(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    TPageBitmap page = WhitePage(width, height);
    std::uint32_t state = seed;
    // Lines of "letters": small filled and hollow boxes with gaps, like glyphs on a text line.
    for (std::int32_t line = 2; line + 12 < height; line += 18) {
        // Each text line starts at x between 3 and 9, and each box sits on the line's baseline at
        // row line + 12.
        std::int32_t x = 3 + static_cast<std::int32_t>(next(state) % 7);
        while (x + 10 < width) {
            // Widths run 2..9, so the loop's x + 10 < width test keeps the box's right edge x + w
            // - 1 inside the page.
            const std::int32_t w = 2 + static_cast<std::int32_t>(next(state) % 8);
            const std::int32_t h = 6 + static_cast<std::int32_t>(next(state) % 7);
            const bool hollow = next(state) % 3 == 0;
            for (std::int32_t y = line + 12 - h; y < line + 12; ++y)
                for (std::int32_t i = x; i < x + w; ++i)
                    if (!hollow || y == line + 12 - h || y == line + 11 || i == x || i == x + w - 1) setBlack(page, i, y);
            // The gap to the next box is 1 to 4 pixels, plus a word gap of 8 when next() % 9 hits
            // 0.
            x += w + 1 + static_cast<std::int32_t>(next(state) % 4) + (next(state) % 9 == 0 ? 8 : 0);
        }
    }
    // A rule across the page, a diagonal and some noise.
    if (height > 1)
        for (std::int32_t x = 0; x < width; ++x) setBlack(page, x, height - 2);
    // The diagonal stops at the shorter side, so (i, i) is always on the page.
    for (std::int32_t i = 0; i < std::min(width, height); ++i) setBlack(page, i, i);
    // One noise dot per 200 pixels; for 100 x 50 that is 25 dots.
    for (int n = 0; n < width * height / 200; ++n)
        setBlack(page, static_cast<std::int32_t>(next(state) % width), static_cast<std::int32_t>(next(state) % height));
    return page;
}

// Every fourth 16-column band (x 48..63, 112..127, ...) is a flat bar, and the other pixels form a
// gradient.
TPageBitmap ColourPage(std::int32_t width, std::int32_t height) {
    TPageBitmap page(width, height, pf24RGB);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = page.Scanline(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const bool bar = (x / 16) % 4 == 3;
            // Bytes are stored blue, green, red, as RgbAt reads them back. The max(..., 1) guards
            // stop a division by zero on pages one pixel wide or high.
            row[3 * x + 0] = static_cast<std::uint8_t>(bar ? 40 : 255 * y / std::max(height - 1, 1));   // blue
            // Green rises from 128 at x = 0 to just under 178 at the right edge.
            row[3 * x + 1] = static_cast<std::uint8_t>(bar ? 40 : 128 + 100 * x / std::max(width, 1) / 2);  // green
            row[3 * x + 2] = static_cast<std::uint8_t>(bar ? 200 : 255 * x / std::max(width - 1, 1));  // red
        }
    }
    return page;
}

TImageParams BlackAndWhiteParams() {
    TImageParams params;
    params.BitsPerSample = 1;
    params.SamplesPerPixel = 1;
    params.TiffCompressionMode = TiffCompressG4;
    params.DpiX = params.DpiY = 300;
    return params;
}

// Reads pf1g bits MSB first and spreads a grey byte across all three channels. Any other format
// reads as 0, so comparing it always counts as black.
std::uint32_t RgbAt(const TPageBitmap& page, std::int32_t x, std::int32_t y) {
    const std::uint8_t* row = page.Scanline(y);
    switch (page.PixelFormat()) {
    case pf1g: return ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0 ? 0xFFFFFFu : 0u;
    case pf8g: return row[x] * 0x010101u;
    // Reorders the stored blue, green, red bytes into 0xRRGGBB.
    case pf24RGB: return (static_cast<std::uint32_t>(row[3 * x + 2]) << 16) | (row[3 * x + 1] << 8) | row[3 * x];
    default: return 0;
    }
}

// Matches a substring, so it accepts a whole formatted message as well as a single line of one.
bool IsFaxOptionsNotice(const std::string& line) {
    return line.find("Unknown field with tag 292 (0x124)") != std::string::npos ||
           line.find("Unknown field with tag 293 (0x125)") != std::string::npos;
}

// Keeps the lines that are neither empty nor a notice, each ending in a newline, including a last
// line that had none.
std::string WithoutFaxOptionsNotices(const std::string& text) {
    std::string kept, line;
    for (std::size_t start = 0; start < text.size();) {
        // The last line needs no newline: find returns npos, which min clamps to the text's end.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        line = text.substr(start, end - start);
        if (!line.empty() && !IsFaxOptionsNotice(line)) kept += line + "\n";
        start = end + 1;
    }
    return kept;
}

// Opened is true once libtiff opens the file, even if no page decodes. Pages holds one record per
// directory, in file order.
LibTiffFile ReadWithLibTiff(const std::string& path) {
    LibTiffFile file;
    g_messages = &file.Messages;
    // Both handlers are installed before TIFFOpen so that messages raised during opening are
    // captured too. They are restored below on every path.
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(collect);
    const TIFFErrorHandler oldError = TIFFSetErrorHandler(collect);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif != nullptr) {
        file.Opened = true;
        do {
            LibTiffPage page;
            // Width, height and photometric have no libtiff default and stay 0 when the tag is
            // absent; the other fields fall back to their TIFF defaults.
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.Width);
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.Height);
            TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &page.BitsPerSample);
            TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &page.SamplesPerPixel);
            TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &page.Photometric);
            TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &page.Compression);
            TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &page.FillOrder);
            page.StripCount = TIFFNumberOfStrips(tif);
            // Allocated before the read. For a page with zero width or height the RGBA read is
            // skipped, and RgbaRead stays false.
            std::vector<std::uint32_t> raster(static_cast<std::size_t>(page.Width) * page.Height);
            // ORIENTATION_TOPLEFT returns rows top-down, matching TPageBitmap's row order. A
            // stopOnError of 0 lets libtiff carry on past errors; these are still reported through
            // collect.
            page.RgbaRead = page.Width > 0 && page.Height > 0 &&
                            TIFFReadRGBAImageOriented(tif, page.Width, page.Height, raster.data(), ORIENTATION_TOPLEFT, 0) != 0;
            // Repacks libtiff's packed pixels as 0xRRGGBB and drops alpha, so they compare
            // directly with RgbAt.
            if (page.RgbaRead)
                for (std::uint32_t v : raster)
                    page.Rgba.push_back((TIFFGetR(v) << 16) | (TIFFGetG(v) << 8) | TIFFGetB(v));
            file.Pages.push_back(std::move(page));
        } while (TIFFReadDirectory(tif) != 0);
        TIFFClose(tif);
    }
    // The handlers are restored and g_messages is cleared, so later libtiff calls in the process
    // are not captured into a file that has been returned.
    TIFFSetWarningHandler(oldWarning);
    TIFFSetErrorHandler(oldError);
    g_messages = nullptr;
    return file;
}

// Returns an empty row when the file cannot be opened or row 0 fails to decode.
std::vector<std::uint8_t> FirstScanline(const std::string& path) {
    std::vector<std::uint8_t> row;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return row;
    row.resize(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    // Sample plane 0 only, so for separated planes only the first plane's bytes are returned.
    if (TIFFReadScanline(tif, row.data(), 0, 0) != 1) row.clear();
    TIFFClose(tif);
    return row;
}

// Returns 0 for an exact match. It returns 256, which is above any real channel difference, when
// libtiff decoded nothing or the sizes differ.
int MaxChannelDifference(const TPageBitmap& page, const LibTiffPage& decoded) {
    if (!decoded.RgbaRead || decoded.Width != static_cast<std::uint32_t>(page.Width()) ||
        decoded.Height != static_cast<std::uint32_t>(page.Height()))
        return 256;
    int worst = 0;
    for (std::int32_t y = 0; y < page.Height(); ++y)
        for (std::int32_t x = 0; x < page.Width(); ++x) {
            const std::uint32_t a = RgbAt(page, x, y);
            const std::uint32_t b = decoded.Rgba[static_cast<std::size_t>(y) * page.Width() + x];
            // Shifts 0, 8 and 16 compare blue, green and red in turn; written 0xFFFFFF against
            // decoded 0xFEFF00 gives 255.
            for (int shift = 0; shift <= 16; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
        }
    return worst;
}

}  // namespace pagimo::tiff::test_pages
