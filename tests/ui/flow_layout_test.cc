// The tool bar's rows: where each control goes for a given width, and how high the row is.

#include "ui/flow_layout.h"
#include "ui/qt_print.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace pagimo::ui {
namespace {

// Each line of the layout is this tall, and the 20-pixel boxes sit centred in it, so every
// expected top is raised by (30 - 20) / 2 = 5.
constexpr int kLineHeight = 30;
constexpr int kSpacing = 2;
constexpr int kBoxHeight = 20;

// A control that wants `hint` pixels and takes no fewer than `minimum`.
class Box final : public QWidget {
public:
    // The Fixed vertical policy keeps the box at kBoxHeight, so only its width can vary with the
    // line it lands on.
    Box(int hint, int minimum, QWidget* parent) : QWidget(parent), m_hint(hint), m_minimum(minimum) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(m_hint, kBoxHeight); }
    QSize minimumSizeHint() const override { return QSize(m_minimum, kBoxHeight); }

private:
    int m_hint;
    int m_minimum;
};

// gapBefore adds spacing before the box, and stretchBefore adds a stretch after that spacing. A
// hidden box is still added to the layout.
struct Item {
    int hint;
    int minimum;
    int gapBefore = 0;
    bool stretchBefore = false;
    bool hidden = false;
};

// height is both the expected heightForWidth result and the height of the rect given to
// setGeometry. For "ShrinksInEqualShares", 150 minus one 2-pixel spacing leaves 148, which gives
// each box 74 and puts the second at 76.
struct Row {
    const char* name;
    int width;
    std::vector<Item> items;
    std::vector<QPoint> at;  // expected top-left of each shown item
    std::vector<int> widths;
    int height;
};

class FlowLayoutRows : public ::testing::TestWithParam<Row> {};

TEST_P(FlowLayoutRows, PlacesEachControl) {
    const Row& row = GetParam();
    QWidget holder;
    auto* layout = new FlowLayout(&holder, kLineHeight, 0);
    // Zero margins make each expected top-left relative to the holder's own origin.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    std::vector<Box*> shown;
    for (const Item& item : row.items) {
        auto* box = new Box(item.hint, item.minimum, &holder);
        if (item.hidden) box->setHidden(true);
        if (item.gapBefore > 0) layout->addSpacing(item.gapBefore);
        if (item.stretchBefore) layout->addStretch();
        layout->addWidget(box);
        if (!item.hidden) shown.push_back(box);
    }
    // The height is checked before setGeometry, so it comes from the width alone and not from a
    // placement already done.
    EXPECT_EQ(layout->heightForWidth(row.width), row.height);
    layout->setGeometry(QRect(0, 0, row.width, row.height));
    // The sizes must match before row.at is indexed by the positions of the shown boxes.
    ASSERT_EQ(shown.size(), row.at.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Controls stand in the middle of their line.
        const QPoint expected = row.at[i] + QPoint(0, (kLineHeight - kBoxHeight) / 2);
        EXPECT_EQ(shown[i]->geometry().topLeft(), expected) << "control " << i;
        EXPECT_EQ(shown[i]->width(), row.widths[i]) << "control " << i;
    }
}

// Boxes here keep their preferred width unless their minimum is smaller (they may shrink).
INSTANTIATE_TEST_SUITE_P(
    Widths, FlowLayoutRows,
    ::testing::Values(
        Row{"OneLine", 200, {{50, 50}, {50, 50}, {50, 50}}, {{0, 0}, {52, 0}, {104, 0}}, {50, 50, 50}, 30},
        Row{"WrapsWhereTooNarrow", 120, {{50, 50}, {50, 50}, {50, 50}}, {{0, 0}, {52, 0}, {0, 30}}, {50, 50, 50}, 60},
        Row{"GapBeforeAControl", 110, {{50, 50}, {50, 50, 6}}, {{0, 0}, {58, 0}}, {50, 50}, 30},
        Row{"GapDroppedAtALineStart", 100, {{50, 50}, {50, 50, 6}}, {{0, 0}, {0, 30}}, {50, 50}, 60},
        Row{"TailAtTheRightEnd", 200, {{50, 50}, {40, 40, 0, true}}, {{0, 0}, {160, 0}}, {50, 40}, 30},
        Row{"TailGoesOnTogether",
            160,
            {{50, 50}, {50, 50}, {30, 30, 0, true}, {30, 30}},
            {{0, 0}, {52, 0}, {98, 30}, {130, 30}},
            {50, 50, 30, 30},
            60},
        Row{"ShrinksInEqualShares", 150, {{100, 40}, {100, 40}}, {{0, 0}, {76, 0}}, {74, 74}, 30},
        Row{"ShrinksNoneBelowItsMinimum", 150, {{100, 90}, {100, 10}}, {{0, 0}, {92, 0}}, {90, 58}, 30},
        Row{"LineFitsAtMinimumWidths", 150, {{100, 60}, {100, 60}, {100, 60}}, {{0, 0}, {76, 0}, {0, 30}},
            {74, 74, 100}, 60},
        Row{"HiddenTakesNoRoom", 110, {{50, 50}, {50, 50, 0, false, true}, {50, 50}}, {{0, 0}, {52, 0}}, {50, 50},
            30},
        Row{"TooWideAloneTakesTheLine", 80, {{100, 90}, {50, 50}}, {{0, 0}, {0, 30}}, {80, 50}, 60}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(FlowLayoutSize, MinimumIsTheNarrowestWidthAndItsHeight) {
    QWidget holder;
    auto* layout = new FlowLayout(&holder, kLineHeight, 120);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(kSpacing);
    for (int i = 0; i < 3; ++i) layout->addWidget(new Box(50, 50, &holder));
    // 108 inside the margins: two boxes a line.
    EXPECT_EQ(layout->minimumSize(), QSize(120, 60));
    // One line holds all three boxes: 6 + 50 + 2 + 50 + 2 + 50 + 6 = 166 wide and a single line of
    // 30.
    EXPECT_EQ(layout->sizeHint(), QSize(166, 30));
    layout->addWidget(new Box(150, 150, &holder));
    // The 150-pixel box cannot shrink, so the narrowest width rises to 150 + 6 + 6 = 162, above
    // the 120 that was given.
    EXPECT_EQ(layout->minimumSize().width(), 162) << "the widest control and the margins";
}

}  // namespace
}  // namespace pagimo::ui
