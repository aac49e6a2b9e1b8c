#pragma once
// A toolkit with no display: dialogs answer from a script, messages and errors are recorded,
// the clipboard is a variable. Tests use it, and so does a run with no display.

#include "app/toolkit.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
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
    std::deque<std::vector<std::string>> OpenDialogAnswers;  // an empty list cancels
    std::deque<TRecoveryChoice> RecoveryAnswers;  // with none left: Later
    // With none left: Discard, so a test that closes the window ends as it did before anybody
    // was asked.
    std::deque<TQuitChoice> QuitAnswers;
    std::deque<std::vector<int>> BinAnswers;  // with none left: closed, nothing put back
    TSize ViewClientSize{700, 600};
    std::optional<imaging::TPageBitmap> Clipboard;

    // Recorded calls.
    std::vector<TRecordedDialog> SaveDialogs;
    int OpenDialogCount = 0;
    std::vector<std::string> Messages;
    std::vector<TRecoveryQuestion> RecoveryQuestions;
    std::vector<TQuitQuestion> QuitQuestions;
    std::vector<TBinQuestion> BinQuestions;
    std::vector<std::string> Errors;
    bool EnglishTexts = false;  // the language the window last gave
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
    std::vector<std::string> ExecuteOpenImageDialog(const TOpenImageDialog& dialog) override;
    void ShowMessage(const std::string& text) override;
    void ShowException(const std::string& message) override;
    void ApplyLanguage(bool english) override { EnglishTexts = english; }
    TRecoveryChoice AskRecovery(const TRecoveryQuestion& question) override;
    TQuitChoice AskQuit(const TQuitQuestion& question) override;
    std::vector<int> ChooseBinnedPages(const TBinQuestion& question) override;
    std::optional<imaging::TPageBitmap> ClipboardBitmap() override;
    void SetClipboardBitmap(const imaging::TPageBitmap& bitmap) override;
    // Also runs the tasks posted so far.
    void ProcessMessages() override;
    void Post(std::function<void()> task) override;
    // Runs the posted tasks; when none is waiting, first waits up to `wait` for one. Answers
    // how many ran.
    int RunPosted(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    TSize LargeViewClientSize() override;
    void ApplyWindowState(bool visible, TWindowState state, bool taskBarEntry) override;
    void CloseWindow() override;

private:
    std::mutex m_postedMutex;
    std::condition_variable m_postedArrived;
    std::deque<std::function<void()>> m_posted;
};

}  // namespace pagimo::app
