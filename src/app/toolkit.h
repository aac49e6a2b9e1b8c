#pragma once
// What the window model needs from a toolkit: dialogs, message box, the general error report,
// the clipboard, processing pending messages, the large view's client size, and the window's
// own showing and closing. The Qt front end implements it for a person; the headless toolkit
// for tests and for runs without a display.

#include "app/image_view.h"
#include "imaging/page_bitmap.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pagimo::app {

class TSaveDialog;
class TOpenImageDialog;

enum class TWindowState { Normal, Minimized, Maximized };

// The answers to the question about pages a crashed session left.
enum class TRecoveryChoice { Restore, Delete, Later };
struct TRecoveryQuestion {
    std::string Title;
    std::string Text;
    std::string Restore;  // the buttons' captions
    std::string Delete;
    std::string Later;
};

// The answers to the question about unsaved pages when the window closes.
enum class TQuitChoice { Save, Discard, Cancel };

struct TQuitQuestion {
    std::string Title;
    std::string Text;
    std::string Save;  // the buttons' captions
    std::string Discard;
    std::string Cancel;
};

// The blank pages set aside, shown so that the user may put some back.
struct TBinnedPage {
    std::shared_ptr<const imaging::TPageBitmap> Thumbnail;
    std::string Caption;  // where the page stood
};
struct TBinQuestion {
    std::string Title;
    std::string Text;
    std::string PutBack;  // the buttons' captions
    std::string Close;
    std::vector<TBinnedPage> Pages;
    // The full pixels of page k of the bin, for a large view of the one chosen.
    std::function<std::shared_ptr<const imaging::TPageBitmap>(int k)> Pixels;
};

class TToolkit {
public:
    virtual ~TToolkit() = default;

    // The save dialog with its default extension, filter and proposed file name: the chosen
    // file name, or nothing when the user cancels.
    virtual std::optional<std::string> ExecuteSaveDialog(const TSaveDialog& dialog) = 0;
    // The image open dialog, which takes several files: the chosen files in the dialog's order,
    // none when the user cancels.
    virtual std::vector<std::string> ExecuteOpenImageDialog(const TOpenImageDialog& dialog) = 0;
    // A message box with an OK button; returns when the user closed it.
    virtual void ShowMessage(const std::string& text) = 0;
    // The same for something that went wrong and that the user must act on (a paper jam);
    // a toolkit may mark it as a warning.
    virtual void ShowWarning(const std::string& text) { ShowMessage(text); }
    // Asks what to do with the pages a crashed session left; closing the box means Later.
    virtual TRecoveryChoice AskRecovery(const TRecoveryQuestion& question) = 0;
    // Asks whether to save the pages before the window closes; closing the box means Cancel.
    virtual TQuitChoice AskQuit(const TQuitQuestion& question) = 0;
    // Shows the bin; answers the pages chosen to go back (their indexes in Pages), none when
    // the user closes it.
    virtual std::vector<int> ChooseBinnedPages(const TBinQuestion& question) = 0;
    // The application's general error report: an error that escaped an event handler.
    virtual void ShowException(const std::string& message) = 0;
    // The window's language: the toolkit's own texts (standard buttons, file dialogs) follow it.
    virtual void ApplyLanguage(bool english) { (void)english; }

    // Clipboard: the image on it, or nothing when it holds none.
    virtual std::optional<imaging::TPageBitmap> ClipboardBitmap() = 0;
    virtual void SetClipboardBitmap(const imaging::TPageBitmap& bitmap) = 0;

    // Lets the window handle the messages waiting for it (paint, input), then returns.
    virtual void ProcessMessages() = 0;
    // Runs `task` on the window's thread once the handler under way has returned. Callable from
    // any thread: work done elsewhere (a scan) hands its results to the window this way.
    virtual void Post(std::function<void()> task) = 0;

    // The client area of the large view, in screen pixels.
    virtual TSize LargeViewClientSize() = 0;

    // The window's showing: visible or not, its state, and whether the application keeps a
    // task-bar entry. Called when start-up has decided; the window is first shown by the host.
    virtual void ApplyWindowState(bool visible, TWindowState state, bool taskBarEntry) = 0;
    // The main window closes, which ends the program once the current handler returns.
    virtual void CloseWindow() = 0;
};

}  // namespace pagimo::app
