#pragma once
// How the source manager runs its driver host: which program, which SANE library it loads (to
// tell one device list from another), and how long a call may take before the driver counts
// as hung.

#include <chrono>
#include <filesystem>
#include <string>

namespace pagimo::sanedsm {

struct HostSettings {
    std::string program;  // the pagimo-sane-host executable
    std::string library;  // the SANE library the host loads
    std::chrono::milliseconds timeout{};  // every call's deadline

    // PAGIMO_SANE_HOST, or pagimo-sane-host beside the file holding this code;
    // PAGIMO_SANE_LIBRARY, or libsane.so.1; PAGIMO_DRIVER_TIMEOUT seconds, or 60.
    static HostSettings fromEnvironment();
};

// A timeout in seconds ("2", "0.5"), as PAGIMO_DRIVER_TIMEOUT gives it; `fallback` for no text,
// for text that is not a positive number, and for NaN. Long ones are held to a day.
std::chrono::milliseconds parseTimeout(const char* text, std::chrono::milliseconds fallback);

// The folder of the file this code was loaded from: the source manager library, or a program
// that links the core. What ships beside the library is looked for there.
std::filesystem::path ownFolder();

}  // namespace pagimo::sanedsm
