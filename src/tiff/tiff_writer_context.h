#pragma once
// What the page writer decides for one page: the work image it reads rows from and the
// compression, photometric interpretation and sample layout it writes them with.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "tiff/color_quantizer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pagimo::tiff {

// The page image handed in, or a private copy once a conversion or inversion needs one. The
// page image itself is never modified.
class TWorkImage {
public:
    explicit TWorkImage(const imaging::TPageBitmap& source) : m_image(&source) {}

    const imaging::TPageBitmap& Image() const { return *m_image; }
    bool IsCopy() const { return m_copy != nullptr; }
    imaging::TPageBitmap& Copy();  // the private copy, made from the current image when needed
    void Replace(imaging::TPageBitmap&& image);

private:
    const imaging::TPageBitmap* m_image;
    std::unique_ptr<imaging::TPageBitmap> m_copy;
};

struct TTIFFWriterContext {
    explicit TTIFFWriterContext(imaging::TImageParams& params) : Params(params) {}

    std::uint32_t Compression = 1;
    std::uint32_t T4TwoD = 0;
    std::int32_t FillOrder = 1;
    std::uint8_t Photometric = imaging::TiffPhotoRGB;
    std::int32_t Predictor = 0;
    std::unique_ptr<TColorQuantizer> Quantizer;
    std::int32_t StripBitsPerSample = 8;
    std::int32_t JpegStripQuality = 80;
    std::uint8_t JpegStripColorSpace = imaging::JpegYCbCr;
    imaging::TImageParams& Params;
    std::string FileName;  // the file the page goes into, when known: coders' errors name it
    bool ExtraAlpha = false;
    // CCITT codes black as 1: the row builder hands over each stored row inverted (the whole
    // row, padding included, as the coders read whole 32-bit words).
    bool CcittCoded = false;
};

// Normalises the page parameters (written back into ctx.Params), sets up the context and
// prepares the work image. Throws platform::Error for a page it cannot write (no pixels, or a
// pixel format with no TIFF form here).
void PreparePage(const imaging::TPageBitmap& page, TWorkImage& work, TTIFFWriterContext& ctx);

// The tag values that follow from the work image and the context.
struct TSampleLayout {
    std::vector<std::uint16_t> BitsPerSample;  // one value per sample written
    std::uint16_t Photometric = 2;             // the TIFF value of tag 262
    std::uint16_t SamplesPerPixel = 1;
    bool FloatSamples = false;
};
TSampleLayout SampleLayoutOf(const imaging::TPageBitmap& work, const TTIFFWriterContext& ctx);

// Samples per pixel handed to the strip encoder (alpha included) and bytes of one encoded row.
int StripSamples(const imaging::TPageBitmap& work, const TTIFFWriterContext& ctx);
std::size_t EncodedRowBytes(const imaging::TPageBitmap& work, const TTIFFWriterContext& ctx);

}  // namespace pagimo::tiff
