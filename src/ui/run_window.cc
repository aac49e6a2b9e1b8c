#include "ui/run_window.h"

#include "app/automatic_run.h"
#include "app/main_window.h"
#include "platform/program_folder.h"
#include "platform/stop_signal_watcher.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/qt_toolkit.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>

namespace pagimo::ui {

namespace {

// A screen to show the window on. A Qt platform chosen in $QT_QPA_PLATFORM decides (offscreen
// and minimal have no screen anyone looks at); otherwise a display named by the environment.
bool screenAvailable() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen == nullptr || *chosen == '\0') return app::DisplayAvailable();
    const std::string platform(chosen);
    return platform.rfind("offscreen", 0) != 0 && platform.rfind("minimal", 0) != 0;
}

}  // namespace

bool ShouldShowWindow(int argumentCount) {
    if (!screenAvailable()) return false;
    if (argumentCount == 0) return true;
    const std::string settings = platform::joinPath(platform::programFolder(), app::kSettingsFileName);
    std::error_code ignored;
    if (!std::filesystem::exists(settings, ignored)) return true;
    app::TSettingsList list;
    try {
        list.LoadFromFile(settings);
    } catch (...) {
        return true;  // the window's start-up reports the unreadable file
    }
    return !list.Flag("Scancache");
}

int RunWindow(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    QtToolkit toolkit;
    app::TForm1 form(toolkit, argc > 1 ? argc - 1 : 0);
    MainWindow window(form, toolkit);
    toolkit.OnClosed = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    const platform::StopSignalWatcher stopWatcher([&form](int signal) {
        form.PostToWindow([&form, signal] { form.StopBySignal(signal); });
    });
    form.RunEvent([&form] { form.FormCreate(form); });
    if (form.Closed()) return app::ExitStatusOf(form.RunEnd);
    if (toolkit.WindowVisible()) window.show();
    QApplication::exec();
    return app::ExitStatusOf(form.RunEnd);
}

}  // namespace pagimo::ui
