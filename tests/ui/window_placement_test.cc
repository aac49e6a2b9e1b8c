// Where the window opens: the wished size unless the screen's free area, less the frame, is
// smaller; always in the middle of that area.

#include "ui/qt_print.h"
#include "ui/window_placement.h"

#include <gtest/gtest.h>

namespace pagimo::ui {
namespace {

// One case: its name (also used as the test's name), the wished client size, the frame's margins,
// the screen's free area, and the client rectangle expected.
struct Placement {
    const char* name;
    QSize wanted;
    QMargins frame;
    QRect available;
    QRect inside;  // expected
};

class FitOnScreen : public ::testing::TestWithParam<Placement> {};

TEST_P(FitOnScreen, StaysInsideTheFreeArea) {
    const Placement& c = GetParam();
    // The first check pins the exact rectangle. The second adds the frame back and checks that the
    // whole window fits, whatever the expected values are.
    const QRect inside = fitOnScreen(c.wanted, c.frame, c.available);
    EXPECT_EQ(inside, c.inside);
    EXPECT_TRUE(c.available.contains(inside.marginsAdded(c.frame)));
}

// Worked numbers: on the desktop, (1920 - 952) / 2 = 484 and (1080 - 703) / 2 = 188. With a frame
// of 2 on every side on a 683 x 384 area, the client shrinks to 679 x 380 at (2, 2).
INSTANTIATE_TEST_SUITE_P(
    Screens, FitOnScreen,
    ::testing::Values(
        Placement{"Desktop", QSize(952, 703), QMargins(), QRect(0, 0, 1920, 1080), QRect(484, 188, 952, 703)},
        Placement{"DesktopWithFrame", QSize(952, 703), QMargins(1, 30, 1, 1), QRect(0, 0, 1920, 1080),
                  QRect(484, 203, 952, 703)},
        Placement{"SmallScreen", QSize(952, 703), QMargins(), QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)},
        Placement{"SmallScreenWithFrame", QSize(952, 703), QMargins(2, 2, 2, 2), QRect(0, 0, 683, 384),
                  QRect(2, 2, 679, 380)},
        Placement{"PanelOnTop", QSize(952, 703), QMargins(1, 30, 1, 1), QRect(0, 32, 1366, 736),
                  QRect(207, 63, 952, 703)},
        Placement{"OnlyTooNarrow", QSize(952, 703), QMargins(), QRect(100, 0, 900, 1080), QRect(100, 188, 900, 703)}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagimo::ui
