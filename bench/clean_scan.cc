// What a scan loses when the program cleans its pages beside it (every step the scanner lacks:
// blank page, deskew, border crop, upright turn, colour only where there is colour), each page
// queued on the background workers as it comes, as the window does, against the same scan
// alone. The workers have made their orientation engines before the scans are timed, as in a
// session.

#include "scan_beside.h"

#include "app/background_encoder.h"
#include "clean/blank_page.h"
#include "platform/ordered_work.h"

#include <cstdio>

int main() {
    using namespace pagimo;
    bench::prepareTestDevice();
    bench::scanSeconds(nullptr, 0);  // SANE's start and the device list, apart
    app::TBackgroundEncoder encoder(platform::CoreCount());
    clean::TCleanSteps steps;
    steps.Deskew = steps.CropBorders = steps.Upright = steps.ColourAuto = true;
    steps.BlankThreshold = clean::kDefaultBlankThreshold;
    const bench::TBesideWork cleaning{[&](imaging::TPageList& pages, int page) { encoder.clean(pages, page, steps); },
                                      [&](imaging::TPageList& pages) { encoder.awaitCleaning(pages, {}); }};
    bench::scanSeconds(&cleaning, 0);  // the engines, made once a worker
    std::printf("%-58s %8s %8s %7s\n", "scan with every cleaning step beside it", "alone", "beside", "loss");
    bench::compareScans(cleaning);
    return 0;
}
