#pragma once
// Resampling with the bell filter (a quadratic B-spline, support 1.5): what the large view
// shows once the zoom has settled. Smooth when shrinking a page of text, soft when enlarging.

#include <QImage>

namespace pagimo::ui {

// The image scaled to `size`, each output pixel a bell-weighted average of the source pixels
// under it, computed row-wise then column-wise. Format_RGB32 out; a null image or an empty size
// gives a null image.
QImage bellResample(const QImage& source, QSize size);

}  // namespace pagimo::ui
