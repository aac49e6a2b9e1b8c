// Dialogs and the window's life: the save dialog as the save command sets it, the progress bar
// during a save, message boxes, quitting, and the hidden window of Scancache.

#include "support/temp_dir.h"
#include "ui/run_window.h"
#include "ui/ui_fixture.h"

#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>

#include <filesystem>
#include <string>

namespace pagimo::ui::testing {
namespace {

using Dialogs = UiTest;

// The save-as command runs twice, first as TIFF with no box clicked and then as PDF after clicking
// num_pdf. Each time the dialog's suffix, filter and proposed name are checked, along with the
// file's first bytes and the progress bar.
TEST_F(Dialogs, SaveAsShowsTheDialogWithExtensionFilterAndProposedName) {
    startWindow();
    addPages(3, 64, 48);
    struct Case {
        const char* format;  // the check box clicked first, or none
        const char* suffix;
        const char* filter;
    };
    // The PDF case clicks num_pdf before its save, so the TIFF case has to run first.
    for (const Case& c : {Case{nullptr, "tif", "TIF (*.tif)"}, Case{"num_pdf", "pdf", "PDF (*.pdf)"}}) {
        if (c.format != nullptr) click(c.format);
        m_dialogs.clear();
        answerFile(homeFile(std::string("document-") + c.suffix));
        std::vector<int> progress;
        auto* bar = window().widget<QProgressBar>("ProgressBar1");
        // Every value the bar takes during the save is recorded. The connection is removed right
        // after, so the next case starts a fresh record.
        const auto watch = QObject::connect(bar, &QProgressBar::valueChanged, [&progress](int v) { progress.push_back(v); });
        click("num_enregistreSous");
        QObject::disconnect(watch);
        ASSERT_EQ(m_dialogs.size(), 1u) << c.suffix;
        EXPECT_EQ(m_dialogs[0].kind, "save");
        EXPECT_EQ(m_dialogs[0].defaultSuffix, c.suffix);
        EXPECT_EQ(m_dialogs[0].nameFilters, QStringList{c.filter});
        // The proposed name must be eight digits, an underscore, nine digits and the extension,
        // for example "12345678_123456789.tif".
        EXPECT_TRUE(QRegularExpression(QString("^\\d{8}_\\d{9}\\.") + c.suffix + "$").match(m_dialogs[0].proposedName).hasMatch())
            << m_dialogs[0].proposedName.toStdString();
        // The default extension is added to a name typed without one.
        const std::string written = homeFile(std::string("document-") + c.suffix + "." + c.suffix);
        ASSERT_TRUE(std::filesystem::exists(written)) << written;
        const std::string bytes = pagimo::testing::readFile(written);
        // A little-endian TIFF starts with "II*" followed by a zero byte, and a PDF starts with
        // "%PDF".
        const std::string magic = c.format != nullptr ? std::string("%PDF") : std::string("II*\0", 4);
        EXPECT_EQ(bytes.substr(0, 4), magic) << c.suffix;
        // The bar moved during the save and ended full.
        EXPECT_EQ(bar->value(), 100);
        // Two or more values show that the bar moved before it ended at 100.
        EXPECT_GE(progress.size(), 2u) << c.suffix;
        EXPECT_EQ(pages().PageCount(), 3);
    }
}

TEST_F(Dialogs, CancelledSaveWritesNothing) {
    startWindow();
    addPages(1);
    answerCancel();
    click("num_enregistre");
    EXPECT_EQ(m_dialogs.size(), 1u);
    // The home directory must stay empty after the cancel.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_home.path()), {}), 0);
    EXPECT_FALSE(form().Closed());
}

TEST_F(Dialogs, CapabilityTestWithoutScannerShowsAMessage) {
    startWindow();
    // With no sources listed, the capability test can only answer with the message.
    ASSERT_EQ(form().Sources.ItemCount(), 0);
    answerOk();
    window().tabs().setCurrentIndex(2);
    click("num_test");
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].kind, "message");
    EXPECT_EQ(m_dialogs[0].text, QString::fromUtf8("Aucun numériseur disponible!"));
}

TEST_F(Dialogs, QuitClosesTheWindow) {
    startWindow();
    int closed = 0;
    // Counting the calls lets the test check that quitting closes exactly once.
    m_toolkit->OnClosed = [&closed] { ++closed; };
    click("num_quit");
    EXPECT_TRUE(form().Closed());
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(closed, 1);
}

TEST_F(Dialogs, ClosingTheFrameClosesTheModel) {
    startWindow();
    window().close();
    EXPECT_TRUE(form().Closed());
}

TEST_F(Dialogs, ScancacheHidesTheWindowInTheAutomaticMode) {
    // Scancache=O together with one program argument is the automatic mode. The window starts
    // minimised and is not shown.
    writeHomeFile("Kapi.ini", "Scancache=O\r\nScanManuel=O\r\n");
    startWindow(1);
    EXPECT_FALSE(m_toolkit->WindowVisible());
    EXPECT_EQ(m_toolkit->WindowState(), app::TWindowState::Minimized);
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(window().windowState() & Qt::WindowMinimized);
}

TEST_F(Dialogs, WithoutScancacheTheWindowShows) {
    // A lowercase "o" does not turn Scancache on, so the window shows.
    writeHomeFile("Kapi.ini", "Scancache=o\r\nScanManuel=O\r\n");
    startWindow(1);
    EXPECT_TRUE(m_toolkit->WindowVisible());
    EXPECT_TRUE(window().isVisible());
}

TEST_F(Dialogs, TheProgramShowsTheWindowOnlyOnAScreenAndWithoutScancache) {
    struct Case {
        const char* platform;  // QT_QPA_PLATFORM
        const char* display;   // DISPLAY
        int arguments;
        const char* settings;  // Kapi.ini, or none
        bool shows;
    };
    // The offscreen and minimal platforms never show the window. An empty platform follows
    // DISPLAY. Scancache=O hides the window only with one argument, and uppercase "O" only.
    const Case cases[] = {
        {"xcb", nullptr, 0, nullptr, true},
        {"offscreen", ":0", 0, nullptr, false},
        {"minimal", nullptr, 0, nullptr, false},
        {"", ":1", 0, nullptr, true},
        {"", nullptr, 0, nullptr, false},
        {"xcb", nullptr, 1, nullptr, true},
        {"xcb", nullptr, 1, "Scancache=O\r\n", false},
        {"xcb", nullptr, 1, "Scancache=o\r\n", true},
        {"xcb", nullptr, 0, "Scancache=O\r\n", true},  // interactive: the window always shows
        {"offscreen", nullptr, 1, "ScanManuel=O\r\n", false},
    };
    // Leaving WAYLAND_DISPLAY unset in every row means only QT_QPA_PLATFORM and DISPLAY decide
    // whether there is a screen.
    platform::testing::ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
    for (const Case& c : cases) {
        platform::testing::ScopedEnvironment platformVariable("QT_QPA_PLATFORM", c.platform);
        platform::testing::ScopedEnvironment display("DISPLAY", c.display);
        // The settings file is removed in each row, so a row without settings never reads the file
        // the previous row wrote.
        std::filesystem::remove(homeFile("Kapi.ini"));
        if (c.settings != nullptr) writeHomeFile("Kapi.ini", c.settings);
        EXPECT_EQ(ShouldShowWindow(c.arguments), c.shows)
            << c.platform << " DISPLAY=" << (c.display ? c.display : "") << " arguments " << c.arguments << " "
            << (c.settings ? c.settings : "");
    }
}

TEST_F(Dialogs, TheArmedTimerStartsTheScanAfterItsInterval) {
    // One argument, no ScanSource: found at once and armed; with no scanner at all the scan
    // writes its log file and closes the window.
    writeHomeFile("Kapi.ini", "Langue=ANG\r\n");
    startWindow(1);
    int closed = 0;
    m_toolkit->OnClosed = [&closed] { ++closed; };
    ASSERT_TRUE(form().Timer1.TimerEnabled());
    // At half the interval the timer has not fired yet. After that the scan has up to 5 s to
    // finish and close the window.
    QTest::qWait(app::kAutoStartInterval / 2);
    EXPECT_FALSE(form().Closed());
    EXPECT_TRUE(QTest::qWaitFor([this] { return form().Closed(); }, 5000));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(form().Timer1.TimerEnabled());
    bool logWritten = false;
    for (const auto& entry : std::filesystem::directory_iterator(m_home.path()))
        logWritten |= entry.path().filename().string().rfind("kapi_", 0) == 0;
    EXPECT_TRUE(logWritten);
}

TEST_F(Dialogs, StartUpErrorIsReportedAndTheWindowShows) {
    writeHomeFile("Kapi.ini", "Langue=ANG\r\n");
    // Loading this line at start-up fails. The failure is shown as a critical message, yet the
    // window is still shown.
    writeHomeFile("Class_lang.txt", "num_del=|only French\r\n");  // too few fields for English
    startWindow();
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].kind, "message");
    EXPECT_EQ(m_dialogs[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(window().isVisible());
}

}  // namespace
}  // namespace pagimo::ui::testing
