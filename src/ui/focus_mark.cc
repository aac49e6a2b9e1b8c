#include "ui/focus_mark.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

namespace pagimo::ui {

namespace {

constexpr int kMarkWidth = 2;

// Lies over the view's visible area, lets the mouse through, and paints only the mark.
class FocusMarkLayer final : public QWidget {
public:
    explicit FocusMarkLayer(QAbstractScrollArea& view) : QWidget(&view), m_view(view), m_viewport(*view.viewport()) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        view.installEventFilter(this);
        view.viewport()->installEventFilter(this);
        setGeometry(view.viewport()->geometry());
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Filtered events also come while the view is being destroyed: only the plain widgets
        // are asked then.
        if (watched == &m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            setGeometry(m_viewport.geometry());
        if (watched == &m_view && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        if (!m_view.hasFocus() || !m_view.window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
        QPainter painter(this);
        QPen pen(m_view.palette().color(QPalette::Highlight), kMarkWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        constexpr qreal kHalf = kMarkWidth / 2.0;
        painter.drawRect(QRectF(rect()).adjusted(kHalf, kHalf, -kHalf, -kHalf));
    }

private:
    QAbstractScrollArea& m_view;
    QWidget& m_viewport;
};

}  // namespace

void markFocusOf(QAbstractScrollArea& view) { new FocusMarkLayer(view); }

}  // namespace pagimo::ui
