/*
 * Tests TPDFBuilder's image pages: how FitInto scales a picture into a page box, the exact bytes
 * of a one-page document, where a picture sits on its page, and which image dictionary entries
 * each pixel format and compression produces. Each test adds pictures with AddImagePage, then
 * either reads a page's content stream directly or saves the whole document to memory at a fixed
 * date. The byte-exact test also fixes the document id with ScopedFixedGuid. AddImagePage may
 * rewrite the parameters it is given, so several tests read them back afterwards.
 */
#include "imaging/image_params.h"
#include "imaging/progress.h"
#include "pdf/pdf_builder.h"
#include "pdf_pages.h"
#include "pdf_test_support.h"
#include "platform/error.h"
#include "platform/guid.h"

#include <gtest/gtest.h>

namespace pagimo::pdf {
namespace {

using imaging::TImageParams;
using imaging::TPageBitmap;
using testing::BilevelPage;
using testing::ColourPage;
using testing::StreamText;
using testing::WrittenText;

// Appears in the trailer's /ID as the hex of its fields in order, twice.
const platform::Guid kFixedId{0xfedcba98, 0x7654, 0x3210, {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78}};
// Written as /CreationDate (D:20261210143005).
const platform::LocalDateTime kDate{2026, 12, 10, 14, 30, 5, 0};

// Letter is 612 × 792 points, as the MediaBox entries show.
TImageParams LetterParams(std::uint8_t compression) {
    TImageParams params;
    params.SetPdfPaperSize(imaging::PdfPaperUSLetter);
    params.PdfCompressionMode = compression;
    return params;
}

// Saves with empty document information and the fixed date.
std::string SaveDocument(TPDFBuilder& builder) {
    platform::MemoryStream out;
    builder.SaveToStream(out, {}, kDate);
    return StreamText(out);
}

// Reads the page's content stream from the builder without saving the document.
std::string ContentOf(TPDFBuilder& builder, int page) {
    const auto& data = builder.PageContent(page).Data;
    return std::string(data.begin(), data.end());
}

struct FitCase {
    std::int32_t sw, sh, bw, bh, w, h;
};

class FitIntoTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitIntoTable, KeepsProportionsAndTruncates) {
    const FitCase& c = GetParam();
    EXPECT_EQ(FitInto(c.sw, c.sh, c.bw, c.bh), std::make_pair(c.w, c.h));
}

// Each case scales the picture to fit inside the box, truncates, and keeps each side at least 1.
// For example, Legal on Letter scales by 792/4200 ≈ 0.1886, so 2550 becomes 480.86, truncated to
// 480, with height 792. A 0 × 0 box still gives 1 × 1.
INSTANTIATE_TEST_SUITE_P(Cases, FitIntoTable,
                         ::testing::Values(FitCase{2550, 3300, 612, 792, 611, 791},   // Letter at 300 dpi
                                           FitCase{2550, 4200, 612, 792, 480, 792},   // Legal on Letter
                                           FitCase{2550, 4200, 612, 1008, 611, 1007}, // Legal on Legal
                                           FitCase{100, 50, 100, 50, 100, 50},
                                           FitCase{10, 10, 612, 792, 612, 612},       // enlarged
                                           FitCase{1, 1000, 612, 792, 1, 792},        // never below 1
                                           FitCase{100, 100, 0, 0, 1, 1}));

// The one-page document: a Letter page at 300 dpi, Group 4, no margin, no information.
TEST(ImagePages, OnePageDocumentIsWrittenByteForByte) {
    // Fixes the generated id for this scope, so the trailer's /ID is known.
    platform::ScopedFixedGuid fixedId(kFixedId);
    TPDFBuilder builder;
    TImageParams params = LetterParams(imaging::PdfCompressG4);
    const TPageBitmap page = BilevelPage(2550, 3300);
    // The first page added has index 0.
    EXPECT_EQ(builder.AddImagePage(page, params, {}), 0);
    const std::string pdf = SaveDocument(builder);

    // This covers everything before the image's Length value, which depends on what the Group 4
    // encoder produces. The content stream places the 611 × 791 picture centred at x = 611/2 =
    // 305.5 and y = 792 − 791/2 = 396.5.
    const std::string before =
        "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n"
        "1 0 obj\n<< /Type /Catalog\n/Pages 7 0 R\n>>\nendobj\n"
        "2 0 obj\n<< /ProcSet [/PDF /ImageB ]\n/XObject << /lm0 6 0 R\n>>\n/Font << >>\n"
        "/ExtGState << /GSF255 << /ca 1\n>>\n>>\n>>\nendobj\n"
        "3 0 obj\n<< /CreationDate (D:20261210143005)\n>>\nendobj\n"
        "4 0 obj\n<< /Length 108\n>>\nstream\n"
        "\nq\n1. 0. 0. 1. 305.50 396.50 cm\n611.00 0. 0. 791.00 0. 0. cm\n1. 0. 0. 1. -0.50 -0.50 cm\n"
        "/GSF255 gs\n/lm0 Do\nQ\nendstream\nendobj\n"
        "5 0 obj\n<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 612 792 ]\n/Contents 4 0 R\n/Parent 7 0 R\n>>\n"
        "endobj\n"
        "6 0 obj\n<< /Type /XObject\n/Subtype /Image\n/Length ";
    ASSERT_EQ(pdf.substr(0, before.size()), before);
    // Checks the offset of each object before the image data; the same offsets must appear in the
    // xref table below.
    for (const auto& [number, offset] : {std::pair{1, 15}, {2, 64}, {3, 185}, {4, 239}, {5, 398}, {6, 503}})
        EXPECT_EQ(pdf.compare(static_cast<std::size_t>(offset), 8, std::to_string(number) + " 0 obj\n"), 0) << number;

    const std::size_t lengthEnd = pdf.find('\n', before.size());
    const std::string lengthText = pdf.substr(before.size(), lengthEnd - before.size());
    // The data length is read from the document itself and then used to locate everything after
    // the stream.
    const std::size_t n = std::stoul(lengthText);
    // Shows the Group 4 stream actually holds encoded data.
    ASSERT_GT(n, 100u);
    const std::string dictionaryRest =
        "\n/Filter /CCITTFaxDecode\n/DecodeParms << /K -1\n/BlackIs1 true\n/Columns 2550\n/Rows 3300\n"
        "/EndOfLine false\n/Uncompressed true\n/EncodedByteAlign false\n/EndOfBlock false\n>>\n"
        "/ColorSpace /DeviceGray\n/BitsPerComponent 1\n/Width 2550\n/Height 3300\n>>\nstream\n";
    ASSERT_EQ(pdf.compare(lengthEnd, dictionaryRest.size(), dictionaryRest), 0);
    const std::size_t dataEnd = lengthEnd + dictionaryRest.size() + n;

    // Object 7 starts at object 6's offset 503, plus 315 fixed bytes of object 6, plus n data
    // bytes, plus the digits of its Length.
    const std::size_t object7 = 503 + 315 + n + lengthText.size();
    // 58 is the length of object 7's text, "7 0 obj" through "endobj\n", after which the xref
    // table begins.
    const std::string xrefStart = std::to_string(object7 + 58);
    const std::string after =
        "\nendstream\nendobj\n"
        "7 0 obj\n<< /Type /Pages\n/Kids [5 0 R ]\n/Count 1\n>>\nendobj\n"
        "xref\n0 8\n0000000000 65535 f \n"
        "0000000015 00000 n \n0000000064 00000 n \n0000000185 00000 n \n0000000239 00000 n \n"
        "0000000398 00000 n \n0000000503 00000 n \n" +
        std::string(10 - std::to_string(object7).size(), '0') + std::to_string(object7) + " 00000 n \n" +
        "trailer\n<< /Size 8\n/Root 1 0 R\n/Info 3 0 R\n"
        "/ID [<fedcba98765432100f1e2d3c4b5a6978> <fedcba98765432100f1e2d3c4b5a6978>]>>\n"
        "startxref\n" + xrefStart + "\n%%EOF\n";
    EXPECT_EQ(pdf.substr(dataEnd), after);
    EXPECT_EQ(pdf.compare(object7, 8, "7 0 obj\n"), 0);
    EXPECT_EQ(pdf.compare(object7 + 58, 5, "xref\n"), 0);
    // AddImagePage sets a bilevel picture's bits and samples in the parameters and keeps the Group
    // 4 request.
    EXPECT_EQ(params.BitsPerSample, 1);
    EXPECT_EQ(params.SamplesPerPixel, 1);
    EXPECT_EQ(params.PdfCompressionMode, imaging::PdfCompressG4);
}

TEST(ImagePages, PageOfThePictureSizeWithMargins) {
    TPDFBuilder builder;
    TImageParams params;
    // With PdfPaperWidth 0, the page takes the picture's size plus PdfMargin on every side: 100 +
    // 2 × 10 = 120 by 50 + 2 × 10 = 70.
    params.PdfPaperWidth = 0;
    params.PdfMargin = 10;
    builder.AddImagePage(BilevelPage(100, 50), params, {});
    const std::string pdf = SaveDocument(builder);
    EXPECT_NE(pdf.find("/MediaBox [0 0 120 70 ]"), std::string::npos);
    // The picture is centred at x = 10 + 100/2 = 60 and y = 70 − 10 − 50/2 = 35.
    EXPECT_EQ(ContentOf(builder, 0),
              "\nq\n1. 0. 0. 1. 60.00 35.00 cm\n100.00 0. 0. 50.00 0. 0. cm\n1. 0. 0. 1. -0.50 -0.50 cm\n"
              "/GSF255 gs\n/lm0 Do\nQ");
}

TEST(ImagePages, LegalPictureOnLetterIsAnchoredTopLeft) {
    TPDFBuilder builder;
    TImageParams params = LetterParams(imaging::PdfCompressG4);
    builder.AddImagePage(BilevelPage(2550, 4200), params, {});
    // The fitted 480 × 792 picture touches the page's top and left edges: its centre is at x =
    // 480/2 = 240 and y = 792 − 792/2 = 396.
    EXPECT_EQ(ContentOf(builder, 0),
              "\nq\n1. 0. 0. 1. 240.00 396.00 cm\n480.00 0. 0. 792.00 0. 0. cm\n1. 0. 0. 1. -0.50 -0.50 cm\n"
              "/GSF255 gs\n/lm0 Do\nQ");
}

TEST(ImagePages, JpegOnABilevelPageBecomesGroup3TwoDimensional) {
    TPDFBuilder builder;
    TImageParams params = LetterParams(imaging::PdfCompressJpeg);
    builder.AddImagePage(BilevelPage(64, 40), params, {});
    // AddImagePage rewrites the JPEG request for a bilevel page. In CCITTFaxDecode, K −1 means
    // Group 4 and K 1 means two-dimensional Group 3, which is what the page is written as.
    EXPECT_EQ(params.PdfCompressionMode, imaging::PdfCompressG3TwoD);
    const std::string pdf = SaveDocument(builder);
    EXPECT_NE(pdf.find("/DecodeParms << /K 1\n/BlackIs1 true\n/Columns 64\n/Rows 40\n"), std::string::npos);
}

// Dictionary of the page's image (object 6), up to its stream keyword.
std::string ImageDictionary(const std::string& pdf) {
    // Assumes object 6 is the page's image and skips the 8 characters of "6 0 obj\n".
    const auto start = pdf.find("6 0 obj\n");
    return pdf.substr(start + 8, pdf.find("\nstream\n", start) - start - 8);
}

struct EntryOrderCase {
    imaging::TPixelFormat format;
    std::uint8_t compression;
    const char* entries;  // the image dictionary with Length blanked
};

class ImageEntryOrder : public ::testing::TestWithParam<EntryOrderCase> {};

TEST_P(ImageEntryOrder, FollowsTheBranch) {
    TPDFBuilder builder;
    TImageParams params = LetterParams(GetParam().compression);
    const TPageBitmap page = GetParam().format == imaging::pf1g ? BilevelPage(40, 30) : ColourPage(40, 30);
    builder.AddImagePage(page, params, {});
    std::string dictionary = ImageDictionary(SaveDocument(builder));
    const auto length = dictionary.find("/Length ");
    // The Length value varies with the encoder, so its digits are replaced by "n" before
    // comparing.
    dictionary.replace(length + 8, dictionary.find('\n', length) - length - 8, "n");
    EXPECT_EQ(dictionary, GetParam().entries);
}

// A Group 4 request on a colour page gives no /Filter, so the colour data is stored raw.
INSTANTIATE_TEST_SUITE_P(
    Branches, ImageEntryOrder,
    ::testing::Values(
        EntryOrderCase{imaging::pf1g, imaging::PdfCompressNone,
                       "<< /Type /XObject\n/Subtype /Image\n/Length n\n/ColorSpace /DeviceGray\n/BitsPerComponent 1\n"
                       "/Width 40\n/Height 30\n>>"},
        EntryOrderCase{imaging::pf1g, imaging::PdfCompressRunLength,
                       "<< /Type /XObject\n/Subtype /Image\n/Length n\n/Filter [/RunLengthDecode ]\n"
                       "/ColorSpace /DeviceGray\n/BitsPerComponent 1\n/Width 40\n/Height 30\n>>"},
        EntryOrderCase{imaging::pf1g, imaging::PdfCompressLzw,
                       "<< /Type /XObject\n/Subtype /Image\n/Length n\n/Filter /LZWDecode\n/ColorSpace /DeviceGray\n"
                       "/BitsPerComponent 1\n/Width 40\n/Height 30\n>>"},
        EntryOrderCase{imaging::pf24RGB, imaging::PdfCompressJpeg,
                       "<< /Type /XObject\n/Subtype /Image\n/Length n\n/Filter /DCTDecode\n/ColorSpace /DeviceRGB\n"
                       "/BitsPerComponent 8\n/Width 40\n/Height 30\n>>"},
        EntryOrderCase{imaging::pf24RGB, imaging::PdfCompressLzw,
                       "<< /Type /XObject\n/Subtype /Image\n/Length n\n/Filter /LZWDecode\n/ColorSpace /DeviceRGB\n"
                       "/BitsPerComponent 8\n/Width 40\n/Height 30\n>>"},
        EntryOrderCase{imaging::pf24RGB, imaging::PdfCompressG4,
                       "<< /Type /XObject\n/Subtype /Image\n/Length n\n/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n"
                       "/Width 40\n/Height 30\n>>"}));

TEST(ImagePages, UncompressedColourIsRedGreenBlue) {
    TPDFBuilder builder;
    TImageParams params = LetterParams(imaging::PdfCompressG4);
    TPageBitmap page(2, 2, imaging::pf24RGB);
    const std::uint8_t rows[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    // Each pixel's three bytes are written reversed, so 1, 2, 3 in the bitmap become 3, 2, 1 in
    // the stream.
    for (int y = 0; y < 2; ++y) std::copy_n(rows[y], 6, page.Scanline(y));
    builder.AddImagePage(page, params, {});
    // AddImagePage sets colour values in the parameters: 8 bits per sample, 3 samples per pixel.
    EXPECT_EQ(params.BitsPerSample, 8);
    EXPECT_EQ(params.SamplesPerPixel, 3);
    const std::string pdf = SaveDocument(builder);
    EXPECT_NE(pdf.find("/Length 12\n/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n/Width 2\n/Height 2\n>>\nstream\n"
                       "\x03\x02\x01\x06\x05\x04\x09\x08\x07\x0C\x0B\x0A\nendstream"),
              std::string::npos);
}

TEST(ImagePages, UncompressedBilevelKeepsTheBits) {
    TPDFBuilder builder;
    TImageParams params = LetterParams(imaging::PdfCompressNone);
    TPageBitmap page(10, 2, imaging::pf1g);
    page.Fill(0xFF);
    // A 10-pixel row takes 2 bytes, so all four bytes of the 2-row page are set. The stream must
    // carry them unchanged, including the bits beyond the tenth pixel.
    page.Scanline(0)[0] = 0x5A;
    page.Scanline(0)[1] = 0x3F;
    page.Scanline(1)[0] = 0x00;
    page.Scanline(1)[1] = 0xC0;
    builder.AddImagePage(page, params, {});
    const std::string pdf = SaveDocument(builder);
    const std::string expected = "/Length 4\n/ColorSpace /DeviceGray\n/BitsPerComponent 1\n/Width 10\n/Height 2\n>>\n"
                                 "stream\n" + std::string("\x5A\x3F\x00\xC0", 4) + "\nendstream";
    EXPECT_NE(pdf.find(expected), std::string::npos);
}

TEST(ImagePages, OtherFormatsAreDrawnFromAColourCopy) {
    TPDFBuilder builder;
    TImageParams params = LetterParams(imaging::PdfCompressNone);
    params.BitsPerSample = 1;  // left as they were: only pf1g and pf24RGB pages set them
    params.SamplesPerPixel = 1;
    TPageBitmap grey(2, 1, imaging::pf8g);
    grey.Scanline(0)[0] = 0x10;
    grey.Scanline(0)[1] = 0xE0;
    builder.AddImagePage(grey, params, {});
    EXPECT_EQ(params.BitsPerSample, 1);
    const std::string pdf = SaveDocument(builder);
    // Each grey byte is repeated three times to make one RGB pixel.
    EXPECT_NE(pdf.find("/Length 6\n/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n/Width 2\n/Height 1\n>>\nstream\n"
                       "\x10\x10\x10\xE0\xE0\xE0\nendstream"),
              std::string::npos);
}

TEST(ImagePages, EmptyPictureIsRefused) {
    TPDFBuilder builder;
    TImageParams params;
    // A refused picture adds no page.
    EXPECT_THROW(builder.AddImagePage(TPageBitmap(), params, {}), platform::Error);
    EXPECT_EQ(builder.PageCount(), 0);
}

TEST(ImagePages, JpegColourSpaceFollowsTheParameters) {
    // Only JpegGrey gives a grey colour space; YCbCr and CMYK are both written as DeviceRGB.
    for (const auto& [colourSpace, expected] : {std::pair{imaging::JpegGrey, "/ColorSpace /DeviceGray\n"},
                                                {imaging::JpegYCbCr, "/ColorSpace /DeviceRGB\n"},
                                                {imaging::JpegCMYK, "/ColorSpace /DeviceRGB\n"}}) {
        TPDFBuilder builder;
        TImageParams params = LetterParams(imaging::PdfCompressJpeg);
        params.JpegColorSpace = colourSpace;
        builder.AddImagePage(ColourPage(32, 24), params, {});
        const std::string dictionary = ImageDictionary(SaveDocument(builder));
        EXPECT_NE(dictionary.find(expected), std::string::npos) << int(colourSpace);
        const auto& image = *builder.Images().back();
        // JPEG image data is spilled out of memory.
        EXPECT_TRUE(image.IsSpilled());
    }
}

TEST(ImagePages, ImagesAreNamedByTheirPositionAndShareTheResources) {
    TPDFBuilder builder;
    TImageParams bilevel = LetterParams(imaging::PdfCompressG4);
    TImageParams colour = LetterParams(imaging::PdfCompressJpeg);
    colour.SetPdfPaperSize(imaging::PdfPaperUSLegal);
    builder.AddImagePage(BilevelPage(85, 110), bilevel, {});
    builder.AddImagePage(ColourPage(85, 140), colour, {});
    // CurrentPage is the index of the last page added.
    EXPECT_EQ(builder.CurrentPage(), 1);
    EXPECT_NE(ContentOf(builder, 1).find("\n/lm1 Do\n"), std::string::npos);
    const std::string pdf = SaveDocument(builder);
    // Both pages share one resources object that names the two images, objects 6 and 9.
    EXPECT_NE(pdf.find("/XObject << /lm0 6 0 R\n/lm1 9 0 R\n>>\n/Font << >>\n/ExtGState << /GSF255 << /ca 1\n>>\n>>"),
              std::string::npos);
    // The second page has Legal size, 612 × 1008, from its own parameters.
    EXPECT_NE(pdf.find("/MediaBox [0 0 612 1008 ]\n/Contents 7 0 R\n/Parent 10 0 R"), std::string::npos);
    EXPECT_NE(pdf.find("10 0 obj\n<< /Type /Pages\n/Kids [5 0 R 8 0 R ]\n/Count 2\n>>"), std::string::npos);
    // Without an alpha channel, no soft mask is written.
    EXPECT_EQ(pdf.find("SMask"), std::string::npos);
}

TEST(ImagePages, AlphaChannelBecomesASoftMask) {
    TPDFBuilder builder;
    TImageParams params = LetterParams(imaging::PdfCompressNone);
    TPageBitmap page = ColourPage(3, 2);
    TPageBitmap& alpha = page.AlphaChannel();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) alpha.Scanline(y)[x] = static_cast<std::uint8_t>(10 * (3 * y + x));
    builder.AddImagePage(page, params, {});
    // The soft mask takes position 0 in the image list, so the picture itself is drawn as /lm1.
    EXPECT_NE(ContentOf(builder, 0).find("\n/lm1 Do\n"), std::string::npos);
    const std::string pdf = SaveDocument(builder);
    EXPECT_NE(pdf.find("6 0 obj\n<< /Length 6\n/Type /XObject\n/Subtype /Image\n/ColorSpace /DeviceGray\n"
                       "/BitsPerComponent 8\n/Width 3\n/Height 2\n>>\nstream\n" +
                       std::string("\x00\x0A\x14\x1E\x28\x32", 6) + "\nendstream"),
              std::string::npos);
    EXPECT_NE(pdf.find("/Width 3\n/Height 2\n/SMask 6 0 R\n>>"), std::string::npos);
    EXPECT_NE(pdf.find("/XObject << /lm1 7 0 R\n>>"), std::string::npos);
}

TEST(ImagePages, ImageDataLeavesMemoryAndTheFilesGoWithTheBuilder) {
    // Each spilled JPEG image holds one temporary file. Two pages add 2 files, and all are closed
    // when the builder is destroyed.
    const int before = testing::OpenTemporaryFiles();
    {
        TPDFBuilder builder;
        TImageParams params = LetterParams(imaging::PdfCompressJpeg);
        builder.AddImagePage(ColourPage(200, 100), params, {});
        builder.AddImagePage(ColourPage(200, 100, 1), params, {});
        for (const auto& image : builder.Images()) {
            EXPECT_TRUE(image->IsSpilled());
            EXPECT_TRUE(image->Data.empty());
        }
        EXPECT_EQ(testing::OpenTemporaryFiles(), before + 2);
    }
    EXPECT_EQ(testing::OpenTemporaryFiles(), before);
}

}  // namespace
}  // namespace pagimo::pdf
