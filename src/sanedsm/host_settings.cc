/*
 * Works out how to run the driver host from three environment variables, each falling back when it
 * is unset or empty: the program path, which defaults to the host beside this code; the SANE
 * library; and the deadline for each call.
 */
#include "sanedsm/host_settings.h"

#include <dlfcn.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace pagimo::sanedsm {
namespace {

constexpr const char* kHostProgram = "pagimo-sane-host";
constexpr const char* kDefaultLibrary = "libsane.so.1";
// A scanner's lamp may warm up for most of a minute inside sane_start.
constexpr std::chrono::seconds kDefaultTimeout{60};
constexpr double kLongestTimeoutSeconds = 24 * 60 * 60;

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset.
    return value && *value ? value : nullptr;
}

}  // namespace

std::filesystem::path ownFolder() {
    Dl_info info{};
    // dladdr on one of this code's own functions names the file it was loaded from. On failure the
    // folder is empty, and the program becomes the bare name "pagimo-sane-host".
    if (dladdr(reinterpret_cast<const void*>(&ownFolder), &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

std::chrono::milliseconds parseTimeout(const char* text, std::chrono::milliseconds fallback) {
    if (!text)
        return fallback;
    double seconds = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, seconds);
    // The whole text must parse. !(seconds > 0) turns away zero and negatives as well as NaN,
    // since NaN fails every comparison.
    if (error != std::errc() || stop != end || !(seconds > 0))
        return fallback;
    // Rounds up, so a tiny positive value never becomes zero: "0.0004" gives 0.4 ms, then 1 ms.
    // 100000 seconds is held to 86400, which is 86400000 ms.
    const double milliseconds = std::ceil(std::min(seconds, kLongestTimeoutSeconds) * 1000);
    return std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds));
}

HostSettings HostSettings::fromEnvironment() {
    HostSettings settings;
    const char* program = environment("PAGIMO_SANE_HOST");
    settings.program = program ? std::string(program) : (ownFolder() / kHostProgram).string();
    const char* library = environment("PAGIMO_SANE_LIBRARY");
    settings.library = library ? library : kDefaultLibrary;
    settings.timeout = parseTimeout(environment("PAGIMO_DRIVER_TIMEOUT"), kDefaultTimeout);
    return settings;
}

}  // namespace pagimo::sanedsm
