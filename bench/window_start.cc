// How soon the window shows: the time from the program's start to the main window being on
// screen, and to its source list being filled, with the project's whole SANE configuration
// (every backend of the machine probes its buses while the list is made). Beside it, the time
// `scanimage -L` takes to list the same devices: a window that waited for the list, as it used
// to, could not show sooner than that.
//
// Each measurement is a process of its own (this program run with --once), as a real start is,
// timed from the moment it is started (the monotonic clock is the machine's, so the parent's
// start time is handed down): loading the libraries is part of it. The summary gives medians
// and the ratio shown / scanimage -L. Run it under a display (Xvfb) or with
// QT_QPA_PLATFORM=offscreen.

#include "app/main_window.h"
#include "ui/main_window.h"
#include "ui/qt_toolkit.h"

#include <QApplication>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 7;
constexpr int kListDeadlineSeconds = 60;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One start: prints "<shown ms> <listed ms> <sources>".
int measureOnce(int argc, char** argv, Clock::time_point start) {
    QApplication application(argc, argv);
    pagimo::ui::QtToolkit toolkit;
    pagimo::app::TForm1 form(toolkit, 0);
    pagimo::ui::MainWindow window(form, toolkit);
    form.RunEvent([&form] { form.FormCreate(form); });
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double shown = millisecondsSince(start);
    while (!form.SourcesListed() && millisecondsSince(start) < kListDeadlineSeconds * 1000.0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double listed = millisecondsSince(start);
    std::printf("%.1f %.1f %d\n", shown, listed, form.Sources.ItemCount());
    return form.SourcesListed() ? 0 : 1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs `command` and answers how long it took, in milliseconds, and its first output line.
double timed(const std::string& command, std::string& firstLine) {
    const Clock::time_point start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[256] = {};
    firstLine = std::fgets(line, sizeof line, pipe) != nullptr ? line : "";
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
    }
    const int status = pclose(pipe);
    return status == 0 ? millisecondsSince(start) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--once") {
        const Clock::time_point launched{Clock::duration(std::stoll(argv[2]))};
        return measureOnce(argc, argv, launched);
    }

    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    // The source manager of this build (the program looks beside itself, and this is bench/).
    const std::string manager = (self.parent_path().parent_path() / "libpagimo_sanedsm.so").string();
    setenv("PAGIMO_TWAIN_DSM", manager.c_str(), 0);
    std::vector<double> shown, listed, scanimage;
    int sources = 0;
    for (int run = 0; run < kRuns; ++run) {
        std::string line;
        std::string command = "'";
        command += self.string();
        command += "' --once ";
        command += std::to_string(Clock::now().time_since_epoch().count());
        const double whole = timed(command, line);
        double shownMs = 0, listedMs = 0;
        if (whole < 0 || std::sscanf(line.c_str(), "%lf %lf %d", &shownMs, &listedMs, &sources) != 3) {
            std::cerr << "window_start: run " << run << " failed: " << line << "\n";
            return 1;
        }
        shown.push_back(shownMs);
        listed.push_back(listedMs);
        std::string ignored;
        const double list = timed("scanimage -L 2>/dev/null", ignored);
        if (list < 0) {
            std::cerr << "window_start: scanimage -L failed\n";
            return 1;
        }
        scanimage.push_back(list);
    }
    std::printf("SANE_CONFIG_DIR=%s, %d sources, median of %d starts\n",
                std::getenv("SANE_CONFIG_DIR") ? std::getenv("SANE_CONFIG_DIR") : "(machine's)", sources, kRuns);
    std::printf("window shown       %8.1f ms\n", median(shown));
    std::printf("source list filled %8.1f ms\n", median(listed));
    std::printf("scanimage -L       %8.1f ms\n", median(scanimage));
    std::printf("ratio shown / scanimage -L: %.3f\n", median(shown) / median(scanimage));
    return 0;
}
