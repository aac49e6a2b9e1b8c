/*
 * Writes test images through libtiff, libpng and libjpeg, so the reader tests meet files made by
 * independent writers. The pattern makers give deterministic bitmaps for a seed; writeTiff,
 * writePng and encodeJpeg take such bitmaps, whose colour pixels are stored blue, green, red, and
 * convert each row to what the format expects. sourceTreeFile finds stored inputs such as fuzz
 * corpus files.
 */
#include "image_fixtures.h"

#include <tiffio.h>
#include <png.h>

#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace pagimo::imaging::testing {

TPageBitmap colourPattern(std::int32_t width, std::int32_t height, int seed)
{
    TPageBitmap bitmap(width, height, pf24RGB);
    // Zeroes the bytes after each row's pixels, which the loop below never writes.
    bitmap.Fill(0);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.Scanline(y) + 3 * x;
            // Each sample wraps modulo 256, and a different seed shifts all three.
            p[0] = static_cast<std::uint8_t>(x * 7 + seed);
            p[1] = static_cast<std::uint8_t>(y * 5 + seed * 3);
            p[2] = static_cast<std::uint8_t>((x + y) * 3 + seed * 11);
        }
    return bitmap;
}

TPageBitmap bilevelPattern(std::int32_t width, std::int32_t height, int seed)
{
    TPageBitmap bitmap(width, height, pf1g);
    bitmap.Fill(0);
    // Bits are packed most significant first, so x = 0 is 0x80 of byte 0; three of the five
    // remainders set a bit, so x = 0, y = 0, seed 0 gives 0 and sets it.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            if ((x * x + y * 3 + seed) % 5 < 3) bitmap.Scanline(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    return bitmap;
}

void writeTiff(const std::string& path, const std::vector<TiffPage>& pages)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) throw std::runtime_error("cannot create " + path);
    for (const TiffPage& page : pages) {
        const TPageBitmap& b = page.bitmap;
        const bool bilevel = b.PixelFormat() == pf1g;
        const bool grey = b.PixelFormat() == pf8g;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(b.Width()));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(b.Height()));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, bilevel || grey ? 1 : 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     bilevel ? (page.minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)
                             : (grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
        // 16 rows per strip, so a page taller than 16 rows spans several strips.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, page.reducedImage ? FILETYPE_REDUCEDIMAGE : FILETYPE_PAGE);
        if (page.resolutionX > 0) {
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.resolutionX);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.resolutionY);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit);
        }
        std::vector<std::uint8_t> row(static_cast<std::size_t>(b.RowLength()));
        for (std::int32_t y = 0; y < b.Height(); ++y) {
            const std::uint8_t* in = b.Scanline(y);
            if (bilevel) {
                // In the bitmap a set bit is white; for a min-is-white file every byte, padding
                // included, is inverted so that the file's 0 bits carry those whites.
                for (std::size_t i = 0; i < row.size(); ++i) row[i] = page.minIsWhite ? ~in[i] : in[i];
            } else if (grey) {
                std::copy(in, in + b.Width(), row.begin());
            } else {
                for (std::int32_t x = 0; x < b.Width(); ++x) {
                    // The bitmap's blue, green, red triples are reversed into the red-first order
                    // of TIFF RGB.
                    row[3 * x] = in[3 * x + 2];
                    row[3 * x + 1] = in[3 * x + 1];
                    row[3 * x + 2] = in[3 * x];
                }
            }
            // Rows go in order from the top; any failure throws.
            if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) != 1)
                throw std::runtime_error("cannot write " + path);
        }
        // Ends the current page, so the next page's fields start a new directory.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

void writePng(const std::string& path, const TPageBitmap& bitmap, std::uint32_t pixelsPerMetre)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot create " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    const bool bilevel = bitmap.PixelFormat() == pf1g;
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.Width()), static_cast<png_uint_32>(bitmap.Height()),
                 bilevel ? 1 : 8, bilevel ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // pHYs counts pixels per metre: 11811 reads back as 300 dpi and 3937 as 100.
    if (pixelsPerMetre != 0) png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Set after png_write_info and only for colour, so libpng takes the bitmap's blue, green, red
    // rows as they stand; 1-bit rows need no change, as PNG grey also uses 1 for white.
    if (!bilevel) png_set_bgr(png);
    // Each row goes straight from the bitmap; libpng takes only the bytes the width needs, and the
    // const_cast satisfies its non-const parameter.
    for (std::int32_t y = 0; y < bitmap.Height(); ++y)
        png_write_row(png, const_cast<png_bytep>(bitmap.Scanline(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

std::vector<std::uint8_t> encodeJpeg(const TPageBitmap& bitmap, bool grey, std::uint8_t densityUnit,
                                     std::uint16_t density, int quality)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(bitmap.Width());
    info.image_height = static_cast<JDIMENSION>(bitmap.Height());
    info.input_components = grey ? 1 : 3;
    // JCS_EXT_BGR, a libjpeg-turbo extension, lets the bitmap's blue, green, red rows go in
    // directly.
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Density is set after jpeg_set_defaults, which would otherwise reset it.
    info.density_unit = densityUnit;
    info.X_density = density;
    info.Y_density = density;
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> greyRow(static_cast<std::size_t>(bitmap.Width()));
    while (info.next_scanline < info.image_height) {
        const std::uint8_t* in = bitmap.Scanline(static_cast<std::int32_t>(info.next_scanline));
        JSAMPROW row = const_cast<JSAMPROW>(in);
        if (grey) {
            // The grey file keeps each pixel's green sample, which the reader test expects.
            for (std::int32_t x = 0; x < bitmap.Width(); ++x) greyRow[x] = in[3 * x + 1];
            row = greyRow.data();
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

std::string sourceTreeFile(const std::string& relative)
{
    const char* source = std::getenv("PAGIMO_SOURCE_DIR");
    // Without the variable, the root is two folders up from this source file; relative is then
    // appended after a slash.
    const std::string root = source != nullptr ? source : std::filesystem::path(__FILE__).parent_path().string() + "/../..";
    return root + "/" + relative;
}

}  // namespace pagimo::imaging::testing
