/*
 * Implements the display-free toolkit. Each dialog or question call records its argument and takes
 * its reply from the front of its scripted queue, falling back to a fixed default once that queue
 * is empty. Posted tasks wait in a mutex-guarded queue and run on whichever thread calls RunPosted
 * or ProcessMessages.
 */
#include "app/headless_toolkit.h"

#include "app/window_controls.h"

namespace pagimo::app {

namespace {
// The next scripted answer, or `none` when the script has run out.
template <class Answer>
Answer nextAnswer(std::deque<Answer>& answers, Answer none = {}) {
    // An exhausted script returns the caller's default: cancel, Later, Discard or an empty choice.
    if (answers.empty()) return none;
    Answer answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}
}  // namespace

std::optional<std::string> THeadlessToolkit::ExecuteSaveDialog(const TSaveDialog& dialog) {
    SaveDialogs.push_back({dialog.DefaultExt, dialog.Filter, dialog.FileName});
    return nextAnswer(SaveDialogAnswers);
}

std::vector<std::string> THeadlessToolkit::ExecuteOpenImageDialog(const TOpenImageDialog&) {
    ++OpenDialogCount;
    return nextAnswer(OpenDialogAnswers);
}

void THeadlessToolkit::ShowMessage(const std::string& text) { Messages.push_back(text); }

TRecoveryChoice THeadlessToolkit::AskRecovery(const TRecoveryQuestion& question) {
    RecoveryQuestions.push_back(question);
    return nextAnswer(RecoveryAnswers, TRecoveryChoice::Later);
}

TQuitChoice THeadlessToolkit::AskQuit(const TQuitQuestion& question) {
    QuitQuestions.push_back(question);
    return nextAnswer(QuitAnswers, TQuitChoice::Discard);
}

std::vector<int> THeadlessToolkit::ChooseBinnedPages(const TBinQuestion& question) {
    BinQuestions.push_back(question);
    return nextAnswer(BinAnswers, std::vector<int>());
}

void THeadlessToolkit::ShowException(const std::string& message) { Errors.push_back(message); }

std::optional<imaging::TPageBitmap> THeadlessToolkit::ClipboardBitmap() { return Clipboard; }

void THeadlessToolkit::SetClipboardBitmap(const imaging::TPageBitmap& bitmap) { Clipboard = bitmap; }

void THeadlessToolkit::ProcessMessages() {
    ++ProcessMessagesCount;
    // The test hook runs before the posted tasks, so tasks it posts run in this same call.
    if (OnProcessMessages) OnProcessMessages();
    RunPosted();
}

void THeadlessToolkit::Post(std::function<void()> task) {
    {
        std::lock_guard lock(m_postedMutex);
        m_posted.push_back(std::move(task));
    }
    // Notifies after the lock is released, so the woken waiter does not immediately block on the
    // mutex.
    m_postedArrived.notify_all();
}

int THeadlessToolkit::RunPosted(std::chrono::milliseconds wait) {
    std::deque<std::function<void()>> tasks;
    {
        std::unique_lock lock(m_postedMutex);
        // Waits only when the queue is empty. With wait at 0 it just takes whatever is already
        // there.
        m_postedArrived.wait_for(lock, wait, [this] { return !m_posted.empty(); });
        // The queue is taken whole under the lock, and the tasks run after it is released, so a
        // task can call Post without deadlocking.
        tasks.swap(m_posted);
    }
    // A task may post again; that one waits for the next call, as a queued message would.
    for (auto& task : tasks) task();
    return static_cast<int>(tasks.size());
}

TSize THeadlessToolkit::LargeViewClientSize() { return ViewClientSize; }

void THeadlessToolkit::ApplyWindowState(bool visible, TWindowState state, bool taskBarEntry) {
    WindowStates.push_back({visible, state, taskBarEntry});
}

void THeadlessToolkit::CloseWindow() { ++CloseCount; }

}  // namespace pagimo::app
