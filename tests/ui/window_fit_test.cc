// The window on the screen it opens on, and at its smallest: it stays inside the screen's free
// area, every control of the tool bar stands inside the window, whole, in sight and clear of
// the others, and the strip and the large view share the rest. ui_main gives these tests a
// desktop screen; ctest runs them again on small screens and at larger scale factors
// (tests/ui/CMakeLists.txt). Each run leaves its screenshots in screenshots/, named after the
// screen and the scale.

#include "ui/image_view_widget.h"
#include "ui/page_strip_view.h"
#include "ui/ui_fixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <tuple>
#include <vector>

namespace pagimo::ui::testing {
namespace {

enum class Size { Opened, Smallest };

class WindowFits : public UiTest, public ::testing::WithParamInterface<std::tuple<Size, const char*>> {
protected:
    Size size() const { return std::get<0>(GetParam()); }
    std::string language() const { return std::get<1>(GetParam()); }

    // Where a widget stands in the window.
    QRect inWindow(const QWidget& widget) { return QRect(widget.mapTo(&window(), QPoint()), widget.size()); }

    // The widgets in a panel that show a control of the model.
    std::vector<QWidget*> modelControlsIn(const std::string& panel) {
        std::vector<QWidget*> controls;
        for (QWidget* child : window().widgetFor(panel)->findChildren<QWidget*>())
            if (window().widgetFor(child->objectName().toStdString()) == child) controls.push_back(child);
        return controls;
    }
    std::vector<QWidget*> toolBarControls() { return modelControlsIn("Panel1"); }

    std::string screenshotName() {
        const QScreen* screen = window().screen();
        std::string name = "main_window_" + screen->name().toStdString() + "_x" +
                           QString::number(window().devicePixelRatioF()).toStdString();
        if (size() == Size::Smallest) name += "_smallest";
        return screenshotFolder() + "/" + name + "_" + language() + ".png";
    }
};

TEST_P(WindowFits, EveryToolBarControlInSight) {
    startWithThreePages(language());
    const QRect available = window().screen()->availableGeometry();
    if (size() == Size::Smallest) {
        EXPECT_LE(window().minimumWidth(), 800);
        EXPECT_LE(window().minimumHeight(), 600);
        window().resize(window().minimumSize());
        settle();
    }
    EXPECT_TRUE(available.contains(window().frameGeometry()))
        << "window " << window().frameGeometry().width() << " x " << window().frameGeometry().height()
        << ", screen's free area " << available.width() << " x " << available.height();

    const QRect toolBar = inWindow(*window().widgetFor("Panel1"));
    const std::vector<QWidget*> controls = toolBarControls();
    ASSERT_FALSE(controls.empty());
    for (QWidget* control : controls) {
        const std::string name = control->objectName().toStdString();
        const QRect at = inWindow(*control);
        EXPECT_TRUE(control->isVisible()) << name;
        EXPECT_TRUE(window().rect().contains(at)) << name;
        EXPECT_TRUE(toolBar.contains(at)) << name << ": under the tool bar's edge";
        EXPECT_GE(at.width(), control->minimumWidth() > 0 ? control->minimumWidth() : control->minimumSizeHint().width())
            << name << ": squeezed";
        for (QWidget* other : controls) {
            if (other == control) continue;
            EXPECT_FALSE(at.intersects(inWindow(*other))) << name << " over " << other->objectName().toStdString();
        }
    }

    // So does every control under the strip: moving and loading, the options, the blank pages'
    // count.
    const QRect pagesTab = inWindow(*window().widgetFor("TabSheet2"));
    const QRect strip = inWindow(*window().widgetFor("Ii"));
    std::vector<QWidget*> barControls = modelControlsIn("TabSheet2");
    std::erase_if(barControls, [this](QWidget* w) { return w == window().widgetFor("Ii") || w == window().widgetFor("Panel3"); });
    ASSERT_FALSE(barControls.empty());
    for (QWidget* control : barControls) {
        const std::string name = control->objectName().toStdString();
        const QRect at = inWindow(*control);
        EXPECT_TRUE(control->isVisible()) << name;
        EXPECT_TRUE(pagesTab.contains(at)) << name << ": outside the pages' tab";
        EXPECT_GT(at.top(), strip.bottom()) << name << ": over the strip";
        EXPECT_GE(at.width(), control->minimumSizeHint().width()) << name << ": squeezed";
        for (QWidget* other : barControls) {
            if (other == control) continue;
            EXPECT_FALSE(at.intersects(inWindow(*other))) << name << " over " << other->objectName().toStdString();
        }
    }

    // The strip and the large view share what the tool bar and the status bar leave.
    const QRect statusBar = inWindow(*window().widgetFor("Panel4"));
    EXPECT_TRUE(window().rect().contains(statusBar));
    EXPECT_TRUE(window().rect().contains(inWindow(*window().widgetFor("ProgressBar1"))));
    for (QWidget* region : {static_cast<QWidget*>(&window().tabs()), static_cast<QWidget*>(&window().imageView())}) {
        const QRect at = inWindow(*region);
        EXPECT_GE(at.top(), toolBar.bottom() + 1) << region->objectName().toStdString();
        EXPECT_LE(at.bottom(), statusBar.top() - 1) << region->objectName().toStdString();
        EXPECT_GT(at.height(), 0) << region->objectName().toStdString();
    }
    EXPECT_GT(window().imageView().viewport()->width(), 0);
    EXPECT_GT(window().strip().viewport()->height(), 0);

    const QImage shot = window().grab().toImage();
    const std::string file = screenshotName();
    ASSERT_TRUE(shot.save(QString::fromStdString(file), "PNG")) << file;
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowFits,
                         ::testing::Combine(::testing::Values(Size::Opened, Size::Smallest),
                                            ::testing::Values("fr", "en")),
                         [](const ::testing::TestParamInfo<std::tuple<Size, const char*>>& info) {
                             return std::string(std::get<0>(info.param) == Size::Opened ? "Opened_" : "Smallest_") +
                                    std::get<1>(info.param);
                         });

}  // namespace
}  // namespace pagimo::ui::testing
