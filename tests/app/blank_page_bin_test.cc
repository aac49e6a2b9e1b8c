// The blank pages set aside: the button under the strip counts them in the window's language,
// its dialog shows them, and the pages chosen there go back where they stood as one step to
// undo.

#include "app/language_file.h"
#include "app/window_fixture.h"
#include "support/interface_language.h"
#include "support/pattern_page.h"

#include <gtest/gtest.h>

#include <vector>

namespace pagimo::app::testing {
namespace {

using pagimo::testing::markOf;
using pagimo::testing::patternPage;

// Each test calls start() to get a window with five pages, then bins pages and reads them back
// through marks(); the page a mark names is the page first placed at that index, so marks always
// tell which original pages are left and in what order.
class BlankPageBin : public WindowTest {
protected:
    // A window in `language` with pages marked 0..4, page 0 shown.
    void start(const char* language = "FRA") {
        setSources({"Scanner A"});
        writeSettings(std::string("Langue=") + language + "\r\n");
        writeLanguageFile(pagimo::testing::shippedLanguageFile());
        createWindow(0);
        // Page i is 6+i by 9+i pixels and is marked i, so each page can be told apart by its mark
        // after any reordering.
        for (int i = 0; i < 5; ++i)
            pages().SetPageBitmap(pages().AppendPage(), patternPage(6 + i, 9 + i, static_cast<std::uint8_t>(i)));
        pages().SelectPage(0);
        window().iiClick(window().Ii);
    }
    imaging::TPageList& pages() { return window().Ii.Pages(); }
    // The pages by their marks: "0 1 2".
    std::string marks() {
        // Binning index 1 of a fresh list, for example, leaves the text "0 2 3 4".
        std::string text;
        for (int i = 0; i < pages().PageCount(); ++i)
            text += (i > 0 ? " " : "") + std::to_string(markOf(*pages().PageBitmap(i)));
        return text;
    }
    // The answer is queued before the click: it is the list of positions in the dialog's page list
    // that the scripted dialog chooses to put back, and an empty list stands for closing it
    // unchosen. The assertion fails if the click's event does not run, and it prints every toolkit
    // error.
    void openBin(std::vector<int> answer) {
        m_toolkit.BinAnswers.push_back(std::move(answer));
        ASSERT_TRUE(window().RunEvent([this] { window().num_corbeille.Click(); })) << joinLines(m_toolkit.Errors);
    }
};

TEST_F(BlankPageBin, TheButtonCountsThePagesInTheWindowsLanguage) {
    // The same steps run once for each language, with the button's caption expected for an empty
    // bin and for two binned pages.
    for (const auto& [language, empty, two] : {std::tuple{"FRA", "Pages vides : 0", "Pages vides : 2"},
                                               std::tuple{"ANG", "Blank pages: 0", "Blank pages: 2"}}) {
        SCOPED_TRACE(language);
        start(language);
        EXPECT_EQ(window().num_corbeille.Caption(), empty);
        EXPECT_FALSE(window().num_corbeille.Enabled());
        // After index 1 is binned, index 2 holds the page marked 3, so these two calls bin marks 1
        // and 3.
        pages().BinPage(1);
        pages().BinPage(2);
        EXPECT_EQ(window().num_corbeille.Caption(), two);
        EXPECT_TRUE(window().num_corbeille.Enabled());
        // Index 0 is put back twice because the bin's list shrinks after each call; once the bin
        // is empty the button is disabled again.
        pages().PutBack(0);
        pages().PutBack(0);
        EXPECT_FALSE(window().num_corbeille.Enabled());
    }
}

TEST_F(BlankPageBin, TheDialogShowsTheBinnedPagesAndPutsBackTheChosenOnes) {
    start();
    // This bins mark 3 first and then mark 1, so the dialog lists the most recent first: mark 1 is
    // second, captioned as old position 2.
    pages().BinPage(3);
    pages().BinPage(1);
    // Choosing entry 1 puts back mark 1 only, so mark 3 stays in the bin.
    openBin({1});
    ASSERT_EQ(m_toolkit.BinQuestions.size(), 1u);
    const TBinQuestion& question = m_toolkit.BinQuestions[0];
    EXPECT_EQ(question.PutBack, "Remettre");
    ASSERT_EQ(question.Pages.size(), 2u);
    EXPECT_EQ(question.Pages[0].Caption, "Était la page 4");
    EXPECT_EQ(question.Pages[1].Caption, "Était la page 2");
    ASSERT_NE(question.Pages[1].Thumbnail, nullptr);
    EXPECT_EQ(question.Pages[1].Thumbnail->PixelFormat(), imaging::pf24RGB);

    // Mark 1 returns to index 1, where it stood, and becomes the selected page.
    EXPECT_EQ(marks(), "0 1 2 4");
    EXPECT_EQ(pages().SelectedIndex(), 1);
    EXPECT_TRUE(window().ImageView1.Image().SameContent(*pages().PageBitmap(1))) << "the page put back is shown";
    EXPECT_EQ(window().num_corbeille.Caption(), "Pages vides : 1");
    EXPECT_EQ(window().num_undo.Hint(), "Annuler : Remise des pages vides (Ctrl+Z)");

    // Undo bins mark 1 again, and redo puts it back, as a single step each way.
    window().num_undo.Click();
    EXPECT_EQ(marks(), "0 2 4") << "undone, the page is binned again";
    EXPECT_EQ(pages().BinnedCount(), 2);
    window().num_redo.Click();
    EXPECT_EQ(marks(), "0 1 2 4");
}

TEST_F(BlankPageBin, PagesFromOnePlaceGoBackInTheirOrder) {
    start();
    // Each call bins whatever has moved into index 1, so marks 1, 2 and 3 go in that order.
    pages().BinPage(1);
    pages().BinPage(1);
    pages().BinPage(1);
    // The choice is given out of order, yet the pages return in their first order.
    openBin({2, 0, 1});
    EXPECT_EQ(marks(), "0 1 2 3 4");
    EXPECT_EQ(pages().BinnedCount(), 0);
}

TEST_F(BlankPageBin, ClosingTheDialogChangesNothing) {
    start();
    pages().BinPage(2);
    // The undo history is cleared so that a disabled undo button shows the closed dialog added no
    // step.
    pages().ClearUndo();
    openBin({});
    EXPECT_EQ(m_toolkit.BinQuestions.size(), 1u);
    EXPECT_EQ(marks(), "0 1 3 4");
    EXPECT_EQ(pages().BinnedCount(), 1);
    EXPECT_FALSE(window().num_undo.Enabled());
}

TEST_F(BlankPageBin, AnEmptyBinAsksNothing) {
    start();
    // An answer is queued, but with an empty bin no question is shown and the pages do not change.
    openBin({0});
    EXPECT_TRUE(m_toolkit.BinQuestions.empty());
    EXPECT_EQ(marks(), "0 1 2 3 4");
}

}  // namespace
}  // namespace pagimo::app::testing
