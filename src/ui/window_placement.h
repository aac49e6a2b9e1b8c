#pragma once
// Where a window goes on its screen: never larger than the screen's free area (without the task
// bars and panels), its frame included, and in the middle of it.

#include <QMargins>
#include <QRect>
#include <QSize>

namespace pagimo::ui {

// The window's inside (without the frame) for a wish of `wanted`, with `frame` around it,
// centred in `available`.
QRect fitOnScreen(QSize wanted, QMargins frame, const QRect& available);

}  // namespace pagimo::ui
