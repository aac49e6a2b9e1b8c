/*
 * Builds the data streams of a page's image XObject from a bitmap. Bilevel bitmaps become one-bit
 * DeviceGray data, either uncoded or coded as run-length, CCITT Group 3 two-dimensional or Group
 * 4, or LZW. Colour bitmaps become 8-bit RGB or grey data, either uncoded or coded as LZW or JPEG,
 * and an alpha plane becomes an uncoded 8-bit soft mask. Each coder writes into a memory sink
 * whose bytes become the stream data. Filter entries are added before the colour entries, so every
 * dictionary keeps the order Length, filter, colour space, bits.
 */
#include "pdf/image_data.h"

#include "codec/ccitt.h"
#include "codec/jpeg.h"
#include "codec/lzw.h"
#include "codec/run_length.h"
#include "codec/sinks.h"
#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "imaging/progress.h"
#include "imaging/rgb_swap.h"

#include <algorithm>

namespace pagimo::pdf {

namespace {

using imaging::TImageParams;
using imaging::TPageBitmap;

constexpr int kFillOrderMsbFirst = 1;
// These are the PDF /K values of CCITTFaxDecode: a negative value means pure Group 4 coding, and a
// positive one means mixed one- and two-dimensional Group 3 coding.
constexpr int kGroup4K = -1;
constexpr int kGroup3TwoDK = 1;

std::unique_ptr<TPDFNameObject> name(const char* value) { return std::make_unique<TPDFNameObject>(value); }

void addFilter(TPDFStreamObject& stream, const char* filter) { stream.Dictionary->AddEntry("Filter", name(filter)); }

void addColour(TPDFStreamObject& stream, const char* colourSpace, int bitsPerComponent) {
    stream.Dictionary->AddEntry("ColorSpace", name(colourSpace));
    stream.Dictionary->AddEntry("BitsPerComponent", std::make_unique<TPDFIntegerObject>(bitsPerComponent));
}

// Eight pixels go in a byte, and the last byte may be partly used: a width of 10 needs (10 + 7) /
// 8 = 2 bytes.
std::size_t bilevelRowBytes(const TPageBitmap& bitmap) { return (static_cast<std::size_t>(bitmap.Width()) + 7) / 8; }

// Every row's first rowBytes bytes, top row first.
std::vector<std::uint8_t> packedRows(const TPageBitmap& bitmap, std::size_t rowBytes) {
    // Only the first rowBytes bytes of each scanline are copied, so whatever a scanline holds
    // beyond them is dropped and the rows lie back to back.
    std::vector<std::uint8_t> data(rowBytes * static_cast<std::size_t>(bitmap.Height()));
    for (std::int32_t y = 0; y < bitmap.Height(); ++y)
        std::copy_n(bitmap.Scanline(y), rowBytes, data.data() + static_cast<std::size_t>(y) * rowBytes);
    return data;
}

// Every row's first rowBytes bytes through the coder, top row first, then the coder finished.
void codeRows(const TPageBitmap& bitmap, std::size_t rowBytes, codec::TStage& coder) {
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) coder.write(bitmap.Scanline(y), rowBytes);
    // finish must follow the last row so that the coder flushes what it still buffers; callers
    // take the sink's bytes only after this returns.
    coder.finish();
}

// The stored rows as they are: the dictionary declares their polarity (/BlackIs1).
std::unique_ptr<TPDFStreamObject> ccittImage(const TPageBitmap& bitmap, bool group4) {
    const auto width = static_cast<std::uint32_t>(bitmap.Width());
    codec::TMemorySink buffer;
    codec::TCcittStage coder(buffer, group4 ? codec::TCcittCoding::G4 : codec::TCcittCoding::G3TwoD, width,
                             kFillOrderMsbFirst);
    // Rows are cut to the CCITT coder's own row length for this width, not to bilevelRowBytes.
    codeRows(bitmap, codec::CcittRowBytes(width), coder);

    auto stream = std::make_unique<TPDFStreamObject>(buffer.take());
    addFilter(*stream, "CCITTFaxDecode");
    auto parms = std::make_unique<TPDFDictionaryObject>();
    parms->AddEntry("K", std::make_unique<TPDFIntegerObject>(group4 ? kGroup4K : kGroup3TwoDK));
    // The rows are not inverted; instead the dictionary tells the reader that a 1 bit is black.
    parms->AddEntry("BlackIs1", std::make_unique<TPDFBooleanObject>(true));
    parms->AddEntry("Columns", std::make_unique<TPDFIntegerObject>(bitmap.Width()));
    parms->AddEntry("Rows", std::make_unique<TPDFIntegerObject>(bitmap.Height()));
    // These entries tell the decoder how the data are laid out, so they have to agree with what
    // TCcittStage writes for the chosen coding.
    parms->AddEntry("EndOfLine", std::make_unique<TPDFBooleanObject>(false));
    parms->AddEntry("Uncompressed", std::make_unique<TPDFBooleanObject>(true));
    parms->AddEntry("EncodedByteAlign", std::make_unique<TPDFBooleanObject>(false));
    parms->AddEntry("EndOfBlock", std::make_unique<TPDFBooleanObject>(false));
    stream->Dictionary->AddEntry("DecodeParms", std::move(parms));
    return stream;
}

// One code stream of the rows that row(y) gives, as {bytes, count}.
template <typename RowSource>
std::unique_ptr<TPDFStreamObject> lzwImage(const TPageBitmap& bitmap, RowSource row) {
    codec::TMemorySink buffer;
    codec::TLzwStage coder(buffer);
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        // row(y) hands back a pointer and a byte count, so bilevel scanlines and converted RGB
        // rows share this loop, and all rows form a single LZW code stream.
        const auto [bytes, count] = row(y);
        coder.write(bytes, count);
    }
    coder.finish();
    auto stream = std::make_unique<TPDFStreamObject>(buffer.take());
    addFilter(*stream, "LZWDecode");
    return stream;
}

}  // namespace

std::unique_ptr<TPDFStreamObject> BuildBilevelImage(const TPageBitmap& bitmap, TImageParams& params) {
    // JPEG is not used for one-bit data. Because params is a reference, the caller sees the switch
    // to Group 3 two-dimensional.
    if (params.PdfCompressionMode == imaging::PdfCompressJpeg) params.PdfCompressionMode = imaging::PdfCompressG3TwoD;
    const std::size_t rowBytes = bilevelRowBytes(bitmap);
    std::unique_ptr<TPDFStreamObject> stream;
    switch (params.PdfCompressionMode) {
    case imaging::PdfCompressRunLength: {
        codec::TMemorySink buffer;
        codec::TRunLengthStage coder(buffer);
        codeRows(bitmap, rowBytes, coder);
        stream = std::make_unique<TPDFStreamObject>(buffer.take());
        auto filter = std::make_unique<TPDFArrayObject>();
        // Run-length is the one case where the filter is written as a one-element array rather
        // than a bare name.
        filter->Add(name("RunLengthDecode"));
        stream->Dictionary->AddEntry("Filter", std::move(filter));
        break;
    }
    case imaging::PdfCompressG4:
    case imaging::PdfCompressG3TwoD:
        stream = ccittImage(bitmap, params.PdfCompressionMode == imaging::PdfCompressG4);
        break;
    case imaging::PdfCompressLzw:
        stream = lzwImage(bitmap, [&](std::int32_t y) { return std::make_pair(bitmap.Scanline(y), rowBytes); });
        break;
    default:  // none, and values outside the enumeration: the rows as they are
        stream = std::make_unique<TPDFStreamObject>(packedRows(bitmap, rowBytes));
        break;
    }
    // The colour entries are added after the filter entries, keeping the dictionary order Length,
    // filter, colour space, bits.
    addColour(*stream, "DeviceGray", 1);
    return stream;
}

std::unique_ptr<TPDFStreamObject> BuildColourImage(const TPageBitmap& bitmap, const TImageParams& params,
                                                   const imaging::ProgressRecord& progress, const codec::TCodeSite& site) {
    // Three bytes make a pixel, with no padding: a width of 100 gives 300 bytes a row.
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(bitmap.Width());
    std::unique_ptr<TPDFStreamObject> stream;
    const char* colourSpace = "DeviceRGB";
    if (params.PdfCompressionMode == imaging::PdfCompressLzw) {
        // This one buffer is reused for every row. Each call overwrites it with the row that
        // SwapRedAndBlue produces, so the returned pointer is only good until the next row is
        // asked for.
        std::vector<std::uint8_t> rgb(rowBytes);
        stream = lzwImage(bitmap, [&](std::int32_t y) {
            imaging::SwapRedAndBlue(bitmap.Scanline(y), rgb.data(), static_cast<std::uint32_t>(bitmap.Width()));
            return std::make_pair(static_cast<const std::uint8_t*>(rgb.data()), rowBytes);
        });
    } else if (params.PdfCompressionMode == imaging::PdfCompressJpeg) {
        // Four-component JPEG would contradict /DeviceRGB: CMYK and YCbCrK pages go as YCbCr.
        TImageParams jpegParams = params;
        if (jpegParams.JpegColorSpace == imaging::JpegCMYK || jpegParams.JpegColorSpace == imaging::JpegYCbCrK)
            jpegParams.JpegColorSpace = imaging::JpegYCbCr;
        codec::TMemorySink buffer;
        codec::EncodeJpegPage(bitmap, jpegParams, buffer, progress, site);
        stream = std::make_unique<TPDFStreamObject>(buffer.take());
        addFilter(*stream, "DCTDecode");
        // A grey JPEG has a single component, so the stream declares /DeviceGray instead of
        // /DeviceRGB.
        if (jpegParams.JpegColorSpace == imaging::JpegGrey) colourSpace = "DeviceGray";
    } else {
        // Without compression every row is swapped into one contiguous buffer: 100 × 50 pixels
        // give 300 × 50 = 15000 bytes.
        std::vector<std::uint8_t> data(rowBytes * static_cast<std::size_t>(bitmap.Height()));
        for (std::int32_t y = 0; y < bitmap.Height(); ++y)
            imaging::SwapRedAndBlue(bitmap.Scanline(y), data.data() + static_cast<std::size_t>(y) * rowBytes,
                                    static_cast<std::uint32_t>(bitmap.Width()));
        stream = std::make_unique<TPDFStreamObject>(std::move(data));
    }
    addColour(*stream, colourSpace, 8);
    return stream;
}

std::unique_ptr<TPDFStreamObject> BuildSoftMask(const TPageBitmap& alpha) {
    const auto width = static_cast<std::size_t>(alpha.Width());
    // The mask holds one byte of alpha for each pixel, so a row is exactly the width in bytes.
    auto stream = std::make_unique<TPDFStreamObject>(packedRows(alpha, width));
    // Unlike the image data, the mask gets its own Type, Subtype, Width and Height here, since
    // CodeImage adds these only to the image.
    stream->Dictionary->AddEntry("Type", name("XObject"));
    stream->Dictionary->AddEntry("Subtype", name("Image"));
    addColour(*stream, "DeviceGray", 8);
    stream->Dictionary->AddEntry("Width", std::make_unique<TPDFIntegerObject>(alpha.Width()));
    stream->Dictionary->AddEntry("Height", std::make_unique<TPDFIntegerObject>(alpha.Height()));
    return stream;
}

}  // namespace pagimo::pdf
