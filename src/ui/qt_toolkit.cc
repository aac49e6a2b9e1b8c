/*
 * Implements the toolkit that the window model calls for anything shown to a person: file dialogs,
 * message boxes, three-way questions, the bin dialog, the clipboard and Qt's event loop. Every
 * modal dialog, message boxes included, is shown through m_runDialog, which calls exec by default
 * and can be replaced with setDialogRunner to inspect and answer the built dialog. Until attach is
 * called, m_window is null: dialogs have no parent, message boxes get an empty title and the large
 * view's size is empty. ApplyWindowState records visibility and state even without a window, so
 * the host can read them later.
 */
#include "ui/qt_toolkit.h"

#include "imaging/image_reader.h"
#include "ui/bin_dialog.h"
#include "ui/image_conversion.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <iostream>

namespace pagimo::ui {

namespace {

// Written as "name|patterns" pairs, the form nameFiltersOf splits; the open-image dialog uses it
// only when the settings carry no filter of their own.
constexpr const char* kImageFilter =
    "Images (*.tif *.tiff *.png *.jpg *.jpeg *.bmp *.pbm *.pgm *.ppm *.pnm)|"
    "*.tif *.tiff *.png *.jpg *.jpeg *.bmp *.pbm *.pgm *.ppm *.pnm|"
    "All files|*";
// Both sides of the preview label, and the box that the first page is scaled into with its aspect
// kept.
constexpr int kPreviewSide = 200;

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Stops reading a file once its first page arrived.
struct FirstPageRead {};

// The first page of an image file, scaled for the preview; a null image when it cannot be read.
QImage previewOf(const QString& fileName) {
    QFileInfo info(fileName);
    // currentChanged also reports folders and names that do not exist; these get no preview, and
    // no read is attempted.
    if (!info.isFile()) return {};
    QImage first;
    try {
        // ReadImageFile hands pages to the callback one at a time. Throwing after the first page
        // stops a multi-page file there, and the catch below swallows that throw along with any
        // read error. first is assigned before the throw, so it keeps the page.
        imaging::ReadImageFile(fileName.toStdString(), [&first](imaging::TLoadedPage&& page) {
            first = toQImage(page.Bitmap);
            throw FirstPageRead{};
        });
    } catch (...) {
        // A file that cannot be read has no preview; loading it reports why.
    }
    // A read error before any page arrives leaves first null, so the label is cleared.
    if (first.isNull()) return {};
    return first.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// Parts are taken in pairs: "PDF|*.pdf|Images|*.png" splits into 4 parts, and i = 0 and i = 2 give
// two filters. A trailing part without patterns is dropped. An empty filter splits into one part
// and forms no pair, so "*" is used and the dialog still lists every file.
QStringList nameFiltersOf(const std::string& filter) {
    const QStringList parts = qt(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + parts[i + 1] + ")";
    if (filters.isEmpty()) filters << "*";
    return filters;
}

namespace {

std::unique_ptr<QFileDialog> fileDialog(QWidget* parent, QFileDialog::AcceptMode mode, QFileDialog::FileMode files,
                                        const std::string& filter) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    // The non-native dialog is the one whose grid layout and "fileNameEdit" box the preview code
    // below looks for.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(files);
    dialog->setNameFilters(nameFiltersOf(filter));
    return dialog;
}

}  // namespace

std::unique_ptr<QFileDialog> makeSaveDialog(const app::TSaveDialog& settings, QWidget* parent) {
    auto dialog = fileDialog(parent, QFileDialog::AcceptSave, QFileDialog::AnyFile, settings.Filter);
    QString suffix = qt(settings.DefaultExt);
    // Qt takes the default suffix without a dot, so ".pdf" becomes "pdf"; Qt appends it when the
    // chosen name has no suffix.
    if (suffix.startsWith('.')) suffix.remove(0, 1);
    dialog->setDefaultSuffix(suffix);
    if (!settings.FileName.empty()) dialog->selectFile(qt(settings.FileName));
    return dialog;
}

std::unique_ptr<QFileDialog> makeOpenImageDialog(const app::TOpenImageDialog& settings, QWidget* parent) {
    auto dialog = fileDialog(parent, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles,
                             settings.Filter.empty() ? kImageFilter : settings.Filter);
    if (settings.Preview) {
        auto* preview = new QLabel(dialog.get());
        preview->setObjectName("preview");
        preview->setFixedSize(kPreviewSide, kPreviewSide);
        preview->setAlignment(Qt::AlignCenter);
        preview->setFrameShape(QFrame::StyledPanel);
        // The preview goes into row 1, in a new column to the right of the grid's existing ones.
        // If the layout is not a grid, the label stays a child of the dialog without a place in
        // any layout.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
            grid->addWidget(preview, 1, grid->columnCount(), 1, 1);
        // A path that does not give a readable image yields a null image, which clears the label.
        const auto show = [preview](const QString& path) { preview->setPixmap(QPixmap::fromImage(previewOf(path))); };
        QObject::connect(dialog.get(), &QFileDialog::currentChanged, preview, show);
        // A name typed (or chosen) in the name box shows too, before the folder view follows.
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
            QFileDialog* files = dialog.get();
            QObject::connect(name, &QLineEdit::textChanged, preview,
                             [files, show](const QString& text) {
                                 // Several names stand each in quotes; the first one is shown.
                                 const QString name = text.startsWith('"') ? text.section('"', 1, 1) : text;
                                 // A name is resolved against the dialog's current folder; an
                                 // absolute name comes back unchanged.
                                 show(files->directory().absoluteFilePath(name));
                             });
        }
    }
    return dialog;
}

// The default runner blocks in the dialog's own event loop and returns its result code.
QtToolkit::QtToolkit() : m_runDialog([](QDialog& dialog) { return dialog.exec(); }) {}

void QtToolkit::attach(QWidget* window, std::function<app::TSize()> largeViewClientSize) {
    m_window = window;
    m_largeViewClientSize = std::move(largeViewClientSize);
}

std::vector<std::string> QtToolkit::runFileDialog(QFileDialog& dialog) {
    std::vector<std::string> files;
    // Any result other than Accepted, whether cancelled or closed, gives an empty list.
    if (m_runDialog(dialog) != QDialog::Accepted) return files;
    for (const QString& chosen : dialog.selectedFiles())
        if (!chosen.isEmpty()) files.push_back(chosen.toStdString());
    return files;
}

std::optional<std::string> QtToolkit::ExecuteSaveDialog(const app::TSaveDialog& dialog) {
    const auto shown = makeSaveDialog(dialog, m_window);
    std::vector<std::string> chosen = runFileDialog(*shown);
    if (chosen.empty()) return std::nullopt;
    // The save dialog takes a single file, so only the first name counts; no name means cancelled.
    return std::move(chosen.front());
}

std::vector<std::string> QtToolkit::ExecuteOpenImageDialog(const app::TOpenImageDialog& dialog) {
    const auto shown = makeOpenImageDialog(dialog, m_window);
    return runFileDialog(*shown);
}

void QtToolkit::showBox(int icon, const std::string& text) {
    // The icon arrives as an int and is cast back to QMessageBox::Icon. The title is the window's
    // title, or empty before attach.
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), m_window ? m_window->windowTitle() : QString(), qt(text),
                    QMessageBox::Ok, m_window);
    m_runDialog(box);
}

void QtToolkit::ShowMessage(const std::string& text) { showBox(QMessageBox::Information, text); }

void QtToolkit::ShowWarning(const std::string& text) { showBox(QMessageBox::Warning, text); }

void QtToolkit::ShowException(const std::string& message) {
    // Also on standard error, so a report survives a window nobody watches.
    std::cerr << "pagimo: " << message << std::endl;
    // The message is printed first, so it is on standard error even while the modal box is
    // waiting.
    showBox(QMessageBox::Critical, message);
}

QMessageBox::ButtonRole QtToolkit::askThreeWays(QMessageBox::Icon icon, const std::string& title,
                                                const std::string& text, const std::string& accept,
                                                const std::string& destroy, const std::string& reject) {
    // With NoButton, the box holds only the three buttons added below.
    QMessageBox box(icon, qt(title), qt(text), QMessageBox::NoButton, m_window);
    QPushButton* yes = box.addButton(qt(accept), QMessageBox::AcceptRole);
    box.addButton(qt(destroy), QMessageBox::DestructiveRole);
    QPushButton* no = box.addButton(qt(reject), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    // Enter picks the accepting button and Esc picks the rejecting one.
    box.setEscapeButton(no);
    m_runDialog(box);
    // If no button was clicked, for example when a runner returns without clicking, the answer
    // counts as the rejecting role.
    return box.clickedButton() ? box.buttonRole(box.clickedButton()) : QMessageBox::RejectRole;
}

app::TRecoveryChoice QtToolkit::AskRecovery(const app::TRecoveryQuestion& question) {
    switch (askThreeWays(QMessageBox::Question, question.Title, question.Text, question.Restore, question.Delete,
                         question.Later)) {
    case QMessageBox::AcceptRole: return app::TRecoveryChoice::Restore;
    case QMessageBox::DestructiveRole: return app::TRecoveryChoice::Delete;
    // The reject role and any other role both give Later.
    default: return app::TRecoveryChoice::Later;
    }
}

app::TQuitChoice QtToolkit::AskQuit(const app::TQuitQuestion& question) {
    switch (askThreeWays(QMessageBox::Warning, question.Title, question.Text, question.Save, question.Discard,
                         question.Cancel)) {
    case QMessageBox::AcceptRole: return app::TQuitChoice::Save;
    case QMessageBox::DestructiveRole: return app::TQuitChoice::Discard;
    default: return app::TQuitChoice::Cancel;
    }
}

std::vector<int> QtToolkit::ChooseBinnedPages(const app::TBinQuestion& question) {
    BinDialog dialog(question, m_window);
    // A cancelled bin dialog chooses no pages.
    if (m_runDialog(dialog) != QDialog::Accepted) return {};
    return dialog.chosen();
}

std::optional<imaging::TPageBitmap> QtToolkit::ClipboardBitmap() {
    const QImage image = QApplication::clipboard()->image();
    if (image.isNull()) return std::nullopt;
    imaging::TPageBitmap page = fromQImage(image);
    // Both an empty clipboard and an image that converts to an empty bitmap give no bitmap.
    if (page.IsEmpty()) return std::nullopt;
    return page;
}

void QtToolkit::SetClipboardBitmap(const imaging::TPageBitmap& bitmap) {
    QApplication::clipboard()->setImage(toQImage(bitmap));
}

// Paint and timers only: a click that ran a command in the middle of a save or a scan could
// delete the pages being written. The user's input waits until the command has returned.
void QtToolkit::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void QtToolkit::Post(std::function<void()> task) {
    // The task is queued on the application object, so it runs from the event loop after the
    // current handler returns, never inside Post.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

app::TSize QtToolkit::LargeViewClientSize() {
    // Before attach, the size is a value-initialised TSize.
    return m_largeViewClientSize ? m_largeViewClientSize() : app::TSize{};
}

// The state is stored before the window check, so WindowVisible and WindowState answer even
// without a window. A visible run is not shown here; RunWindow shows the window when WindowVisible
// is true.
void QtToolkit::ApplyWindowState(bool visible, app::TWindowState state, bool /*taskBarEntry*/) {
    m_visible = visible;
    m_state = state;
    if (m_window == nullptr) return;
    switch (state) {
        case app::TWindowState::Minimized: m_window->setWindowState(Qt::WindowMinimized); break;
        case app::TWindowState::Maximized: m_window->setWindowState(Qt::WindowMaximized); break;
        case app::TWindowState::Normal: m_window->setWindowState(Qt::WindowNoState); break;
    }
    if (!visible) m_window->hide();
}

// OnClosed runs even without a window; RunWindow sets it to queue the application's quit.
void QtToolkit::CloseWindow() {
    if (m_window != nullptr) m_window->hide();
    if (OnClosed) OnClosed();
}

}  // namespace pagimo::ui
