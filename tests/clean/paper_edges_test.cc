// Paper laid on a black and on a white backing, with dust on the backing, found to the pixel.

#include "clean/drawn_pages.h"
#include "clean/paper_edges.h"
#include "drawn/text_page.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace pagimo::clean::testing {
namespace {

using imaging::TPageBitmap;
using imaging::TPixelFormat;

// kPaperRect takes Right - Left as its width, so Right and Bottom lie one past the paper's last
// column and row. FindPaperEdges must give back exactly this box.
constexpr TCropBox kPaper{120, 90, 2430, 3210};
const QRect kPaperRect(kPaper.Left, kPaper.Top, kPaper.Right - kPaper.Left, kPaper.Bottom - kPaper.Top);

// Backing, then paper of `paper` grey with prose on it, then dust on the backing.
TLayer paperOn(QColor backing, QColor paper, QColor edgeShadow) {
    // Captures the colours by value, so the layer outlives this call. The one-pixel outlines at
    // insets 0, 1 and 2 form the edge's shadow, and the extra -1 keeps each one inside kPaperRect.
    return [=](QImage& image) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), backing);
        painter.fillRect(kPaperRect, paper);
        painter.setPen(QPen(edgeShadow, 1));
        for (int inset = 0; inset < 3; ++inset) painter.drawRect(kPaperRect.adjusted(inset, inset, -inset - 1, -inset - 1));
        // Darken keeps the darker of prose and paper at each pixel, so the prose's white
        // background leaves the paper's tint as it is.
        painter.setCompositionMode(QPainter::CompositionMode_Darken);
        const QImage prose = ToImage(ocr::testing::DrawProsePage(9, imaging::pf8g).Bitmap);
        // The prose, less 400 pixels off its right and bottom, is fitted into the paper inset by
        // 150 on each side.
        painter.drawImage(kPaperRect.adjusted(150, 150, -150, -150), prose, prose.rect().adjusted(0, 0, -400, -400));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // A fixed seed gives the same dust on every run. Each square starts at an x from 4 to 112
        // and ends before 116, inside the 120-pixel backing strip left of the paper.
        std::mt19937 random(2);
        std::uniform_int_distribution<int> along(0, image.height() - 1), across(4, kPaper.Left - 8);
        // The dust contrasts with the backing: light on a dark one, dark on a light one.
        const QColor dust = backing.lightness() < 128 ? QColor(230, 230, 230) : QColor(30, 30, 30);
        for (int i = 0; i < 30; ++i) painter.fillRect(across(random), along(random), 4, 4, dust);
    };
}

// One scan: the layer that paints it, the format it is read in, and the box FindPaperEdges must
// return.
struct TEdgeCase {
    const char* Name;
    TLayer Scan;
    TPixelFormat Format;
    TCropBox Expected;
};

class PaperOnBacking : public ::testing::TestWithParam<TEdgeCase> {};

TEST_P(PaperOnBacking, IsFound) {
    const TPageBitmap page = Painted({GetParam().Scan}, GetParam().Format);
    const TCropBox found = FindPaperEdges(page);
    const TCropBox& expected = GetParam().Expected;
    EXPECT_EQ(found, expected) << found.Left << ", " << found.Top << " - " << found.Right << ", " << found.Bottom;
}

void nothing(QImage&) {}

// A page that fills the scan, or lies on a backing as white as itself: no edge to find, and its
// text is no edge either.
void textOnWhite(QImage& image) {
    QPainter(&image).drawImage(0, 0, ToImage(ocr::testing::DrawProsePage(9, imaging::pf8g).Bitmap));
}

const TCropBox kWholePage{0, 0, kLetterWidth, kLetterHeight};

// On a black backing the shadow colour equals the paper's, so only the change of tone marks the
// edge. On a near-white backing the grey outline carries it. Scans with no edge must give the
// whole page.
INSTANTIATE_TEST_SUITE_P(
    Scans, PaperOnBacking,
    ::testing::Values(
        TEdgeCase{"black_backing_grey", paperOn(QColor(25, 25, 25), QColor(245, 245, 245), QColor(245, 245, 245)), imaging::pf8g, kPaper},
        TEdgeCase{"black_backing_colour", paperOn(QColor(20, 22, 30), QColor(250, 244, 225), QColor(250, 244, 225)), imaging::pf24RGB, kPaper},
        TEdgeCase{"black_backing_bilevel", paperOn(QColor(0, 0, 0), QColor(255, 255, 255), QColor(255, 255, 255)), imaging::pf1g, kPaper},
        TEdgeCase{"white_backing_shadowed_edge_grey", paperOn(QColor(250, 250, 250), QColor(242, 242, 242), QColor(150, 150, 150)), imaging::pf8g, kPaper},
        TEdgeCase{"white_backing_shadowed_edge_colour", paperOn(QColor(250, 250, 252), QColor(246, 242, 232), QColor(140, 140, 150)), imaging::pf24RGB, kPaper},
        TEdgeCase{"nothing_but_backing", nothing, imaging::pf8g, kWholePage},
        TEdgeCase{"text_on_white_without_shadow", textOnWhite, imaging::pf8g, kWholePage},
        TEdgeCase{"text_on_white_without_shadow_bilevel", textOnWhite, imaging::pf1g, kWholePage}),
    [](const ::testing::TestParamInfo<TEdgeCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pagimo::clean::testing
