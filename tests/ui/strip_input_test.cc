// The page strip under the mouse and the keyboard: plain, Ctrl and Shift clicks, the arrow keys,
// Delete; thumbnails with their page numbers, made only for the rows on screen.

#include "ui/image_view_widget.h"
#include "ui/page_strip_view.h"
#include "ui/ui_fixture.h"

#include <QTest>

namespace pagimo::ui::testing {
namespace {

// Every test starts with the window open and no pages; addPages marks each page with its index at
// creation, so markOf on the large view tells which page is shown.
class StripInput : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startWindow();
    }
    // Sorted so the comparisons below hold whatever order SelectedPages returns.
    std::vector<int> selected() {
        std::vector<int> pagesSelected = pages().SelectedPages();
        std::sort(pagesSelected.begin(), pagesSelected.end());
        return pagesSelected;
    }
};

TEST_F(StripInput, ClickShowsThePage) {
    addPages(3);
    clickPage(1);
    EXPECT_EQ(pages().SelectedIndex(), 1);
    EXPECT_EQ(markOf(form().ImageView1.Image()), 1);
    // The expected zoom is the view's client width over 40, as a percentage: with a client area
    // 400 wide that is 100 * 400 / 40 = 1000.
    EXPECT_DOUBLE_EQ(form().ImageView1.Zoom(), 100.0 * window().imageView().clientSize().Width / 40);
}

TEST_F(StripInput, CtrlAndShiftSelectSeveralPages) {
    addPages(6);
    clickPage(1);
    clickPage(3, Qt::ControlModifier);
    EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
    EXPECT_EQ(pages().SelectedIndex(), 3);
    clickPage(1, Qt::ControlModifier);  // a second Ctrl-click takes it out again
    EXPECT_EQ(selected(), (std::vector<int>{3}));
    // Shift extends from the current page 3 to page 5, giving 3, 4 and 5, and makes page 5
    // current.
    clickPage(5, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(pages().SelectedIndex(), 5);
    clickPage(4);  // a plain click keeps one page
    EXPECT_EQ(selected(), (std::vector<int>{4}));
    // A plain click on the only selected page keeps it selected rather than toggling it off.
    clickPage(4);
    EXPECT_EQ(selected(), (std::vector<int>{4}));
}

TEST_F(StripInput, ArrowKeysMoveTheSelection) {
    addPages(4);
    clickPage(1);
    pressKey(Qt::Key_Down);
    EXPECT_EQ(pages().SelectedIndex(), 2);
    EXPECT_EQ(selected(), (std::vector<int>{2}));
    // The large view follows the current page, as after a click.
    EXPECT_EQ(markOf(form().ImageView1.Image()), 2);
    pressKey(Qt::Key_Up);
    pressKey(Qt::Key_Up);
    pressKey(Qt::Key_Up);  // stays on the first page
    EXPECT_EQ(pages().SelectedIndex(), 0);
    // Shift+Down twice from page 0 grows the selection to pages 0 to 2.
    pressKey(Qt::Key_Down, Qt::ShiftModifier);
    pressKey(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2}));
    // End moves to the last page and drops the Shift selection to that page alone.
    pressKey(Qt::Key_End);
    EXPECT_EQ(selected(), (std::vector<int>{3}));
    EXPECT_EQ(markOf(form().ImageView1.Image()), 3);
}

TEST_F(StripInput, DeleteKeyDeletesTheSelectedPages) {
    addPages(4);
    clickPage(0);
    // Pages 0 to 2 are deleted together, which leaves only the page marked 3, now shown in the
    // view.
    clickPage(2, Qt::ShiftModifier);
    pressKey(Qt::Key_Delete);
    ASSERT_EQ(pages().PageCount(), 1);
    EXPECT_EQ(mark(0), 3);
    EXPECT_EQ(markOf(form().ImageView1.Image()), 3);
    // The lone remaining page is current, so this Delete empties the strip.
    pressKey(Qt::Key_Delete);
    EXPECT_EQ(pages().PageCount(), 0);
    pressKey(Qt::Key_Delete);  // on an empty strip, as a click on num_del: nothing
    EXPECT_TRUE(m_dialogs.empty());
}

TEST_F(StripInput, OtherKeysDeleteNothing) {
    addPages(2);
    clickPage(0);
    // Neither Backspace nor A counts as a delete key.
    pressKey(Qt::Key_Backspace);
    pressKey(Qt::Key_A);
    EXPECT_EQ(pages().PageCount(), 2);
}

TEST_F(StripInput, ThumbnailsCarryPageNumbersAndTheStripsLook) {
    // Pages of 400x600 are larger than the box, so their thumbnails are scaled down.
    addPages(3, 400, 600);
    QTest::qWait(20);
    PageStripModel& model = window().strip().pageModel();
    EXPECT_EQ(model.caption(0), "1");
    EXPECT_EQ(model.caption(2), "3");
    EXPECT_EQ(pages().PageCaption(0), "1");
    const QImage thumbnail = model.thumbnail(0);
    ASSERT_FALSE(thumbnail.isNull());
    // The thumbnail fits inside the 180x220 box with 4 pixels kept free on each side.
    EXPECT_LE(thumbnail.width(), 180 - 2 * 4);
    EXPECT_LE(thumbnail.height(), 220 - 2 * 4);
    const QRect cell = window().strip().cellRect(0);
    // A cell is the box plus 4 pixels above and below, 228 high, and the next cell starts on the
    // row right after it.
    EXPECT_EQ(cell.height(), 220 + 2 * 4);
    EXPECT_GE(cell.width(), 180 + 2 * 4);
    EXPECT_EQ(window().strip().cellRect(1).top(), cell.bottom() + 1);
    const QRect box = window().strip().thumbnailRect(0);
    EXPECT_EQ(box.size(), QSize(180, 220));
    EXPECT_EQ(box.top(), cell.top() + 4);
    // The selection frame: navy pixels around the selected thumbnail, none around the others.
    clickPage(1);
    const QImage shot = window().strip().viewport()->grab().toImage();
    const QRect second = window().strip().thumbnailRect(1);
    // Samples just outside the box on its left, top and right.
    for (const QPoint& at : {QPoint(second.left() - 1, second.center().y()), QPoint(second.center().x(), second.top() - 1),
                             QPoint(second.right() + 1, second.center().y())})
        EXPECT_EQ(QColor(shot.pixel(at)), QColor(0, 0, 128)) << at.x() << "," << at.y();
    const QRect first = window().strip().thumbnailRect(0);
    EXPECT_NE(QColor(shot.pixel(first.left() - 1, first.center().y())), QColor(0, 0, 128));
}

TEST_F(StripInput, OnlyTheThumbnailsOnScreenAreMade) {
    addPages(40, 400, 600);
    QTest::qWait(20);  // the list lays its rows out
    window().strip().viewport()->repaint();
    PageStripModel& model = window().strip().pageModel();
    // Rows per screen, plus 2 for rows partly shown at the top and bottom: a 600-pixel viewport
    // gives 600 / 228 + 2 = 4.
    const int perScreen = window().strip().viewport()->height() / (220 + 8) + 2;
    EXPECT_GT(model.conversions(), 0);
    EXPECT_LE(model.conversions(), perScreen);
    const int before = model.conversions();
    window().strip().viewport()->repaint();  // painting again converts nothing new
    EXPECT_EQ(model.conversions(), before);
    // Clicking page 39 scrolls to the end, so the rows there are made too, at most one more
    // screen's worth.
    clickPage(39);
    QTest::qWait(20);
    window().strip().viewport()->repaint();
    EXPECT_LE(model.conversions(), 2 * perScreen);
}

TEST_F(StripInput, AThumbnailFollowsItsPagesPixels) {
    addPages(1, 400, 600);
    PageStripModel& model = window().strip().pageModel();
    // A 400x600 page's thumbnail is 212 high, the box's inner height of 220 less 2 * 4.
    ASSERT_EQ(model.thumbnail(0).size().height(), 212);
    clickPage(0);
    click("num_rotate");
    // Once rotated the page is 600 wide, so the same 212 now lands on the width: the thumbnail was
    // made again from the new pixels.
    EXPECT_EQ(model.thumbnail(0).size().width(), 212);
}

}  // namespace
}  // namespace pagimo::ui::testing
