// A page of known text saved with recognition on, read back as a user's tools read it: the words
// come out of pdftotext as they were drawn, each over the place the picture shows it, and the
// document looks exactly as it does without the text.

#include "drawn/text_page.h"
#include "imaging/page_strip_io.h"
#include "support/temp_dir.h"
#include "tiff/tiff_save.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace pagimo::ocr::testing {
namespace {

using pagimo::testing::runCommand;

constexpr double kMaxWordErrorRate = 0.02;
constexpr double kPlacementPoints = 2.0;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string saveProgram() {
    if (const char* build = std::getenv("PAGIMO_BINARY_DIR")) return std::string(build) + "/pagimo-save";
    return "pagimo-save";
}

struct TPlacedWord {
    std::string Text;
    double Left, Top, Right, Bottom;  // points from the page's top left
};

// The words of pdftotext -bbox, with their boxes.
std::vector<TPlacedWord> placedWords(const std::string& html) {
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<TPlacedWord> words;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        words.push_back({m[5].str(), std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str()),
                         std::stod(m[4].str())});
    }
    return words;
}

class SearchablePdf : public ::testing::Test {
protected:
    void SetUp() override {
        m_page = DrawTextPage(imaging::pf1g);
        imaging::TPageStripIO io;
        const int k = io.Pages().AppendPage();
        io.Pages().SetPageBitmap(k, imaging::TPageBitmap(m_page.Bitmap));
        imaging::TImageParams& params = io.Pages().PageParams(k);
        params.BitsPerSample = 1;
        params.SamplesPerPixel = 1;
        params.DpiX = params.DpiY = kPageDpi;
        params.TiffCompressionMode = imaging::TiffCompressG4;
        tiff::SavePagesToTiffFile(io, file("page.tif"), false);
    }
    std::string file(const std::string& name) const { return m_dir.file(name); }
    // Runs pagimo-save; its status and what it said.
    int save(const std::string& options, const std::string& output, std::string& said) {
        return runCommand(quoted(saveProgram()) + " " + options + " " + quoted(file(output)) + " " + quoted(file("page.tif")) +
                              " 2>&1",
                          &said);
    }

    pagimo::testing::TempDir m_dir;
    TTextPage m_page;
};

TEST_F(SearchablePdf, TheWordsReadBackWhereThePictureShowsThem) {
    std::string said;
    ASSERT_EQ(save("--ocr=fra+eng", "text.pdf", said), 0) << said;

    ASSERT_EQ(runCommand("pdftotext -enc UTF-8 " + quoted(file("text.pdf")) + " -", &said), 0) << said;
    const std::vector<std::string> drawn = WordsOf(m_page.Words);
    EXPECT_LE(static_cast<double>(WordErrors(drawn, WordsOf(said))), kMaxWordErrorRate * drawn.size()) << said;

    // Where the picture shows a word: the picture is drawn from the page's top left corner at the
    // resolution pdfimages reads off the page.
    ASSERT_EQ(runCommand("pdfimages -list " + quoted(file("text.pdf")), &said), 0) << said;
    std::smatch image;
    ASSERT_TRUE(std::regex_search(said, image, std::regex("\\n +1 +0 +image +[0-9]+ +[0-9]+ +[a-z]+ +[0-9]+ +[0-9]+ +[a-z0-9]+ +[a-z]+ "
                                                          "+[0-9]+ +[0-9]+ +([0-9]+) +([0-9]+) ")))
        << said;
    const double across = 72.0 / std::stod(image[1].str());
    const double down = 72.0 / std::stod(image[2].str());

    ASSERT_EQ(runCommand("pdftotext -enc UTF-8 -bbox " + quoted(file("text.pdf")) + " -", &said), 0) << said;
    const std::vector<TPlacedWord> placed = placedWords(said);
    for (const TDrawnWord& word : m_page.Words) {
        const double left = word.Box.Left * across, right = word.Box.Right * across;
        const double top = word.Box.Top * down, bottom = word.Box.Bottom * down;
        const auto found = std::find_if(placed.begin(), placed.end(), [&](const TPlacedWord& p) {
            return p.Text == word.Text && std::abs(p.Left - left) <= kPlacementPoints && p.Top <= bottom && p.Bottom >= top;
        });
        std::ostringstream where;
        where << word.Text << " drawn at " << left << "," << top << " - " << right << "," << bottom;
        if (found == placed.end()) {
            ADD_FAILURE() << where.str() << " is not found over its picture";
            continue;
        }
        where << "; text at " << found->Left << "," << found->Top << " - " << found->Right << "," << found->Bottom;
        EXPECT_NEAR(found->Right, right, kPlacementPoints) << where.str();
        // Down the page the text spans its line (the font's ascent and descent), which holds the
        // word's ink whatever its letters.
        EXPECT_LE(found->Top, top + kPlacementPoints) << where.str();
        EXPECT_GE(found->Bottom, bottom - kPlacementPoints) << where.str();
        EXPECT_LE(found->Bottom - found->Top, 2 * (bottom - top) + kPlacementPoints) << where.str();
    }
}

TEST_F(SearchablePdf, IsSoundAndLooksAsWithoutText) {
    std::string said;
    ASSERT_EQ(save("--ocr", "text.pdf", said), 0) << said;
    ASSERT_EQ(save("", "picture.pdf", said), 0) << said;
    ASSERT_EQ(runCommand("qpdf --check " + quoted(file("text.pdf")) + " 2>&1", &said), 0) << said;
    EXPECT_NE(said.find("No syntax or stream encoding errors found"), std::string::npos) << said;

    for (const char* name : {"text", "picture"})
        ASSERT_EQ(runCommand("mutool draw -q -r 100 -o " + quoted(file(std::string(name) + ".pnm")) + " " +
                             quoted(file(std::string(name) + ".pdf")) + " 2>&1"),
                  0)
            << name;
    const std::string withText = pagimo::testing::readFile(file("text.pnm"));
    EXPECT_FALSE(withText.empty());
    EXPECT_TRUE(withText == pagimo::testing::readFile(file("picture.pnm"))) << "the text layer shows";
    // And the layer is there: without it, nothing would be searchable.
    ASSERT_EQ(runCommand("pdftotext " + quoted(file("picture.pdf")) + " -", &said), 0);
    EXPECT_TRUE(WordsOf(said).empty()) << said;
}

}  // namespace
}  // namespace pagimo::ocr::testing
