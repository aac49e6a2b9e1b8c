#pragma once
// The page strip `Ii` on screen: a vertical list of thumbnails over a grey background, each
// with its page number, the selected ones framed in navy. The list asks the page list only for
// the rows it paints, and keeps a few thumbnails converted for painting, so a long document is
// never decoded whole. Clicks select (Ctrl adds, Shift extends), the arrow keys move the
// selection, and every key goes to the strip's key-down event (Delete deletes).

#include "app/page_strip.h"

#include <QAbstractListModel>
#include <QCache>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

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

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void moveSelection(int to, bool extend);
    void showCurrent();

    app::TPageStrip& m_strip;
    std::function<void(const std::function<void()>&)> m_runEvent;
    std::unique_ptr<PageStripModel> m_model;
    std::unique_ptr<PageStripDelegate> m_delegate;
    int m_anchor = -1;  // where a Shift selection starts
};

}  // namespace pagimo::ui
