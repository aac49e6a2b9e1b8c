// Recognition of a page of known text in each pixel format the page store holds, and the
// engine's refusals: a language whose data is not installed, a languages setting that is not one.

#include "ocr/languages.h"
#include "ocr/ocr_error.h"
#include "ocr/recognizer.h"
#include "ocr/recognizer_pool.h"
#include "drawn/text_page.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

namespace pagimo::ocr::testing {
namespace {

using imaging::TPageText;
using imaging::TTextWord;

// Scaled by the drawn page's 56 words, this allows 0.02 × 56 = 1.12, so at most one word error.
constexpr double kMaxWordErrorRate = 0.02;
// Applies separately to each of the four edges compared by near().
constexpr int kBoxTolerance = 4;  // pixels: anti-aliasing and thresholding move an edge a little

// Flattens the words in line order, so they can be searched without regard to which line holds
// them.
std::vector<TTextWord> wordsOf(const TPageText& text) {
    std::vector<TTextWord> words;
    for (const imaging::TTextLine& line : text.Lines) words.insert(words.end(), line.Words.begin(), line.Words.end());
    return words;
}

// Two boxes match when every edge differs by at most kBoxTolerance. For example, left edges 100
// and 104 match, but 100 and 105 do not.
bool near(const imaging::TTextBox& a, const imaging::TTextBox& b) {
    return std::abs(a.Left - b.Left) <= kBoxTolerance && std::abs(a.Top - b.Top) <= kBoxTolerance &&
           std::abs(a.Right - b.Right) <= kBoxTolerance && std::abs(a.Bottom - b.Bottom) <= kBoxTolerance;
}

// The same drawn page is recognized once for each pixel format listed in INSTANTIATE_TEST_SUITE_P.
class RecognizedPage : public ::testing::TestWithParam<imaging::TPixelFormat> {};

TEST_P(RecognizedPage, ReadsTheWordsWhereTheyWereDrawn) {
    const TTextPage page = DrawTextPage(GetParam());
    TRecognizer recognizer(kDefaultLanguages);
    const TPageText text = recognizer.Recognize(page.Bitmap, kPageDpi);

    EXPECT_EQ(text.Width, page.Bitmap.Width());
    EXPECT_EQ(text.Height, page.Bitmap.Height());
    EXPECT_EQ(text.Direction, imaging::TTextDirection::LeftToRight);
    // `seen` collects every word read, separated by spaces, to print on failure.
    const std::vector<TTextWord> read = wordsOf(text);
    std::string seen;
    for (const TTextWord& word : read) seen += word.Text + " ";
    EXPECT_LE(static_cast<double>(WordErrors(WordsOf(page.Words), WordsOf(text))), kMaxWordErrorRate * page.Words.size())
        << seen;

    // Each word read as drawn lies where it was drawn, with the engine's confidence in it.
    std::size_t placed = 0;
    // Each drawn word is looked up by both its text and its box. A word misread or misplaced is
    // skipped here and instead falls short in `placed`.
    for (const TDrawnWord& drawn : page.Words) {
        const auto found = std::find_if(read.begin(), read.end(), [&](const TTextWord& word) {
            return word.Text == drawn.Text && near(word.Box, drawn.Box);
        });
        if (found == read.end()) continue;
        ++placed;
        // Confidence is checked to lie above 50 and at most 100.
        EXPECT_GT(found->Confidence, 50.0f) << drawn.Text;
        EXPECT_LE(found->Confidence, 100.0f) << drawn.Text;
    }
    // With 56 drawn words, placed must reach at least 0.98 × 56 = 54.88, so at least 55 words must
    // be found in place.
    EXPECT_GE(static_cast<double>(placed), (1.0 - kMaxWordErrorRate) * page.Words.size()) << seen;

    // Seven lines, each holding its words, with its baseline inside its box.
    ASSERT_EQ(text.Lines.size(), 7u) << seen;
    for (const imaging::TTextLine& line : text.Lines) {
        // The baseline must lie strictly below the top of the box and no lower than its bottom.
        EXPECT_GT(line.Baseline, line.Box.Top);
        EXPECT_LE(line.Baseline, line.Box.Bottom);
        for (const TTextWord& word : line.Words) {
            // Words may overhang their line's box by up to kBoxTolerance on either side.
            EXPECT_GE(word.Box.Left, line.Box.Left - kBoxTolerance) << word.Text;
            EXPECT_LE(word.Box.Right, line.Box.Right + kBoxTolerance) << word.Text;
        }
    }
    // The title's letters stand taller than the body's.
    const auto height = [](const imaging::TTextLine& line) { return line.Box.Bottom - line.Box.Top; };
    // The height is compared in integer arithmetic. For example, a 40-pixel body line requires a
    // title taller than 60 pixels.
    EXPECT_GT(height(text.Lines[0]), height(text.Lines[1]) * 3 / 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecognizedPage, ::testing::Values(imaging::pf1g, imaging::pf8g, imaging::pf24RGB),
                         [](const auto& info) {
                             // Names each instance after its format, so a failure reads as
                             // Formats/RecognizedPage.ReadsTheWordsWhereTheyWereDrawn/Grey.
                             return info.param == imaging::pf1g ? "Bilevel" : info.param == imaging::pf8g ? "Grey" : "Colour";
                         });

TEST(Recognizer, APageWithoutTextHasNoLines) {
    imaging::TPageBitmap blank(600, 400, imaging::pf8g);
    // Every pixel is set to 0xFF, which is white in 8-bit grey.
    blank.Fill(0xFF);
    TRecognizer recognizer("eng");
    // A blank page still reports its size in Width and Height, with no lines.
    const TPageText text = recognizer.Recognize(blank, kPageDpi);
    EXPECT_TRUE(text.Lines.empty());
    EXPECT_EQ(text.Width, 600);
    EXPECT_EQ(text.Height, 400);
}

TEST(Recognizer, AnEmptyPageIsAFailure) {
    TRecognizer recognizer("eng");
    // A default-constructed TPageBitmap is the empty page.
    EXPECT_THROW(recognizer.Recognize(imaging::TPageBitmap(), kPageDpi), TRecognitionError);
}

// The engine takes its data from TESSDATA_PREFIX; a folder holding only French data stands for
// a machine where only tesseract-ocr-fra is installed.
class OnlyFrenchInstalled : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is taken from an engine built before TESSDATA_PREFIX changes, so the link
        // points at the real French data.
        const std::string installed = TRecognizer("fra").DataFolder();
        std::filesystem::create_symlink(std::filesystem::path(installed) / "fra.traineddata",
                                        std::filesystem::path(m_data.path()) / "fra.traineddata");
        // Any previous value is kept so TearDown can restore it. Without a previous value,
        // TearDown unsets the variable instead, so later tests do not read from this temporary
        // folder.
        if (const char* old = std::getenv("TESSDATA_PREFIX")) m_previous = old;
        setenv("TESSDATA_PREFIX", m_data.path().c_str(), 1);
    }
    void TearDown() override {
        if (m_previous)
            setenv("TESSDATA_PREFIX", m_previous->c_str(), 1);
        else
            unsetenv("TESSDATA_PREFIX");
    }

    pagimo::testing::TempDir m_data;
    std::optional<std::string> m_previous;
};

TEST_F(OnlyFrenchInstalled, AMissingLanguageNamesItsPackage) {
    // Each setting includes a language with no data here. The expected error names the missing
    // code, not the first code given: deu for the first three settings, eng for fra+eng.
    for (const char* languages : {"deu", "fra+deu", "deu+fra", "fra+eng"}) {
        try {
            TRecognizer recognizer(languages);
            ADD_FAILURE() << languages << " started";
        } catch (const TMissingLanguage& missing) {
            const std::string expected = std::string(languages) == "fra+eng" ? "eng" : "deu";
            EXPECT_EQ(missing.Language(), expected) << languages;
            EXPECT_EQ(missing.Package(), "tesseract-ocr-" + expected);
            // what() carries the English advice and Message(false) the French, and each names the
            // package to install.
            EXPECT_NE(std::string(missing.what()).find("install the package tesseract-ocr-" + expected), std::string::npos);
            EXPECT_NE(missing.Message(false).find("installez le paquet tesseract-ocr-" + expected), std::string::npos);
        }
    }
    // Shows that the folder itself works: French alone still starts.
    EXPECT_NO_THROW(TRecognizer("fra"));
}

// Pages read on two threads at once each get their own engine, and the same text as one engine
// alone reads.
TEST(RecognizerPool, ThreadsReadingAtOnceBorrowEnginesOfTheirOwn) {
    const TTextPage page = DrawTextPage(imaging::pf1g);
    TRecognizerPool pool("fra+eng");
    // One engine exists once the pool is built.
    EXPECT_EQ(pool.EngineCount(), 1u);
    const TPageText alone = TRecognizer("fra+eng").Recognize(page.Bitmap, kPageDpi);
    TPageText first, second;
    // Two Recognize calls overlap on two threads, and each result must equal what a lone
    // TRecognizer reads.
    std::thread other([&] { second = pool.Recognize(page.Bitmap, kPageDpi); });
    first = pool.Recognize(page.Bitmap, kPageDpi);
    other.join();
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
    // A second engine may be added for the overlapping call, but no more than that.
    EXPECT_LE(pool.EngineCount(), 2u);
    // The pool refuses an unknown language when it is constructed.
    EXPECT_THROW(TRecognizerPool("zzz"), TMissingLanguage);
}

TEST(MissingLanguage, PackageNamesTakeHyphens) {
    // The underscore in the code becomes a hyphen in the package name.
    EXPECT_EQ(TMissingLanguage("chi_sim").Package(), "tesseract-ocr-chi-sim");
}

TEST(Languages, CodesJoinedByPlusAreSplit) {
    EXPECT_EQ(SplitLanguages("fra+eng"), (std::vector<std::string>{"fra", "eng"}));
    EXPECT_EQ(SplitLanguages("chi_sim"), (std::vector<std::string>{"chi_sim"}));
}

TEST(Languages, AnythingElseIsRefusedBeforeTheEngineSeesIt) {
    // The refused settings cover empty parts, upper case, separators other than '+', path pieces,
    // a newline, a 201-character setting, and an embedded NUL. The length-7 constructor keeps the
    // NUL, which a C string would cut off.
    for (const std::string& bad : std::vector<std::string>{"", "+", "fra+", "+fra", "fra++eng", "FRA", "fra eng", "fra,eng", "../fra",
                                  "/tmp/x", "fra\neng", std::string(201, 'a'), std::string("fra\0eng", 7)}) {
        EXPECT_THROW(SplitLanguages(bad), TBadLanguages) << bad;
        // The recognizer's constructor throws the same error as SplitLanguages for every bad
        // setting.
        EXPECT_THROW(TRecognizer{bad}, TBadLanguages) << bad;
    }
    try {
        SplitLanguages("fra;eng");
        ADD_FAILURE();
    } catch (const TBadLanguages& bad) {
        // Both forms of the message quote the refused setting as it was given.
        EXPECT_NE(bad.Message(true).find("\"fra;eng\""), std::string::npos);
        EXPECT_NE(bad.Message(false).find("\"fra;eng\""), std::string::npos);
    }
}

}  // namespace
}  // namespace pagimo::ocr::testing
