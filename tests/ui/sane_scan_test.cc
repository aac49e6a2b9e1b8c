// A scan started by the scan button, from the SANE test device through our source manager:
// the pages land in the strip with thumbnails, and the progress bar moves within each page.

#include "platform/window_record.h"
#include "ui/page_strip_view.h"
#include "ui/sane_fixture.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <algorithm>

namespace pagimo::ui::testing {
namespace {

using SaneScan = SaneWindowTest;

TEST_F(SaneScan, ScanButtonFillsTheStripAndTheCapabilityReportItsTab) {
    startWindow();
    auto* sources = window().widget<QComboBox>("Sources");
    ASSERT_GT(sources->count(), 0) << "no SANE test device through " << sourceManagerPath();
    EXPECT_TRUE(sources->itemText(0).contains("frontend-tester")) << sources->itemText(0).toStdString();
    // Letter pages at 300 dpi from the feeder, one side.
    emit window().widget<QComboBox>("num_taille")->activated(app::kSizeLetter);
    click("num_recto");
    ASSERT_FALSE(form().num_recto.Checked());

    auto* bar = window().widget<QProgressBar>("ProgressBar1");
    std::vector<int> progress;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { progress.push_back(value); });
    click("num_scan_btn");
    waitForScan();

    const int count = pages().PageCount();
    ASSERT_GT(count, 1) << "journal:\n" << form().Memo1.Lines().size();
    EXPECT_EQ(window().strip().model()->rowCount(), count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const auto page = pages().PageBitmap(i);
        EXPECT_EQ(page->Width(), 2550);
        EXPECT_EQ(page->PixelFormat(), imaging::pf1g);
        EXPECT_EQ(pages().PageParams(i).DpiX, 300);
    }
    const QImage thumbnail = window().strip().pageModel().thumbnail(0);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_LE(thumbnail.height(), 212);
    EXPECT_EQ(window().strip().pageModel().caption(count - 1), QString::number(count));
    ASSERT_FALSE(progress.empty());
    // Each page ran up to 100; after the batch the bar is back at the start.
    EXPECT_NE(std::find(progress.begin(), progress.end(), 100), progress.end());
    EXPECT_EQ(progress.back(), 0);
    EXPECT_EQ(bar->value(), 0);
    // It moved on the way: up within each page.
    EXPECT_NE(std::find_if(progress.begin(), progress.end(), [](int v) { return v > 0 && v < 100; }), progress.end());
    EXPECT_EQ(window().tabs().currentIndex(), app::kPagesTab);

    // The capability report of the same device goes to its tab. (One window a process: the
    // leak checks keep SANE's backends loaded, and some backends cannot start twice.)
    window().tabs().setCurrentIndex(app::kCapabilitiesTab);
    click("num_test");
    EXPECT_EQ(window().tabs().currentIndex(), app::kCapabilitiesTab);
    auto* report = window().widget<QPlainTextEdit>("cap");
    ASSERT_NE(report, nullptr);
    const QString text = report->toPlainText();
    EXPECT_TRUE(text.contains("Auto feed: ")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Résolutions"))) << text.toStdString();

    // Opening the source list asks the source manager again.
    form().Sources.ClearItems();
    ASSERT_EQ(sources->count(), 0);
    sources->showPopup();
    sources->hidePopup();
    EXPECT_GT(sources->count(), 0);
    EXPECT_EQ(sources->count(), form().Sources.ItemCount());
}

}  // namespace
}  // namespace pagimo::ui::testing
