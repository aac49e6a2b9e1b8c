#pragma once
// The preview of the whole scan area with the area chosen now drawn on it, where a person
// drags out a new area with the mouse. Before any preview it shows the whole area's outline, so
// an area can still be drawn.

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

#include "sanedsm/option_panel.h"

namespace pagimo::sanedsm::dialog {

class PreviewPane final : public QWidget {
public:
    using AreaChosen = std::function<void(AreaFraction)>;

    PreviewPane(AreaChosen chosen, QWidget* parent);

    // A null image shows the outline only.
    void setPicture(QImage picture);
    // The whole area's width over its height, for the outline until a preview comes.
    void setAreaShape(double widthOverHeight);
    // The area set now; none when the device has no scan area, and then none can be drawn.
    void setArea(std::optional<AreaFraction> area);

    // Where the whole area is drawn in the pane.
    QRect wholeArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF toPane(const AreaFraction& area) const;
    AreaFraction toFraction(QPoint from, QPoint to) const;

    AreaChosen m_chosen;
    QImage m_picture;
    double m_shape;
    std::optional<AreaFraction> m_area;
    std::optional<QPoint> m_dragStart;
    QPoint m_dragEnd;
};

// A preview as an image; null when its sizes and its pixels do not agree.
QImage previewImage(const PreviewPicture& picture);

}  // namespace pagimo::sanedsm::dialog
