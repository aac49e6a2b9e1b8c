/*
 * Copies a TPageBitmap into a new Leptonica Pix of matching depth and stamps it with the scan
 * resolution. PageImage picks the copy by pixel format. 1-bit, 8-bit grey and 24-bit colour are
 * copied row by row. 16-bit grey is first narrowed to 8 bits in a copy, and any other format goes
 * through 24-bit colour in a copy, so the caller's page is left as it was.
 */
#include "ocr/page_image.h"

#include "ocr/ocr_error.h"

#include <leptonica/allheaders.h>

#include <cstdint>
#include <string>

namespace pagimo::ocr::detail {

using imaging::TPageBitmap;

void PixDeleter::operator()(Pix* pix) const { pixDestroy(&pix); }

namespace {

constexpr int kBitsPerWord = 32;

PixPtr newPix(const TPageBitmap& page, int depth, int dpi) {
    PixPtr pix(pixCreate(page.Width(), page.Height(), depth));
    if (!pix) throw TRecognitionError("Cannot hold the page for text recognition: out of memory");
    pixSetResolution(pix.get(), dpi, dpi);
    return pix;
}

// Leptonica's 1 is black, ours white; its words are big-endian in the pixel order, whatever
// the machine. The bits past the width stay white.
PixPtr bilevel(const TPageBitmap& page, int dpi) {
    PixPtr pix = newPix(page, 1, dpi);
    const int wordsPerLine = pixGetWpl(pix.get());
    const int tailBits = page.Width() % kBitsPerWord;
    // Take a width of 100: tailBits is 4, and the mask keeps only the top 4 bits of the last word,
    // which are the last four real pixels because words run from the left. Clearing the other 28
    // makes them 0, which is white in Leptonica.
    const std::uint32_t lastMask = tailBits == 0 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> tailBits);
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        const std::uint8_t* row = page.Scanline(y);
        l_uint32* line = pixGetData(pix.get()) + static_cast<std::size_t>(y) * wordsPerLine;
        for (int w = 0; w < wordsPerLine; ++w) {
            // Four row bytes make one word, first byte highest, matching Leptonica's pixel order
            // on any machine.
            const std::uint8_t* bytes = row + static_cast<std::size_t>(w) * 4;
            const std::uint32_t white = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                        std::uint32_t{bytes[2]} << 8 | bytes[3];
            line[w] = ~white;
        }
        line[wordsPerLine - 1] &= lastMask;
    }
    return pix;
}

PixPtr grey(const TPageBitmap& page, int dpi) {
    PixPtr pix = newPix(page, 8, dpi);
    const int wordsPerLine = pixGetWpl(pix.get());
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        const std::uint8_t* row = page.Scanline(y);
        l_uint32* line = pixGetData(pix.get()) + static_cast<std::size_t>(y) * wordsPerLine;
        for (std::int32_t x = 0; x < page.Width(); ++x) SET_DATA_BYTE(line, x, row[x]);
    }
    return pix;
}

PixPtr colour(const TPageBitmap& page, int dpi) {
    PixPtr pix = newPix(page, 32, dpi);
    const int wordsPerLine = pixGetWpl(pix.get());
    for (std::int32_t y = 0; y < page.Height(); ++y) {
        const std::uint8_t* bgr = page.Scanline(y);
        l_uint32* line = pixGetData(pix.get()) + static_cast<std::size_t>(y) * wordsPerLine;
        // The row holds blue, green, red, while composeRGBPixel takes red first, hence the
        // reversed indexes.
        for (std::int32_t x = 0; x < page.Width(); ++x, bgr += 3) composeRGBPixel(bgr[2], bgr[1], bgr[0], line + x);
    }
    return pix;
}

}  // namespace

PixPtr PageImage(const TPageBitmap& page, int dpi) {
    switch (page.PixelFormat()) {
        case imaging::pf1g: return bilevel(page, dpi);
        case imaging::pf8g: return grey(page, dpi);
        case imaging::pf24RGB: return colour(page, dpi);
        // 16-bit grey is narrowed to 8 bits on a copy, so it stays on the grey path instead of
        // becoming colour.
        case imaging::pf16g: {
            TPageBitmap work(page);
            work.ConvertTo(imaging::pf8g);
            return grey(work, dpi);
        }
        default: break;
    }
    TPageBitmap work(page);
    try {
        work.ConvertTo(imaging::pf24RGB);
    } catch (const std::invalid_argument&) {
        throw TRecognitionError("Text recognition cannot read pixels of format " +
                                std::to_string(static_cast<int>(page.PixelFormat())));
    }
    return colour(work, dpi);
}

}  // namespace pagimo::ocr::detail
