/*
 * Checks the PDF builder's object numbering and the exact bytes it saves. A new builder holds
 * three fixed objects, and each page adds a content stream and then a page object. Saving adds a
 * Pages node, writes the body, the cross-reference table and the trailer, then drops that node
 * again. A fixed identifier and date make the bytes reproducible, and every xref offset is checked
 * against its object line.
 */
#include "pdf/pdf_builder.h"

#include "pdf/pdf_content.h"
#include "pdf_test_support.h"
#include "platform/error.h"
#include "platform/guid.h"

#include <gtest/gtest.h>


namespace pagimo::pdf {
namespace {

using testing::StreamText;

// Installed through ScopedFixedGuid, so both trailer IDs come out as its fields in lowercase hex,
// in field order.
const platform::Guid kFixedId{0x01234567, 0x89ab, 0xcdef, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
// Written as D:20261210143005; the millisecond field does not appear.
const platform::LocalDateTime kDate{2026, 12, 10, 14, 30, 5, 0};

std::string Save(TPDFBuilder& builder, const TPDFDocumentInfo& info = {}, platform::LocalDateTime date = kDate) {
    platform::MemoryStream out;
    builder.SaveToStream(out, info, date);
    return StreamText(out);
}

// Offsets listed in the cross-reference table, in object order.
std::vector<long long> XrefOffsets(const std::string& pdf) {
    std::vector<long long> offsets;
    // An in-use entry is a ten-digit offset followed by this text, so "0000000015 00000 n \n"
    // yields 15. The free entry 0 ends in " f " and never matches.
    const std::string inUse = " 00000 n \n";
    for (auto at = pdf.find(inUse, pdf.find("\nxref\n")); at != std::string::npos; at = pdf.find(inUse, at + 1))
        offsets.push_back(std::stoll(pdf.substr(at - 10, 10)));
    return offsets;
}

// The two identifiers of the trailer's ID array.
std::pair<std::string, std::string> TrailerIds(const std::string& pdf) {
    // The array is "/ID [<", 32 hex digits, "> <", 32 more digits and ">]>>", which puts the
    // digits at at+6 and at+41. A missing array gives two empty strings.
    const auto at = pdf.find("/ID [<");
    if (at == std::string::npos || pdf.size() < at + 75) return {};
    EXPECT_EQ(pdf.substr(at + 38, 3), "> <");
    EXPECT_EQ(pdf.substr(at + 73, 4), ">]>>");
    return {pdf.substr(at + 6, 32), pdf.substr(at + 41, 32)};
}

TEST(PdfBuilder, FixedObjectsComeFirst) {
    TPDFBuilder builder;
    ASSERT_EQ(builder.Objects().size(), 3u);
    EXPECT_EQ(builder.Objects()[0]->ObjectNumber, 1);
    EXPECT_EQ(builder.Objects()[1], &builder.Resources());
    EXPECT_EQ(builder.Objects()[2], &builder.Info());
    EXPECT_EQ(testing::WrittenText(const_cast<TPDFDictionaryObject&>(builder.Resources())),
              "<< /ProcSet [/PDF /ImageB ]\n/XObject << >>\n/Font << >>\n/ExtGState << >>\n>>");
}

// Each page takes two numbers after the three fixed objects, content first, so page 0's content is
// 4 and page 1's is 6. FlipY measures from the bottom of that page: with height 50, y 10 becomes
// 40.
TEST(PdfBuilder, PagesAreNumberedContentThenPage) {
    TPDFBuilder builder;
    EXPECT_EQ(builder.AddPage(612, 792), 0);
    EXPECT_EQ(builder.AddPage(100, 50), 1);
    EXPECT_EQ(builder.CurrentPage(), 1);
    EXPECT_EQ(builder.PageContent(0).ObjectNumber, 4);
    EXPECT_EQ(builder.PageContent(1).ObjectNumber, 6);
    double y = 10;
    builder.FlipY(1, y);
    EXPECT_EQ(y, 40.0);
    EXPECT_THROW(builder.PageContent(2), std::out_of_range);
}

// The Pages node is written last as object 8. The xref therefore lists 9 entries counting free
// entry 0, and startxref equals the body length.
TEST(PdfBuilder, WritesHeaderBodyXrefAndTrailer) {
    platform::ScopedFixedGuid fixedId(kFixedId);
    TPDFBuilder builder;
    builder.AddPage(612, 792);
    builder.AppendContent(0, content::SaveGraphicsState() + content::RestoreGraphicsState());
    builder.AddPage(100, 50);
    const std::string pdf = Save(builder);

    // Content fragments begin with a newline, so q plus Q is 4 bytes, framed by "stream\n" and
    // "\nendstream".
    const std::string expectedBody =
        "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n"
        "1 0 obj\n<< /Type /Catalog\n/Pages 8 0 R\n>>\nendobj\n"
        "2 0 obj\n<< /ProcSet [/PDF /ImageB ]\n/XObject << >>\n/Font << >>\n/ExtGState << >>\n>>\nendobj\n"
        "3 0 obj\n<< /CreationDate (D:20261210143005)\n>>\nendobj\n"
        "4 0 obj\n<< /Length 4\n>>\nstream\n\nq\nQ\nendstream\nendobj\n"
        "5 0 obj\n<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 612 792 ]\n/Contents 4 0 R\n/Parent 8 0 R\n>>\nendobj\n"
        "6 0 obj\n<< /Length 0\n>>\nstream\n\nendstream\nendobj\n"
        "7 0 obj\n<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 100 50 ]\n/Contents 6 0 R\n/Parent 8 0 R\n>>\nendobj\n"
        "8 0 obj\n<< /Type /Pages\n/Kids [5 0 R 7 0 R ]\n/Count 2\n>>\nendobj\n";
    ASSERT_EQ(pdf.substr(0, expectedBody.size()), expectedBody);

    const std::string tail = pdf.substr(expectedBody.size());
    const std::string expectedTail = "xref\n0 9\n0000000000 65535 f \n";
    ASSERT_EQ(tail.substr(0, expectedTail.size()), expectedTail);
    EXPECT_NE(tail.find("trailer\n<< /Size 9\n/Root 1 0 R\n/Info 3 0 R\n"
                        "/ID [<0123456789abcdef0011223344556677> <0123456789abcdef0011223344556677>]>>\n"
                        "startxref\n" + std::to_string(expectedBody.size()) + "\n%%EOF\n"),
              std::string::npos);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    EXPECT_EQ(pdf.find('\r'), std::string::npos);

    // Each offset must land on its own object header; the first, for example, must start "1 0
    // obj".
    const auto offsets = XrefOffsets(pdf);
    ASSERT_EQ(offsets.size(), 8u);
    for (std::size_t i = 0; i < offsets.size(); ++i)
        EXPECT_EQ(pdf.compare(static_cast<std::size_t>(offsets[i]), std::to_string(i + 1).size() + 6,
                              std::to_string(i + 1) + " 0 obj"),
                  0)
            << "object " << i + 1;
    EXPECT_EQ(builder.Objects().size(), 7u) << "the Pages node does not outlive the save";
}

// With no pages, the Pages node takes number 4 and has empty Kids.
TEST(PdfBuilder, EmptyDocumentHasAnEmptyPageTree) {
    TPDFBuilder builder;
    const std::string pdf = Save(builder);
    EXPECT_NE(pdf.find("4 0 obj\n<< /Type /Pages\n/Kids []\n/Count 0\n>>\nendobj\n"), std::string::npos);
    EXPECT_NE(pdf.find("xref\n0 5\n"), std::string::npos);
}

// Empty fields are left out, parentheses in values are escaped, and CreationDate follows the
// strings.
TEST(PdfBuilder, InformationKeepsNonEmptyStringsInOrderThenTheDate) {
    TPDFBuilder builder;
    TPDFDocumentInfo info;
    info.Title = "Scan (1)";
    info.Keywords = "k";
    info.Producer = "Pagimo";
    const std::string pdf = Save(builder, info, platform::LocalDateTime{2026, 1, 2, 3, 4, 5, 0});
    EXPECT_NE(pdf.find("3 0 obj\n<< /Title (Scan \\(1\\))\n/Keywords (k)\n/Producer (Pagimo)\n"
                       "/CreationDate (D:20260102030405)\n>>\nendobj\n"),
              std::string::npos);
}

// A default date means the clock, which is fixed here; its 654 milliseconds are dropped.
TEST(PdfBuilder, ZeroDateMeansNow) {
    platform::ScopedFixedDateTime now({2031, 7, 4, 9, 8, 7, 654});
    TPDFBuilder builder;
    const std::string pdf = Save(builder, {}, platform::LocalDateTime{});
    EXPECT_NE(pdf.find("/CreationDate (D:20310704090807)\n"), std::string::npos);
}

// Each save draws a new identifier, written twice as 32 lowercase hex digits.
TEST(PdfBuilder, IdentifierIsFreshForEverySave) {
    std::string ids[2];
    for (auto& id : ids) {
        TPDFBuilder builder;
        const auto [first, second] = TrailerIds(Save(builder));
        EXPECT_EQ(first, second);
        EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(first.size(), 32u);
        id = first;
    }
    EXPECT_NE(ids[0], ids[1]);
}

// The name uses alpha times 255, rounded down and held to 0..255, and the first alpha given for a
// level is kept: 0.5 and 0.499 both give GSF127 with /ca 0.50. The entry stores the alpha as
// passed, so 2.0 is named GSS255 but writes /CA 2.
TEST(PdfBuilder, AlphaStatesAreMadeOncePerLevel) {
    TPDFBuilder builder;
    EXPECT_EQ(builder.FillAlphaState(1.0), "GSF255");
    EXPECT_EQ(builder.FillAlphaState(1.0), "GSF255");
    EXPECT_EQ(builder.FillAlphaState(0.5), "GSF127");
    EXPECT_EQ(builder.FillAlphaState(0.499), "GSF127");  // same level: first alpha kept
    EXPECT_EQ(builder.StrokeAlphaState(2.0), "GSS255");
    EXPECT_EQ(builder.FillAlphaState(-1.0), "GSF0");
    EXPECT_EQ(testing::WrittenText(const_cast<TPDFDictionaryObject&>(builder.Resources())),
              "<< /ProcSet [/PDF /ImageB ]\n/XObject << >>\n/Font << >>\n/ExtGState << /GSF255 << /ca 1\n>>\n"
              "/GSF127 << /ca 0.50\n>>\n/GSS255 << /CA 2\n>>\n/GSF0 << /ca -1\n>>\n>>\n>>");
}

// Values get two decimals, while the constant matrix entries are written as "1." or "0.". A zero
// rotation adds nothing.
TEST(PdfBuilder, ContentFragmentsUseTwoDecimals) {
    EXPECT_EQ(content::Translate(305.5, 396.5), "\n1. 0. 0. 1. 305.50 396.50 cm");
    EXPECT_EQ(content::Scale(611, 791), "\n611.00 0. 0. 791.00 0. 0. cm");
    EXPECT_EQ(content::Rotate(0.0), "");
    EXPECT_EQ(content::Rotate(90.0), "\n0.00 1.00 -1.00 0.00 0 0 cm");
    EXPECT_EQ(content::SetGraphicsState("GSF255"), "\n/GSF255 gs");
    EXPECT_EQ(content::PaintXObject("lm0"), "\n/lm0 Do");
}

// The 100-byte limit makes the save fail partway. The Pages node is still removed, leaving the 3
// fixed objects plus the page's two, and any later save raises logic_error.
TEST(PdfBuilder, RefusedOutputRaisesAndTheBuilderIsSpent) {
    TPDFBuilder builder;
    builder.AddPage(612, 792);
    platform::MemoryStream memory;
    platform::LimitedStream full(memory, 100);
    EXPECT_THROW(builder.SaveToStream(full, {}, kDate), platform::Error);
    EXPECT_EQ(builder.Objects().size(), 5u);
    platform::MemoryStream again;
    EXPECT_THROW(builder.SaveToStream(again, {}, kDate), std::logic_error);
}

}  // namespace
}  // namespace pagimo::pdf
