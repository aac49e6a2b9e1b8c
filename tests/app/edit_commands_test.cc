// Page editing and viewing commands on the strip and the large view.

#include "app/window_fixture.h"
#include "support/pattern_page.h"

#include <gtest/gtest.h>

namespace pagimo::app::testing {
namespace {

using pagimo::testing::markOf;
using pagimo::testing::patternPage;

class EditCommands : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        setSources({"Scanner A"});
        createWindow(0);
    }
    imaging::TPageList& pages() { return window().Ii.Pages(); }
    void addPages(int count, std::int32_t width = 4, std::int32_t height = 6) {
        for (int i = 0; i < count; ++i)
            pages().SetPageBitmap(pages().AppendPage(), patternPage(width, height, static_cast<std::uint8_t>(i)));
    }
    std::uint8_t mark(int page) { return markOf(*pages().PageBitmap(page)); }
    // Page i current and shown in the large view, as after a click on its thumbnail.
    void showPage(int i) {
        pages().SelectPage(i);
        window().iiClick(window().Ii);
    }
    void click(TControl& control) { ASSERT_TRUE(window().RunEvent([&] { control.Click(); })) << joinLines(m_toolkit.Errors); }
};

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
    ASSERT_TRUE(window().ImageView1.HasImage());
    click(window().num_del);
    EXPECT_EQ(pages().PageCount(), 0);
    EXPECT_FALSE(window().ImageView1.HasImage());
}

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
    EXPECT_DOUBLE_EQ(fitted, 100.0 * 600 / 6);  // 700 x 600 client, 4 x 6 page, enlarged
    click(window().num_zoomin);
    click(window().num_zoomin);
    EXPECT_DOUBLE_EQ(window().ImageView1.Zoom(), fitted + 2);
    window().ImageView1.SetZoom(1);
    click(window().num_zoomout);
    EXPECT_DOUBLE_EQ(window().ImageView1.Zoom(), 1);
    click(window().num_fitwidth);
    EXPECT_DOUBLE_EQ(window().ImageView1.Zoom(), 100.0 * 700 / 4);
}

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
    for (int i = 0; i < 3; ++i) click(window().num_rotate);
    EXPECT_TRUE(pages().PageBitmap(1)->SameContent(original));
    EXPECT_EQ(mark(0), 0);
}

TEST_F(EditCommands, RotateAfterTheSelectionMovedWithoutAClick) {
    addPages(2);
    showPage(0);
    pages().SelectPage(1);  // arrow key: the view still shows page 0
    click(window().num_rotate);
    EXPECT_EQ(pages().PageBitmap(0)->Width(), 4);  // page 0 untouched
    EXPECT_EQ(pages().PageBitmap(1)->Width(), 6);
    EXPECT_EQ(mark(1), 1);
}

TEST_F(EditCommands, CropAfterTheSelectionMovedWithoutAClickCutsNothing) {
    addPages(2, 8, 8);
    showPage(0);
    window().ImageView1.SetSelection({2, 2, 5, 5});
    pages().SelectPage(1);  // arrow key: the selection was drawn on page 0
    click(window().num_crop);
    EXPECT_EQ(pages().PageBitmap(0)->Width(), 8);
    EXPECT_EQ(pages().PageBitmap(1)->Width(), 8);
}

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

TEST_F(EditCommands, RotateAndCropWithoutCurrentPageChangeNothing) {
    click(window().num_rotate);
    window().ImageView1.ShowImage(patternPage(4, 6, 9));
    window().ImageView1.SetSelection({0, 0, 2, 2});
    click(window().num_crop);
    EXPECT_EQ(pages().PageCount(), 0);
    EXPECT_EQ(window().ImageView1.Image().Width(), 4);
}

TEST_F(EditCommands, CropKeepsTheSelection) {
    addPages(1, 8, 8);
    showPage(0);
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
    addPages(12);
    showPage(0);
    struct Case {
        int key;
        int current;
        int shown;
    };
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

TEST_F(EditCommands, PasteIntoAnEmptyStripCreatesPageZero) {
    m_toolkit.Clipboard = patternPage(5, 5, 7);
    click(window().num_paste);
    ASSERT_EQ(pages().PageCount(), 1);
    EXPECT_EQ(mark(0), 7);
}

TEST_F(EditCommands, PasteWithNothingToShowAddsNoEmptyPage) {
    click(window().num_paste);
    EXPECT_EQ(pages().PageCount(), 0);
}

TEST_F(EditCommands, LoadInsertsTheFilesPagesAtTheCurrentPage) {
    addPages(2);
    pages().SelectPage(1);
    const std::string file = homeFile("page.pgm");
    pagimo::testing::writeFile(file, std::string("P5\n3 2\n255\n") + std::string(6, '\x40'));
    m_toolkit.OpenDialogAnswers = {std::nullopt, file};
    click(window().num_load);  // cancelled
    EXPECT_EQ(pages().PageCount(), 2);
    click(window().num_load);
    ASSERT_EQ(pages().PageCount(), 3);
    EXPECT_EQ(pages().PageBitmap(1)->Width(), 3);
    EXPECT_EQ(mark(2), 1);
    EXPECT_EQ(m_toolkit.OpenDialogCount, 2);
    EXPECT_EQ(window().ImageView1.Image().Width(), 3);  // the first loaded page is shown
}

TEST_F(EditCommands, UnreadableFileGoesToTheErrorReport) {
    const std::string file = homeFile("broken.png");
    pagimo::testing::writeFile(file, "not an image");
    m_toolkit.OpenDialogAnswers = {file};
    EXPECT_FALSE(window().RunEvent([&] { window().num_load.Click(); }));
    EXPECT_EQ(m_toolkit.Errors.size(), 1u);
    EXPECT_EQ(pages().PageCount(), 0);
}

TEST_F(EditCommands, ImageLoadedShowsThatPage) {
    addPages(3);
    window().Ii.ImageLoaded(2);
    EXPECT_EQ(markOf(window().ImageView1.Image()), 2);
    EXPECT_DOUBLE_EQ(window().ImageView1.Zoom(), 100.0 * 700 / 4);
}

}  // namespace
}  // namespace pagimo::app::testing
