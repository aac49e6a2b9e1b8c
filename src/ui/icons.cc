/*
 * Draws the picture-button icons and the program icon with QPainter, each from a small drawing
 * function on a 24-unit grid. A table maps control names to drawing functions. buttonIcon looks a
 * name up there, and render paints the chosen function into one transparent pixmap per rendered
 * size, scaling the grid to fit, then gathers the pixmaps into one QIcon. The helpers set their
 * own pen and brush before drawing, because the same painter carries its state from one helper to
 * the next, as when arrow follows sheet.
 */
#include "ui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <map>

namespace pagimo::ui {

namespace {

// Pictures are drawn on a 24 x 24 grid and rendered at these sizes.
constexpr int kGrid = 24;
// Two renderings, one at the grid's own size and one at twice it, so QIcon can choose the closer
// one for a larger button or a high-density screen.
constexpr int kRenderedSizes[] = {24, 48};

const QColor kInk(40, 44, 96);        // outlines, a darker band colour
const QColor kPaper(250, 250, 246);   // sheets
const QColor kAccent(214, 64, 52);    // delete, crop marks
const QColor kArrow(38, 120, 64);     // movement

using Drawing = std::function<void(QPainter&)>;

// Widths are in grid units, so the default 1.6 becomes 3.2 pixels in the 48-pixel rendering; round
// caps and joins keep short strokes soft at these sizes.
QPen ink(qreal width = 1.6, QColor colour = kInk) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A page with its top-right corner cut off: the path runs along the top to `fold` units short of
// the right edge, steps diagonally down `fold` units, and closes round the bottom, filled with the
// paper colour.
void sheet(QPainter& p, QRectF rect) {
    p.setPen(ink(1.4));
    p.setBrush(kPaper);
    QPainterPath path;
    const qreal fold = 4;
    path.moveTo(rect.left(), rect.top());
    path.lineTo(rect.right() - fold, rect.top());
    path.lineTo(rect.right(), rect.top() + fold);
    path.lineTo(rect.right(), rect.bottom());
    path.lineTo(rect.left(), rect.bottom());
    path.closeSubpath();
    p.drawPath(path);
}

// A filled triangle with its point at `tip`. Its base lies 4 lengths of `direction` back and
// spreads 3.5 lengths to each side along the perpendicular `normal`. With the unit direction (1,0)
// and tip (22,12), the other corners are (18,15.5) and (18,8.5).
void arrowHead(QPainter& p, QPointF tip, QPointF direction, QColor colour) {
    const QPointF normal(-direction.y(), direction.x());
    QPolygonF head{tip, tip - direction * 4 + normal * 3.5, tip - direction * 4 - normal * 3.5};
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

// The direction is scaled to length 1 so every straight arrow gets the same head size; the shaft
// stops 3 units short of `to` so its round cap stays under the head.
void arrow(QPainter& p, QPointF from, QPointF to, QColor colour = kArrow) {
    p.setPen(ink(2.2, colour));
    QPointF d = to - from;
    const qreal length = std::hypot(d.x(), d.y());
    d /= length;
    p.drawLine(from, to - d * 3);
    arrowHead(p, to, d, colour);
}

// A lens centred at (10,10) with a thick handle towards the bottom right, crossed by a horizontal
// bar and, for `plus`, a vertical one too.
void magnifier(QPainter& p, bool plus) {
    p.setPen(ink(2.0));
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    p.setPen(ink(3.2));
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
    p.setPen(ink(1.8));
    p.drawLine(QPointF(7, 10), QPointF(13, 10));
    if (plus) p.drawLine(QPointF(10, 7), QPointF(10, 13));
}

void trash(QPainter& p) {
    p.setPen(ink(1.6));
    p.setBrush(kPaper);
    p.drawRect(QRectF(6.5, 7, 11, 14));
    p.drawLine(QPointF(4, 6), QPointF(20, 6));
    p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
    p.setPen(ink(1.4, kAccent));
    // Three accent-coloured slats inside the can.
    for (qreal x : {9.5, 12.0, 14.5}) p.drawLine(QPointF(x, 10), QPointF(x, 18));
}

void copySheets(QPainter& p) {
    sheet(p, QRectF(3.5, 3.5, 11, 14));
    sheet(p, QRectF(9.5, 7.5, 11, 14));
}

void clipboard(QPainter& p) {
    p.setPen(ink(1.6));
    p.setBrush(QColor(196, 160, 112));
    p.drawRoundedRect(QRectF(4.5, 4, 15, 18), 2, 2);
    sheet(p, QRectF(7, 7.5, 10, 12));
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(9, 2.5, 6, 3.5), 1, 1);
}

void fitWidth(QPainter& p) {
    sheet(p, QRectF(6.5, 3.5, 11, 17));
    arrow(p, QPointF(12, 12), QPointF(22, 12));
    arrow(p, QPointF(12, 12), QPointF(2, 12));
}

void fitPage(QPainter& p) {
    sheet(p, QRectF(6.5, 5.5, 11, 13));
    arrow(p, QPointF(12, 12), QPointF(3, 3));
    arrow(p, QPointF(12, 12), QPointF(21, 21));
}

void rotate(QPainter& p) {
    sheet(p, QRectF(8.5, 8.5, 9, 12));
    p.setPen(ink(2.2, kArrow));
    p.setBrush(Qt::NoBrush);
    // A quarter and a half of a circle, turning counter-clockwise, ending in an arrow.
    p.drawArc(QRectF(3, 3, 16, 16), 0 * 16, 200 * 16);
    // The head sits at the arc's end: 200 degrees round the circle of radius 8 about (11,11) is
    // near (3.5,13.7), where the arc is heading downwards.
    arrowHead(p, QPointF(3.6, 13.6), QPointF(0.1, 1.0), kArrow);
}

// A hooked arrow over the top, pointing back (undo) or forward (redo).
void hookedArrow(QPainter& p, bool forward) {
    // For redo the whole drawing is mirrored about the grid's vertical centre line: move to the
    // right edge, then flip x, so x = 18 lands on 6. The flip stays on this painter, which render
    // discards after the drawing.
    if (forward) {
        p.translate(kGrid, 0);
        p.scale(-1, 1);
    }
    p.setPen(ink(2.4, kArrow));
    p.setBrush(Qt::NoBrush);
    QPainterPath path(QPointF(18, 20));
    path.cubicTo(QPointF(22, 12), QPointF(16, 6), QPointF(6, 8));
    p.drawPath(path);
    arrowHead(p, QPointF(3.5, 8.4), QPointF(-1.0, 0.1), kArrow);
}

// Two overlapping L-shaped crop marks, with corners at (7,17) and (17,7).
void crop(QPainter& p) {
    p.setPen(ink(2.4, kAccent));
    p.drawLine(QPointF(7, 2), QPointF(7, 17));
    p.drawLine(QPointF(7, 17), QPointF(22, 17));
    p.drawLine(QPointF(2, 7), QPointF(17, 7));
    p.drawLine(QPointF(17, 7), QPointF(17, 22));
}

void folder(QPainter& p) {
    p.setPen(ink(1.6));
    p.setBrush(QColor(236, 196, 92));
    QPainterPath path;
    path.moveTo(2.5, 6);
    path.lineTo(9, 6);
    path.lineTo(11, 8);
    path.lineTo(21.5, 8);
    path.lineTo(21.5, 19.5);
    path.lineTo(2.5, 19.5);
    path.closeSubpath();
    p.drawPath(path);
    // An ink-coloured arrow dropping into the folder, from above its top edge.
    arrow(p, QPointF(12, 3), QPointF(12, 16), kInk);
}

void scannerWithPage(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(65, 70, 141));
    p.drawRoundedRect(QRectF(1, 1, 22, 22), 4, 4);
    sheet(p, QRectF(6.5, 3.5, 11, 13));
    p.setPen(ink(1.2));
    for (qreal y : {8.0, 10.5, 13.0}) p.drawLine(QPointF(8.5, y), QPointF(15.5, y));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(232, 232, 240));
    p.drawRoundedRect(QRectF(3, 15, 18, 5.5), 1.5, 1.5);
    p.setBrush(QColor(120, 210, 120));
    p.drawRect(QRectF(5, 17, 4, 1.5));
}

// A fresh painter per size means a transform left by one drawing never reaches the next pixmap.
// Ending the painter before addPixmap finishes the drawing in the pixmap the icon keeps.
QIcon render(const Drawing& draw) {
    QIcon icon;
    for (int size : kRenderedSizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(static_cast<qreal>(size) / kGrid, static_cast<qreal>(size) / kGrid);
        draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Built once, on the first call, as a function-local static; later lookups share the same table.
const std::map<std::string, Drawing>& drawings() {
    static const std::map<std::string, Drawing> table{
        {"num_del", trash},
        {"num_copy", copySheets},
        {"num_paste", clipboard},
        {"num_undo", [](QPainter& p) { hookedArrow(p, false); }},
        {"num_redo", [](QPainter& p) { hookedArrow(p, true); }},
        {"num_zoomin", [](QPainter& p) { magnifier(p, true); }},
        {"num_zoomout", [](QPainter& p) { magnifier(p, false); }},
        {"num_fitwidth", fitWidth},
        {"num_fitpage", fitPage},
        {"num_rotate", rotate},
        {"num_crop", crop},
        {"num_up", [](QPainter& p) { arrow(p, QPointF(12, 21), QPointF(12, 3)); }},
        {"num_down", [](QPainter& p) { arrow(p, QPointF(12, 3), QPointF(12, 21)); }},
        {"num_load", folder},
    };
    return table;
}

}  // namespace

QIcon buttonIcon(const std::string& controlName) {
    const auto found = drawings().find(controlName);
    // A name not in the table gives a null QIcon and draws nothing; a known one is rendered anew
    // on every call.
    return found == drawings().end() ? QIcon() : render(found->second);
}

QIcon applicationIcon() { return render(scannerWithPage); }

}  // namespace pagimo::ui
