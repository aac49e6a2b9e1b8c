// A set of pages with a little content and of blank pages carrying a scanner's traces (noise,
// punch holes, shadow along the edges): every page with content is kept, every blank one binned
// at the default threshold. The measures are printed so the threshold can be judged.

#include "clean/blank_page.h"
#include "clean/drawn_pages.h"
#include "drawn/text_page.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>

namespace pagimo::clean::testing {
namespace {

using imaging::TPageBitmap;
using imaging::TPixelFormat;

// Grey noise of a scanner's sensor over the whole page and a scatter of dust.
void noise(QImage& image) {
    // The fixed seed 11 makes the noise the same on every run, so the printed measures and
    // outcomes are reproducible.
    std::mt19937 random(11);
    std::normal_distribution<double> grain(0, 6);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // One shift per pixel, added equally to red, green and blue, keeps the grain grey;
            // with a standard deviation of 6 nearly all shifts fall within ±18, and clamping keeps
            // channels in 0 to 255.
            const int shift = static_cast<int>(grain(random));
            const QColor c(line[x]);
            line[x] = qRgb(std::clamp(c.red() + shift, 0, 255), std::clamp(c.green() + shift, 0, 255),
                           std::clamp(c.blue() + shift, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Dust: 400 black rectangles of 1 to 4 pixels a side at uniform places, drawn from the same
    // generator as the grain.
    std::uniform_int_distribution<int> x(0, image.width() - 1), y(0, image.height() - 1), size(1, 4);
    for (int i = 0; i < 400; ++i) painter.drawRect(x(random), y(random), size(random), size(random));
    // A few clumps of dust, larger than speckle, which the threshold has to absorb.
    std::uniform_int_distribution<int> clump(6, 9);
    for (int i = 0; i < 6; ++i) painter.drawEllipse(x(random), y(random), clump(random), clump(random));
}

void punchHoles(QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(15, 15, 15));
    // Three holes at a quarter, half and three quarters of the height, centred 140 pixels from the
    // left edge with radius 35.
    for (int centre : {image.height() / 4, image.height() / 2, image.height() * 3 / 4})
        painter.drawEllipse(QPointF(140, centre), 35, 35);  // 6 mm holes, 12 mm from the edge
}

void shadowedEdges(QImage& image) {
    QPainter painter(&image);
    // A dark band 70 pixels wide on the left and 50 high along the bottom; each fades to fully
    // transparent white towards the page, so only the edges darken.
    QLinearGradient left(0, 0, 70, 0);
    left.setColorAt(0, QColor(40, 40, 40));
    left.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(0, 0, 70, image.height(), left);
    QLinearGradient bottom(0, image.height(), 0, image.height() - 50);
    bottom.setColorAt(0, QColor(70, 70, 70));
    bottom.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(0, image.height() - 50, image.width(), 50, bottom);
}

void singleLine(QImage& image) {
    QPainter painter(&image);
    QFont font("DejaVu Serif");
    font.setPixelSize(42);  // 10 points at 300 dpi
    painter.setFont(font);
    painter.setPen(Qt::black);
    // One short line of text is all the ink on the page, yet the page must still count as content.
    painter.drawText(300, 1600, "Reçu le 12 mars, à classer.");
}

void signature(QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A thin dark-blue stroke of three cubic curves in the lower right covers only a small area.
    painter.setPen(QPen(QColor(20, 30, 90), 3));
    QPainterPath path(QPointF(1500, 2800));
    path.cubicTo(1550, 2650, 1620, 2900, 1680, 2760);
    path.cubicTo(1720, 2680, 1760, 2860, 1840, 2780);
    path.cubicTo(1900, 2720, 1950, 2820, 2050, 2790);
    painter.drawPath(path);
}

void faintStamp(QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pale blue-grey ring and word check that light marks still count as content.
    painter.setPen(QPen(QColor(180, 185, 210), 5));
    painter.drawEllipse(QPointF(1800, 600), 160, 160);
    QFont font("DejaVu Sans");
    font.setPixelSize(50);
    painter.setFont(font);
    painter.drawText(QRectF(1640, 540, 320, 120), Qt::AlignCenter, "PAYÉ");
}

// A form's ruling or a picture printed to the paper's edges: one mark that touches every edge.
void ruledToTheEdges(QImage& image) {
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    // Lines every 120 pixels in both directions, starting at 0, so the marks reach all four edges.
    for (int x = 0; x < image.width(); x += 120) painter.drawLine(x, 0, x, image.height());
    for (int y = 0; y < image.height(); y += 120) painter.drawLine(0, y, image.width(), y);
}

void prose(QImage& image) {
    // Paints an 8-bit grey prose page over the canvas from the origin.
    const QImage page = ToImage(ocr::testing::DrawProsePage(3, imaging::pf8g).Bitmap);
    QPainter(&image).drawImage(0, 0, page);
}

// One case: layers painted in order, the format the page is converted to, and whether IsBlank must
// report it blank.
struct TPageCase {
    const char* Name;
    TLayers Layers;
    TPixelFormat Format;
    bool Blank;
};

class BlankPageSet : public ::testing::TestWithParam<TPageCase> {};

TEST_P(BlankPageSet, IsKeptOrBinned) {
    const TPageCase& set = GetParam();
    // The percent is measured separately from IsBlank so it can be printed and shown in the
    // failure message.
    const TPageBitmap page = Painted(set.Layers, set.Format);
    const double percent = ContentPercent(page);
    std::printf("%-28s format %d  %-7s content %8.4f %%\n", set.Name, static_cast<int>(set.Format),
                set.Blank ? "blank" : "kept", percent);
    // The failure message sets the measured percent beside the default threshold, to show how far
    // off the case is.
    EXPECT_EQ(IsBlank(page), set.Blank) << percent << " % against " << kDefaultBlankThreshold;
}

// Ten pages with content and eight blank ones; the last two stack every scanner trace at once. The
// name generator turns each Name into the test's suffix, so names must be unique and valid test
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Pages, BlankPageSet,
    ::testing::Values(
        TPageCase{"prose_grey", {prose}, imaging::pf8g, false},
        TPageCase{"prose_bilevel_noisy", {prose, noise}, imaging::pf1g, false},
        TPageCase{"single_line_grey", {singleLine}, imaging::pf8g, false},
        TPageCase{"single_line_bilevel_holes", {singleLine, punchHoles}, imaging::pf1g, false},
        TPageCase{"signature_colour_noisy", {signature, noise}, imaging::pf24RGB, false},
        TPageCase{"signature_shadowed", {signature, shadowedEdges}, imaging::pf8g, false},
        TPageCase{"faint_stamp_colour", {faintStamp}, imaging::pf24RGB, false},
        TPageCase{"faint_stamp_grey_noisy", {faintStamp, noise}, imaging::pf8g, false},
        TPageCase{"ruled_to_the_edges_bilevel", {ruledToTheEdges}, imaging::pf1g, false},
        TPageCase{"ruled_to_the_edges_shadowed", {ruledToTheEdges, shadowedEdges}, imaging::pf8g, false},
        TPageCase{"white_grey", {}, imaging::pf8g, true},
        TPageCase{"noise_grey", {noise}, imaging::pf8g, true},
        TPageCase{"noise_bilevel", {noise}, imaging::pf1g, true},
        TPageCase{"punch_holes_bilevel", {punchHoles}, imaging::pf1g, true},
        TPageCase{"punch_holes_noisy_colour", {punchHoles, noise}, imaging::pf24RGB, true},
        TPageCase{"shadowed_edges_grey", {shadowedEdges}, imaging::pf8g, true},
        TPageCase{"shadow_holes_noise_bilevel", {shadowedEdges, punchHoles, noise}, imaging::pf1g, true},
        TPageCase{"shadow_holes_noise_colour", {shadowedEdges, punchHoles, noise}, imaging::pf24RGB, true}),
    [](const ::testing::TestParamInfo<TPageCase>& info) { return std::string(info.param.Name); });

// A page entirely at 0 measures exactly 100 percent; a 16-bit grey page is not an accepted format
// and throws invalid_argument.
TEST(BlankPage, AllInkIsContentAndOtherFormatsAreRefused) {
    TPageBitmap black(200, 200, imaging::pf8g);
    black.Fill(0);
    EXPECT_EQ(ContentPercent(black), 100.0);
    EXPECT_THROW(ContentPercent(TPageBitmap(8, 8, imaging::pf16g)), std::invalid_argument);
}

}  // namespace
}  // namespace pagimo::clean::testing
