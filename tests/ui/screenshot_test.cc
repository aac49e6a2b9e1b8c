// The main window with three scanned pages, rendered to PNG files under the build folder
// (screenshots/) in French and in English, for a reviewer to look at. Only sizes are checked.

#include "ui/image_view_widget.h"
#include "ui/page_strip_view.h"
#include "ui/ui_fixture.h"

#include <QImageReader>
#include <QTest>


namespace pagimo::ui::testing {
namespace {

// A page that looks scanned: white paper, a title bar, lines of "text" and a frame.
imaging::TPageBitmap scannedPage(int number) {
    constexpr std::int32_t kWidth = 850;   // US Letter at 100 dpi
    constexpr std::int32_t kHeight = 1100;
    imaging::TPageBitmap page(kWidth, kHeight, imaging::pf24RGB);
    page.Fill(0xFF);
    const auto paint = [&page](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t b,
                               std::uint8_t g, std::uint8_t r) {
        for (std::int32_t y = y0; y < y1; ++y)
            for (std::int32_t x = x0; x < x1; ++x) {
                std::uint8_t* pixel = page.Scanline(y) + 3 * x;
                pixel[0] = b;
                pixel[1] = g;
                pixel[2] = r;
            }
    };
    paint(80, 90, 770, 150, 141, 70, 65);  // title band
    for (int line = 0; line < 30; ++line) {
        const std::int32_t y = 200 + line * 28;
        const std::int32_t length = 500 + ((line * 37 + number * 53) % 190);
        paint(80, y, 80 + length, y + 10, 60, 60, 60);
    }
    paint(80, 1040, 80 + 40 * number, 1060, 40, 40, 200);  // a mark per page
    return page;
}

class Screenshot : public UiTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Screenshot, MainWindowWithThreePages) {
    const std::string language = GetParam();
    writeHomeFile("Kapi.ini", language == "en" ? "Langue=ANG\r\n" : "Langue=FRA\r\n");
    writeHomeFile("Class_lang.txt", shippedLanguageFile());
    startWindow();
    const std::string sources = "frontend-tester";
    form().Sources.SetItems({sources});
    form().Sources.SetItemIndex(0);
    form().num_taille.SetItemIndex(0);
    form().ppp.SetItemIndex(3);
    for (int i = 0; i < 3; ++i) {
        const int index = pages().AppendPage();
        pages().SetPageBitmap(index, scannedPage(index + 1));
        pages().PageParams(index).DpiX = pages().PageParams(index).DpiY = 100;
    }
    form().Memo1.Add(language == "en" ? "Scanning..." : "Numérisation en cours...");
    window().activateWindow();
    form().FormActivate(form());
    clickPage(1);
    form().ProgressBar1.SetPosition(100);
    settle();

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
