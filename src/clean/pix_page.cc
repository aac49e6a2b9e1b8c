/*
 * Converts pages to Leptonica Pix images and back for the cleaning steps. PagePix hands the page
 * to the OCR layer's conversion with no resolution, GreyPix narrows the result to 8 bits, and
 * PixToPage copies a 1, 8 or 32-bit Pix into a new page. RequireCleanableFormat is the check each
 * cleaning step runs before any of these.
 */
#include "clean/pix_page.h"

#include <leptonica/allheaders.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace pagimo::clean::detail {

using imaging::TPageBitmap;

namespace {

// The resolution does not change a measure: every length is taken from the page's size.
constexpr int kNoDpi = 0;

// Turns a null result from Leptonica into std::bad_alloc, so callers get either an owned Pix or an
// exception.
PixPtr owned(Pix* pix) {
    if (!pix) throw std::bad_alloc();
    return PixPtr(pix);
}

}  // namespace

PixPtr PagePix(const TPageBitmap& page) { return ocr::detail::PageImage(page, kNoDpi); }

PixPtr GreyPix(const TPageBitmap& page) {
    PixPtr pix = PagePix(page);
    if (pixGetDepth(pix.get()) == 8) return pix;
    // The 0 asks Leptonica for plain grey without a colour map.
    return owned(pixConvertTo8(pix.get(), 0));
}

TPageBitmap PixToPage(Pix* pix) {
    const int width = pixGetWidth(pix);
    const int height = pixGetHeight(pix);
    const int depth = pixGetDepth(pix);
    const int wordsPerLine = pixGetWpl(pix);
    const l_uint32* data = pixGetData(pix);
    if (depth == 1) {
        TPageBitmap page(width, height, imaging::pf1g);
        // Whole bytes that hold pixels: a width of 10 needs 2 bytes, and its last 6 bits come from
        // the Pix's padding.
        const int bytes = (width + 7) / 8;
        for (int y = 0; y < height; ++y) {
            const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
            std::uint8_t* row = page.Scanline(y);
            // Leptonica's words are big-endian in pixel order and its 1 is black.
            for (int b = 0; b < bytes; ++b) row[b] = static_cast<std::uint8_t>(~(line[b / 4] >> (24 - 8 * (b % 4))));
            // The row's bytes past the pixels are set white, since a 1 bit in the page is white
            // once inverted.
            for (int b = bytes; b < page.RowLength(); ++b) row[b] = 0xFF;
        }
        return page;
    }
    if (depth == 8) {
        TPageBitmap page(width, height, imaging::pf8g);
        for (int y = 0; y < height; ++y) {
            const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
            std::uint8_t* row = page.Scanline(y);
            // GET_DATA_BYTE picks the byte in its word by Leptonica's pixel order, whatever the
            // machine's byte order.
            for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
        }
        return page;
    }
    if (depth == 32) {
        TPageBitmap page(width, height, imaging::pf24RGB);
        for (int y = 0; y < height; ++y) {
            const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
            std::uint8_t* bgr = page.Scanline(y);
            for (int x = 0; x < width; ++x, bgr += 3) {
                l_int32 red, green, blue;
                // The page stores each pixel as blue, green, red, so the unpacked channels are
                // written in reverse.
                extractRGBValues(line[x], &red, &green, &blue);
                bgr[0] = static_cast<std::uint8_t>(blue);
                bgr[1] = static_cast<std::uint8_t>(green);
                bgr[2] = static_cast<std::uint8_t>(red);
            }
        }
        return page;
    }
    throw std::invalid_argument("A cleaned page cannot hold pixels of depth " + std::to_string(depth));
}

void RequireCleanableFormat(const TPageBitmap& page, const char* step) {
    const imaging::TPixelFormat format = page.PixelFormat();
    if (page.IsEmpty() || (format != imaging::pf1g && format != imaging::pf8g && format != imaging::pf24RGB))
        throw std::invalid_argument(std::string(step) + " takes a 1-bit, grey or colour page, not format " +
                                    std::to_string(static_cast<int>(format)));
}

}  // namespace pagimo::clean::detail
