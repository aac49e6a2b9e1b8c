#pragma once
// Pages to Qt images and back, for painting and for the system clipboard.

#include "imaging/page_bitmap.h"

#include <QImage>

namespace pagimo::ui {

// A deep copy Qt can paint: pf1g as a two-colour image (1 white), pf8g as grey, pf24RGB as
// blue-green-red bytes; other formats are converted to pf24RGB first. An empty page gives a
// null image.
QImage toQImage(const imaging::TPageBitmap& page);

// A deep copy in the format the window paints without converting (32-bit RGB), made in one
// pass on the calling thread: Qt's own conversion of a large image hands parts to its thread
// pool and waits for them, which stalls the window while a scan keeps the processors busy.
QImage toScreenImage(const imaging::TPageBitmap& page);

// A pf24RGB page of the image (alpha dropped onto white); a null image gives an empty page.
imaging::TPageBitmap fromQImage(const QImage& image);

}  // namespace pagimo::ui
