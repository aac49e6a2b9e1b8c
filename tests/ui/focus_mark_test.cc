// Every control the Tab key reaches shows that it has the keyboard focus: the control painted
// with the focus and without it differ by a mark at least as long as its shorter side.

#include "ui/image_view_widget.h"
#include "ui/ui_fixture.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pagimo::ui::testing {
namespace {

// Pixels of `a` and `b` that differ enough for an eye to see.
int visiblyChanged(const QImage& a, const QImage& b) {
    constexpr int kVisibleStep = 48;  // of 255, in any channel
    if (a.size() != b.size()) return a.width() * a.height();
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int y = 0; y < first.height(); ++y) {
        const auto* one = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const auto* other = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < first.width(); ++x)
            if (std::abs(qRed(one[x]) - qRed(other[x])) >= kVisibleStep ||
                std::abs(qGreen(one[x]) - qGreen(other[x])) >= kVisibleStep ||
                std::abs(qBlue(one[x]) - qBlue(other[x])) >= kVisibleStep)
                ++changed;
    }
    return changed;
}

// Each tab page of the left tab control shows its own controls in the chain.
class FocusMarks : public UiTest, public ::testing::WithParamInterface<int> {};

TEST_P(FocusMarks, EveryTabStopPaintsAMark) {
    startWithThreePages("fr");
    form().PageControl1.SetActivePageIndex(GetParam());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    // The focus comes to the first stop by the keyboard, as marks show only then.
    window().imageView().setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&window().imageView(), Qt::Key_Tab);
    QWidget* const first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);

    // Round the Tab chain once: each stop painted as the focus reaches it and after it has gone.
    std::vector<std::string> stops;
    QWidget* stop = first;
    do {
        const std::string name = stop->objectName().toStdString();
        stops.push_back(name);
        QApplication::processEvents();
        const QImage focused = stop->grab().toImage();
        QTest::keyClick(stop, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        ASSERT_NE(next, nullptr) << "no focus after " << name;
        ASSERT_NE(next, stop) << "Tab stays on " << name;
        QApplication::processEvents();
        const QImage unfocused = stop->grab().toImage();
        const int side = std::min(stop->width(), stop->height()) * static_cast<int>(focused.devicePixelRatio());
        EXPECT_GE(visiblyChanged(focused, unfocused), side) << name << " shows no focus mark";
        stop = next;
    } while (stop != first && stops.size() < 100);
    EXPECT_EQ(stop, first) << "the Tab chain does not come round";

    // The stops the keyboard needs most are on the round.
    std::vector<const char*> needed{"Sources", "num_scan_btn", "num_del", "num_enregistreSous", "num_taille",
                                    "num_pdf", "ImageView1"};
    const std::vector<std::vector<const char*>> onPage{{"Ii", "num_up", "num_load"}, {}, {"num_test", "num_arreter"}};
    needed.insert(needed.end(), onPage[GetParam()].begin(), onPage[GetParam()].end());
    for (const char* name : needed)
        EXPECT_NE(std::find(stops.begin(), stops.end(), name), stops.end()) << name;
}

INSTANTIATE_TEST_SUITE_P(TabPages, FocusMarks,
                         ::testing::Values(app::kPagesTab, app::kJournalTab, app::kCapabilitiesTab));

}  // namespace
}  // namespace pagimo::ui::testing
