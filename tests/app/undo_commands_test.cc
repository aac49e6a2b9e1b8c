// Undo and redo of every command that changes pages, the keyboard shortcuts, and the question
// when the window closes with pages not saved.

#include "app/scan_fixture.h"
#include "app/window_fixture.h"
#include "app/window_shortcuts.h"
#include "support/pattern_page.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace pagimo::app::testing {
namespace {

using pagimo::testing::patternPage;

// The using declarations make these protected fixture members public, so the CommandCase lambdas,
// which get only a PageCommands&, can reach the window, the toolkit and the home folder.
class PageCommands : public WindowTest {
public:  // for the cases' commands
    using WindowTest::homeFile;
    using WindowTest::m_toolkit;
    using WindowTest::window;

protected:
    // One scanner and a window with four pages, then the second page (index 1) selected and shown,
    // so every case starts from the same strip.
    void SetUp() override {
        WindowTest::SetUp();
        setSources({"Scanner A"});
        createWindow(0);
        // Each page its own mark and size, so any mix-up shows.
        for (int i = 0; i < 4; ++i)
            pages().SetPageBitmap(pages().AppendPage(), patternPage(6 + i, 9 + i, static_cast<std::uint8_t>(10 + i)));
        showPage(1);
    }

public:
    imaging::TPageList& pages() { return window().Ii.Pages(); }
    // Selecting alone is not enough: iiClick runs the window's own strip-click handler so the
    // large view follows the selection.
    void showPage(int i) {
        pages().SelectPage(i);
        window().iiClick(window().Ii);
    }
    // Runs the shortcut as a window event; the inner assertion fails when the keys are not a
    // window shortcut, the outer one when the event reports errors. A failed assertion returns
    // only from press, so the test goes on.
    void press(const char* keys) {
        ASSERT_TRUE(window().RunEvent([&] { ASSERT_TRUE(RunWindowShortcut(window(), keys)) << keys; }))
            << joinLines(m_toolkit.Errors);
    }
    std::vector<imaging::TPageBitmap> snapshot() {
        std::vector<imaging::TPageBitmap> all;
        for (int i = 0; i < pages().PageCount(); ++i) all.push_back(*pages().PageBitmap(i));
        return all;
    }
    // The count is asserted first so the loop never indexes past `expected`; then the pages are
    // compared pixel by pixel, in order.
    void expectPages(const std::vector<imaging::TPageBitmap>& expected, const char* when) {
        ASSERT_EQ(pages().PageCount(), static_cast<int>(expected.size())) << when;
        for (int i = 0; i < pages().PageCount(); ++i)
            EXPECT_TRUE(pages().PageBitmap(i)->SameContent(expected[static_cast<std::size_t>(i)])) << when << ", page " << i;
    }
    // The large view shows the current page as it is.
    void expectViewFollows(const char* when) {
        const int current = pages().SelectedIndex();
        ASSERT_GE(current, 0) << when;
        ASSERT_TRUE(window().ImageView1.HasImage()) << when;
        EXPECT_TRUE(window().ImageView1.Image().SameContent(*pages().PageBitmap(current))) << when;
    }
};

// Name gives the test its name and picks the redo key; Run performs the command on the fixture.
struct CommandCase {
    const char* Name;
    const char* UndoName;  // as the undo button's hint names it
    std::function<void(PageCommands&)> Run;
};

class UndoCommand : public PageCommands, public ::testing::WithParamInterface<CommandCase> {};

// One command from the set-up strip; a single Ctrl+Z must restore all four pages exactly, redo
// must bring the changed strip back, and undo must still work after the redo.
TEST_P(UndoCommand, UndoRestoresEveryPageBitForBitAndRedoDoesItAgain) {
    const CommandCase& c = GetParam();
    const std::vector<imaging::TPageBitmap> before = snapshot();
    EXPECT_FALSE(window().num_undo.Enabled());
    c.Run(*this);
    const std::vector<imaging::TPageBitmap> after = snapshot();
    // The same page count with the same content page by page would mean the command did nothing,
    // and the undo checks below would prove nothing.
    ASSERT_FALSE(after.size() == before.size() &&
                 std::equal(after.begin(), after.end(), before.begin(),
                            [](const auto& a, const auto& b) { return a.SameContent(b); }))
        << "the command changed nothing";
    EXPECT_TRUE(window().num_undo.Enabled());
    EXPECT_EQ(window().num_undo.Hint(), std::string("Annuler : ") + c.UndoName + " (Ctrl+Z)");

    press("Ctrl+Z");
    expectPages(before, "after undo");
    expectViewFollows("after undo");
    EXPECT_FALSE(window().num_undo.Enabled());
    EXPECT_TRUE(window().num_redo.Enabled());

    // Among the cases only Paste starts with P, so Paste redoes with Ctrl+Y and every other case
    // with Ctrl+Shift+Z, which tests both redo keys.
    press(c.Name[0] == 'P' ? "Ctrl+Y" : "Ctrl+Shift+Z");
    expectPages(after, "after redo");
    expectViewFollows("after redo");
    press("Ctrl+Z");
    expectPages(before, "after the second undo");
}

INSTANTIATE_TEST_SUITE_P(
    PageCommands, UndoCommand,
    ::testing::Values(
        CommandCase{"Delete", "Suppression", [](PageCommands& t) { t.press("Del"); }},
        CommandCase{"DeleteSelection", "Suppression",
                    [](PageCommands& t) {
                        // Arguments 0 and 2 select a range starting at the first page, which the
                        // delete button then removes; the Delete case uses the Del key instead.
                        t.pages().SelectRange(0, 2);
                        t.window().num_del.Click();
                    }},
        CommandCase{"MoveUp", "Déplacement", [](PageCommands& t) { t.window().num_up.Click(); }},
        CommandCase{"MoveDown", "Déplacement", [](PageCommands& t) { t.window().num_down.Click(); }},
        CommandCase{"Rotate", "Rotation", [](PageCommands& t) { t.press("Ctrl+R"); }},
        CommandCase{"RotateClockwise", "Rotation", [](PageCommands& t) { t.press("Ctrl+Shift+R"); }},
        CommandCase{"Crop", "Recadrage",
                    [](PageCommands& t) {
                        t.window().ImageView1.SetSelection(TRect{1, 2, 5, 7});
                        t.window().num_crop.Click();
                    }},
        CommandCase{"Paste", "Collage",
                    [](PageCommands& t) {
                        t.m_toolkit.Clipboard = patternPage(3, 3, 99);
                        t.press("Ctrl+V");
                    }},
        CommandCase{"Load", "Ajout de fichiers",
                    [](PageCommands& t) {
                        const std::string file = t.homeFile("page.pgm");
                        // A binary PGM: header "P5", 3 by 2 pixels, maximum 255, then 6 bytes of
                        // grey 0x40, one per pixel.
                        pagimo::testing::writeFile(file, std::string("P5\n3 2\n255\n") + std::string(6, '\x40'));
                        t.m_toolkit.OpenDialogAnswers = {{file}};
                        t.press("Ctrl+O");
                    }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Five commands leave six snapshots; the loop counts step from 4 down to 0, so each Ctrl+Z must
// bring back the snapshot taken just before the command it undoes.
TEST_F(PageCommands, UndoGoesBackThroughSeveralCommandsInTurn) {
    std::vector<std::vector<imaging::TPageBitmap>> seen{snapshot()};
    for (const char* keys : {"Ctrl+R", "Del", "Ctrl+Shift+R", "Del"}) {
        press(keys);
        seen.push_back(snapshot());
    }
    window().num_up.Click();
    seen.push_back(snapshot());
    EXPECT_EQ(window().num_undo.Hint(), "Annuler : Déplacement (Ctrl+Z)");
    for (std::size_t step = seen.size() - 1; step-- > 0;) {
        press("Ctrl+Z");
        expectPages(seen[step], "stepping back");
    }
    EXPECT_FALSE(window().num_undo.Enabled());
    // Once everything is undone, redo is offered for the first command, the rotation, with both of
    // its keys in French.
    EXPECT_EQ(window().num_redo.Hint(), "Rétablir : Rotation (Ctrl+Maj+Z ou Ctrl+Y)");
}

// Redo is dropped as soon as another command follows an undo: the later Ctrl+Y finds nothing, and
// four pages remain because the delete is not done again.
TEST_F(PageCommands, ANewCommandAfterUndoEndsRedo) {
    press("Del");
    press("Ctrl+Z");
    ASSERT_TRUE(window().num_redo.Enabled());
    press("Ctrl+R");
    EXPECT_FALSE(window().num_redo.Enabled());
    press("Ctrl+Y");  // nothing to redo: nothing happens
    EXPECT_EQ(pages().PageCount(), 4);
}

TEST_F(PageCommands, ViewingCommandsAreNoStepsOfUndo) {
    for (const char* keys : {"Ctrl++", "Ctrl+-", "Ctrl+0", "Ctrl+1", "Ctrl+C"}) press(keys);
    showPage(3);
    EXPECT_FALSE(window().num_undo.Enabled());
}

struct ZoomCase {
    const char* Keys;
    double Factor;
};

class ZoomShortcut : public PageCommands, public ::testing::WithParamInterface<ZoomCase> {};

// Starting from 200, Ctrl++ and Ctrl+= give 220 and Ctrl+- gives 200/1.1, about 181.82;
// EXPECT_DOUBLE_EQ tolerates the rounding.
TEST_P(ZoomShortcut, StepsByATenth) {
    window().ImageView1.SetZoom(200.0);
    press(GetParam().Keys);
    EXPECT_DOUBLE_EQ(window().ImageView1.Zoom(), 200.0 * GetParam().Factor);
}

INSTANTIATE_TEST_SUITE_P(PageCommands, ZoomShortcut,
                         ::testing::Values(ZoomCase{"Ctrl++", 1.1}, ZoomCase{"Ctrl+=", 1.1},
                                           ZoomCase{"Ctrl+-", 1 / 1.1}));

// The width button must give a different zoom from Ctrl+0, or the test could not tell the two
// apart; after that, each key must return to exactly the zoom it stands for.
TEST_F(PageCommands, FitShortcutsDoWhatTheFitButtonsDo) {
    press("Ctrl+0");
    const double page = window().ImageView1.Zoom();
    window().num_fitwidth.Click();
    const double width = window().ImageView1.Zoom();
    ASSERT_NE(page, width);
    press("Ctrl+0");
    EXPECT_EQ(window().ImageView1.Zoom(), page);
    press("Ctrl+1");
    EXPECT_EQ(window().ImageView1.Zoom(), width);
}

// The expected bitmaps are copies of the shown page turned by the bitmap's own methods; the undo
// between the two presses makes the second turn start from the original page.
TEST_F(PageCommands, TheTurnsOfBothRotateKeysGoOppositeWays) {
    imaging::TPageBitmap left = *pages().PageBitmap(1);
    imaging::TPageBitmap right = left;
    left.Rotate90CounterClockwise();
    right.Rotate90Clockwise();
    press("Ctrl+R");
    EXPECT_TRUE(pages().PageBitmap(1)->SameContent(left));
    press("Ctrl+Z");
    press("Ctrl+Shift+R");
    EXPECT_TRUE(pages().PageBitmap(1)->SameContent(right));
}

// Del still counts as a window shortcut (press asserts that) but deletes nothing while the button
// is disabled; a key the window has no shortcut for returns false.
TEST_F(PageCommands, AShortcutOfADisabledButtonDoesNothing) {
    window().num_del.SetEnabled(false);
    press("Del");
    EXPECT_EQ(pages().PageCount(), 4);
    EXPECT_FALSE(RunWindowShortcut(window(), "Ctrl+Q")) << "not one of the window's";
}

// Ctrl+S saves through the queued answer and clears the unsaved state, Ctrl+Shift+S opens a second
// save dialog, and an undo after saving leaves the pages unsaved again.
TEST_F(PageCommands, SaveShortcutsSaveAndTheUndoStepsStay) {
    press("Del");
    const std::string file = homeFile("out.tif");
    m_toolkit.SaveDialogAnswers = {file};
    press("Ctrl+S");
    ASSERT_TRUE(std::filesystem::exists(file)) << joinLines(window().Memo1.Lines());
    EXPECT_FALSE(window().HasUnsavedPages());
    press("Ctrl+Shift+S");
    EXPECT_EQ(m_toolkit.SaveDialogs.size(), 2u);
    press("Ctrl+Z");
    EXPECT_EQ(pages().PageCount(), 4);
    EXPECT_TRUE(window().HasUnsavedPages()) << "the document differs from the file now";
}

// Answers queued for the quit question, whether a file name is queued for the save dialog, and
// whether the window should close and the file should exist.
struct QuitCase {
    const char* Name;
    std::vector<TQuitChoice> Answers;
    bool SaveDialogAnswered;
    bool Closes;
    bool Saved;
};

class QuitQuestion : public PageCommands, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitQuestion, UnsavedPagesAreSavedDiscardedOrKept) {
    const QuitCase& c = GetParam();
    m_toolkit.QuitAnswers = {c.Answers.begin(), c.Answers.end()};
    const std::string file = homeFile("kept.tif");
    if (c.SaveDialogAnswered) m_toolkit.SaveDialogAnswers = {file};
    window().num_quit.Click();
    ASSERT_EQ(m_toolkit.QuitQuestions.size(), 1u);
    EXPECT_EQ(m_toolkit.QuitQuestions[0].Text,
              "Les 4 pages n'ont pas été enregistrées. Les enregistrer avant de quitter ?");
    EXPECT_EQ(window().Closed(), c.Closes);
    EXPECT_EQ(std::filesystem::exists(file), c.Saved);
    // In SaveCancelled, Save is chosen but the save dialog gets no name, so the window stays open,
    // no file is written and all four pages remain.
    if (!c.Closes) {
        EXPECT_EQ(pages().PageCount(), 4) << "a window that stays keeps its pages";
    }
}

INSTANTIATE_TEST_SUITE_P(PageCommands, QuitQuestion,
                         ::testing::Values(QuitCase{"Cancel", {TQuitChoice::Cancel}, false, false, false},
                                           QuitCase{"Discard", {TQuitChoice::Discard}, false, true, false},
                                           QuitCase{"Save", {TQuitChoice::Save}, true, true, true},
                                           QuitCase{"SaveCancelled", {TQuitChoice::Save}, false, false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PageCommands, NoQuestionWithoutUnsavedPages) {
    m_toolkit.SaveDialogAnswers = {homeFile("out.pdf")};
    press("Ctrl+S");
    showPage(2);  // looking at pages changes nothing
    window().num_quit.Click();
    EXPECT_TRUE(m_toolkit.QuitQuestions.empty());
    EXPECT_TRUE(window().Closed());
}

// The discarded window's session path leads to the folder that holds the sessions; a new window
// then runs its posted tasks without a recovery question, and that folder must hold only the new
// session.
TEST_F(PageCommands, DiscardedPagesAreNotOfferedAgainAtTheNextStart) {
    const std::string session = pages().SessionPath();
    ASSERT_FALSE(session.empty());
    m_toolkit.QuitAnswers = {TQuitChoice::Discard};
    window().num_quit.Click();
    ASSERT_TRUE(window().Closed());
    const std::filesystem::path root = std::filesystem::path(session).parent_path();
    createWindow(0);
    m_toolkit.RunPosted();
    EXPECT_TRUE(m_toolkit.RecoveryQuestions.empty());
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(root)) folders.push_back(entry.path().string());
    EXPECT_EQ(folders, std::vector<std::string>{pages().SessionPath()}) << "only the new window's session is left";
}

// Two strip pages, then the scanner gives three pages 40 wide; scanned() counts pages of that
// width, so undo must remove the three scanned pages and redo must bring them back.
TEST_F(ScanTest, UndoOfAScanTakesItsPagesAwayAndRedoBringsThemBack) {
    TForm1& form = startWindow(0);
    stripPages(2);
    scannerPages(3, 40, 12, 24);
    // Unlike the fixture's press, this one ignores whether the keys were a shortcut and fails only
    // when the event fails.
    const auto press = [&form](const char* keys) { ASSERT_TRUE(form.RunEvent([&] { RunWindowShortcut(form, keys); })); };
    press("F5");
    settle();
    imaging::TPageList& pages = form.Ii.Pages();
    ASSERT_EQ(pages.PageCount(), 5);
    EXPECT_EQ(form.num_undo.Hint(), "Annuler : Numérisation (Ctrl+Z)");
    const auto scanned = [&pages] {
        int count = 0;
        for (int i = 0; i < pages.PageCount(); ++i) count += pages.PageBitmap(i)->Width() == 40;
        return count;
    };
    press("Ctrl+Z");
    EXPECT_EQ(pages.PageCount(), 2);
    EXPECT_EQ(scanned(), 0);
    press("Ctrl+Y");
    EXPECT_EQ(pages.PageCount(), 5);
    EXPECT_EQ(scanned(), 3);
}

}  // namespace
}  // namespace pagimo::app::testing
