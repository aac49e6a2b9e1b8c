#include "sanedsm/dialog/qt_source_dialog.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <mutex>

#include "sanedsm/dialog/option_dialog.h"

namespace pagimo::sanedsm::dialog {
namespace {

// The requests of a dialog whose source may be gone: once shut, nothing reaches the source.
class RequestGate {
public:
    explicit RequestGate(DialogRequests requests) : m_requests(std::move(requests)) {}

    void pass(DialogRequest request) {
        const std::lock_guard lock(m_mutex);
        if (m_requests)
            m_requests(std::move(request));
    }
    void shut() {
        // The source's end is let go of outside the lock.
        DialogRequests gone;
        {
            const std::lock_guard lock(m_mutex);
            gone.swap(m_requests);
        }
    }

private:
    std::mutex m_mutex;
    DialogRequests m_requests;
};

// What the GUI thread keeps of one dialog. The window is touched on that thread only; closed
// is set by the source at once, so that a dialog closed before it opened never shows.
struct DialogHome {
    QPointer<OptionDialog> window;
    std::atomic<bool> closed = false;
};

class QtSourceDialog final : public SourceDialog {
public:
    explicit QtSourceDialog(DialogSetup setup)
        : m_gate(std::make_shared<RequestGate>(std::move(setup.requests))), m_home(std::make_shared<DialogHome>()) {
        setup.requests = [gate = m_gate](DialogRequest request) { gate->pass(std::move(request)); };
        onGuiThread([setup = std::move(setup)](DialogHome& home) {
            if (home.closed)
                return;
            home.window = new OptionDialog(setup);
            home.window->show();
            home.window->raise();
            home.window->activateWindow();
        });
    }

    ~QtSourceDialog() override {
        m_gate->shut();
        m_home->closed = true;
        const auto close = [](DialogHome& home) { delete home.window.data(); };
        if (QCoreApplication::instance() != nullptr && QThread::currentThread() == qApp->thread())
            close(*m_home);
        else
            onGuiThread(close);
    }

    void showPanel(OptionPanel panel) override {
        onWindow([panel = std::move(panel)](OptionDialog& window) { window.showPanel(panel); });
    }
    void showPreview(PreviewPicture picture) override {
        onWindow([picture = std::move(picture)](OptionDialog& window) { window.showPreview(picture); });
    }
    void showProblem(std::string message) override {
        onWindow([message = QString::fromStdString(message)](OptionDialog& window) { window.showProblem(message); });
    }
    void setBusy(bool busy) override {
        onWindow([busy](OptionDialog& window) { window.setBusy(busy); });
    }

private:
    // Queued even from the GUI thread itself, so that calls keep their order.
    template <typename Work>
    void onGuiThread(Work work) {
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr)
            return;
        QMetaObject::invokeMethod(
            application, [home = m_home, work = std::move(work)] { work(*home); }, Qt::QueuedConnection);
    }
    // Dropped when the dialog is gone.
    template <typename Work>
    void onWindow(Work work) {
        onGuiThread([work = std::move(work)](DialogHome& home) {
            if (home.window)
                work(*home.window);
        });
    }

    std::shared_ptr<RequestGate> m_gate;
    std::shared_ptr<DialogHome> m_home;
};

}  // namespace

std::unique_ptr<SourceDialog> openQtDialog(DialogSetup setup) { return std::make_unique<QtSourceDialog>(std::move(setup)); }

bool platformShowsWindows(const QString& platformName) {
    return !platformName.isEmpty() && platformName != "offscreen" && platformName != "minimal";
}

bool displayAvailable() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           platformShowsWindows(QGuiApplication::platformName());
}

}  // namespace pagimo::sanedsm::dialog
