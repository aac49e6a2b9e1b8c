// The invisible text layer of image pages, read back by poppler, mupdf and qpdf.

#include "imaging/image_params.h"
#include "imaging/page_text.h"
#include "pdf/pdf_builder.h"
#include "pdf_pages.h"
#include "pdf_reader_checks.h"
#include "pdf_test_support.h"
#include "platform/guid.h"
#include "platform/stream.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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

const platform::Guid kFixedId{0x01234567, 0x89ab, 0xcdef, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
const platform::LocalDateTime kDate{2026, 12, 10, 14, 30, 5, 0};

// 850 x 1100 pixels on Letter: 0.72 points a pixel both ways, no margin.
constexpr std::int32_t kPageWidth = 850;
constexpr std::int32_t kPageHeight = 1100;

TTextLine Line(TTextBox box, std::int32_t baseline, std::vector<TTextWord> words) { return {box, baseline, std::move(words)}; }
TTextWord Word(const char* text, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    return {text, {left, top, right, bottom}, 90};
}

// Two sizes, French accents and a character beyond the BMP.
TPageText FrenchPage() {
    TPageText text;
    text.Width = kPageWidth;
    text.Height = kPageHeight;
    text.Lines.push_back(Line({100, 100, 700, 150}, 140, {Word("Reçu", 100, 100, 260, 150), Word("d'été", 300, 100, 480, 150),
                                                       Word("Noël", 520, 100, 700, 150)}));
    text.Lines.push_back(Line({100, 300, 600, 320}, 316, {Word("À", 100, 300, 115, 320), Word("payer:", 125, 300, 200, 320),
                                                       Word("12,50\xE2\x82\xAC", 210, 300, 300, 320),
                                                       Word("\xF0\x9F\x98\x80", 320, 300, 340, 320)}));
    return text;
}

std::string SaveDocument(const TempDir& dir, const std::string& name, const TPageText* text) {
    TPDFBuilder builder;
    TImageParams params;
    params.SetPdfPaperSize(imaging::PdfPaperUSLetter);
    builder.AddImagePage(testing::BilevelPage(kPageWidth, kPageHeight), params, {}, text);
    const std::string path = dir.file(name);
    platform::FileStream out(path, platform::FileMode::Create);
    builder.SaveToStream(out, {}, kDate);
    out.finish();
    return path;
}

TEST(TextLayer, Scratch) {
    platform::ScopedFixedGuid id(kFixedId);
    TempDir dir;
    const TPageText text = FrenchPage();
    const std::string pdf = SaveDocument(dir, "text.pdf", &text);
    std::string output;
    runCommand("cp '" + pdf + "' /tmp/x/text.pdf; pdftotext '" + pdf + "' - ; pdftotext -bbox '" + pdf + "' - ; pdffonts '" + pdf + "'; qpdf --check '" + pdf + "'; mutool draw -o /tmp/x/a.png -r 72 '" + pdf + "'", &output);
    std::cout << output;
}

}  // namespace
}  // namespace pagimo::pdf
