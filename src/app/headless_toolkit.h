#pragma once
// A toolkit with no display: dialogs answer from a script, messages and errors are recorded,
// the clipboard is a variable. Tests use it, and so does a run with no display.

#include "app/toolkit.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pagimo::app {

struct TRecordedDialog {
    std::string DefaultExt;
    std::string Filter;
    std::string FileName;
};

class THeadlessToolkit : public TToolkit {
public:
    // Scripted answers, used in order; with none left a dialog is cancelled.
    std::deque<std::optional<std::string>> SaveDialogAnswers;
    std::deque<std::optional<std::string>> OpenDialogAnswers;
    TSize ViewClientSize{700, 600};
    std::optional<imaging::TPageBitmap> Clipboard;

    // Recorded calls.
    std::vector<TRecordedDialog> SaveDialogs;
    int OpenDialogCount = 0;
    std::vector<std::string> Messages;
    std::vector<std::string> Errors;
    int ProcessMessagesCount = 0;
    int CloseCount = 0;
    struct WindowStateCall {
        bool Visible;
        TWindowState State;
        bool TaskBarEntry;
    };
    std::vector<WindowStateCall> WindowStates;
    // Run on every ProcessMessages (a test can fire the timer or click from there).
    std::function<void()> OnProcessMessages;

    std::optional<std::string> ExecuteSaveDialog(const TSaveDialog& dialog) override;
    std::optional<std::string> ExecuteOpenImageDialog(const TOpenImageDialog& dialog) override;
    void ShowMessage(const std::string& text) override;
    void ShowException(const std::string& message) override;
    std::optional<imaging::TPageBitmap> ClipboardBitmap() override;
    void SetClipboardBitmap(const imaging::TPageBitmap& bitmap) override;
    void ProcessMessages() override;
    TSize LargeViewClientSize() override;
    void ApplyWindowState(bool visible, TWindowState state, bool taskBarEntry) override;
    void CloseWindow() override;
};

}  // namespace pagimo::app
