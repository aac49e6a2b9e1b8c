#pragma once
// The page strip `Ii` on screen: a vertical list of thumbnails over a grey background, each
// with its page number, the selected ones framed in navy. The list asks the page list only for
// the rows it paints, and keeps a few thumbnails converted for painting, so a long document is
// never decoded whole. Clicks select (Ctrl adds, Shift extends), the arrow keys move the
// selection, and every key goes to the strip's key-down event (Delete deletes). Dragging a page
// (or the selection it belongs to) moves the pages where they are dropped, a line between the
// thumbnails marking the place; image files dropped from a file manager go in there.

#include "app/page_strip.h"

#include <QAbstractListModel>
#include <QCache>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace pagimo::ui {

class PageStripModel final : public QAbstractListModel {
public:
    static constexpr int kThumbnailCacheSize = 64;  // converted thumbnails kept for painting

    explicit PageStripModel(app::TPageStrip& strip, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The page list changed: its length, its selection or some page's pixels or caption.
    void refresh();
    // The thumbnail of a row, made on first use; null for a page without pixels.
    QImage thumbnail(int row) const;
    // The row's caption after the strip's thumbnail-drawn event set it.
    QString caption(int row) const;
    // Thumbnails converted since the model was made (each page once while its pixels stay).
    int conversions() const { return m_conversions; }
    // True while a caption is being set for painting; that change needs no repaint.
    bool drawing() const { return m_drawing; }

private:
    struct Cached {
        std::shared_ptr<const imaging::TPageBitmap> page;  // keeps the address unique
        QImage image;
    };

    app::TPageStrip& m_strip;
    int m_rows = 0;
    bool m_drawing = false;  // captions set while painting change no layout
    mutable QCache<const void*, Cached> m_cache;
    mutable int m_conversions = 0;
};

class PageStripDelegate final : public QStyledItemDelegate {
public:
    PageStripDelegate(app::TPageStrip& strip, PageStripModel& model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    app::TPageStrip& m_strip;
    PageStripModel& m_model;
};

class PageStripView final : public QListView {
public:
    static constexpr int kMarkWidth = 3;          // the insertion mark's thickness in pixels
    static constexpr int kAutoScrollMargin = 24;  // pixels at the top and bottom that scroll
    static constexpr int kAutoScrollMilliseconds = 40;

    // Carries out a drag of pages, given what it carries and its picture. By default a QDrag,
    // whose exec returns once the pages have been dropped (this strip's drop events then move
    // them) or the drag was given up; tests hand the data to drop events of their own.
    using DragRunner = std::function<void(std::unique_ptr<QMimeData> data, const QPixmap& picture)>;

    // runEvent runs a handler the way the window's dispatcher does (errors to the report).
    PageStripView(app::TPageStrip& strip, std::function<void(const std::function<void()>&)> runEvent,
                  QWidget* parent = nullptr);

    PageStripModel& pageModel() { return *m_model; }
    // The strip changed (pages, selection, pixels or look).
    void refresh(app::TChange what);
    // The rectangle of a page's thumbnail cell in viewport coordinates.
    QRect cellRect(int page) const;
    // The 180 x 220 box of a page's thumbnail inside its cell.
    QRect thumbnailRect(int page) const;

    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
    // What a drag of `pages` out of this strip carries.
    std::unique_ptr<QMimeData> pageDragData(const std::vector<int>& pages) const;
    // Where a drop at a viewport point puts pages: in front of this page (PageCount() for the end).
    int dropIndexAt(QPoint point) const;
    // While something is dragged over the strip, the page the insertion mark stands in front of
    // (PageCount() after the last page); -1 otherwise.
    int insertionMark() const { return m_mark; }
    // The viewport row through the middle of the insertion mark in front of page `before`.
    int markRow(int before) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A left press on a page, until it is released or becomes a drag.
    struct Press {
        QPoint at;
        int page;
        bool selectOnRelease;  // a press inside a selection of several keeps it for a drag
    };

    void select(int page, Qt::KeyboardModifiers modifiers);
    void dragPages(int page);
    // Whether a drag carries pages of this strip (a move) or files (a load); neither: ignored.
    bool acceptDrag(QDropEvent& event) const;
    void dragOver(QPoint point);
    void endDragOver();
    void autoScroll();
    void moveSelection(int to, bool extend);
    void showCurrent();

    app::TPageStrip& m_strip;
    std::function<void(const std::function<void()>&)> m_runEvent;
    std::unique_ptr<PageStripModel> m_model;
    std::unique_ptr<PageStripDelegate> m_delegate;
    int m_anchor = -1;  // where a Shift selection starts
    std::optional<Press> m_press;
    DragRunner m_dragRunner;
    int m_mark = -1;
    QPoint m_dragPoint;  // where the pointer stands in a drag over the strip
    int m_scrollStep = 0;
    QTimer m_autoScroll;
};

}  // namespace pagimo::ui
