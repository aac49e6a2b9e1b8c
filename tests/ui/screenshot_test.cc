// The main window with three scanned pages, rendered to PNG files under the build folder
// (screenshots/) in French and in English, for a reviewer to look at. Only sizes are checked.

#include "ui/image_view_widget.h"
#include "ui/page_strip_view.h"
#include "ui/ui_fixture.h"

#include <QImageReader>
#include <QTest>


namespace pagimo::ui::testing {
namespace {

class Screenshot : public UiTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Screenshot, MainWindowWithThreePages) {
    const std::string language = GetParam();
    startWithThreePages(language);

    const QImage shot = window().grab().toImage();
    ASSERT_EQ(shot.size(), QSize(952, 703) * shot.devicePixelRatio());
    const std::string file = screenshotFolder() + "/main_window_" + language + ".png";
    ASSERT_TRUE(shot.save(QString::fromStdString(file), "PNG")) << file;
    QImageReader reader(QString::fromStdString(file));
    EXPECT_EQ(reader.size(), shot.size());
    EXPECT_EQ(window().strip().model()->rowCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Languages, Screenshot, ::testing::Values("fr", "en"));

}  // namespace
}  // namespace pagimo::ui::testing
