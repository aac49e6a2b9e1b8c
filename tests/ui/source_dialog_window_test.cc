// "Dialogue" ticked, as a clerk meets it: the scanner's own dialog opens over the window, its
// Scan fills the strip and its Cancel ends the scan with no page; with no display the scan goes
// on without it and the journal says so. Real SANE test device, real source manager.

#include "platform/scoped_environment.h"
#include "ui/sane_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace pagimo::ui::testing {
namespace {

constexpr int kResolution100 = 0;  // item of ppp

class SourceDialogWindow : public SaneWindowTest {
protected:
    void SetUp() override {
        SaneWindowTest::SetUp();
        useTestDevice({});
        // The dialog's values are kept per device in the user's configuration folder.
        m_config = std::make_unique<platform::testing::ScopedEnvironment>("XDG_CONFIG_HOME", m_home.file("config").c_str());
    }
    void TearDown() override {
        SaneWindowTest::TearDown();
        m_show.reset();
        m_config.reset();
    }
    // The offscreen platform is no display: the dialog shows there only when told to.
    void showDialogOffscreen() {
        m_show = std::make_unique<platform::testing::ScopedEnvironment>("PAGIMO_SOURCE_DIALOG", "always");
    }
    void scanWithDialog(bool glass = false) {
        startWindow();
        chooseTestDevice(kResolution100);
        if (glass != form().num_plateau.Checked())
            click("num_plateau");
        click("num_dialogue");
        ASSERT_TRUE(form().num_dialogue.Checked());
        click("num_scan_btn");
    }
    QDialog* sourceDialog() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "sourceDialog" && widget->isVisible())
                return qobject_cast<QDialog*>(widget);
        return nullptr;
    }
    QDialog* awaitDialog() {
        EXPECT_TRUE(waitUntil([this] { return sourceDialog() != nullptr; }, 60000)) << "no dialog";
        return sourceDialog();
    }
    void press(QDialog* dialog, const char* button) {
        auto* found = dialog->findChild<QPushButton*>(button);
        ASSERT_NE(found, nullptr) << button;
        EXPECT_TRUE(waitUntil([found] { return found->isEnabled(); }, 30000)) << button;
        found->click();
    }
    static QRect blackPart(const QImage& image) {
        QRect found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == Qt::black)
                    found |= QRect(x, y, 1, 1);
        return found;
    }
    bool journalHas(const std::string& line) {
        const std::vector<std::string>& lines = form().Memo1.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::unique_ptr<platform::testing::ScopedEnvironment> m_config;
    std::unique_ptr<platform::testing::ScopedEnvironment> m_show;
};

TEST_F(SourceDialogWindow, WithoutADisplayTheScanGoesOnAndTheJournalSaysSo) {
    scanWithDialog();
    waitForScan();
    EXPECT_EQ(sourceDialog(), nullptr);
    EXPECT_GT(pages().PageCount(), 0);
    EXPECT_TRUE(journalHas("Avec dialogue"));
    EXPECT_TRUE(journalHas("Pas d'écran pour le dialogue du numériseur : numérisation sans dialogue"));
}

TEST_F(SourceDialogWindow, ScanInTheDialogFillsTheStrip) {
    showDialogOffscreen();
    scanWithDialog();
    QDialog* dialog = awaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(pages().PageCount(), 0);
    EXPECT_TRUE(form().Scanning());
    press(dialog, "button:scan");
    waitForScan();
    EXPECT_GT(pages().PageCount(), 0);
    EXPECT_TRUE(waitUntil([this] { return sourceDialog() == nullptr; }, 10000)) << "the dialog stayed";
    EXPECT_FALSE(journalHas("Numérisation annulée dans le dialogue du numériseur"));
}

TEST_F(SourceDialogWindow, CancelInTheDialogEndsTheScanWithNoPage) {
    showDialogOffscreen();
    scanWithDialog();
    QDialog* dialog = awaitDialog();
    ASSERT_NE(dialog, nullptr);
    press(dialog, "button:cancel");
    waitForScan();
    EXPECT_EQ(pages().PageCount(), 0);
    EXPECT_TRUE(journalHas("Numérisation annulée dans le dialogue du numériseur"));
    EXPECT_TRUE(waitUntil([this] { return sourceDialog() == nullptr; }, 10000)) << "the dialog stayed";
    EXPECT_FALSE(form().Closed());
}

// The test device's whole area is 360 mm square; its pictures are black by default.
TEST_F(SourceDialogWindow, AnAreaDrawnOnThePreviewIsThePageScanned) {
    showDialogOffscreen();
    scanWithDialog(true);
    QDialog* dialog = awaitDialog();
    ASSERT_NE(dialog, nullptr);
    auto* pane = dialog->findChild<QWidget*>("preview");
    ASSERT_NE(pane, nullptr);
    press(dialog, "button:preview");
    // Where the whole area lies in the pane: the black preview shows it.
    QRect whole;
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage shown = pane->grab().toImage();
            whole = blackPart(shown);
            return whole.width() > 50 && shown.pixelColor(whole.center()) == Qt::black;  // not an outline
        },
        30000))
        << "no preview";

    // The pane takes a drawing once the source is done with the preview.
    EXPECT_TRUE(waitUntil([pane] { return pane->isEnabled(); }, 30000)) << "still busy";
    const QPoint from = whole.topLeft() + QPoint(whole.width() / 10, whole.height() / 5);
    const QPoint to = whole.topLeft() + QPoint(whole.width() * 6 / 10, whole.height() / 2);
    QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(pane, (from + to) / 2);
    QTest::mouseMove(pane, to);
    QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, to);
    press(dialog, "button:scan");
    waitForScan();

    ASSERT_EQ(pages().PageCount(), 1);
    const double wholePixels = 360 / 25.4 * 100;
    // A pixel of the pane covers this many of the page.
    const double slack = wholePixels / whole.width() + 1;
    EXPECT_NEAR(pages().PageBitmap(0)->Width(), double(to.x() - from.x()) / whole.width() * wholePixels, slack);
    EXPECT_NEAR(pages().PageBitmap(0)->Height(), double(to.y() - from.y()) / whole.height() * wholePixels, slack);
}

// The scan button stops a scan whose dialog is still open: the dialog goes with it.
TEST_F(SourceDialogWindow, StoppingTheScanClosesTheDialog) {
    showDialogOffscreen();
    scanWithDialog();
    ASSERT_NE(awaitDialog(), nullptr);
    click("num_scan_btn");
    waitForScan();
    EXPECT_EQ(pages().PageCount(), 0);
    EXPECT_TRUE(waitUntil([this] { return sourceDialog() == nullptr; }, 10000)) << "the dialog stayed";
}

}  // namespace
}  // namespace pagimo::ui::testing
