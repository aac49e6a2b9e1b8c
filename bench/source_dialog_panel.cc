// What one change in the scanner's own dialog costs, on the SANE test device with its test
// options on (56 options, gamma tables of 256 and 4096 values among them): the source reading
// the whole panel back from the device through the driver host, and the dialog building all its
// controls again from it, as they do after every change. The dialog is on screen (offscreen
// platform unless a display is chosen), so layout and painting are part of the rebuild.
// Beside them, one change served as the source serves it (set, then the panel read again), and
// the tool a Linux user would otherwise ask for the same list, scanimage -A on the same device
// (which also starts SANE and opens the device); the summary gives the ratios to it.

#include "test_device.h"

#include "sanedsm/dialog/option_dialog.h"
#include "sanedsm/dialog_session.h"
#include "sanedsm/option_panel.h"
#include "sanedsm/sane_options.h"
#include "sanedsm/sane_session.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace pagimo::sanedsm;

Device* g_device = nullptr;
std::map<std::string, double> g_medians;  // seconds, by benchmark

// The dialog as the source sees it, kept to what the benchmark needs.
class QuietDialog final : public SourceDialog {
public:
    void showPanel(OptionPanel) override {}
    void showPreview(PreviewPicture) override {}
    void showProblem(std::string message) override { problem = std::move(message); }
    void setBusy(bool) override {}
    std::string problem;
};

void BM_ReadPanel(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(readPanel(g_device->handle()));
}

void BM_RebuildDialog(benchmark::State& state) {
    const OptionPanel panel = readPanel(g_device->handle());
    dialog::OptionDialog window(DialogSetup{"Noname frontend-tester", false, [](DialogRequest) {}});
    window.show();
    window.findChild<QWidget*>("advanced")->setProperty("checked", true);
    for (auto _ : state) {
        window.showPanel(panel);
        window.repaint();
        // The old controls go with the event loop's next turn, as they do in the application.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["options"] = static_cast<double>(panel.options.size());
}

void BM_SetAndReread(benchmark::State& state) {
    QuietDialog dialog;
    DialogSession session(g_device->handle(), dialog, false);
    session.refresh();
    DialogRequest request;
    request.kind = DialogRequest::Kind::Set;
    for (const PanelOption& o : session.panel().options)
        if (o.descriptor.name == "bool-soft-select-soft-detect")
            request.option = o.index;
    if (request.option == 0) {
        state.SkipWithError("the test device has no test options");
        return;
    }
    bool on = false;
    for (auto _ : state) {
        on = !on;
        request.words = {on ? SANE_TRUE : SANE_FALSE};
        session.serve(request);
    }
    if (!dialog.problem.empty())
        state.SkipWithError(dialog.problem.c_str());
}

void BM_ScanimageListsOptions(benchmark::State& state) {
    const std::string command = "scanimage -d test:0 -A --enable-test-options=yes >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("scanimage failed");
            break;
        }
    }
}

BENCHMARK(BM_ReadPanel)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SetAndReread)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RebuildDialog)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanimageListsOptions)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                g_medians[run.run_name.function_name] = run.GetAdjustedRealTime() / 1000.0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    pagimo::bench::prepareTestDevice();
    const std::string host = (pagimo::bench::programFolder().parent_path() / "pagimo-sane-host").string();
    setenv("PAGIMO_SANE_HOST", host.c_str(), 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    SaneSession session;
    Device device(session, "test:0");
    OptionSet options(device.handle());
    options.setFlag("enable-test-options", true);
    g_device = &device;
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double scanimage = g_medians["BM_ScanimageListsOptions"];
    for (const char* name : {"BM_ReadPanel", "BM_SetAndReread", "BM_RebuildDialog"})
        if (scanimage > 0 && g_medians[name] > 0)
            std::cout << name << ": " << g_medians[name] * 1000 << " ms, ratio to scanimage -A (" << scanimage * 1000
                      << " ms): " << g_medians[name] / scanimage << "\n";
    options.reload();
    options.setFlag("enable-test-options", false);
    return 0;
}
