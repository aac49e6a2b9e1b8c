#include "app/compress.h"

#include "imaging/page_list.h"

#include <cmath>

namespace pagimo::app {

using namespace imaging;

namespace {

constexpr double kLegalMinimumInches = 13;

// Rounds to the nearest integer, halves to the even neighbour (the default rounding mode).
double roundHalfEven(double v) { return std::nearbyint(v); }

}  // namespace

TPdfPaperSize PdfPaperSizeFor(std::int32_t heightPixels, std::int32_t dpiY) {
    if (dpiY <= 0) return PdfPaperUSLetter;
    const double inches = roundHalfEven(static_cast<double>(heightPixels) / dpiY);
    return inches >= kLegalMinimumInches ? PdfPaperUSLegal : PdfPaperUSLetter;
}

void CompressPage(TImageParams& params, TPixelFormat pageFormat, std::int32_t pageHeight, TSaveFormat format) {
    const bool blackAndWhite = pageFormat == pf1g;
    if (blackAndWhite) {
        params.BitsPerSample = 1;
        params.SamplesPerPixel = 1;
    }
    // A grey page may carry the parameters of the colour scan it was made from: its JPEG is
    // coded with one sample, not three equal ones.
    if (pageFormat == pf8g) {
        params.BitsPerSample = 8;
        params.SamplesPerPixel = 1;
        params.TiffPhotometric = TiffPhotoBlackIsZero;
        params.TiffJpegColorSpace = JpegGrey;
        params.JpegColorSpace = JpegGrey;
    }
    if (format == TSaveFormat::Tiff) {
        params.TiffCompressionMode = blackAndWhite ? TiffCompressG4 : TiffCompressJpeg;
    } else {
        params.SetPdfPaperSize(PdfPaperSizeFor(pageHeight, params.DpiY));
        params.PdfCompressionMode = blackAndWhite ? PdfCompressG4 : PdfCompressJpeg;
    }
}

void compress(TPageList& pages, TSaveFormat format) {
    for (int i = 0; i < pages.PageCount(); ++i) {
        pages.SelectPage(i);
        // The store knows each page's shape: no page is read back just to learn it.
        CompressPage(pages.PageParams(i), pages.PageFormat(i), pages.PageHeight(i), format);
    }
}

}  // namespace pagimo::app
