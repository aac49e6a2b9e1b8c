/*
 * Shows the model view's image in a scroll area and keeps model and widget in step both ways.
 * refresh pulls the image, zoom and scroll position from the model, and scrollContentsBy pushes
 * scroll-bar moves back; m_syncing keeps either direction from echoing the other. Painting draws
 * only the visible part of the image, unfiltered while the settle timer runs and through the bell
 * filter after it fires. The filtered part is made on a single low-priority pool thread and
 * returned through a queued call, tagged with a generation so a result for an earlier image or
 * zoom is dropped.
 */
#include "ui/image_view_widget.h"

#include "ui/bell_resample.h"
#include "ui/control_widgets.h"
#include "ui/drop_data.h"
#include "ui/focus_mark.h"
#include "ui/image_conversion.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <QWheelEvent>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace pagimo::ui {

namespace {

constexpr int kScrollStep = 20;
constexpr int kMinimumDrag = 3;  // pixels the mouse must move before it draws a selection

}  // namespace

ImageViewWidget::ImageViewWidget(app::TImageView& view, EventRunner runEvent, QWidget* parent)
    : QAbstractScrollArea(parent), m_view(view), m_runEvent(std::move(runEvent)), m_zoom(view.Zoom()) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Always there, so fitting the width never brings a vertical bar that then needs a
    // horizontal one.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setSingleStep(kScrollStep);
    verticalScrollBar()->setSingleStep(kScrollStep);
    viewport()->setCursor(Qt::CrossCursor);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Single-shot and restarted on every image or zoom change, so it fires only once changes pause
    // for kSettleMilliseconds; the repaint it asks for then takes the filtered path.
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMilliseconds);
    QObject::connect(&m_settle, &QTimer::timeout, this, [this] {
        m_settled = true;
        viewport()->update();
    });
    markFocusOf(*this);
    // The first image goes through the same path as any later one, which also starts the settle
    // timer and sets the scroll ranges.
    refresh(app::TChange::Image);
}

app::TSize ImageViewWidget::clientSize() const {
    return app::TSize{viewport()->width(), viewport()->height()};
}

QSizeF ImageViewWidget::scaledSize() const { return QSizeF(m_image.size()) * scale(); }

QPointF ImageViewWidget::imageOrigin() const {
    // A smaller image stands in the middle of the view.
    const QSizeF size = scaledSize();
    // Centring offsets are floored to whole pixels, and the scroll values are subtracted, so a
    // scrolled image's origin goes negative. For example, a 300-wide scaled image in a 500-wide
    // viewport starts at x = 100.
    const qreal x = size.width() < viewport()->width() ? (viewport()->width() - size.width()) / 2 : 0;
    const qreal y = size.height() < viewport()->height() ? (viewport()->height() - size.height()) / 2 : 0;
    return QPointF(std::floor(x) - horizontalScrollBar()->value(), std::floor(y) - verticalScrollBar()->value());
}

QPointF ImageViewWidget::toViewport(QPointF imagePoint) const { return imageOrigin() + imagePoint * scale(); }

QPointF ImageViewWidget::toImage(QPointF viewportPoint) const { return (viewportPoint - imageOrigin()) / scale(); }

void ImageViewWidget::refresh(app::TChange what) {
    if (what == app::TChange::Image) {
        m_image = toScreenImage(m_view.Image());
        m_smooth = QImage();
        m_smoothPending = false;
        // Any filtered result still on its way is now stale.
        ++m_generation;
        m_dragStart.reset();
    }
    if (what == app::TChange::Image || what == app::TChange::Zoom) {
        // A new page settles like a new zoom: pages arriving from a scan in quick succession
        // are drawn quickly, and only the one that stays is filtered.
        if (m_view.Zoom() != m_zoom || what == app::TChange::Image) {
            ++m_generation;
            m_smoothPending = false;
            m_zoom = m_view.Zoom();
            m_settled = false;
            m_settle.start();
        }
        updateScrollBars();
    }
    viewport()->update();
}

void ImageViewWidget::updateScrollBars() {
    // setValue may call scrollContentsBy, and m_syncing keeps that from writing the model's origin
    // back. The ranges are set first, so the model's origin is clamped into them. A range is the
    // scaled size rounded up less the viewport, never below 0: 1000.4 pixels in a 600-pixel view
    // scrolls from 0 to 401.
    m_syncing = true;
    const QSizeF size = scaledSize();
    const QSize client = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(size.width())) - client.width()));
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(size.height())) - client.height()));
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setPageStep(client.height());
    horizontalScrollBar()->setValue(m_view.ViewX());
    verticalScrollBar()->setValue(m_view.ViewY());
    m_syncing = false;
}

void ImageViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// The deltas are ignored: the viewport is repainted from the bar values, and the origin goes to
// the model only when the bars were moved by something other than updateScrollBars.
void ImageViewWidget::scrollContentsBy(int, int) {
    if (!m_syncing) {
        m_syncing = true;
        m_view.SetViewOrigin(horizontalScrollBar()->value(), verticalScrollBar()->value());
        m_syncing = false;
    }
    viewport()->update();
}

void ImageViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), qtColor(m_view.Background));
    // Cleared on each paint so paintedSmooth reports only this one; paintSmooth sets it when it
    // draws.
    m_paintedSmooth = false;
    if (!m_image.isNull()) paintImage(painter);
    paintSelection(painter);
}

void ImageViewWidget::paintImage(QPainter& painter) {
    const QRectF target(imageOrigin(), scaledSize());
    const QRectF visible = target.intersected(QRectF(viewport()->rect()));
    if (visible.isEmpty()) return;
    // The image pixels behind the visible part, widened to whole pixels.
    const QRectF wanted((visible.topLeft() - target.topLeft()) / scale(), visible.size() / scale());
    // toAlignedRect rounds outward, so a partly visible pixel at an edge is still drawn: image x
    // from 10.5 to 20.25 becomes 10 to 21. The intersection keeps the request inside the image.
    const QRect source = wanted.toAlignedRect().intersected(m_image.rect());
    const QRectF sourceTarget(toViewport(source.topLeft()), QSizeF(source.size()) * scale());
    // Filtered drawing is tried only after settling with the bell filter chosen; while its result
    // is not ready, the quick drawing below stands in.
    if (m_settled && m_view.ZoomFilter == app::TZoomFilter::Bell) {
        paintSmooth(painter, sourceTarget, source);
        if (m_paintedSmooth) return;
    }
    // Nearest-neighbour scaling keeps the quick path cheap enough for every frame of zooming and
    // scrolling.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(sourceTarget, m_image, source);
}

void ImageViewWidget::paintSmooth(QPainter& painter, const QRectF& target, const QRect& source) {
    // Rounded to whole pixels and at least 1 each way, so a tiny source at a small zoom still
    // yields an image.
    const QSize size(std::max(1, static_cast<int>(std::lround(target.width()))),
                     std::max(1, static_cast<int>(std::lround(target.height()))));
    // A cached result serves only for this exact source rectangle and size. Scrolling changes the
    // source, so a new one is requested and this paint falls back to the quick drawing.
    if (m_smooth.isNull() || m_smoothSource != source || m_smoothSize != size) {
        requestSmooth(source, size);
        return;
    }
    painter.drawImage(target.topLeft(), m_smooth);
    m_paintedSmooth = true;
}

namespace {

// One thread, below the window's in priority: on a machine with few cores the filter must not
// take the processor from the window while a scan delivers pages.
QThreadPool& smoothingPool() {
    // Lives until the program exits, so it outlasts a destroyed widget whose tasks are still
    // queued; one thread runs the requests one after another.
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

constexpr int kBackgroundNice = 10;

void runInBackground() {
    // Linux gives each thread a nice value of its own; the pool's only thread keeps it.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
}

}  // namespace

void ImageViewWidget::requestSmooth(const QRect& source, QSize size) {
    // Repeated paints while the same request is under way queue nothing more.
    if (m_smoothPending && m_pendingSource == source && m_pendingSize == size) return;
    m_smoothPending = true;
    m_pendingSource = source;
    m_pendingSize = size;
    QPointer<ImageViewWidget> self(this);
    const unsigned generation = m_generation;
    // The shared counter holds the newest generation asked for, and a queued task for an older one
    // returns before it scales anything.
    m_latestRequest->store(generation);
    // The image is shared, not copied, with the filter's thread.
    smoothingPool().start([self, image = m_image, source, size, generation, latest = m_latestRequest] {
        if (latest->load() != generation) return;  // the view has moved on meanwhile
        runInBackground();
        // Only the visible part is scaled, so a large zoom never builds a huge image.
        const QImage smooth = bellResample(image.copy(source), size);
        // The result goes through the application object's event queue to the GUI thread, and the
        // QPointer there tells whether the widget has been destroyed meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, source, size, smooth] {
                if (self) self->smoothReady(generation, source, size, smooth);
            },
            Qt::QueuedConnection);
    });
}

void ImageViewWidget::smoothReady(unsigned generation, const QRect& source, QSize size, const QImage& smooth) {
    // Only the generation is checked; a current-generation result for another source is still
    // stored, and the next paint compares source and size and asks again if they differ.
    if (generation != m_generation) return;
    // Pending is cleared only when this answers the latest request, so a newer one under way is
    // not sent a second time.
    if (m_pendingSource == source && m_pendingSize == size) m_smoothPending = false;
    m_smooth = smooth;
    m_smoothSource = source;
    m_smoothSize = size;
    viewport()->update();
}

void ImageViewWidget::paintSelection(QPainter& painter) {
    QRectF frame;
    // A drag in progress takes precedence over the model's selection, and its rectangle is already
    // in viewport coordinates.
    if (m_dragStart && !m_drag.isEmpty()) {
        frame = m_drag;
    } else if (m_view.HasSelection()) {
        const app::TRect& s = *m_view.Selection();
        frame = QRectF(toViewport(QPointF(s.Left, s.Top)), toViewport(QPointF(s.Right, s.Bottom)));
    } else {
        return;
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    // A solid white line under a dashed black one keeps the frame visible on light and dark pages;
    // the -1 keeps the right and bottom edges inside the rectangle.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
}

void ImageViewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_view.HasImage()) return;
    m_dragStart = event->position().toPoint();
    m_drag = QRect();
}

void ImageViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragStart) return;
    m_drag = QRect(*m_dragStart, event->position().toPoint()).normalized();
    viewport()->update();
}

void ImageViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragStart) return;
    const QPoint start = *m_dragStart;
    const QPoint end = event->position().toPoint();
    m_dragStart.reset();
    m_drag = QRect();
    // A movement under kMinimumDrag in Manhattan length counts as a click and clears the
    // selection; a move of (1,1) gives 2.
    if ((end - start).manhattanLength() < kMinimumDrag) {
        m_view.Deselect();
        viewport()->update();
        return;
    }
    const QPointF a = toImage(start);
    const QPointF b = toImage(end);
    // Min and max allow a drag in any direction, and the edges are widened outward so every partly
    // covered pixel is included: 10.3 to 20.6 becomes 10 to 21.
    m_view.SetSelection(app::TRect{static_cast<std::int32_t>(std::floor(std::min(a.x(), b.x()))),
                                   static_cast<std::int32_t>(std::floor(std::min(a.y(), b.y()))),
                                   static_cast<std::int32_t>(std::ceil(std::max(a.x(), b.x()))),
                                   static_cast<std::int32_t>(std::ceil(std::max(a.y(), b.y())))});
    viewport()->update();
}

void ImageViewWidget::wheelEvent(QWheelEvent* event) {
    // Without Ctrl, or with no handler set, the wheel scrolls as usual.
    if (!(event->modifiers() & Qt::ControlModifier) || !onZoomSteps) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Angles accumulate until they make whole steps of DefaultDeltasPerStep (120), and the
    // remainder keeps its sign. A fine wheel sending 40 per event therefore zooms once every third
    // event, and division rounds towards zero for backward turns too.
    m_wheelAngle += event->angleDelta().y();
    const int steps = m_wheelAngle / QWheelEvent::DefaultDeltasPerStep;
    m_wheelAngle -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0) onZoomSteps(steps);
    event->accept();
}

void ImageViewWidget::dragEnterEvent(QDragEnterEvent* event) {
    // A drag refused here gets no move or drop events, so dragMoveEvent sees only drags that carry
    // files.
    if (droppedFiles(*event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ImageViewWidget::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ImageViewWidget::dropEvent(QDropEvent* event) {
    std::vector<std::string> files = droppedFiles(*event->mimeData());
    if (files.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The file list is moved into the closure, so it lives on after this event returns; the
    // handler runs through m_runEvent like the window's other handlers.
    afterDrop(this, [this, files = std::move(files)] { m_runEvent([this, &files] { m_view.FilesDropped(files); }); });
}

}  // namespace pagimo::ui
