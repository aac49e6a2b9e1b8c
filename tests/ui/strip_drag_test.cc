// Drag and drop in the window: pages dragged in the strip with the mouse, the insertion mark
// and the scrolling at the edges, image files dropped from a file manager on the strip and on
// the large view, and the open dialog that takes several files.
//
// QDrag::exec runs a loop of its own until the pointer lets go, which a test cannot drive. The
// strip hands the drag it starts to a runner; the tests' runner sends the drag events a real
// drag delivers (enter, move, drop) to the strip, with the data the strip gave. So the press,
// the move past the drag distance, the data and the drop are all the program's own.

#include "support/page_order.h"
#include "ui/drop_data.h"
#include "ui/image_conversion.h"
#include "ui/image_view_widget.h"
#include "ui/page_strip_view.h"
#include "ui/ui_fixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <algorithm>

namespace pagimo::ui::testing {
namespace {

const QColor kMarkColour(0, 0, 128);  // the strip's selection colour, navy

// The events a drag brings to `target` when the pointer comes in at `at`: enter and move, then
// the drop unless `drop` is false. Answers whether the target took the drag.
bool sendDrag(QWidget* target, const QMimeData& data, QPoint at, bool drop = true) {
    const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!drop) return move.isAccepted();
    QDropEvent dropped(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

void sendDragLeave(QWidget* target) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
}

std::unique_ptr<QMimeData> fileDragData(const std::vector<std::string>& files) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file));
    data->setUrls(urls);
    return data;
}

class StripDrag : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startWindow();
    }
    PageStripView& strip() { return window().strip(); }

    std::vector<imaging::TPageBitmap> bitmaps() { return pagimo::testing::pageBitmaps(pages()); }
    ::testing::AssertionResult holdsInOrder(const std::vector<imaging::TPageBitmap>& originals,
                                            const std::vector<int>& order) {
        return pagimo::testing::holdsInOrder(pages(), originals, order);
    }

    // A viewport point where a drop goes in front of page `before` (after the last page for
    // PageCount()), that place scrolled into sight first.
    QPoint dropPoint(int before) {
        const int count = pages().PageCount();
        const int row = std::min(before, count - 1);
        strip().scrollTo(strip().model()->index(row, 0));
        const QRect cell = strip().cellRect(row);
        return before < count ? QPoint(cell.center().x(), cell.top() + cell.height() / 4)
                              : QPoint(cell.center().x(), cell.bottom() - cell.height() / 4);
    }

    // Presses on page `pressed`, moves the mouse `distance` pixels down and lets go; a drag the
    // strip starts is dropped in front of page `before`. Answers whether a drag started.
    bool dragWithMouse(int pressed, int before, int distance = QApplication::startDragDistance() + 1) {
        bool started = false;
        strip().setDragRunner([&](std::unique_ptr<QMimeData> data, const QPixmap& picture) {
            started = true;
            EXPECT_FALSE(picture.isNull());
            EXPECT_TRUE(sendDrag(strip().viewport(), *data, dropPoint(before)));
        });
        strip().scrollTo(strip().model()->index(pressed, 0));
        const QPoint from = strip().cellRect(pressed).center();
        const QPoint to = from + QPoint(0, distance);
        QTest::mousePress(strip().viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(strip().viewport(), to);
        QTest::mouseRelease(strip().viewport(), Qt::LeftButton, Qt::NoModifier, to);
        return started;
    }

    // A PNG of a pattern page, marked `mark`; the page as it was written.
    imaging::TPageBitmap writePng(const std::string& name, std::int32_t width, std::uint8_t mark) {
        imaging::TPageBitmap page = patternPage(width, 20, mark);
        EXPECT_TRUE(toQImage(page).save(QString::fromStdString(homeFile(name)), "PNG"));
        return page;
    }

    bool waitForPages(int count) {
        return waitUntil([this, count] { return pages().PageCount() == count; }, 10000);
    }
};

// One page, or the selection of several, dragged to the front, the middle and the end; undo
// puts them back.
TEST_F(StripDrag, DraggedPagesMoveAndUndoPutsThemBack) {
    struct Click {
        int page;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        const char* name;
        std::vector<Click> selection;  // clicked before the drag
        int pressed;
        int before;
        std::vector<int> order;
        int moved;  // pages, selected afterwards, the first of them current
        int current;
    };
    const Case cases[] = {
        {"one page to the front", {{3, Qt::NoModifier}}, 3, 0, {3, 0, 1, 2, 4, 5}, 1, 0},
        {"one page to the middle", {{0, Qt::NoModifier}}, 0, 3, {1, 2, 0, 3, 4, 5}, 1, 2},
        {"one page, pressed only, to the end", {}, 1, 6, {0, 2, 3, 4, 5, 1}, 1, 5},
        {"several pages to the front", {{1, Qt::NoModifier}, {3, Qt::ControlModifier}}, 3, 0, {1, 3, 0, 2, 4, 5}, 2, 0},
        {"several pages to the middle",
         {{0, Qt::NoModifier}, {2, Qt::ControlModifier}, {4, Qt::ControlModifier}}, 2, 5, {1, 3, 0, 2, 4, 5}, 3, 2},
        {"several pages to the end", {{2, Qt::NoModifier}, {3, Qt::ShiftModifier}}, 2, 6, {0, 1, 4, 5, 2, 3}, 2, 4},
        {"a page outside the selection goes alone",
         {{1, Qt::NoModifier}, {3, Qt::ControlModifier}}, 5, 0, {5, 0, 1, 2, 3, 4}, 1, 0},
    };
    addPages(6);
    const std::vector<imaging::TPageBitmap> originals = bitmaps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clickPage(0);
        for (const Click& click : c.selection) clickPage(click.page, click.modifiers);
        ASSERT_TRUE(dragWithMouse(c.pressed, c.before));
        EXPECT_TRUE(holdsInOrder(originals, c.order));
        EXPECT_EQ(strip().insertionMark(), -1);
        EXPECT_EQ(pages().SelectedPageCount(), c.moved);
        ASSERT_EQ(pages().SelectedIndex(), c.current);
        EXPECT_TRUE(form().ImageView1.Image().SameContent(*pages().PageBitmap(c.current)));
        click("num_undo");
        EXPECT_TRUE(holdsInOrder(originals, {0, 1, 2, 3, 4, 5}));
    }
}

// A press and a release with less movement than the drag distance is a click: inside a
// selection of several it keeps only that page, and nothing is dragged.
TEST_F(StripDrag, AShortMoveIsAClick) {
    addPages(4);
    const std::vector<imaging::TPageBitmap> originals = bitmaps();
    clickPage(1);
    clickPage(3, Qt::ControlModifier);
    ASSERT_EQ(pages().SelectedPageCount(), 2);
    EXPECT_FALSE(dragWithMouse(3, 0, QApplication::startDragDistance() - 1));
    EXPECT_TRUE(holdsInOrder(originals, {0, 1, 2, 3}));
    EXPECT_EQ(pages().SelectedPages(), std::vector<int>{3});
    EXPECT_EQ(markOf(form().ImageView1.Image()), 3);
    EXPECT_FALSE(dragWithMouse(0, 3, 0));
    EXPECT_EQ(pages().SelectedPages(), std::vector<int>{0});
    EXPECT_EQ(markOf(form().ImageView1.Image()), 0);
}

// While pages or files are dragged over the strip, a line between two thumbnails marks where
// they go; it follows the pointer and goes when the drag leaves.
TEST_F(StripDrag, TheInsertionMarkStandsBetweenThumbnails) {
    addPages(3);
    QTest::qWait(20);  // the list lays its rows out
    strip().scrollToTop();
    const auto markedRow = [this](int row) {
        const QImage shot = strip().viewport()->grab().toImage();
        return QColor(shot.pixel(strip().viewport()->width() / 2, row)) == kMarkColour;
    };
    const int between0And1 = strip().cellRect(1).top();
    const int between1And2 = strip().cellRect(2).top();
    ASSERT_LT(between1And2, strip().viewport()->height());
    EXPECT_FALSE(markedRow(between0And1));

    const std::unique_ptr<QMimeData> ownPages = strip().pageDragData({0});
    const std::unique_ptr<QMimeData> files = fileDragData({homeFile("a.png")});
    for (const QMimeData* data : {ownPages.get(), files.get()}) {
        SCOPED_TRACE(data->hasUrls() ? "files" : "pages");
        const QRect second = strip().cellRect(1);
        // The lower half of page 1: in front of page 2.
        ASSERT_TRUE(sendDrag(strip().viewport(), *data, QPoint(second.center().x(), second.bottom() - 10), false));
        EXPECT_EQ(strip().insertionMark(), 2);
        EXPECT_EQ(strip().markRow(2), between1And2);
        EXPECT_TRUE(markedRow(between1And2));
        EXPECT_FALSE(markedRow(between0And1));
        // The upper half of page 1: in front of page 1.
        QDragMoveEvent move(QPoint(second.center().x(), second.top() + 10), Qt::MoveAction | Qt::CopyAction, data,
                            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip().viewport(), &move);
        EXPECT_EQ(strip().insertionMark(), 1);
        EXPECT_TRUE(markedRow(between0And1));
        EXPECT_FALSE(markedRow(between1And2));
        sendDragLeave(strip().viewport());
        EXPECT_EQ(strip().insertionMark(), -1);
        EXPECT_FALSE(markedRow(between0And1));
    }
    EXPECT_EQ(pages().PageCount(), 3);
}

// Pages dragged from another strip (another window of the program) are not this strip's to
// move; a drag that carries neither pages nor files is refused too.
TEST_F(StripDrag, ForeignDragsAreRefused) {
    addPages(3);
    QObject elsewhere;
    const std::unique_ptr<QMimeData> foreign = pageDragData({0}, &elsewhere);
    QMimeData text;
    text.setText("page 1");
    for (const QMimeData* data : {static_cast<const QMimeData*>(foreign.get()), static_cast<const QMimeData*>(&text)}) {
        EXPECT_FALSE(sendDrag(strip().viewport(), *data, strip().cellRect(0).center()));
        EXPECT_EQ(strip().insertionMark(), -1);
    }
    EXPECT_EQ(mark(0), 0);
    EXPECT_FALSE(form().Ii.Pages().CanUndo());
}

// Held near the bottom edge the strip scrolls down by itself, near the top edge up.
TEST_F(StripDrag, ThePointerNearAnEdgeScrolls) {
    addPages(10);
    QTest::qWait(20);
    strip().scrollToTop();
    QScrollBar* bar = strip().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const std::unique_ptr<QMimeData> data = strip().pageDragData({0});
    const int x = strip().viewport()->width() / 2;
    ASSERT_TRUE(sendDrag(strip().viewport(), *data, QPoint(x, strip().viewport()->height() - 2), false));
    const int markBefore = strip().insertionMark();
    EXPECT_TRUE(waitUntil([bar] { return bar->value() == bar->maximum(); }, 10000)) << bar->value();
    EXPECT_GT(strip().insertionMark(), markBefore);  // the mark follows the pages under the pointer
    QDragMoveEvent up(QPoint(x, 1), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip().viewport(), &up);
    EXPECT_TRUE(waitUntil([bar] { return bar->value() == 0; }, 10000)) << bar->value();
    EXPECT_EQ(strip().insertionMark(), 0);
    sendDragLeave(strip().viewport());
}

// Image files from a file manager, dropped between pages of the strip or on the large view
// (which puts them at the current page), load in their order as one step to undo.
TEST_F(StripDrag, DroppedFilesLoadWhereTheyAreDropped) {
    struct Case {
        const char* name;
        bool onTheView;
        int place;  // the page they go in front of: dropped there, or the current page
        std::vector<int> order;  // of the former pages (0..2) and the files (-1, -2)
    };
    const Case cases[] = {
        {"on the strip, between pages", false, 1, {0, -1, -2, 1, 2}},
        {"on the strip, after the last page", false, 3, {0, 1, 2, -1, -2}},
        {"on the view", true, 2, {0, 1, -1, -2, 2}},
    };
    const imaging::TPageBitmap first = writePng("a.png", 30, 7);
    const imaging::TPageBitmap second = writePng("b.png", 50, 9);
    addPages(3);
    const std::vector<imaging::TPageBitmap> originals = bitmaps();
    const std::unique_ptr<QMimeData> data = fileDragData({homeFile("a.png"), homeFile("b.png")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clickPage(c.onTheView ? c.place : 0);
        QWidget* target = c.onTheView ? window().imageView().viewport() : strip().viewport();
        const QPoint at = c.onTheView ? target->rect().center() : dropPoint(c.place);
        ASSERT_TRUE(sendDrag(target, *data, at));
        ASSERT_TRUE(waitForPages(5));
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            const int from = c.order[i];
            const imaging::TPageBitmap& expected =
                from == -1 ? first : from == -2 ? second : originals[static_cast<std::size_t>(from)];
            EXPECT_TRUE(pages().PageBitmap(static_cast<int>(i))->SameContent(expected)) << "page " << i;
        }
        EXPECT_TRUE(form().ImageView1.Image().SameContent(first));  // the first loaded page is shown
        click("num_undo");
        EXPECT_TRUE(holdsInOrder(originals, {0, 1, 2}));
    }
    EXPECT_TRUE(m_dialogs.empty());
}

// Of three files dropped, the one that cannot be read is named in a message; the others load.
TEST_F(StripDrag, AnUnreadableDroppedFileIsNamedAndTheOthersLoad) {
    const imaging::TPageBitmap first = writePng("a.png", 30, 7);
    const imaging::TPageBitmap second = writePng("b.png", 50, 9);
    writeHomeFile("broken.png", "not an image");
    addPages(1);
    const std::unique_ptr<QMimeData> data =
        fileDragData({homeFile("a.png"), homeFile("broken.png"), homeFile("b.png")});
    ASSERT_TRUE(sendDrag(strip().viewport(), *data, dropPoint(0)));
    ASSERT_TRUE(waitForPages(3));
    EXPECT_TRUE(pages().PageBitmap(0)->SameContent(first));
    EXPECT_TRUE(pages().PageBitmap(1)->SameContent(second));
    EXPECT_EQ(mark(2), 0);
    ASSERT_TRUE(waitUntil([this] { return !m_dialogs.empty(); }, 10000));
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].kind, "message");
    EXPECT_EQ(m_dialogs[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(m_dialogs[0].text.contains("broken.png")) << m_dialogs[0].text.toStdString();
    EXPECT_FALSE(m_dialogs[0].text.contains("a.png")) << m_dialogs[0].text.toStdString();
    EXPECT_FALSE(form().Closed());
}

// The open dialog takes several files; all of them go in at the current page, in the order
// given, as one step to undo.
TEST_F(StripDrag, TheOpenDialogTakesSeveralFiles) {
    const imaging::TPageBitmap first = writePng("a.png", 30, 7);
    const imaging::TPageBitmap second = writePng("b.png", 50, 9);
    addPages(2);
    clickPage(1);
    answerFiles({homeFile("a.png"), homeFile("b.png")});
    click("num_load");
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].kind, "open");
    EXPECT_TRUE(m_dialogs[0].severalFiles);
    ASSERT_EQ(pages().PageCount(), 4);
    EXPECT_EQ(mark(0), 0);
    EXPECT_TRUE(pages().PageBitmap(1)->SameContent(first));
    EXPECT_TRUE(pages().PageBitmap(2)->SameContent(second));
    EXPECT_EQ(mark(3), 1);
    click("num_undo");
    EXPECT_EQ(pages().PageCount(), 2);
}

}  // namespace
}  // namespace pagimo::ui::testing
