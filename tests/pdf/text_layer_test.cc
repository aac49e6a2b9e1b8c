// The invisible text layer of image pages: its objects byte for byte, pages left as they were
// where there is no text to lay, and the words as poppler, mupdf and qpdf read them back.

#include "imaging/image_params.h"
#include "imaging/page_text.h"
#include "pdf/empty_glyph_font.h"
#include "pdf/pdf_builder.h"
#include "pdf_pages.h"
#include "pdf_reader_checks.h"
#include "pdf_test_support.h"
#include "platform/guid.h"
#include "platform/stream.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <regex>

namespace pagimo::pdf {
namespace {

using imaging::TImageParams;
using imaging::TPageText;
using imaging::TTextBox;
using imaging::TTextLine;
using imaging::TTextWord;
using pagimo::testing::readFile;
using pagimo::testing::runCommand;
using pagimo::testing::TempDir;

// A fixed identifier and date make every build of the same pages produce the same bytes, which the
// whole-document comparisons below rely on.
const platform::Guid kFixedId{0x01234567, 0x89ab, 0xcdef, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
const platform::LocalDateTime kDate{2026, 12, 10, 14, 30, 5, 0};

// The box is left, top, right, bottom in pixels of the page picture; every test word gets 90 as
// its last member.
TTextWord Word(const char* text, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    return {text, {left, top, right, bottom}, 90};
}

// Width and Height must equal the bitmap's size, or the builder lays no text at all, as the
// OtherWidth and OtherHeight cases show.
TPageText PageText(std::int32_t width, std::int32_t height, std::vector<TTextLine> lines) {
    TPageText text;
    text.Width = width;
    text.Height = height;
    text.Lines = std::move(lines);
    return text;
}

// The document of one bilevel page with the text, if any.
std::string Document(const imaging::TPageBitmap& page, TImageParams params, const TPageText* text) {
    // The guard holds for the builder's whole life, so any identifier it draws while saving is the
    // fixed one.
    platform::ScopedFixedGuid id(kFixedId);
    TPDFBuilder builder;
    builder.AddImagePage(page, params, {}, text);
    platform::MemoryStream out;
    builder.SaveToStream(out, {}, kDate);
    return testing::StreamText(out);
}

// The text between "n 0 obj" and its "endobj".
std::string ObjectText(const std::string& pdf, int number) {
    // The leading newline keeps object 2 from matching inside "12 0 obj", where a digit, not a
    // newline, comes before the 2.
    const std::string start = "\n" + std::to_string(number) + " 0 obj\n";
    const auto at = pdf.find(start);
    // A marker string rather than an exception, so the comparison that uses it fails with a
    // readable value.
    if (at == std::string::npos) return "(no object " + std::to_string(number) + ")";
    const auto from = at + start.size();
    // If no "\nendobj\n" follows, find answers npos and substr takes the rest of the file.
    return pdf.substr(from, pdf.find("\nendobj\n", from) - from);
}

// The data of a deflated stream object's text, inflated; its dictionary's other entries, after
// Length and Filter, go to `entries`.
std::string InflatedStream(const std::string& object, std::string* entries = nullptr) {
    // The object must open with exactly "<< /Length N", then the Filter line; any other layout
    // gives the marker instead of data.
    const std::string head = "<< /Length ", filter = "\n/Filter /FlateDecode\n";
    const auto lengthEnd = object.find(filter);
    const auto dataStart = object.find(">>\nstream\n");
    if (object.rfind(head, 0) != 0 || lengthEnd == std::string::npos || dataStart == std::string::npos)
        return "(not a deflated stream: " + object.substr(0, 80) + ")";
    // Whatever lies between the Filter line and ">>\nstream\n" is handed back, so the caller can
    // check for Length1 or for no other entries.
    if (entries) *entries = object.substr(lengthEnd + filter.size(), dataStart - lengthEnd - filter.size());
    const auto length = static_cast<std::size_t>(std::stoul(object.substr(head.size(), lengthEnd - head.size())));
    // Ten is the length of ">>\nstream\n"; the data is read with the Length the dictionary
    // declares.
    const std::string data = object.substr(dataStart + 10, length);
    // Exactly "\nendstream" must remain after Length bytes, so a Length that is too short or too
    // long shows up here.
    EXPECT_EQ(object.substr(dataStart + 10 + length), "\nendstream");
    // One MiB of room; a stream that inflates to more makes uncompress fail instead of returning
    // Z_OK.
    std::string inflated(1 << 20, '\0');
    uLongf size = inflated.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                         data.size()),
              Z_OK);
    // uncompress has set size to the bytes actually produced.
    inflated.resize(size);
    return inflated;
}

// A page the size of its 200 x 100 picture: a point a pixel, y flipped.
TImageParams OwnSize() {
    TImageParams params;
    params.PdfPaperWidth = 0;
    params.PdfPaperHeight = 0;
    return params;
}

TEST(TextLayer, ObjectsOfOneTextPage) {
    const TPageText text = PageText(200, 100, {{{10, 20, 190, 60}, 52, {Word("\xC3\x89t\xC3\xA9", 10, 20, 70, 60), Word("\xC3\xA0", 90, 20, 110, 60)}},
                                               {{10, 70, 100, 90}, 86, {Word("\xF0\x9D\x94\xB8" "b", 10, 70, 50, 90)}}});
    // With a point a pixel on a 100-point-high page, a pixel row r lies at y = 100 - r.
    const std::string pdf = Document(testing::BilevelPage(200, 100), OwnSize(), &text);

    // Adding text brings /Text into the ProcSet and a /Font entry F0 that points at object 7.
    EXPECT_EQ(ObjectText(pdf, 2),
              "<< /ProcSet [/PDF /ImageB /Text ]\n/XObject << /lm0 6 0 R\n>>\n/Font << /F0 7 0 R\n>>\n"
              "/ExtGState << /GSF255 << /ca 1\n>>\n>>\n>>");
    // The picture as before, then the words: 32 pixels above the baseline are the ascent of a
    // 40-point font; three glyphs of half an em across 60 points need no scaling.
    const std::string content =
        "\nq\n1. 0. 0. 1. 100.00 50.00 cm\n200.00 0. 0. 100.00 0. 0. cm\n1. 0. 0. 1. -0.50 -0.50 cm\n/GSF255 gs\n/lm0 Do\nQ"
        "\nq\nBT\n3 Tr"
        "\n/F0 40.00 Tf\n1.00 0.00 0.00 1.00 10.00 48.00 Tm\n100.00 Tz\n<000100020003> Tj\n100.00 Tz\n<0005> Tj"
        "\n1.00 0.00 0.00 1.00 90.00 48.00 Tm\n100.00 Tz\n<0004> Tj"
        "\n/F0 20.00 Tf\n1.00 0.00 0.00 1.00 10.00 14.00 Tm\n200.00 Tz\n<00060007> Tj"
        "\nET\nQ";
    // The second line, box top 70 and baseline 86, has 16 pixels of ascent, which makes a 20-point
    // font at y = 100 - 86 = 14. Its two codes at half an em are 20 points wide, but the word is
    // 40 wide, so Tz is 200. The first line's y of 48 is 100 - 52.
    EXPECT_EQ(InflatedStream(ObjectText(pdf, 4)), content);
    // Identity-H turns each two-byte code straight into a CID, and the CIDToGIDMap of object 8
    // turns that CID into the same glyph number.
    EXPECT_EQ(ObjectText(pdf, 7), "<< /Type /Font\n/Subtype /Type0\n/BaseFont /PagimoTextLayer\n/Encoding /Identity-H\n"
                                  "/DescendantFonts [8 0 R ]\n/ToUnicode 11 0 R\n>>");
    // DW 500 gives every glyph half an em, which is the width the Tz values are computed from.
    EXPECT_EQ(ObjectText(pdf, 8), "<< /Type /Font\n/Subtype /CIDFontType2\n/BaseFont /PagimoTextLayer\n"
                                  "/CIDSystemInfo << /Registry (Adobe)\n/Ordering (Identity)\n/Supplement 0\n>>\n"
                                  "/FontDescriptor 9 0 R\n/DW 500\n/CIDToGIDMap /Identity\n>>");
    // Ascent 800 per 1000 is why the font size is the pixels from the line's top to its baseline
    // divided by 0.8.
    EXPECT_EQ(ObjectText(pdf, 9), "<< /Type /FontDescriptor\n/FontName /PagimoTextLayer\n/Flags 4\n"
                                  "/FontBBox [0 -200 500 800 ]\n/ItalicAngle 0\n/Ascent 800\n/Descent -200\n"
                                  "/CapHeight 800\n/StemV 0\n/FontFile2 10 0 R\n>>");
    // Seven characters and .notdef.
    const std::vector<std::uint8_t> program = EmptyGlyphFont(8, "PagimoTextLayer");
    std::string entries;
    // The font program is compared whole after inflating, and Length1 carries its size before
    // compression.
    EXPECT_EQ(InflatedStream(ObjectText(pdf, 10), &entries), std::string(program.begin(), program.end()));
    EXPECT_EQ(entries, "/Length1 " + std::to_string(program.size()) + "\n");
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
        "7 beginbfchar\n<0001> <00C9>\n<0002> <0074>\n<0003> <00E9>\n<0004> <00E0>\n<0005> <0020>\n"
        "<0006> <D835DD38>\n<0007> <0062>\nendbfchar\n"
        "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    // Each code maps back to its text. Code 6 maps to a UTF-16 surrogate pair, so a character
    // beyond the BMP still takes a single code. Code 5, drawn between the words, maps to a space
    // so readers can split them.
    EXPECT_EQ(InflatedStream(ObjectText(pdf, 11), &entries), cmap);
    // The ToUnicode stream carries nothing besides Length and Filter.
    EXPECT_EQ(entries, "");
    EXPECT_EQ(ObjectText(pdf, 12), "<< /Type /Pages\n/Kids [5 0 R ]\n/Count 1\n>>");
    // Size 13 counts objects 0 to 12, so no stray object is written past the page tree.
    EXPECT_NE(pdf.find("trailer\n<< /Size 13\n"), std::string::npos);
}

// Where no word can be laid, the page and the whole document are as without text.
struct NoLayerCase {
    // Used as the test's name suffix by the instantiation below.
    const char* name;
    TPageText text;
};

class PageWithoutLayer : public ::testing::TestWithParam<NoLayerCase> {};

TEST_P(PageWithoutLayer, IsWrittenAsWithoutText) {
    const imaging::TPageBitmap page = testing::BilevelPage(200, 100);
    // The same page and parameters with no text at all give the reference bytes.
    const std::string plain = Document(page, OwnSize(), nullptr);
    // The whole file must match byte for byte, so no font objects, /Text ProcSet or extra object
    // numbers may appear.
    EXPECT_EQ(Document(page, OwnSize(), &GetParam().text), plain);
}

// A word that can be laid, so in the size cases only the page dimensions differ from a page that
// works.
const std::vector<TTextLine> kOneWord = {{{10, 20, 190, 60}, 52, {Word("mot", 10, 20, 70, 60)}}};

// The cases cover a text size of 201 or 50 against the 200 x 100 bitmap, no lines, an empty word,
// a word whose left equals its right, a word whose top lies below its bottom, and a line whose top
// equals its bottom.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageWithoutLayer,
    ::testing::Values(NoLayerCase{"OtherWidth", PageText(201, 100, kOneWord)},
                      NoLayerCase{"OtherHeight", PageText(200, 50, kOneWord)},
                      NoLayerCase{"NoLines", PageText(200, 100, {})},
                      NoLayerCase{"EmptyWord", PageText(200, 100, {{{10, 20, 190, 60}, 52, {Word("", 10, 20, 70, 60)}}})},
                      NoLayerCase{"WordWithoutWidth", PageText(200, 100, {{{10, 20, 190, 60}, 52, {Word("mot", 70, 20, 70, 60)}}})},
                      NoLayerCase{"WordUpsideDown", PageText(200, 100, {{{10, 20, 190, 60}, 52, {Word("mot", 10, 60, 70, 20)}}})},
                      NoLayerCase{"LineWithoutHeight", PageText(200, 100, {{{10, 20, 190, 20}, 20, {Word("mot", 10, 20, 70, 60)}}})}),
    [](const ::testing::TestParamInfo<NoLayerCase>& info) { return info.param.name; });

// A baseline outside its line's box is taken as the box's bottom.
TEST(TextLayer, ABaselineOutsideTheLineStandsOnItsBottom) {
    // 20 equals the box's top and 61 lies one past its bottom; both count as outside, as do 0 and
    // -5.
    for (const std::int32_t baseline : {0, 20, 61, -5}) {
        SCOPED_TRACE("baseline " + std::to_string(baseline));
        const TPageText text = PageText(200, 100, {{{10, 20, 190, 60}, baseline, {Word("mot", 10, 20, 70, 60)}}});
        // With the baseline moved to the bottom at 60, the ascent is 40 pixels, so the font is 40
        // / 0.8 = 50 points at y = 100 - 60 = 40.
        const std::string pdf = Document(testing::BilevelPage(200, 100), OwnSize(), &text);
        // 40 pixels above the bottom make a 50-point font; the baseline is 40 points up.
        EXPECT_NE(InflatedStream(ObjectText(pdf, 4)).find("\n/F0 50.00 Tf\n1.00 0.00 0.00 1.00 10.00 40.00 Tm\n"),
                  std::string::npos);
    }
}

// Letter pages of 850 x 1100 pixels: the picture is drawn 611 x 791 points.
constexpr std::int32_t kPageWidth = 850;
constexpr std::int32_t kPageHeight = 1100;
// Both factors are close to 0.719, so a word box in pixels maps to points by plain scaling.
constexpr double kPointsAcross = 611.0 / kPageWidth;
constexpr double kPointsDown = 791.0 / kPageHeight;
// Readers place glyph boxes from the font's own metrics, so their boxes may drift a little from
// the pixel box.
constexpr double kBoxTolerance = 2.0;  // points

// Two sizes, French accents, the euro and a character beyond the BMP; each line's words
// reach from its top to its bottom, a quarter of the height above the baseline below it.
TPageText FrenchPage() {
    return PageText(kPageWidth, kPageHeight,
                    {{{100, 100, 700, 150}, 140,
                      {Word("Re\xC3\xA7u", 100, 100, 260, 150), Word("d'\xC3\xA9t\xC3\xA9", 300, 100, 480, 150),
                       Word("No\xC3\xABl", 520, 100, 700, 150)}},
                     {{100, 300, 600, 320}, 316,
                      {Word("\xC3\x80", 100, 300, 115, 320), Word("payer:", 125, 300, 200, 320),
                       Word("12,50\xE2\x82\xAC", 210, 300, 300, 320), Word("\xF0\x9F\x98\x80", 320, 300, 340, 320)}}});
}

// Japanese written top to bottom: one column, two words.
TPageText VerticalPage() {
    // The baseline 0 lies outside the column's box, which reaches from 100 to 500.
    TPageText text = PageText(kPageWidth, kPageHeight,
                              {{{400, 100, 440, 500}, 0,
                                {Word("\xE6\x97\xA5\xE6\x9C\xAC", 400, 100, 440, 180), Word("abc", 400, 200, 440, 300)}}});
    // Only this field differs from a horizontal page; the words keep their pixel boxes.
    text.Direction = imaging::TTextDirection::TopToBottom;
    return text;
}

std::string SaveDocument(const TempDir& dir, const std::string& name, const std::vector<const TPageText*>& texts) {
    platform::ScopedFixedGuid id(kFixedId);
    TPDFBuilder builder;
    // A different seed per page gives each page its own picture.
    int seed = 0;
    for (const TPageText* text : texts) {
        TImageParams params;
        params.SetPdfPaperSize(imaging::PdfPaperUSLetter);
        // A null text adds the page without a text layer.
        builder.AddImagePage(testing::BilevelPage(kPageWidth, kPageHeight, seed++), params, {}, text);
    }
    const std::string path = dir.file(name);
    platform::FileStream out(path, platform::FileMode::Create);
    builder.SaveToStream(out, {}, kDate);
    // The file is finished before its path goes to outside tools.
    out.finish();
    return path;
}

std::string Unescaped(std::string text) {
    // "&amp;" comes last, so "&amp;lt;" becomes the "&lt;" that was written, not "<".
    for (const auto& [entity, character] : {std::pair{"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::string(entity).size(), character);
    return text;
}

struct FoundWord {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

// The words of each page as pdftotext -bbox finds them (points, from the top left).
std::vector<std::vector<FoundWord>> PopplerWords(const std::string& pdf) {
    std::string output;
    EXPECT_EQ(runCommand("pdftotext -bbox '" + pdf + "' -", &output), 0) << output;
    std::vector<std::vector<FoundWord>> pages;
    // One pattern matches either the start of a page element or a whole word element with its four
    // coordinates and its text.
    const std::regex pattern(R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (std::sregex_iterator it(output.begin(), output.end(), pattern), end; it != end; ++it) {
        const std::smatch& m = *it;
        // Each page element opens a new list, so a page with no words still has one, and it is
        // empty.
        if (m.str(0) == "<page ") {
            pages.emplace_back();
            continue;
        }
        // A word before any page element means the output is not what is expected, so parsing
        // stops there.
        if (pages.empty()) break;
        pages.back().push_back({Unescaped(m.str(5)), std::stod(m.str(1)), std::stod(m.str(2)), std::stod(m.str(3)), std::stod(m.str(4))});
    }
    return pages;
}

void ExpectWordsOverTheirBoxes(const std::vector<FoundWord>& found, const TPageText& text) {
    std::vector<TTextWord> words;
    // Words are flattened in line order, which must be the order pdftotext reports them in.
    for (const TTextLine& line : text.Lines) words.insert(words.end(), line.Words.begin(), line.Words.end());
    ASSERT_EQ(found.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(words[i].Text);
        EXPECT_EQ(found[i].text, words[i].Text);
        // x scales by 611/850: a left edge at pixel 100 should be found near 71.9 points.
        EXPECT_NEAR(found[i].xMin, words[i].Box.Left * kPointsAcross, kBoxTolerance);
        EXPECT_NEAR(found[i].xMax, words[i].Box.Right * kPointsAcross, kBoxTolerance);
        // Poppler counts y from the top, as the pixel rows do, so no flip is needed; a top at row
        // 100 should be found near 71.9 points.
        EXPECT_NEAR(found[i].yMin, words[i].Box.Top * kPointsDown, kBoxTolerance);
        EXPECT_NEAR(found[i].yMax, words[i].Box.Bottom * kPointsDown, kBoxTolerance);
    }
}

TEST(TextLayerReaders, FindTheWordsWhereThePictureShowsThem) {
    TempDir dir;
    const TPageText french = FrenchPage(), vertical = VerticalPage();
    // The middle page has no text, so readers must find nothing on it.
    const std::string pdf = SaveDocument(dir, "text.pdf", {&french, nullptr, &vertical});
    // qpdf must find no problem in the structure of the file.
    testing::ExpectQpdfFindsNoProblem(pdf);

    std::string output;
    ASSERT_EQ(runCommand("pdftotext '" + pdf + "' -", &output), 0) << output;
    // Each text line is followed by a blank line and each page ends in a form feed; the empty
    // middle page gives a form feed alone.
    EXPECT_EQ(output, "Re\xC3\xA7u d'\xC3\xA9t\xC3\xA9 No\xC3\xABl\n\n\xC3\x80 payer: 12,50\xE2\x82\xAC \xF0\x9F\x98\x80\n\n\f\f"
                      "\xE6\x97\xA5\xE6\x9C\xAC abc\n\n\f");
    // mutool reads only page 1, and the check looks for the two lines anywhere in its output.
    ASSERT_EQ(runCommand("mutool draw -q -F txt -o - '" + pdf + "' 1", &output), 0) << output;
    EXPECT_NE(output.find("Re\xC3\xA7u d'\xC3\xA9t\xC3\xA9 No\xC3\xABl"), std::string::npos) << output;
    EXPECT_NE(output.find("\xC3\x80 payer: 12,50\xE2\x82\xAC \xF0\x9F\x98\x80"), std::string::npos) << output;

    const std::vector<std::vector<FoundWord>> pages = PopplerWords(pdf);
    ASSERT_EQ(pages.size(), 3u);
    ExpectWordsOverTheirBoxes(pages[0], french);
    // The page without text has an entry, but no words.
    EXPECT_TRUE(pages[1].empty());
    ExpectWordsOverTheirBoxes(pages[2], vertical);

    // One embedded font with a Unicode map serves every page.
    ASSERT_EQ(runCommand("pdffonts '" + pdf + "' | tail -n +3 | tr -s ' '", &output), 0) << output;
    // The squeezed line gives the name, the type, the encoding, embedded yes, subset no, Unicode
    // map yes, and object 13 0. The single line means one font object is shared by all pages.
    EXPECT_EQ(output, "PagimoTextLayer CID TrueType Identity-H yes no yes 13 0\n");
}

// Invisible text paints nothing: both renderers draw the pages as without it, and quietly.
TEST(TextLayerReaders, RenderThePagesAsWithoutText) {
    TempDir dir;
    const TPageText french = FrenchPage(), vertical = VerticalPage();
    const std::string withText = SaveDocument(dir, "text.pdf", {&french, &vertical});
    // The same pictures, since seeds follow page order, but with no text.
    const std::string without = SaveDocument(dir, "plain.pdf", {nullptr, nullptr});
    for (const std::string& pdf : {withText, without}) {
        const std::string name = pdf == withText ? "text" : "plain";
        std::string output;
        // mutool writes one PNG per page in place of %d.
        EXPECT_EQ(runCommand("mutool draw -q -r 72 -o '" + dir.file(name + "-%d.png") + "' '" + pdf + "'", &output), 0);
        EXPECT_EQ(testing::WithoutMupdfBuildNotice(output), "");
        // pdftoppm names its files after the prefix with the page number, so "-1.ppm" and "-2.ppm"
        // for two pages.
        EXPECT_EQ(runCommand("pdftoppm -r 36 '" + pdf + "' '" + dir.file(name) + "'", &output), 0);
        EXPECT_EQ(output, "");
    }
    for (const char* page : {"-1.png", "-2.png", "-1.ppm", "-2.ppm"}) {
        SCOPED_TRACE(page);
        const std::string rendered = readFile(dir.file(std::string("text") + page));
        // Real pictures, not empty files, so the equality that follows means something.
        EXPECT_GT(rendered.size(), 1000u);
        // The comparison is byte for byte, so any visible mark from the text changes the result.
        EXPECT_TRUE(rendered == readFile(dir.file(std::string("plain") + page)));
    }
}

}  // namespace
}  // namespace pagimo::pdf
