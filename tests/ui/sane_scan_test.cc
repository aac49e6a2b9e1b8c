// A scan started by the scan button, from the SANE test device through our source manager:
// the pages land in the strip with thumbnails, and the progress bar moves and ends at 100.

#include "platform/window_record.h"
#include "ui/page_strip_view.h"
#include "ui/ui_fixture.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <cstdlib>

namespace pagimo::ui::testing {
namespace {

std::string sourceManagerPath() {
    const char* build = std::getenv("PAGIMO_BINARY_DIR");
    return std::string(build != nullptr ? build : PAGIMO_TEST_BINARY_DIR) + "/libpagimo_sanedsm.so";
}

std::string saneConfig() {
    const char* source = std::getenv("PAGIMO_SOURCE_DIR");
    // The trailing colon keeps the machine's own configuration folder on the search path.
    return std::string(source != nullptr ? source : PAGIMO_TEST_SOURCE_DIR) + "/config/sane:";
}

class SaneScan : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        m_dsm = std::make_unique<platform::testing::ScopedEnvironment>("PAGIMO_TWAIN_DSM", sourceManagerPath().c_str());
        m_sane = std::make_unique<platform::testing::ScopedEnvironment>("SANE_CONFIG_DIR", saneConfig().c_str());
    }
    void TearDown() override {
        UiTest::TearDown();
        m_sane.reset();
        m_dsm.reset();
    }
    std::unique_ptr<platform::testing::ScopedEnvironment> m_dsm;
    std::unique_ptr<platform::testing::ScopedEnvironment> m_sane;
};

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
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(bar->value(), 100);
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
