// What one change in the scanner's own dialog costs, on the SANE test device with its test
// options on (56 options, gamma tables of 256 and 4096 values among them): the source reading
// the whole panel back from the device through the driver host, and the dialog building all its
// controls again from it, as they do after every change. The dialog is on screen (offscreen
// platform unless a display is chosen), so layout and painting are part of the rebuild.

#include "test_device.h"

#include "sanedsm/dialog/option_dialog.h"
#include "sanedsm/option_panel.h"
#include "sanedsm/sane_options.h"
#include "sanedsm/sane_session.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace pagimo::sanedsm;

Device* g_device = nullptr;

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

BENCHMARK(BM_ReadPanel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildDialog)->Unit(benchmark::kMillisecond);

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    options.reload();
    options.setFlag("enable-test-options", false);
    return 0;
}
