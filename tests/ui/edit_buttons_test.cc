// The page editing and viewing buttons, clicked on screen, checked on the pages and the view.

#include "app/compress.h"
#include "tiff/tiff_save.h"
#include "ui/image_conversion.h"
#include "ui/image_view_widget.h"
#include "ui/page_strip_view.h"
#include "ui/ui_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>

namespace pagimo::ui::testing {
namespace {

// Each test starts with the window open and no pages.
class EditButtons : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startWindow();
    }
    // Pages, page `current` clicked in the strip (so the view shows it).
    void pagesWithCurrent(int count, int current, std::int32_t width = 40, std::int32_t height = 60) {
        addPages(count, width, height);
        clickPage(current);
        ASSERT_EQ(pages().SelectedIndex(), current);
    }
    const imaging::TPageBitmap& viewImage() { return form().ImageView1.Image(); }
};

// Trace from pages 0,1,2 with page 2 current: down does nothing; up gives 0,2,1; up gives 2,0,1;
// up at the top does nothing; down gives 0,2,1 with index 1 current.
TEST_F(EditButtons, MoveUpAndDownAtTheEnds) {
    pagesWithCurrent(3, 2);
    click("num_down");  // the last page cannot go down
    EXPECT_EQ(pages().SelectedIndex(), 2);
    EXPECT_EQ(mark(1), 1);
    EXPECT_EQ(mark(2), 2);
    click("num_up");
    EXPECT_EQ(pages().SelectedIndex(), 1);
    EXPECT_EQ(mark(1), 2);
    EXPECT_EQ(mark(2), 1);
    EXPECT_EQ(markOf(viewImage()), 2);  // the view still shows the moved page
    click("num_up");
    click("num_up");  // the first page cannot go up
    EXPECT_EQ(pages().SelectedIndex(), 0);
    EXPECT_EQ(mark(0), 2);
    EXPECT_EQ(mark(1), 0);
    click("num_down");
    EXPECT_EQ(pages().SelectedIndex(), 1);
    EXPECT_EQ(mark(0), 0);
}

// After the swap, page 1's mark is at index 0. DpiX stays 150 there and 600 at index 1, so
// parameters belong to the position, not to the page.
TEST_F(EditButtons, MoveKeepsEachPositionsParameters) {
    pagesWithCurrent(2, 1);
    pages().PageParams(0).DpiX = 150;
    pages().PageParams(1).DpiX = 600;
    click("num_up");
    EXPECT_EQ(mark(0), 1);
    EXPECT_EQ(pages().PageParams(0).DpiX, 150);
    EXPECT_EQ(pages().PageParams(1).DpiX, 600);
}

TEST_F(EditButtons, MoveWithOnePageOrNoneDoesNothing) {
    click("num_up");
    click("num_down");
    EXPECT_EQ(pages().PageCount(), 0);
    pagesWithCurrent(1, 0);
    click("num_up");
    click("num_down");
    EXPECT_EQ(pages().PageCount(), 1);
    EXPECT_EQ(mark(0), 0);
}

TEST_F(EditButtons, DeleteTheOnlyPage) {
    pagesWithCurrent(1, 0);
    ASSERT_TRUE(form().ImageView1.HasImage());
    click("num_del");
    EXPECT_EQ(pages().PageCount(), 0);
    EXPECT_FALSE(form().ImageView1.HasImage());
    EXPECT_EQ(window().strip().model()->rowCount(), 0);
    click("num_del");  // an empty strip: nothing happens, nothing is reported
    EXPECT_TRUE(m_dialogs.empty());
}

// Selecting pages 1, 2 and 4 out of 0 to 4 and deleting them leaves pages 0 and 3.
TEST_F(EditButtons, DeleteThreeSelectedPages) {
    pagesWithCurrent(5, 1);
    clickPage(2, Qt::ControlModifier);
    clickPage(4, Qt::ControlModifier);
    ASSERT_EQ(pages().SelectedPageCount(), 3);
    click("num_del");
    ASSERT_EQ(pages().PageCount(), 2);
    EXPECT_EQ(mark(0), 0);
    EXPECT_EQ(mark(1), 3);
    EXPECT_EQ(window().strip().model()->rowCount(), 2);
    // The new current page is shown.
    ASSERT_GE(pages().SelectedIndex(), 0);
    EXPECT_EQ(markOf(viewImage()), mark(pages().SelectedIndex()));
}

// Each test pixel holds its own x and y in its first two bytes, which lets the test see where each
// pixel moved. A 40x60 page becomes 60x40, and four turns give the original back.
TEST_F(EditButtons, RotateTurnsCounterClockwiseAndFourTurnsGiveThePageBack) {
    pagesWithCurrent(2, 1, 40, 60);
    const imaging::TPageBitmap original = *pages().PageBitmap(1);
    click("num_rotate");
    const auto turned = pages().PageBitmap(1);
    ASSERT_EQ(turned->Width(), 60);
    ASSERT_EQ(turned->Height(), 40);
    // The former top-right corner (x 39, y 0) is the new top-left corner.
    EXPECT_EQ(turned->Scanline(0)[0], 39);
    EXPECT_EQ(turned->Scanline(0)[1], 0);
    EXPECT_TRUE(viewImage().SameContent(*turned));
    for (int i = 0; i < 3; ++i) click("num_rotate");
    EXPECT_TRUE(pages().PageBitmap(1)->SameContent(original));
    EXPECT_EQ(pages().PageBitmap(0)->Width(), 40);  // the other page stays
}

TEST_F(EditButtons, RotateAfterTheArrowKeysTurnsTheNewCurrentPage) {
    pagesWithCurrent(2, 0);
    pressKey(Qt::Key_Down);  // the view still shows page 0
    ASSERT_EQ(pages().SelectedIndex(), 1);
    // Rotate acts on the selected page 1, not on page 0 that the view still shows.
    click("num_rotate");
    EXPECT_EQ(pages().PageBitmap(0)->Width(), 40);
    EXPECT_EQ(pages().PageBitmap(1)->Width(), 60);
    EXPECT_EQ(mark(1), 1);
}

TEST_F(EditButtons, CropWithAndWithoutSelection) {
    pagesWithCurrent(1, 0, 40, 60);
    click("num_crop");  // no selection: nothing
    EXPECT_EQ(pages().PageBitmap(0)->Width(), 40);
    click("num_fitpage");
    dragSelection(QPointF(10, 20), QPointF(30, 50));
    ASSERT_TRUE(form().ImageView1.HasSelection());
    const app::TRect selection = *form().ImageView1.Selection();
    // A tolerance of 1 allows for rounding between screen and page coordinates.
    EXPECT_NEAR(selection.Left, 10, 1);
    EXPECT_NEAR(selection.Bottom, 50, 1);
    click("num_crop");
    const auto page = pages().PageBitmap(0);
    EXPECT_EQ(page->Width(), selection.Width());
    EXPECT_EQ(page->Height(), selection.Height());
    // The cropped page's first pixel carries the source coordinates of the selection's top-left
    // corner, so the crop started exactly there.
    EXPECT_EQ(page->Scanline(0)[0], selection.Left);
    EXPECT_EQ(page->Scanline(0)[1], selection.Top);
    EXPECT_FALSE(form().ImageView1.HasSelection());
}

TEST_F(EditButtons, AClickWithoutDragClearsTheSelection) {
    pagesWithCurrent(1, 0);
    dragSelection(QPointF(5, 5), QPointF(20, 20));
    ASSERT_TRUE(form().ImageView1.HasSelection());
    // A drag that does not move counts as a plain click.
    dragSelection(QPointF(8, 8), QPointF(8, 8));
    EXPECT_FALSE(form().ImageView1.HasSelection());
}

TEST_F(EditButtons, CopyPutsTheSelectionOnTheClipboardAndPasteAppendsIt) {
    pagesWithCurrent(2, 0, 40, 60);
    click("num_copy");  // no selection: the whole page
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(40, 60));
    click("num_fitpage");
    dragSelection(QPointF(4, 6), QPointF(14, 26));
    ASSERT_TRUE(form().ImageView1.HasSelection());
    const app::TRect selection = *form().ImageView1.Selection();
    click("num_copy");
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(selection.Width(), selection.Height()));
    // The copied first pixel's blue channel holds the source x, which matches the left edge of the
    // selection.
    EXPECT_EQ(qBlue(copied.pixel(0, 0)), selection.Left);
    form().ImageView1.Deselect();
    click("num_paste");
    ASSERT_EQ(pages().PageCount(), 3);
    EXPECT_EQ(pages().PageBitmap(2)->Width(), selection.Width());
    EXPECT_EQ(pages().SelectedIndex(), 2);  // the pasted page becomes current
    EXPECT_EQ(form().Ii.PageInSight(), 2);
    EXPECT_EQ(viewImage().Width(), selection.Width());  // the view shows the pasted page
}

TEST_F(EditButtons, PasteOnAnEmptyStripCreatesPageZero) {
    // The clipboard image made with pattern number 7 reads back as mark 7 once it is pasted.
    QApplication::clipboard()->setImage(toQImage(patternPage(30, 20, 7)));
    click("num_paste");
    ASSERT_EQ(pages().PageCount(), 1);
    EXPECT_EQ(mark(0), 7);
    EXPECT_EQ(pages().PageBitmap(0)->Width(), 30);
    EXPECT_EQ(window().strip().model()->rowCount(), 1);
}

TEST_F(EditButtons, PasteWithAnEmptyClipboardCopiesTheView) {
    pagesWithCurrent(1, 0);
    click("num_paste");
    ASSERT_EQ(pages().PageCount(), 2);
    // The new page has the same content as page 0, the page that the view shows.
    EXPECT_TRUE(pages().PageBitmap(1)->SameContent(*pages().PageBitmap(0)));
}

TEST_F(EditButtons, ZoomStepsAndFits) {
    pagesWithCurrent(1, 0, 400, 600);
    const app::TSize client = window().imageView().clientSize();
    click("num_fitpage");
    const double fitted = form().ImageView1.Zoom();
    // Zoom is a percentage. With a client area of 300x450, fit page gives min(75, 75) = 75.
    EXPECT_DOUBLE_EQ(fitted, std::min(100.0 * client.Width / 400, 100.0 * client.Height / 600));
    click("num_zoomin");
    click("num_zoomin");
    // Each zoom-in step adds 1 and each zoom-out step takes 1 away.
    EXPECT_DOUBLE_EQ(form().ImageView1.Zoom(), fitted + 2);
    click("num_zoomout");
    EXPECT_DOUBLE_EQ(form().ImageView1.Zoom(), fitted + 1);
    form().ImageView1.SetZoom(1);
    click("num_zoomout");
    // Zooming out at 1 stays at 1.
    EXPECT_DOUBLE_EQ(form().ImageView1.Zoom(), 1);
    click("num_fitwidth");
    EXPECT_DOUBLE_EQ(form().ImageView1.Zoom(), 100.0 * window().imageView().clientSize().Width / 400);
    // Fit width also moves the view's origin back to 0,0.
    EXPECT_EQ(form().ImageView1.ViewX(), 0);
    EXPECT_EQ(form().ImageView1.ViewY(), 0);
}

TEST_F(EditButtons, FitPageEnlargesASmallPage) {
    pagesWithCurrent(1, 0, 20, 30);
    click("num_fitpage");
    EXPECT_GT(form().ImageView1.Zoom(), 100.0);
}

TEST_F(EditButtons, SmoothFilterOnceTheZoomSettles) {
    pagesWithCurrent(1, 0, 400, 600);
    settle();
    click("num_zoomin");
    window().imageView().viewport()->repaint();
    // Right after a zoom the plain picture is painted. The smoothed one comes later.
    EXPECT_FALSE(window().imageView().paintedSmooth());
    // The filtered picture is made on a pool thread and drawn once it is back.
    ImageViewWidget& view = window().imageView();
    // The view is repainted on each poll until the smoothed picture shows, for up to 5 s.
    EXPECT_TRUE(QTest::qWaitFor(
        [&view] {
            view.viewport()->repaint();
            return view.paintedSmooth();
        },
        5000));
}

TEST_F(EditButtons, ScrollBarsMoveTheViewOrigin) {
    pagesWithCurrent(1, 0, 400, 600);
    // At 400% the 600-pixel-high page is 2400 pixels tall, so the scroll bar can reach 300.
    form().ImageView1.SetZoom(400);
    ImageViewWidget& view = window().imageView();
    view.verticalScrollBar()->setValue(300);
    EXPECT_EQ(form().ImageView1.ViewY(), 300);
    click("num_fitwidth");
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

// A three-page TIFF written by our own writer: black-and-white pages of 3 widths.
std::string writeThreePageTiff(const std::string& fileName) {
    // Writes pages 64, 72 and 80 wide, each 40 tall, 1 bit per pixel and filled with 0xFF. They
    // are compressed for TIFF before the write.
    imaging::TPageStripIO io;
    for (int i = 0; i < 3; ++i) {
        imaging::TPageBitmap page(64 + 8 * i, 40, imaging::pf1g);
        page.Fill(0xFF);
        io.Pages().SetPageBitmap(io.Pages().AppendPage(), std::move(page));
    }
    app::compress(io.Pages(), app::TSaveFormat::Tiff);
    tiff::SavePagesToTiffFile(io, fileName, false);
    return fileName;
}

TEST_F(EditButtons, LoadAMultiPageTiffAtTheCurrentPage) {
    pagesWithCurrent(2, 1);
    const std::string file = writeThreePageTiff(homeFile("three.tif"));
    answerCancel();
    click("num_load");
    // The first load is cancelled and leaves the pages unchanged.
    EXPECT_EQ(pages().PageCount(), 2);
    QSize preview;
    m_answers.push_back([&file, &preview](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        files->selectFile(QString::fromStdString(file));
        const QLabel* label = files->findChild<QLabel*>("preview");
        // If the dialog has no preview label, the size stays empty and the check below fails.
        if (label != nullptr) preview = label->pixmap().size();
        return static_cast<int>(QDialog::Accepted);
    });
    click("num_load");
    ASSERT_EQ(m_dialogs.size(), 2u);
    // The preview shows the file's first page (64 x 40) scaled into its square.
    EXPECT_EQ(preview, QSize(200, 125));
    EXPECT_EQ(m_dialogs[1].kind, "open");
    EXPECT_TRUE(m_dialogs[1].hasPreview);
    EXPECT_TRUE(m_dialogs[1].nameFilters.front().contains("*.tif"));
    ASSERT_EQ(pages().PageCount(), 5);
    // The three file pages are inserted at index 1, before the current page, which ends up last at
    // index 4.
    EXPECT_EQ(mark(0), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages().PageBitmap(1 + i)->Width(), 64 + 8 * i);
        EXPECT_EQ(pages().PageBitmap(1 + i)->PixelFormat(), imaging::pf1g);
    }
    EXPECT_EQ(mark(4), 1);
    EXPECT_EQ(window().strip().model()->rowCount(), 5);
    EXPECT_EQ(viewImage().Width(), 64);  // the first loaded page is shown
}

TEST_F(EditButtons, AnUnreadableFileIsReportedAndTheWindowStaysOpen) {
    writeHomeFile("broken.png", "not an image");
    answerFile(homeFile("broken.png"));
    click("num_load");
    // The first dialog is the file dialog and the second is the error message.
    ASSERT_EQ(m_dialogs.size(), 2u);
    EXPECT_EQ(m_dialogs[1].kind, "message");
    EXPECT_EQ(m_dialogs[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(m_dialogs[1].text.contains("broken.png")) << m_dialogs[1].text.toStdString();
    EXPECT_EQ(pages().PageCount(), 0);
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(form().Closed());
}

}  // namespace
}  // namespace pagimo::ui::testing
