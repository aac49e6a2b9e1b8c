#pragma once
// The large view `ImageView1` on screen: the view's image at its zoom, scroll bars, and a
// rectangle the mouse draws as the selection. While the zoom changes the image is drawn
// quickly; once it has settled it is drawn again through the bell filter. The filter runs on
// a pool thread (a large page takes a good part of a second), the quick drawing standing in
// until its result comes back. Image files dropped on the view from a file manager go into the
// strip at the current page, as the load button puts them.

#include "app/image_view.h"
#include "ui/control_widgets.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace pagimo::ui {

class ImageViewWidget final : public QAbstractScrollArea {
public:
    static constexpr int kSettleMilliseconds = 150;

    // runEvent runs a handler the way the window's dispatcher does (errors to the report).
    ImageViewWidget(app::TImageView& view, EventRunner runEvent, QWidget* parent = nullptr);

    // The model changed: its image, zoom or scroll position, or selection.
    void refresh(app::TChange what);

    app::TSize clientSize() const;
    // Whether the last paint used the smooth filter (the zoom had settled).
    bool paintedSmooth() const { return m_paintedSmooth; }
    bool zoomSettled() const { return m_settled; }
    // Viewport point of an image point at the present zoom and scroll position, and back.
    QPointF toViewport(QPointF imagePoint) const;
    QPointF toImage(QPointF viewportPoint) const;
    // Ctrl+wheel: the zoom is to go up (positive) or down by this many steps.
    std::function<void(int steps)> onZoomSteps;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    double scale() const { return m_view.Zoom() / 100.0; }
    QSizeF scaledSize() const;
    QPointF imageOrigin() const;  // viewport position of the image's top-left corner
    void updateScrollBars();
    void paintImage(QPainter& painter);
    void paintSmooth(QPainter& painter, const QRectF& target, const QRect& source);
    // Starts filtering `source` to `size` unless that is under way already.
    void requestSmooth(const QRect& source, QSize size);
    void smoothReady(unsigned generation, const QRect& source, QSize size, const QImage& smooth);
    void paintSelection(QPainter& painter);

    app::TImageView& m_view;
    EventRunner m_runEvent;
    QImage m_image;
    double m_zoom = 0.0;  // the zoom the settle timer was started for
    QTimer m_settle;
    bool m_settled = true;
    bool m_paintedSmooth = false;
    bool m_syncing = false;
    // The smoothly scaled visible part, with what it was made for.
    QImage m_smooth;
    QRect m_smoothSource;
    QSize m_smoothSize;
    // Results for an earlier image or zoom are dropped: each change counts one generation.
    unsigned m_generation = 0;
    std::shared_ptr<std::atomic<unsigned>> m_latestRequest = std::make_shared<std::atomic<unsigned>>(0);
    bool m_smoothPending = false;
    QRect m_pendingSource;
    QSize m_pendingSize;
    int m_wheelAngle = 0;  // of Ctrl+wheel turns not yet a whole step (fine-grained wheels)
    std::optional<QPoint> m_dragStart;
    QRect m_drag;
};

}  // namespace pagimo::ui
