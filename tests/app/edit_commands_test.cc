// Page editing and viewing commands on the strip and the large view.

#include "app/window_fixture.h"
#include "support/page_order.h"
#include "support/pattern_page.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pagimo::app::testing {
namespace {

using pagimo::testing::markOf;
using pagimo::testing::patternPage;

// Fixture for the editing tests: one source named Scanner A and a window built with no arguments,
// which FormCreateTest.InteractiveStartWithoutSettings shows is the interactive mode, so no timer
// or settings get in the way.
class EditCommands : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        setSources({"Scanner A"});
        createWindow(0);
    }
    imaging::TPageList& pages() { return window().Ii.Pages(); }
    // Page i carries mark i, so after addPages(n) mark(k) == k. Later checks read marks to tell
    // which original page now sits at an index.
    void addPages(int count, std::int32_t width = 4, std::int32_t height = 6) {
        for (int i = 0; i < count; ++i)
            pages().SetPageBitmap(pages().AppendPage(), patternPage(width, height, static_cast<std::uint8_t>(i)));
    }
    // Reads back the mark that patternPage wrote into page `page`'s bitmap. This is how a test
    // follows a page after moves, deletes and inserts.
    std::uint8_t mark(int page) { return markOf(*pages().PageBitmap(page)); }
    // Page i current and shown in the large view, as after a click on its thumbnail.
    void showPage(int i) {
        pages().SelectPage(i);
        window().iiClick(window().Ii);
    }
    // RunEvent reports whether the event ended without errors. The assertion makes any error a
    // failure and prints the collected error texts.
    void click(TControl& control) { ASSERT_TRUE(window().RunEvent([&] { control.Click(); })) << joinLines(m_toolkit.Errors); }
    // A grey file of one page `width` pixels wide, every pixel `grey`.
    std::string greyFile(const std::string& name, int width, char grey) {
        const std::string file = homeFile(name);
        // A binary PGM header (P5, width, height 2, maxval 255) followed by 2 * width bytes. For
        // example, width 9 gives "P5\n9 2\n255\n" and then 18 bytes of `grey`.
        pagimo::testing::writeFile(file, "P5\n" + std::to_string(width) + " 2\n255\n" + std::string(2 * width, grey));
        return file;
    }
    // The pages' widths in strip order; the grey files above tell each other apart by theirs.
    std::vector<int> widths() {
        std::vector<int> all;
        // Gathers the width of each page in index order, so one vector comparison checks both
        // which grey files went in and where they went.
        for (int i = 0; i < pages().PageCount(); ++i) all.push_back(pages().PageWidth(i));
        return all;
    }
    std::vector<imaging::TPageBitmap> bitmaps() { return pagimo::testing::pageBitmaps(pages()); }
    ::testing::AssertionResult holdsInOrder(const std::vector<imaging::TPageBitmap>& originals,
                                            const std::vector<int>& order) {
        // Compares the strip with `originals`: position k must hold the bitmap
        // originals[order[k]].
        return pagimo::testing::holdsInOrder(pages(), originals, order);
    }
};

// With pages 0..2 and page 2 current, num_down at the last page changes nothing. num_up swaps
// pages 2 and 1, the selection follows to 1, and the view shows mark 2. num_down then swaps them
// back.
TEST_F(EditCommands, MoveExchangesImagesAndFollowsThePage) {
    addPages(3);
    showPage(2);
    click(window().num_down);
    EXPECT_EQ(pages().SelectedIndex(), 2);
    EXPECT_EQ(mark(2), 2);
    click(window().num_up);
    EXPECT_EQ(pages().SelectedIndex(), 1);
    EXPECT_EQ(mark(1), 2);
    EXPECT_EQ(mark(2), 1);
    EXPECT_EQ(markOf(window().ImageView1.Image()), 2);
    click(window().num_down);
    EXPECT_EQ(pages().SelectedIndex(), 2);
    EXPECT_EQ(mark(2), 2);
}

// The move buttons run first on an empty strip and then on a single page. click asserts that
// neither raises an error, and the page count and selection stay as they were.
TEST_F(EditCommands, MoveNeedsTwoPages) {
    click(window().num_up);
    click(window().num_down);
    addPages(1);
    pages().SelectPage(0);
    click(window().num_up);
    click(window().num_down);
    EXPECT_EQ(pages().PageCount(), 1);
    EXPECT_EQ(pages().SelectedIndex(), 0);
}

TEST_F(EditCommands, DeletingTheOnlyPageClearsTheView) {
    addPages(1);
    showPage(0);
    // This precondition makes sure the later HasImage check is really seen to change.
    ASSERT_TRUE(window().ImageView1.HasImage());
    click(window().num_del);
    EXPECT_EQ(pages().PageCount(), 0);
    EXPECT_FALSE(window().ImageView1.HasImage());
}

// SelectRange(0, 2) covers three of the four pages, because only one page is left and it carries
// mark 3, the last original page.
TEST_F(EditCommands, DeleteRemovesEverySelectedPage) {
    addPages(4);
    pages().SelectRange(0, 2);
    click(window().num_del);
    ASSERT_EQ(pages().PageCount(), 1);
    EXPECT_EQ(mark(0), 3);
}

TEST_F(EditCommands, ZoomStepsByOnePoint) {
    addPages(1);
    showPage(0);
    click(window().num_fitpage);
    const double fitted = window().ImageView1.Zoom();
    // Fit page takes the smaller scale: 600 / 6 = 100 for height and 700 / 4 = 175 for width, so
    // 100 * 100 = 10000 percent.
    EXPECT_DOUBLE_EQ(fitted, 100.0 * 600 / 6);  // 700 x 600 client, 4 x 6 page, enlarged
    click(window().num_zoomin);
    click(window().num_zoomin);
    // Each zoom-in adds exactly one percentage point, so two clicks add 2.
    EXPECT_DOUBLE_EQ(window().ImageView1.Zoom(), fitted + 2);
    window().ImageView1.SetZoom(1);
    // Zoom-out does not go below 1. Starting from 1, one click leaves 1.
    click(window().num_zoomout);
    EXPECT_DOUBLE_EQ(window().ImageView1.Zoom(), 1);
    click(window().num_fitwidth);
    // Fit width uses only the client width: 100 * 700 / 4 = 17500.
    EXPECT_DOUBLE_EQ(window().ImageView1.Zoom(), 100.0 * 700 / 4);
}

// A 4 x 6 page turns into 6 x 4. Four quarter turns must give back identical content, and page 0
// must stay unchanged with its mark 0.
TEST_F(EditCommands, RotateTurnsTheCurrentPageCounterClockwise) {
    addPages(2, 4, 6);
    showPage(1);
    const imaging::TPageBitmap original = *pages().PageBitmap(1);
    click(window().num_rotate);
    const imaging::TPageBitmap& turned = *pages().PageBitmap(1);
    ASSERT_EQ(turned.Width(), 6);
    ASSERT_EQ(turned.Height(), 4);
    // The former top-right corner (x 3, y 0) is the new top-left corner.
    EXPECT_EQ(turned.Scanline(0)[0], 3);
    EXPECT_EQ(turned.Scanline(0)[1], 0);
    // Three more turns complete the circle begun by the first click.
    for (int i = 0; i < 3; ++i) click(window().num_rotate);
    EXPECT_TRUE(pages().PageBitmap(1)->SameContent(original));
    EXPECT_EQ(mark(0), 0);
}

// Rotate acts on the selected page (page 1), not on the page the view still shows. Page 1 goes
// from width 4 to 6 and keeps mark 1.
TEST_F(EditCommands, RotateAfterTheSelectionMovedWithoutAClick) {
    addPages(2);
    showPage(0);
    pages().SelectPage(1);  // arrow key: the view still shows page 0
    click(window().num_rotate);
    EXPECT_EQ(pages().PageBitmap(0)->Width(), 4);  // page 0 untouched
    EXPECT_EQ(pages().PageBitmap(1)->Width(), 6);
    EXPECT_EQ(mark(1), 1);
}

// The selection rectangle belongs to page 0's image while page 1 is current, so crop must leave
// both 8 x 8 pages whole.
TEST_F(EditCommands, CropAfterTheSelectionMovedWithoutAClickCutsNothing) {
    addPages(2, 8, 8);
    showPage(0);
    window().ImageView1.SetSelection({2, 2, 5, 5});
    pages().SelectPage(1);  // arrow key: the selection was drawn on page 0
    click(window().num_crop);
    EXPECT_EQ(pages().PageBitmap(0)->Width(), 8);
    EXPECT_EQ(pages().PageBitmap(1)->Width(), 8);
}

// Move acts on the selected page 2. Page 2 moves up one place (marks become 0, 2, 1), and the view
// switches to the moved page.
TEST_F(EditCommands, MoveAfterTheSelectionMovedWithoutAClickMovesTheCurrentPage) {
    addPages(3);
    showPage(0);
    pages().SelectPage(2);  // arrow keys: the view still shows page 0
    click(window().num_up);
    EXPECT_EQ(mark(0), 0);
    EXPECT_EQ(mark(1), 2);
    EXPECT_EQ(mark(2), 1);
    EXPECT_EQ(markOf(window().ImageView1.Image()), 2);
}

// With no pages, rotate does nothing. An image put straight into the view with a selection still
// is not cropped, because no page backs it.
TEST_F(EditCommands, RotateAndCropWithoutCurrentPageChangeNothing) {
    click(window().num_rotate);
    window().ImageView1.ShowImage(patternPage(4, 6, 9));
    window().ImageView1.SetSelection({0, 0, 2, 2});
    click(window().num_crop);
    EXPECT_EQ(pages().PageCount(), 0);
    EXPECT_EQ(window().ImageView1.Image().Width(), 4);
}

// The rectangle {2, 3, 5, 7} gives a 3 x 4 page, so its values read as left, top, right, bottom
// with right and bottom exclusive. The new top-left pixel is the old (x 2, y 3).
TEST_F(EditCommands, CropKeepsTheSelection) {
    addPages(1, 8, 8);
    showPage(0);
    // Without a selection, crop leaves the page as it is.
    click(window().num_crop);  // no selection: nothing
    EXPECT_EQ(pages().PageBitmap(0)->Width(), 8);
    window().ImageView1.SetSelection({2, 3, 5, 7});
    click(window().num_crop);
    const imaging::TPageBitmap& page = *pages().PageBitmap(0);
    ASSERT_EQ(page.Width(), 3);
    ASSERT_EQ(page.Height(), 4);
    EXPECT_EQ(page.Scanline(0)[0], 2);
    EXPECT_EQ(page.Scanline(0)[1], 3);
}

// Copy puts the selected 2 x 3 area from {1, 1, 3, 4} on the clipboard. Its first pixel comes from
// x 1. Paste, with nothing selected, appends it as page 1.
TEST_F(EditCommands, CopyAndPaste) {
    addPages(1, 8, 8);
    showPage(0);
    window().ImageView1.SetSelection({1, 1, 3, 4});
    click(window().num_copy);
    ASSERT_TRUE(m_toolkit.Clipboard.has_value());
    EXPECT_EQ(m_toolkit.Clipboard->Width(), 2);
    EXPECT_EQ(m_toolkit.Clipboard->Height(), 3);
    EXPECT_EQ(m_toolkit.Clipboard->Scanline(0)[0], 1);
    window().ImageView1.Deselect();
    click(window().num_paste);
    ASSERT_EQ(pages().PageCount(), 2);
    EXPECT_EQ(pages().PageBitmap(1)->Width(), 2);
    // The pasted page is the one the view shows: it becomes current, in sight in the strip.
    EXPECT_EQ(pages().SelectedIndex(), 1);
    EXPECT_EQ(window().Ii.PageInSight(), 1);
}

// The keys that move the current page (the front end moves it, then hands the key over) bring
// the large view along; other keys leave it alone.
TEST_F(EditCommands, KeysThatMoveTheCurrentPageMoveTheView) {
    // Twelve pages with page 0 shown. Each case sets the current page itself, as the front end
    // would, and then passes the key on.
    addPages(12);
    showPage(0);
    struct Case {
        int key;
        int current;
        int shown;
    };
    // Cases run in sequence, so each one starts from the view the previous case left. 'A' moves
    // the selection to 7, but the view keeps showing 2 from the VK_LEFT case.
    const Case cases[] = {{VK_END, 11, 11}, {VK_HOME, 0, 0},   {VK_DOWN, 1, 1},  {VK_RIGHT, 2, 2},
                          {VK_NEXT, 9, 9},  {VK_PRIOR, 4, 4}, {VK_UP, 3, 3},    {VK_LEFT, 2, 2},
                          {'A', 7, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key));
        pages().SelectPage(c.current);
        ASSERT_TRUE(window().RunEvent([&] { window().Ii.KeyDown(c.key); }));
        ASSERT_TRUE(window().ImageView1.HasImage());
        EXPECT_EQ(markOf(window().ImageView1.Image()), c.shown);
    }
}

// With an empty strip, paste makes the clipboard image page 0. Mark 7 shows it is the clipboard's
// own bitmap.
TEST_F(EditCommands, PasteIntoAnEmptyStripCreatesPageZero) {
    m_toolkit.Clipboard = patternPage(5, 5, 7);
    click(window().num_paste);
    ASSERT_EQ(pages().PageCount(), 1);
    EXPECT_EQ(mark(0), 7);
}

// Nothing is set on the clipboard, so paste must not create an empty page.
TEST_F(EditCommands, PasteWithNothingToShowAddsNoEmptyPage) {
    click(window().num_paste);
    EXPECT_EQ(pages().PageCount(), 0);
}

TEST_F(EditCommands, LoadInsertsTheFilesPagesAtTheCurrentPage) {
    addPages(2);
    pages().SelectPage(1);
    const std::string file = homeFile("page.pgm");
    // A 3 x 2 PGM of grey 0x40, readable and 3 pixels wide so it stands apart from the width-4
    // pattern pages.
    pagimo::testing::writeFile(file, std::string("P5\n3 2\n255\n") + std::string(6, '\x40'));
    // The first dialog answer is empty, which is taken as a cancel. The second picks the file.
    m_toolkit.OpenDialogAnswers = {{}, {file}};
    click(window().num_load);  // cancelled
    EXPECT_EQ(pages().PageCount(), 2);
    click(window().num_load);
    ASSERT_EQ(pages().PageCount(), 3);
    // The file goes in at the current index 1, and the old page 1 (mark 1) moves to index 2.
    EXPECT_EQ(pages().PageBitmap(1)->Width(), 3);
    EXPECT_EQ(mark(2), 1);
    EXPECT_EQ(m_toolkit.OpenDialogCount, 2);
    EXPECT_EQ(window().ImageView1.Image().Width(), 3);  // the first loaded page is shown
}

// An unreadable file makes RunEvent report failure with exactly one error text, and no page is
// added.
TEST_F(EditCommands, UnreadableFileGoesToTheErrorReport) {
    const std::string file = homeFile("broken.png");
    pagimo::testing::writeFile(file, "not an image");
    m_toolkit.OpenDialogAnswers = {{file}};
    EXPECT_FALSE(window().RunEvent([&] { window().num_load.Click(); }));
    EXPECT_EQ(m_toolkit.Errors.size(), 1u);
    EXPECT_EQ(pages().PageCount(), 0);
}

// Pages dragged in the strip: one page or several, to the front, the middle and the end.
TEST_F(EditCommands, MovedPagesGoTogetherAndUndoPutsThemBack) {
    struct Case {
        const char* name;
        std::vector<int> moved;
        int before;
        std::vector<int> order;
    };
    // `moved` and `before` are original indices. `order[k]` is the original index now at position
    // k. Example: {1, 4} before 3 yields 0, 2, 1, 4, 3, 5, keeping 1 and 4 in their old relative
    // order.
    const Case cases[] = {
        {"one page to the front", {3}, 0, {3, 0, 1, 2, 4, 5}},
        {"one page to the middle", {0}, 3, {1, 2, 0, 3, 4, 5}},
        {"one page to the end", {1}, 6, {0, 2, 3, 4, 5, 1}},
        {"several pages to the front", {3, 1}, 0, {1, 3, 0, 2, 4, 5}},
        {"several pages to the middle", {0, 2, 4}, 5, {1, 3, 0, 2, 4, 5}},
        {"several pages to the end", {2, 3}, 6, {0, 1, 4, 5, 2, 3}},
        {"pages around the place they go", {1, 4}, 3, {0, 2, 1, 4, 3, 5}},
    };
    addPages(6);
    const std::vector<imaging::TPageBitmap> originals = bitmaps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the restored order with page 5 current, so Undo can be seen
        // returning the selection to 5.
        showPage(5);
        ASSERT_TRUE(window().RunEvent([&] { window().MovePagesTo(c.moved, c.before); })) << joinLines(m_toolkit.Errors);
        EXPECT_TRUE(holdsInOrder(originals, c.order));
        // The moved pages stay selected, the first of them current and shown.
        const int first = static_cast<int>(std::find(c.order.begin(), c.order.end(), *std::min_element(c.moved.begin(), c.moved.end())) -
                                           c.order.begin());
        EXPECT_EQ(pages().SelectedIndex(), first);
        EXPECT_EQ(pages().SelectedPageCount(), static_cast<int>(c.moved.size()));
        EXPECT_TRUE(window().ImageView1.Image().SameContent(*pages().PageBitmap(first)));
        EXPECT_EQ(window().Ii.PageInSight(), first);
        EXPECT_EQ(pages().UndoLabel(), PageCommandLabel(TPageCommand::Move));
        click(window().num_undo);
        EXPECT_TRUE(holdsInOrder(originals, {0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(pages().SelectedIndex(), 5);
    }
}

// Moving pages 1 and 2 before 1, 2 or 3 leaves the order unchanged. No undo step may be recorded,
// so the history is cleared first.
TEST_F(EditCommands, PagesDroppedWhereTheyStandLeaveNothingToUndo) {
    addPages(4);
    pages().ClearUndo();
    const std::vector<imaging::TPageBitmap> originals = bitmaps();
    for (const int before : {1, 2, 3}) {
        ASSERT_TRUE(window().RunEvent([&] { window().MovePagesTo({1, 2}, before); }));
        EXPECT_TRUE(holdsInOrder(originals, {0, 1, 2, 3}));
        EXPECT_FALSE(pages().CanUndo()) << "before " << before;
    }
}

// The strip's and the view's drop events reach the commands.
TEST_F(EditCommands, DropsOnTheStripAndTheViewMoveAndLoad) {
    addPages(3);
    showPage(1);
    const std::string narrow = greyFile("narrow.pgm", 2, '\x10');
    const std::string wide = greyFile("wide.pgm", 9, '\x20');
    // Page 2 is dropped before page 0. Mark 2 comes first and becomes current.
    ASSERT_TRUE(window().RunEvent([&] { window().Ii.PagesDropped({2}, 0); }));
    EXPECT_EQ(mark(0), 2);
    EXPECT_EQ(pages().SelectedIndex(), 0);
    // The two files go in at index 2 in the order given: widths 2 then 9, between the width-4
    // pages.
    ASSERT_TRUE(window().RunEvent([&] { window().Ii.FilesDropped({narrow, wide}, 2); }));
    EXPECT_EQ(widths(), (std::vector<int>{4, 4, 2, 9, 4}));
    // On the view, files go in at the current page, as the load button puts them.
    ASSERT_TRUE(window().RunEvent([&] { window().ImageView1.FilesDropped({wide}); }));
    // The dropped file lands at index 0.
    EXPECT_EQ(widths(), (std::vector<int>{9, 4, 4, 2, 9, 4}));
    EXPECT_EQ(window().ImageView1.Image().Width(), 9);
}

// The load button, a drop on the strip and a drop on the view load the same way: every file in
// order at one place, one step to undo, the unreadable files named together after the others.
TEST_F(EditCommands, SeveralFilesLoadInOrderAsOneStep) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // under the program folder
        int position;
        std::vector<int> widths;
        std::vector<std::string> unreadable;
    };
    // Positions are indices into the three width-4 pages, except kAtCurrentPage, which with page 2
    // shown places a and b at index 2. Readable files keep their list order, and unreadable ones
    // are skipped.
    const Case cases[] = {
        {"between pages", {"a.pgm", "b.pgm"}, 1, {4, 2, 9, 4, 4}, {}},
        {"at the end", {"b.pgm", "a.pgm"}, 3, {4, 4, 4, 9, 2}, {}},
        {"at the current page", {"a.pgm", "b.pgm"}, TForm1::kAtCurrentPage, {4, 4, 2, 9, 4}, {}},
        {"one unreadable", {"a.pgm", "broken.png", "b.pgm"}, 0, {2, 9, 4, 4, 4}, {"broken.png"}},
        {"two unreadable", {"absent.pgm", "a.pgm", "broken.png"}, 0, {2, 4, 4, 4}, {"absent.pgm", "broken.png"}},
        {"none readable", {"broken.png"}, 0, {4, 4, 4}, {"broken.png"}},
    };
    greyFile("a.pgm", 2, '\x10');
    greyFile("b.pgm", 9, '\x20');
    pagimo::testing::writeFile(homeFile("broken.png"), "not an image");
    addPages(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showPage(2);
        pages().ClearUndo();
        m_toolkit.Errors.clear();
        std::vector<std::string> files;
        for (const std::string& name : c.files) files.push_back(homeFile(name));
        // `clean` is RunEvent's result, so it is false only when an error was reported.
        const bool clean = window().RunEvent([&] { window().LoadFilesAt(files, c.position); });
        EXPECT_EQ(widths(), c.widths);
        EXPECT_EQ(clean, c.unreadable.empty());
        if (!c.unreadable.empty()) {
            // All unreadable files share a single error text, which must name each of them and
            // must not name a.pgm, which loaded.
            ASSERT_EQ(m_toolkit.Errors.size(), 1u);
            for (const std::string& name : c.unreadable)
                EXPECT_NE(m_toolkit.Errors[0].find(name), std::string::npos) << m_toolkit.Errors[0];
            EXPECT_EQ(m_toolkit.Errors[0].find("a.pgm"), std::string::npos) << m_toolkit.Errors[0];
        }
        // Three widths means nothing was inserted, and then no undo step must exist.
        if (c.widths.size() == 3) {
            EXPECT_FALSE(pages().CanUndo());
            continue;
        }
        // One Undo removes every file of the load at once, leaving the history empty.
        click(window().num_undo);
        EXPECT_EQ(widths(), (std::vector<int>{4, 4, 4}));
        EXPECT_FALSE(pages().CanUndo());
    }
}

TEST_F(EditCommands, TheOpenDialogLoadsEveryFileChosen) {
    addPages(2);
    showPage(1);
    const std::string narrow = greyFile("narrow.pgm", 2, '\x10');
    const std::string wide = greyFile("wide.pgm", 9, '\x20');
    // A single dialog answer carries two files. Both go in at the current index 1, wide first, and
    // the dialog keeps the list with FileName set to its first entry.
    m_toolkit.OpenDialogAnswers = {{wide, narrow}};
    click(window().num_load);
    EXPECT_EQ(widths(), (std::vector<int>{4, 9, 2, 4}));
    EXPECT_EQ(window().OpenImageDialog1.Files, (std::vector<std::string>{wide, narrow}));
    EXPECT_EQ(window().OpenImageDialog1.FileName, wide);
    EXPECT_EQ(window().ImageView1.Image().Width(), 9);  // the first loaded page is shown
    click(window().num_undo);
    EXPECT_EQ(widths(), (std::vector<int>{4, 4}));
}

TEST_F(EditCommands, ImageLoadedShowsThatPage) {
    addPages(3);
    // The view shows page 2 at fit-width zoom, 100 * 700 / 4.
    window().Ii.ImageLoaded(2);
    EXPECT_EQ(markOf(window().ImageView1.Image()), 2);
    EXPECT_DOUBLE_EQ(window().ImageView1.Zoom(), 100.0 * 700 / 4);
}

}  // namespace
}  // namespace pagimo::app::testing
