#pragma once
// The main window on screen (offscreen) with its model, a program folder of the test's own
// (PAGIMO_HOME), and modal dialogs answered by the test: each dialog the program shows is
// recorded, then handed to the next scripted answer (none left: cancelled).

#include "app/main_window.h"
#include "platform/scoped_environment.h"
#include "support/interface_language.h"
#include "support/pattern_page.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/qt_print.h"
#include "ui/qt_toolkit.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pagimo::ui::testing {

struct ShownDialog {
    QString kind;           // "save", "open" or "message"
    QString text;           // a message box's text
    int icon = 0;           // a message box's icon
    QString defaultSuffix;  // file dialogs
    QStringList nameFilters;
    QString proposedName;   // the file name the dialog starts with
    bool hasPreview = false;
    bool severalFiles = false;  // an open dialog that takes several files
};

using pagimo::testing::markOf;
using pagimo::testing::shippedLanguageFile;
using pagimo::testing::patternPage;

// Runs the event loop until `predicate` holds (answers true) or `milliseconds` have passed
// (false). Unlike QTest::qWaitFor it never sleeps between events, so the window's thread answers
// at once, as it does in the program.
bool waitUntil(const std::function<bool()>& predicate, int milliseconds);

// The folder the screenshots for reviewers go to: screenshots/ in the build folder.
std::string screenshotFolder();

// The window's picture, with `box` (a message box's picture, when not null) over its middle as
// the user sees it.
QImage windowPicture(QWidget& window, const QImage& box = QImage());

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Files of the program folder.
    void writeHomeFile(const std::string& name, const std::string& bytes);
    std::string homeFile(const std::string& name) const { return m_home.file(name); }

    // The window with `arguments` command-line arguments after its start-up, shown unless the
    // start-up hid it.
    void startWindow(int arguments = 0);
    app::TForm1& form() { return *m_form; }
    MainWindow& window() { return *m_window; }
    imaging::TPageList& pages() { return m_form->Ii.Pages(); }
    std::uint8_t mark(int page) { return markOf(*pages().PageBitmap(page)); }

    // The window of the screenshots in `language` ("fr" or "en"): a source, three scanned
    // pages, the second one shown, a line in the journal, the progress bar full.
    void startWithThreePages(const std::string& language);

    // Pages straight into the strip, marked 0, 1, 2...
    void addPages(int count, std::int32_t width = 40, std::int32_t height = 60);

    // User input.
    void click(const std::string& controlName, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void clickPage(int page, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Drags a rectangle over the large view between two image points.
    void dragSelection(QPointF fromImage, QPointF toImage);
    void settle();  // lets pending events and timers run
    // Lets events run until the search for scanners has ended / the scan under way has ended;
    // fails the test after `seconds`.
    void waitForScanners(int seconds = 60);
    void waitForScan(int seconds = 120);

    // Dialog answers.
    void answerFile(const std::string& fileName);  // the next file dialog chooses this file
    void answerFiles(const std::vector<std::string>& fileNames);  // the next file dialog chooses these
    void answerCancel();
    void answerOk();  // the next message box is closed with OK
    // The next message box is shown, its picture kept in `picture`, then closed with OK.
    void answerOkCapturing(QImage* picture);

    pagimo::testing::TempDir m_home;
    std::unique_ptr<platform::testing::ScopedEnvironment> m_homeVariable;
    std::unique_ptr<QtToolkit> m_toolkit;
    std::unique_ptr<app::TForm1> m_form;
    std::unique_ptr<MainWindow> m_window;
    std::deque<std::function<int(QDialog&)>> m_answers;
    std::vector<ShownDialog> m_dialogs;
};

}  // namespace pagimo::ui::testing
