#pragma once
// The SANE test device for the benchmarks that scan in-process: the build tree's source manager
// and the project's SANE configuration, and Pagimo's acquisition set up for its feeder.

#include "imaging/page_strip_io.h"
#include "platform/hex.h"
#include "twain/acquire.h"
#include "twain/twain_params.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pagimo::bench {

inline std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

// The source folder, as the build tree's cache names it.
inline std::filesystem::path sourceFolder() {
    std::ifstream cache(programFolder().parent_path() / "CMakeCache.txt");
    const std::string key = "Pagimo_SOURCE_DIR:STATIC=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return std::filesystem::current_path();
}

// The library beside the build tree's programs and the project's SANE configuration, unless
// the caller chose others.
inline void prepareTestDevice() {
    const std::filesystem::path library = programFolder().parent_path() / "libpagimo_sanedsm.so";
    setenv("PAGIMO_TWAIN_DSM", library.c_str(), 0);
    // The trailing colon keeps the machine's own folder on the search path.
    const std::string config = (sourceFolder() / "config" / "sane").string() + ":";
    setenv("SANE_CONFIG_DIR", config.c_str(), 0);
}

inline std::string hexOf(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += platform::toHex(c, 2, platform::HexCase::Lower);
    return out;
}

// The test device's feeder, every page of it, in colour US Letter at `resolution`, showing
// its colour pattern; with `readDelay` microseconds before each read of the device's data, as a
// scanner that takes its time.
inline void setUpFeeder(twain::TStripAcquisition& acquisition, int resolution, int readDelay = 0) {
    twain::TTwainParams& p = acquisition.TwainParams();
    p.SelectSource("frontend-tester");
    p.ShowDialog = false;
    p.SetProgressIndicators(false);
    std::string settings = "pagimo-sane-settings 1\ntest-picture\ts\t" + hexOf("Color pattern") +
                           "\nread-return-value\ts\t" + hexOf("Default") + "\n";
    if (readDelay > 0) settings += "read-delay\tb\t1\nread-delay-duration\ti\t" + std::to_string(readDelay) + "\n";
    p.SourceSettingsData.assign(settings.begin(), settings.end());
    p.PixelType().SetCurrent(twain::TWPT_RGB);
    p.XResolution().SetCurrent(resolution);
    p.YResolution().SetCurrent(resolution);
    p.SupportedSizes().SetCurrent(twain::TWSS_USLETTER);
    p.SetFeederEnabled(true);
    p.SetXferCount(twain::kAllAvailablePages);
}

}  // namespace pagimo::bench
