/*
 * Shared fixture for the window tests. SetUp points the program's home at a temporary folder and
 * empties the clipboard; startWindow then builds the toolkit, the form and the main window in that
 * order, runs FormCreate, shows the window when the toolkit says it is visible and waits for the
 * scanner list. Every modal dialog goes through a runner that records a ShownDialog and takes the
 * next queued answer, so a test queues its answers before the click that opens the dialog. The
 * input helpers drive the real widgets with QTest mouse and key events, and waitUntil keeps the
 * event loop running until a condition holds or time runs out.
 */
#include "ui/ui_fixture.h"

#include "ui/image_view_widget.h"
#include "ui/page_strip_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <cstdlib>

namespace pagimo::ui::testing {

namespace {

// Waits 50 ms past the image view's own settle delay, so whatever that delay holds back has run
// before a test looks at the window.
constexpr int kSettleMilliseconds = ImageViewWidget::kSettleMilliseconds + 50;

// Message boxes and file dialogs are described here; any other dialog is recorded as a default
// ShownDialog.
ShownDialog describe(QDialog& dialog) {
    ShownDialog shown;
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        shown.kind = "message";
        shown.text = box->text();
        shown.icon = box->icon();
    } else if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
        shown.kind = files->acceptMode() == QFileDialog::AcceptSave ? "save" : "open";
        shown.defaultSuffix = files->defaultSuffix();
        shown.nameFilters = files->nameFilters();
        const QStringList selected = files->selectedFiles();
        // Only the file name part of the first selected file is kept, and it is empty when nothing
        // is selected.
        shown.proposedName = selected.isEmpty() ? QString() : QFileInfo(selected.front()).fileName();
        shown.hasPreview = files->findChild<QLabel*>("preview") != nullptr;
        shown.severalFiles = files->fileMode() == QFileDialog::ExistingFiles;
    }
    return shown;
}

// A page that looks scanned: white paper, a title bar, lines of "text" and a frame.
imaging::TPageBitmap scannedPage(int number) {
    // Pixels are three bytes in blue, green, red order, as paint writes them, so each scanline
    // holds 3 * 850 bytes.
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
    // Thirty bars 28 pixels apart start at y 200; the last one ends at 200 + 29 * 28 + 10 = 1022,
    // above the page mark at 1040.
    for (int line = 0; line < 30; ++line) {
        const std::int32_t y = 200 + line * 28;
        const std::int32_t length = 500 + ((line * 37 + number * 53) % 190);
        paint(80, y, 80 + length, y + 10, 60, 60, 60);
    }
    // The bar grows 40 pixels per page number, so page 3's bar is 120 wide and the pages can be
    // told apart on sight.
    paint(80, 1040, 80 + 40 * number, 1060, 40, 40, 200);  // a mark per page
    return page;
}

}  // namespace

void UiTest::SetUp() {
    // The variable is held until TearDown resets it.
    m_homeVariable = std::make_unique<platform::testing::ScopedEnvironment>("PAGIMO_HOME", m_home.path().c_str());
    // The clipboard is emptied so nothing copied in an earlier test can be pasted in this one.
    QApplication::clipboard()->clear();
}

void UiTest::TearDown() {
    // The window goes first, because it was built on the form and the toolkit; the form goes
    // before the toolkit for the same reason.
    m_window.reset();
    m_form.reset();
    m_toolkit.reset();
    m_homeVariable.reset();
}

void UiTest::writeHomeFile(const std::string& name, const std::string& bytes) {
    pagimo::testing::writeFile(m_home.file(name), bytes);
}

void UiTest::startWindow(int arguments) {
    m_toolkit = std::make_unique<QtToolkit>();
    m_toolkit->setDialogRunner([this](QDialog& dialog) {
        m_dialogs.push_back(describe(dialog));
        // When no answer is queued, every dialog is rejected as if cancelled.
        if (m_answers.empty()) return static_cast<int>(QDialog::Rejected);
        const auto answer = std::move(m_answers.front());
        m_answers.pop_front();
        // Answers are used in the order they were queued, and each one only once.
        return answer(dialog);
    });
    m_form = std::make_unique<app::TForm1>(*m_toolkit, arguments);
    m_window = std::make_unique<MainWindow>(*m_form, *m_toolkit);
    // FormCreate runs through the form's RunEvent, as an event handler of the form would.
    m_form->RunEvent([this] { m_form->FormCreate(*m_form); });
    if (m_toolkit->WindowVisible()) {
        m_window->show();
        // Waiting for exposure means later grabs and clicks reach a window that has been painted.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Tests start only once the source list exists, so they don't race with the listing.
    waitForScanners();
}

void UiTest::startWithThreePages(const std::string& language) {
    // The language setting is written with CRLF line ends: ANG for "en", FRA for anything else.
    writeHomeFile("Kapi.ini", language == "en" ? "Langue=ANG\r\n" : "Langue=FRA\r\n");
    writeHomeFile("Class_lang.txt", shippedLanguageFile());
    startWindow();
    const std::string sources = "frontend-tester";
    form().Sources.SetItems({sources});
    form().Sources.SetItemIndex(0);
    form().num_taille.SetItemIndex(0);
    form().ppp.SetItemIndex(3);
    // Three scanned-looking pages at 100 dpi, marked 1 to 3, with the second made current below.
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
}

// A condition that already holds returns at once; otherwise a local event loop polls every 5 ms,
// so timers, queued signals and painting go on in the meantime, until the deadline quits it. The
// final call decides, so a condition met just as the deadline fires still counts.
bool waitUntil(const std::function<bool()>& predicate, int milliseconds) {
    if (predicate()) return true;
    constexpr int kPollMilliseconds = 5;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate()) loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(kPollMilliseconds);
    deadline.start(milliseconds);
    loop.exec();
    return predicate();
}

void UiTest::waitForScanners(int seconds) {
    EXPECT_TRUE(waitUntil([this] { return m_form->SourcesListed(); }, seconds * 1000))
        << "no source list after " << seconds << " s";
}

void UiTest::waitForScan(int seconds) {
    EXPECT_TRUE(waitUntil([this] { return !m_form->Scanning(); }, seconds * 1000))
        << "the scan had not ended after " << seconds << " s";
}

void UiTest::addPages(int count, std::int32_t width, std::int32_t height) {
    const int first = pages().PageCount();
    // Marks carry on from the pages already there: adding 2 pages to 3 marks them 3 and 4. The
    // cast to uint8 wraps past 255.
    for (int i = 0; i < count; ++i)
        pages().SetPageBitmap(pages().AppendPage(), patternPage(width, height, static_cast<std::uint8_t>(first + i)));
}

void UiTest::click(const std::string& controlName, Qt::KeyboardModifiers modifiers) {
    QWidget* widget = m_window->widgetFor(controlName);
    // A missing or hidden control fails the test here, because a click on a hidden widget would
    // reach nothing.
    ASSERT_NE(widget, nullptr) << controlName;
    ASSERT_TRUE(widget->isVisible()) << controlName;
    QTest::mouseClick(widget, Qt::LeftButton, modifiers, widget->rect().center());
}

void UiTest::clickPage(int page, Qt::KeyboardModifiers modifiers) {
    PageStripView& strip = m_window->strip();
    // The row is scrolled into sight first; a cell that is still invalid then fails the test
    // rather than clicking empty space.
    strip.scrollTo(strip.model()->index(page, 0));
    const QRect cell = strip.cellRect(page);
    ASSERT_TRUE(cell.isValid()) << "page " << page;
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, modifiers, cell.center());
}

void UiTest::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Keys go to the strip itself, which handles the arrows, End and Delete.
    QTest::keyClick(&m_window->strip(), key, modifiers);
}

void UiTest::dragSelection(QPointF fromImage, QPointF toImage) {
    ImageViewWidget& view = m_window->imageView();
    const QPoint from = view.toViewport(fromImage).toPoint();
    const QPoint to = view.toViewport(toImage).toPoint();
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // The move through the midpoint gives the view a move between press and release, as a real
    // drag does.
    QTest::mouseMove(view.viewport(), (from + to) / 2);
    QTest::mouseMove(view.viewport(), to);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, to);
}

void UiTest::settle() { QTest::qWait(kSettleMilliseconds); }

void UiTest::answerFile(const std::string& fileName) {
    m_answers.push_back([fileName](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        // Any dialog that is not a file dialog gets a Cancel.
        if (files == nullptr) return static_cast<int>(QDialog::Rejected);
        files->selectFile(QString::fromStdString(fileName));
        return static_cast<int>(QDialog::Accepted);
    });
}

// Each name goes into the name box in quotes, separated by spaces: a and b give "a" "b". Without
// that box the dialog is rejected.
void UiTest::answerFiles(const std::vector<std::string>& fileNames) {
    m_answers.push_back([fileNames](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (files == nullptr || fileNames.empty()) return static_cast<int>(QDialog::Rejected);
        // As the user types them: each name in quotes in the name box.
        files->selectFile(QString::fromStdString(fileNames.front()));
        QString names;
        for (const std::string& name : fileNames) names += " \"" + QString::fromStdString(name) + "\"";
        auto* box = files->findChild<QLineEdit*>("fileNameEdit");
        if (box == nullptr) return static_cast<int>(QDialog::Rejected);
        box->setText(names.trimmed());
        return static_cast<int>(QDialog::Accepted);
    });
}

void UiTest::answerCancel() {
    m_answers.push_back([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
}

void UiTest::answerOk() {
    m_answers.push_back([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
}

void UiTest::answerOkCapturing(QImage* picture) {
    m_answers.push_back([picture](QDialog& dialog) {
        // The dialog is shown so that the grab has something painted; if it never gets exposed,
        // the picture is left untouched.
        dialog.show();
        if (QTest::qWaitForWindowExposed(&dialog)) *picture = dialog.grab().toImage();
        dialog.hide();
        return static_cast<int>(QDialog::Accepted);
    });
}

// Screenshots go under PAGIMO_BINARY_DIR, or under the current folder when it is unset; mkpath
// creates any missing folders.
std::string screenshotFolder() {
    const char* build = std::getenv("PAGIMO_BINARY_DIR");
    const QString folder = QString(build != nullptr ? build : ".") + "/screenshots";
    QDir().mkpath(folder);
    return folder.toStdString();
}

QImage windowPicture(QWidget& window, const QImage& box) {
    QImage picture = window.grab().toImage();
    if (box.isNull()) return picture;
    QPainter painter(&picture);
    // The box is sized in logical pixels: a 600x400 image at ratio 2 is 300x200, so in an 800-wide
    // window its corner sits at x 250, framed by a 1-pixel dark grey line.
    const QSizeF logical = QSizeF(box.size()) / box.devicePixelRatio();
    const QPointF corner((window.width() - logical.width()) / 2, (window.height() - logical.height()) / 2);
    painter.drawImage(corner, box);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.drawRect(QRectF(corner, logical));
    return picture;
}

}  // namespace pagimo::ui::testing
