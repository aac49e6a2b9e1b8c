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

constexpr int kSettleMilliseconds = ImageViewWidget::kSettleMilliseconds + 50;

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
        shown.proposedName = selected.isEmpty() ? QString() : QFileInfo(selected.front()).fileName();
        shown.hasPreview = files->findChild<QLabel*>("preview") != nullptr;
        shown.severalFiles = files->fileMode() == QFileDialog::ExistingFiles;
    }
    return shown;
}

}  // namespace

void UiTest::SetUp() {
    m_homeVariable = std::make_unique<platform::testing::ScopedEnvironment>("PAGIMO_HOME", m_home.path().c_str());
    QApplication::clipboard()->clear();
}

void UiTest::TearDown() {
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
        if (m_answers.empty()) return static_cast<int>(QDialog::Rejected);
        const auto answer = std::move(m_answers.front());
        m_answers.pop_front();
        return answer(dialog);
    });
    m_form = std::make_unique<app::TForm1>(*m_toolkit, arguments);
    m_window = std::make_unique<MainWindow>(*m_form, *m_toolkit);
    m_form->RunEvent([this] { m_form->FormCreate(*m_form); });
    if (m_toolkit->WindowVisible()) {
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    waitForScanners();
}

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
    for (int i = 0; i < count; ++i)
        pages().SetPageBitmap(pages().AppendPage(), patternPage(width, height, static_cast<std::uint8_t>(first + i)));
}

void UiTest::click(const std::string& controlName, Qt::KeyboardModifiers modifiers) {
    QWidget* widget = m_window->widgetFor(controlName);
    ASSERT_NE(widget, nullptr) << controlName;
    ASSERT_TRUE(widget->isVisible()) << controlName;
    QTest::mouseClick(widget, Qt::LeftButton, modifiers, widget->rect().center());
}

void UiTest::clickPage(int page, Qt::KeyboardModifiers modifiers) {
    PageStripView& strip = m_window->strip();
    strip.scrollTo(strip.model()->index(page, 0));
    const QRect cell = strip.cellRect(page);
    ASSERT_TRUE(cell.isValid()) << "page " << page;
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, modifiers, cell.center());
}

void UiTest::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(&m_window->strip(), key, modifiers);
}

void UiTest::dragSelection(QPointF fromImage, QPointF toImage) {
    ImageViewWidget& view = m_window->imageView();
    const QPoint from = view.toViewport(fromImage).toPoint();
    const QPoint to = view.toViewport(toImage).toPoint();
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view.viewport(), (from + to) / 2);
    QTest::mouseMove(view.viewport(), to);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, to);
}

void UiTest::settle() { QTest::qWait(kSettleMilliseconds); }

void UiTest::answerFile(const std::string& fileName) {
    m_answers.push_back([fileName](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (files == nullptr) return static_cast<int>(QDialog::Rejected);
        files->selectFile(QString::fromStdString(fileName));
        return static_cast<int>(QDialog::Accepted);
    });
}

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
        dialog.show();
        if (QTest::qWaitForWindowExposed(&dialog)) *picture = dialog.grab().toImage();
        dialog.hide();
        return static_cast<int>(QDialog::Accepted);
    });
}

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
    const QSizeF logical = QSizeF(box.size()) / box.devicePixelRatio();
    const QPointF corner((window.width() - logical.width()) / 2, (window.height() - logical.height()) / 2);
    painter.drawImage(corner, box);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.drawRect(QRectF(corner, logical));
    return picture;
}

}  // namespace pagimo::ui::testing
