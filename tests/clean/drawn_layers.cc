/*
 * Layers for the colour tests, each painting onto the QImage it is given: black prose, a warm tint
 * with grey noise, a red and blue logo, a red stamp ring and a grey ramp. The tests stack them in
 * order, with TintAndNoise last so it rewrites every pixel beneath, text and marks included.
 */
#include "clean/drawn_layers.h"

#include "drawn/text_page.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <random>

namespace pagimo::clean::testing {

void BlackText(QImage& image) {
    const QImage page = ToImage(ocr::testing::DrawProsePage(5, imaging::pf8g).Bitmap);
    QPainter(&image).drawImage(0, 0, page);
}

// Seed 5 fixes the noise; each channel is scaled by its tint before the grain is added, so white
// 255 becomes about 249, 242, 224.
void TintAndNoise(QImage& image) {
    std::mt19937 random(5);
    std::normal_distribution<double> grain(0, 4);
    const double tint[3] = {0.98, 0.95, 0.88};
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int rgb[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            int out[3];
            for (int c = 0; c < 3; ++c) out[c] = std::clamp(static_cast<int>(rgb[c] * tint[c] + grain(random)), 0, 255);
            line[x] = qRgb(out[0], out[1], out[2]);
        }
    }
}

// Two 120-pixel squares, red then blue, near the top right.
void Logo(QImage& image) {
    QPainter painter(&image);
    painter.fillRect(2150, 80, 120, 120, QColor(200, 30, 40));
    painter.fillRect(2280, 80, 120, 120, QColor(30, 80, 180));
}

void RedStamp(QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(200, 40, 40), 6));
    painter.drawEllipse(QPointF(1900, 2900), 150, 150);
}

void GreyPicture(QImage& image) {
    QPainter painter(&image);
    QLinearGradient ramp(300, 1800, 2200, 3000);
    ramp.setColorAt(0, QColor(40, 40, 40));
    ramp.setColorAt(1, QColor(200, 200, 200));
    // A ramp from dark to light grey with equal channels: picture tones that carry no colour.
    painter.fillRect(300, 1800, 1900, 1200, ramp);
}

}  // namespace pagimo::clean::testing
