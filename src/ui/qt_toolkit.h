#pragma once
// The window model's toolkit for a person: Qt dialogs, message boxes, the system clipboard and
// Qt's event loop. Every modal dialog goes through one runner, so tests can look at the dialog
// the program built and answer it.

#include "app/toolkit.h"
#include "ui/qt_translation.h"

#include <QMessageBox>
#include <QFileDialog>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace pagimo::ui {

// "PDF|*.pdf|Images|*.png" becomes Qt's name filters {"PDF (*.pdf)", "Images (*.png)"}.
QStringList nameFiltersOf(const std::string& filter);

// The dialogs as the program shows them (not native, so they look and behave the same on every
// desktop); the image dialog takes several files and carries a preview of the first page of the
// file under the cursor.
std::unique_ptr<QFileDialog> makeSaveDialog(const app::TSaveDialog& settings, QWidget* parent);
std::unique_ptr<QFileDialog> makeOpenImageDialog(const app::TOpenImageDialog& settings, QWidget* parent);

class QtToolkit final : public app::TToolkit {
public:
    // Shows a modal dialog and answers its result (QDialog::Accepted or Rejected).
    using DialogRunner = std::function<int(QDialog& dialog)>;

    QtToolkit();

    // The window the dialogs belong to and where the large view's size comes from.
    void attach(QWidget* window, std::function<app::TSize()> largeViewClientSize);
    void setDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }
    // Runs once the model closed the window (the program then ends).
    std::function<void()> OnClosed;

    // The showing start-up decided: whether the host shows the window, and in which state.
    bool WindowVisible() const { return m_visible; }
    app::TWindowState WindowState() const { return m_state; }

    std::optional<std::string> ExecuteSaveDialog(const app::TSaveDialog& dialog) override;
    std::vector<std::string> ExecuteOpenImageDialog(const app::TOpenImageDialog& dialog) override;
    void ShowMessage(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    void ShowException(const std::string& message) override;
    void ApplyLanguage(bool english) override { m_translation.follow(english); }
    const QtTranslation& translation() const { return m_translation; }
    app::TRecoveryChoice AskRecovery(const app::TRecoveryQuestion& question) override;
    app::TQuitChoice AskQuit(const app::TQuitQuestion& question) override;
    std::vector<int> ChooseBinnedPages(const app::TBinQuestion& question) override;
    std::optional<imaging::TPageBitmap> ClipboardBitmap() override;
    void SetClipboardBitmap(const imaging::TPageBitmap& bitmap) override;
    void ProcessMessages() override;
    void Post(std::function<void()> task) override;
    app::TSize LargeViewClientSize() override;
    void ApplyWindowState(bool visible, app::TWindowState state, bool taskBarEntry) override;
    void CloseWindow() override;

private:
    // The files the user chose, in the dialog's order; none when cancelled.
    std::vector<std::string> runFileDialog(QFileDialog& dialog);
    void showBox(int icon, const std::string& text);
    // A question with a default answer, a destructive one and one that Esc gives: the role of
    // the button clicked.
    QMessageBox::ButtonRole askThreeWays(QMessageBox::Icon icon, const std::string& title, const std::string& text,
                                         const std::string& accept, const std::string& destroy,
                                         const std::string& reject);

    QWidget* m_window = nullptr;
    std::function<app::TSize()> m_largeViewClientSize;
    DialogRunner m_runDialog;
    bool m_visible = true;
    app::TWindowState m_state = app::TWindowState::Normal;
    QtTranslation m_translation;
};

}  // namespace pagimo::ui
