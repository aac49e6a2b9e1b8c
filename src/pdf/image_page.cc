// Image pages: the page size, the fitting of the picture, its image XObject and the drawing
// commands of the page.

#include "imaging/image_params.h"
#include "imaging/page_bitmap.h"
#include "imaging/progress.h"
#include "pdf/image_data.h"
#include "pdf/pdf_builder.h"
#include "pdf/pdf_content.h"
#include "platform/error.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace pagimo::pdf {

namespace {

using imaging::TImageParams;
using imaging::TPageBitmap;

// These values are written into params.BitsPerSample and SamplesPerPixel by BuildImageData.
constexpr int kBilevelBits = 1;
constexpr int kColourBits = 8;
constexpr int kColourSamples = 3;

// The product of two doubles, truncated, formed with at least 64 mantissa bits so that a
// quotient rounded down by one ulp does not come back up to the whole number.
std::int32_t truncatedProduct(std::int32_t size, double scale) {
    static_assert(std::numeric_limits<long double>::digits >= 64, "the fit needs a 64-bit mantissa");
    const long double product = static_cast<long double>(size) * static_cast<long double>(scale);
    // The result is never below 1, so a picture cannot shrink to nothing; a NaN fails the >= test
    // and also gives 1.
    if (!(product >= 1.0L)) return 1;  // also NaN
    // Products at or above INT32_MAX are clamped, so the cast below cannot overflow.
    if (product >= static_cast<long double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(product);
}

std::int32_t checkedPageSide(std::int64_t side, const char* which) {
    // The side arrives as 64 bits, so sums such as the picture's size plus twice the margin that
    // pass the int32 range are caught here instead of wrapping.
    if (side < 1 || side > std::numeric_limits<std::int32_t>::max())
        throw platform::Error(std::string("Cannot add the picture to the PDF document: its page ") + which +
                              " of " + std::to_string(side) + " points is out of range");
    return static_cast<std::int32_t>(side);
}

}  // namespace

std::pair<std::int32_t, std::int32_t> FitInto(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t boxWidth,
                                              std::int32_t boxHeight) {
    // A source with no width or no height fits as 1 × 1.
    if (sourceWidth < 1 || sourceHeight < 1) return {1, 1};
    const double byWidth = static_cast<double>(boxWidth) / static_cast<double>(sourceWidth);
    const double byHeight = static_cast<double>(boxHeight) / static_cast<double>(sourceHeight);
    // The smaller ratio keeps the aspect ratio while fitting both sides. For example, a 2000 ×
    // 1000 source in a 500 × 500 box gives a width ratio of 0.25 and a height ratio of 0.5, so the
    // scale is 0.25 and the result is 500 × 250.
    const double scale = byHeight < byWidth ? byHeight : byWidth;  // a tie takes the first
    return {truncatedProduct(sourceWidth, scale), truncatedProduct(sourceHeight, scale)};
}

int TPDFBuilder::AddImagePage(const TPageBitmap& bitmap, TImageParams& params, const imaging::ProgressRecord& progress,
                              const imaging::TPageText* text) {
    // Page numbers in the code site count from 1, so the page about to be added is PageCount() +
    // 1.
    TCodedImage coded = CodeImage(bitmap, params, progress, {{}, PageCount() + 1});
    return AddCodedImagePage(std::move(coded), params, text);
}

TPDFBuilder::TCodedImage TPDFBuilder::CodeImage(const TPageBitmap& bitmap, TImageParams& params,
                                                const imaging::ProgressRecord& progress, const codec::TCodeSite& site) {
    if (bitmap.IsEmpty()) throw platform::Error("Cannot add an empty picture to the PDF document");
    TCodedImage coded;
    // A pf1g bitmap never gets a soft mask, even when it has an alpha channel.
    if (bitmap.HasAlphaChannel() && bitmap.PixelFormat() != imaging::pf1g)
        coded.softMask = BuildSoftMask(*bitmap.AlphaChannelOrNull());
    coded.image = BuildImageData(bitmap, params, progress, site);
    // Type and Subtype are inserted at positions 0 and 1, ahead of the Length and filter entries
    // that BuildImageData already placed; Width and Height are appended at the end.
    coded.image->Dictionary->InsertEntry(0, "Type", std::make_unique<TPDFNameObject>("XObject"));
    coded.image->Dictionary->InsertEntry(1, "Subtype", std::make_unique<TPDFNameObject>("Image"));
    coded.image->Dictionary->AddEntry("Width", std::make_unique<TPDFIntegerObject>(bitmap.Width()));
    coded.image->Dictionary->AddEntry("Height", std::make_unique<TPDFIntegerObject>(bitmap.Height()));
    // The pixel size is also kept outside the dictionary, for fitting the picture and placing the
    // text layer in AddCodedImagePage.
    coded.width = bitmap.Width();
    coded.height = bitmap.Height();
    return coded;
}

TPDFBuilder::TCodedImage TPDFBuilder::TCodedImage::Clone() const {
    TCodedImage copy;
    // A null stream stays null in the copy.
    if (softMask) copy.softMask = softMask->CloneStream();
    if (image) copy.image = image->CloneStream();
    copy.width = width;
    copy.height = height;
    return copy;
}

std::size_t TPDFBuilder::TCodedImage::Bytes() const {
    return (softMask ? softMask->Data.size() : 0) + (image ? image->Data.size() : 0);
}

int TPDFBuilder::AddCodedImagePage(TCodedImage coded, const TImageParams& params, const imaging::TPageText* text) {
    const std::int64_t margin = params.PdfMargin;
    std::int64_t pageWidth = params.PdfPaperWidth;
    std::int64_t pageHeight = params.PdfPaperHeight;
    // Without a paper size, the page takes the picture's pixel size plus the margin on each side:
    // 800 × 600 with a margin of 20 gives an 840 × 640 page.
    if (pageWidth < 1 || pageHeight < 1) {
        pageWidth = coded.width + 2 * margin;
        pageHeight = coded.height + 2 * margin;
    }
    const std::int32_t width = checkedPageSide(pageWidth, "width");
    const std::int32_t height = checkedPageSide(pageHeight, "height");
    // A margin that leaves no room still gets the smallest picture rather than a negative one.
    const auto box = [](std::int64_t side) {
        // A negative remaining side is clamped to 0, and FitInto then yields 1 for that side
        // through truncatedProduct.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(side, 0, std::numeric_limits<std::int32_t>::max()));
    };
    const auto [drawWidth, drawHeight] =
        FitInto(coded.width, coded.height, box(pageWidth - 2 * margin), box(pageHeight - 2 * margin));
    const int page = AddPage(width, height);
    // The margin serves as both the left inset and the top inset, clamped into int32 range.
    const auto inset = static_cast<std::int32_t>(std::clamp<std::int64_t>(margin, INT32_MIN, INT32_MAX));
    // The pixel size is saved here because coded is moved into DrawImage on the next line.
    const std::int32_t pixelWidth = coded.width, pixelHeight = coded.height;
    DrawImage(drawWidth, drawHeight, std::move(coded), 1.0, 0.0, inset, inset);
    // The text layer receives both the drawn size and the pixel size, so it can scale pixel
    // positions onto the drawn picture.
    if (text) DrawTextLayer(*text, inset, inset, drawWidth, drawHeight, pixelWidth, pixelHeight);
    return page;
}

int TPDFBuilder::AddImageStream(std::unique_ptr<TPDFStreamObject> image) {
    // The stream is registered first, while its data are still in memory; once it is spilled,
    // DeflateStreamData would refuse it.
    Register(*image);
    m_imageList.push_back(std::move(image));
    m_imageList.back()->SpillToTemporaryFile();
    // The returned value is the stream's index in m_imageList, which DrawImage turns into its
    // resource name.
    return static_cast<int>(m_imageList.size()) - 1;
}

void TPDFBuilder::DrawImage(std::int32_t width, std::int32_t height, TCodedImage coded, double opacity, double angle,
                            std::int32_t left, std::int32_t top) {
    if (m_currentPage < 0) throw std::logic_error("PDF image drawn before any page exists");
    width = std::max(width, 1);
    height = std::max(height, 1);

    if (coded.softMask) {
        // The mask is registered first so that its object number exists; the image's SMask entry
        // then points to it through m_imageList.back().
        AddImageStream(std::move(coded.softMask));
        coded.image->Dictionary->AddEntry("SMask", std::make_unique<TPDFRefObject>(m_imageList.back()->ObjectNumber, 0));
    }
    // The reference is taken before the move: the object itself lives on inside m_imageList, so
    // its ObjectNumber can still be read afterwards.
    const TPDFStreamObject& registered = *coded.image;
    // The resource name is "lm" followed by the list index, so index 3 gives lm3.
    const std::string imageName = Concat({"lm", FormatInteger(AddImageStream(std::move(coded.image)))});

    double y = top;
    // FlipY turns the top edge into the current page's PDF y; the image centre then lies height /
    // 2 below it.
    FlipY(m_currentPage, y);
    // The transform moves to the image centre, rotates about that centre, scales the unit square
    // to width × height, and shifts it by -0.5 so the square is centred there. For example, a
    // width of 200 at left 10 puts the centre at x = 110.
    const std::string text = content::SaveGraphicsState() + content::Translate(left + width / 2.0, y - height / 2.0) +
                             content::Rotate(angle) + content::Scale(width, height) + content::Translate(-0.5, -0.5) +
                             content::SetGraphicsState(FillAlphaState(opacity)) + content::PaintXObject(imageName) +
                             content::RestoreGraphicsState();
    AppendContent(m_currentPage, text);
    ResourceDictionary("XObject").AddEntry(imageName, std::make_unique<TPDFRefObject>(registered.ObjectNumber, 0));
}

std::unique_ptr<TPDFStreamObject> TPDFBuilder::BuildImageData(const TPageBitmap& bitmap, TImageParams& params,
                                                              const imaging::ProgressRecord& progress,
                                                              const codec::TCodeSite& site) {
    switch (bitmap.PixelFormat()) {
    case imaging::pf1g:
        // Bits and samples are written back into params, so the caller sees what was coded.
        params.BitsPerSample = kBilevelBits;
        params.SamplesPerPixel = 1;
        return BuildBilevelImage(bitmap, params);
    case imaging::pf24RGB:
        params.BitsPerSample = kColourBits;
        params.SamplesPerPixel = kColourSamples;
        return BuildColourImage(bitmap, params, progress, site);
    default:
        break;
    }
    // Other formats are read from a colour copy (the JPEG coder makes its own).
    if (params.PdfCompressionMode == imaging::PdfCompressJpeg) return BuildColourImage(bitmap, params, progress, site);
    // The copy is needed because the caller's bitmap is const. A format that ConvertTo refuses
    // with invalid_argument is reported as a platform::Error.
    TPageBitmap colour(bitmap);
    try {
        colour.ConvertTo(imaging::pf24RGB);
    } catch (const std::invalid_argument& e) {
        throw platform::Error(std::string("Cannot add the picture to the PDF document: ") + e.what());
    }
    return BuildColourImage(colour, params, progress, site);
}

}  // namespace pagimo::pdf
