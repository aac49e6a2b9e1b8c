// The bell filter of the large view: sizes, flat areas, averaging when shrinking, a symmetric
// soft spot when enlarging.

#include "ui/bell_resample.h"

#include <gtest/gtest.h>

namespace pagimo::ui {
namespace {

// Whether the image is kept the same size, shrunk to 5x4 or 1x1, or enlarged to 111x70, every
// output pixel must keep the exact fill colour. Any error in the weights or in the edge handling
// would show up as a shift.
TEST(BellResample, FlatColourStaysFlatAtEverySize) {
    QImage flat(37, 23, QImage::Format_RGB32);
    flat.fill(qRgb(200, 100, 50));
    for (const QSize size : {QSize(37, 23), QSize(5, 4), QSize(111, 70), QSize(1, 1)}) {
        const QImage out = bellResample(flat, size);
        ASSERT_EQ(out.size(), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) ASSERT_EQ(out.pixel(x, y), qRgb(200, 100, 50)) << x << "," << y;
    }
}

TEST(BellResample, ShrinkingAveragesFineDetail) {
    QImage checker(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage out = bellResample(checker, QSize(16, 16));
    // The two-pixel border is left out. Inside it, alternating black and white must average to a
    // grey within 3 of 128.
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x) EXPECT_NEAR(qGray(out.pixel(x, y)), 128, 3) << x << "," << y;
}

TEST(BellResample, EnlargingASpotIsSoftAndSymmetric) {
    QImage spot(5, 5, QImage::Format_RGB32);
    spot.fill(Qt::white);
    spot.setPixel(2, 2, qRgb(0, 0, 0));
    const QImage out = bellResample(spot, QSize(25, 25));
    // Output pixel 12 is the middle of 25 and falls on the dark source pixel at 2 of 5.
    const int centre = qGray(out.pixel(12, 12));
    EXPECT_LT(centre, 128);
    EXPECT_EQ(qGray(out.pixel(0, 0)), 255);
    for (int d = 1; d < 6; ++d) {
        EXPECT_EQ(out.pixel(12 - d, 12), out.pixel(12 + d, 12)) << d;
        EXPECT_EQ(out.pixel(12, 12 - d), out.pixel(12, 12 + d)) << d;
        // Moving right from the centre, brightness never falls, so the dark spot fades out without
        // rings.
        EXPECT_GE(qGray(out.pixel(12 + d, 12)), qGray(out.pixel(12 + d - 1, 12))) << d;
    }
}

// A null source, or a target with zero width, gives a null image.
TEST(BellResample, NothingToScale) {
    EXPECT_TRUE(bellResample(QImage(), QSize(4, 4)).isNull());
    EXPECT_TRUE(bellResample(QImage(4, 4, QImage::Format_RGB32), QSize(0, 4)).isNull());
}

}  // namespace
}  // namespace pagimo::ui
