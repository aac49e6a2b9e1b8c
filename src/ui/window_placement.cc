/*
 * Fits a wanted inner size into the available area minus the frame, centred there.
 */
#include "ui/window_placement.h"

namespace pagimo::ui {

QRect fitOnScreen(QSize wanted, QMargins frame, const QRect& available) {
    const QRect room = available.marginsRemoved(frame);
    // For a wish of 2000x900 in a room of 1900x1000, the result is 1900x900. A zero wish becomes
    // 1x1.
    const QSize size = wanted.boundedTo(room.size()).expandedTo(QSize(1, 1));
    QRect inside(QPoint(), size);
    inside.moveCenter(room.center());
    return inside;
}

}  // namespace pagimo::ui
