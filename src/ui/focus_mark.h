#pragma once
// The mark a scrolling view (the page strip, the large view, the text boxes) shows while it has
// the keyboard focus: a frame of the highlight colour along the edges of its visible area. Like
// the marks of Qt's own styles it shows once the keyboard has moved the focus in the window, so
// a click alone leaves the look as it was.

class QAbstractScrollArea;

namespace pagimo::ui {

// Gives `view` its mark, painted above its contents by a layer of its own, so scrolling (which
// moves the pixels already painted) never moves the mark.
void markFocusOf(QAbstractScrollArea& view);

}  // namespace pagimo::ui
