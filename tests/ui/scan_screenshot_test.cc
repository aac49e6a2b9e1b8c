// The window as a clerk sees it during a scan, after a paper jam and with no scanner, in French
// and in English, rendered to screenshots/ in the build folder for a reviewer to look at. What
// each picture must show is checked in the model and the widgets.

#include "support/device_faults.h"
#include "ui/sane_fixture.h"

#include <QImageReader>
#include <QMessageBox>
#include <QTest>

#include <memory>
#include <vector>

namespace pagimo::ui::testing {
namespace {

constexpr int kResolution100 = 0;  // item of ppp

class ScanScreenshot : public SaneWindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool english() const { return std::string(GetParam()) == "en"; }
    void startIn(const std::string& language) {
        writeHomeFile("Kapi.ini", language == "en" ? "Langue=ANG\r\n" : "Langue=FRA\r\n");
        writeHomeFile("Class_lang.txt", shippedLanguageFile());
        startWindow();
    }
    void save(const std::string& situation, const QImage& box = QImage()) {
        const std::string file = screenshotFolder() + "/" + situation + "_" + GetParam() + ".png";
        const QImage picture = windowPicture(window(), box);
        ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG")) << file;
        EXPECT_EQ(QImageReader(QString::fromStdString(file)).size(), picture.size());
    }
};

TEST_P(ScanScreenshot, DuringAScan) {
    useTestDevice({{"read-delay false", "read-delay true"}, {"read-delay-duration 1000", "read-delay-duration 100000"},
                   {"test-picture \"Solid black\"", "test-picture \"Grid\""}});
    startIn(GetParam());
    chooseTestDevice(kResolution100);
    addPages(1);
    pages().BinPage(0);  // a blank page of an earlier batch: its bin waits until the scan ends
    click("num_scan_btn");
    ASSERT_TRUE(QTest::qWaitFor([this] { return pages().PageCount() >= 2; }, 60000));
    settle();
    EXPECT_FALSE(window().widgetFor("num_corbeille")->isEnabled());
    EXPECT_EQ(form().num_scan_btn.Caption(), english() ? "Stop" : "Arrêter");
    EXPECT_EQ(form().num_statut.Caption().rfind(english() ? "Pages received: " : "Pages reçues : ", 0), 0u);
    save("scanning");
    form().StopScan();
    waitForScan();
    EXPECT_TRUE(window().widgetFor("num_corbeille")->isEnabled());
}

// The feeder jams on the third page: two pages kept, the warning over the window.
TEST_P(ScanScreenshot, AfterAPaperJam) {
    const pagimo::testing::DeviceFault jam{"JammedAtThirdPage", "SANE_STATUS_JAMMED", 3, "Bourrage papier", "Paper jam",
                                           3, true};
    std::vector<std::unique_ptr<platform::testing::ScopedEnvironment>> fault;
    for (const auto& [name, value] : jam.Environment(PAGIMO_SANE_FAULT_SHIM, m_home.file("counts")))
        fault.push_back(std::make_unique<platform::testing::ScopedEnvironment>(name.c_str(), value.c_str()));
    useTestDevice({{"test-picture \"Solid black\"", "test-picture \"Grid\""}});
    startIn(GetParam());
    chooseTestDevice(kResolution100);
    QImage box;
    answerOkCapturing(&box);
    click("num_scan_btn");
    waitForScan();
    const std::string line = pagimo::testing::FaultLine(jam, english());
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].text.toStdString(), line);
    EXPECT_EQ(m_dialogs[0].icon, QMessageBox::Warning);
    EXPECT_EQ(form().Memo1.Lines().back(), line);
    EXPECT_EQ(pages().PageCount(), 2);
    settle();
    EXPECT_FALSE(box.isNull());
    save("paper_jam", box);
    window().tabs().setCurrentIndex(app::kJournalTab);
    settle();
    save("paper_jam_journal");
}

TEST_P(ScanScreenshot, WithNoScanner) {
    useNoScanner();
    startIn(GetParam());
    EXPECT_EQ(form().Sources.ItemCount(), 0);
    QImage box;
    answerOkCapturing(&box);
    click("num_scan_btn");
    const std::string line = english() ? "No scanner found!" : "Aucun numériseur disponible!";
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].text.toStdString(), line);
    EXPECT_EQ(m_dialogs[0].icon, QMessageBox::Warning);
    EXPECT_EQ(form().Memo1.Lines(), std::vector<std::string>{line});
    EXPECT_FALSE(form().Closed()) << "an interactive window never closes by itself";
    EXPECT_TRUE(window().isVisible());
    settle();
    EXPECT_FALSE(box.isNull());
    save("no_scanner", box);
}

INSTANTIATE_TEST_SUITE_P(Languages, ScanScreenshot, ::testing::Values("fr", "en"));

}  // namespace
}  // namespace pagimo::ui::testing
