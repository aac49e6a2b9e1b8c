#pragma once
// Layers of the colour scans that the colour tests, the pagimo-save tests and the size benchmark
// share: black prose, a paper's tint and a sensor's noise, a logo, a stamp, a grey picture.

#include "clean/drawn_pages.h"

namespace pagimo::clean::testing {

void BlackText(QImage& image);
// Paper of a warm tint multiplied in, then the sensor's noise, each channel on its own.
void TintAndNoise(QImage& image);
void Logo(QImage& image);
void RedStamp(QImage& image);
void GreyPicture(QImage& image);

}  // namespace pagimo::clean::testing
