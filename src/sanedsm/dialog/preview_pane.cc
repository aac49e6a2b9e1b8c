/*
 * Turns a device's preview bytes into a QImage and shows them in a pane where a new scan area is
 * dragged out. wholeArea fits the picture's shape, or the set shape before any picture, inside the
 * margins. It is the frame both toPane and toFraction convert through, so drawing and dragging
 * agree. A left-button drag is tracked in m_dragStart and m_dragEnd only while m_area is set. On
 * release the drag becomes fractions of the whole area, which are kept and passed to the callback.
 */
#include "sanedsm/dialog/preview_pane.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pagimo::sanedsm::dialog {
namespace {

// Gap in pixels between the widget's edge and the drawn area.
constexpr int kMargin = 6;
constexpr int kSmallestSide = 200;
// A drag narrower or lower than this is a click, not an area.
constexpr int kSmallestDrag = 3;
// ISO paper, upright: until the device's area is known.
constexpr double kPaperShape = 0.7071;

// Clamped so a drag that ends outside the picture stops at its edge: offset 150 of 300 gives 0.5,
// and offset -20 gives 0.
double fraction(int offset, int length) { return std::clamp(static_cast<double>(offset) / length, 0.0, 1.0); }

}  // namespace

QImage previewImage(const PreviewPicture& picture) {
    const int channels = picture.colour ? 3 : 1;
    if (picture.width <= 0 || picture.height <= 0)
        return {};
    // Bytes per packed row of the source, for example 300 for a colour picture 100 pixels wide.
    const auto rowBytes = static_cast<std::size_t>(picture.width) * channels;
    // Compared by dividing so that no product of the sizes can overflow. With 29,999 bytes and
    // rows of 300, only 99 whole rows exist, so a height of 100 gives a null image.
    if (picture.pixels.size() / rowBytes < static_cast<std::size_t>(picture.height))
        return {};
    QImage image(picture.width, picture.height, picture.colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    // A very large size can fail to allocate, and that leaves a null image.
    if (image.isNull())
        return {};
    // QImage pads each scan line to a 4-byte boundary, so the packed rows are copied one at a
    // time.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), picture.pixels.data() + y * rowBytes, rowBytes);
    return image;
}

PreviewPane::PreviewPane(AreaChosen chosen, QWidget* parent)
    : QWidget(parent), m_chosen(std::move(chosen)), m_shape(kPaperShape) {
    setMinimumSize(kSmallestSide, kSmallestSide);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::CrossCursor);
}

void PreviewPane::setPicture(QImage picture) {
    m_picture = std::move(picture);
    update();
}

void PreviewPane::setAreaShape(double widthOverHeight) {
    // A width or height ratio of zero or below is ignored, keeping the last good shape.
    if (widthOverHeight > 0)
        m_shape = widthOverHeight;
    update();
}

void PreviewPane::setArea(std::optional<AreaFraction> area) {
    m_area = area;
    // Clearing the area also drops a drag in progress, because a drag needs an area to replace.
    if (!m_area)
        m_dragStart.reset();
    update();
}

QRect PreviewPane::wholeArea() const {
    const QRect room = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const double shape = m_picture.isNull() ? m_shape : static_cast<double>(m_picture.width()) / m_picture.height();
    QSize size = room.size();
    // For example, a 400 by 300 room with shape 0.7071 is wider than 300 times 0.7071, so the
    // width shrinks to 212 and the height stays 300. The result is then centred.
    if (room.width() > room.height() * shape)
        size.setWidth(std::max(1, static_cast<int>(room.height() * shape)));
    else
        size.setHeight(std::max(1, static_cast<int>(room.width() / shape)));
    QRect area(QPoint(), size);
    area.moveCenter(room.center());
    return area;
}

QRectF PreviewPane::toPane(const AreaFraction& area) const {
    const QRectF whole = wholeArea();
    return QRectF(whole.left() + area.left * whole.width(), whole.top() + area.top * whole.height(),
                  (area.right - area.left) * whole.width(), (area.bottom - area.top) * whole.height());
}

AreaFraction PreviewPane::toFraction(QPoint from, QPoint to) const {
    const QRect whole = wholeArea();
    AreaFraction area;
    // min and max make the result the same whichever way the drag went.
    area.left = fraction(std::min(from.x(), to.x()) - whole.left(), whole.width());
    area.right = fraction(std::max(from.x(), to.x()) - whole.left(), whole.width());
    area.top = fraction(std::min(from.y(), to.y()) - whole.top(), whole.height());
    area.bottom = fraction(std::max(from.y(), to.y()) - whole.top(), whole.height());
    return area;
}

void PreviewPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect whole = wholeArea();
    if (m_picture.isNull())
        painter.fillRect(whole, palette().base());
    else
        painter.drawImage(whole, m_picture);
    painter.setPen(QPen(palette().windowText(), 1));
    painter.drawRect(whole.adjusted(0, 0, -1, -1));
    const QColor highlight = palette().highlight().color();
    // While dragging, only the dashed drag outline shows, not the old area.
    if (m_area && !m_dragStart) {
        painter.setPen(QPen(highlight, 2));
        painter.drawRect(toPane(*m_area));
    }
    if (m_dragStart) {
        painter.setPen(QPen(highlight, 1, Qt::DashLine));
        // The drag outline is in pane pixels and is not clipped to the picture.
        painter.drawRect(QRect(*m_dragStart, m_dragEnd).normalized());
    }
}

void PreviewPane::mousePressEvent(QMouseEvent* event) {
    // Other buttons, or a device without a scan area, fall through to QWidget.
    if (event->button() != Qt::LeftButton || !m_area)
        return QWidget::mousePressEvent(event);
    m_dragStart = event->position().toPoint();
    m_dragEnd = *m_dragStart;
    update();
}

void PreviewPane::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragStart)
        return QWidget::mouseMoveEvent(event);
    m_dragEnd = event->position().toPoint();
    update();
}

void PreviewPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragStart)
        return QWidget::mouseReleaseEvent(event);
    m_dragEnd = event->position().toPoint();
    const QPoint start = *m_dragStart;
    // Cleared before any early return, so even an ignored drag stops being drawn.
    m_dragStart.reset();
    update();
    // For example, a drag 2 pixels wide counts as a click and keeps the current area.
    if (std::abs(m_dragEnd.x() - start.x()) < kSmallestDrag || std::abs(m_dragEnd.y() - start.y()) < kSmallestDrag)
        return;
    const AreaFraction area = toFraction(start, m_dragEnd);
    // Dragged wholly outside the picture: nothing of the area is left.
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    // Kept before the callback so the pane already shows the new area.
    m_area = area;
    m_chosen(area);
}

}  // namespace pagimo::sanedsm::dialog
