/*
 * Finds the program's folder: a non-empty PAGIMO_HOME wins, otherwise the folder of the executable
 * as read from /proc/self/exe. joinPath builds file paths from it.
 */
#include "platform/program_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pagimo::platform {

namespace {

// Keeps at least one character, so "/opt/p//" gives "/opt/p" and "/" stays "/".
std::string withoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

std::string executableFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // An unreadable link gives an empty folder rather than an exception.
    if (error || program.empty()) return {};
    return withoutTrailingSlashes(program.parent_path().string());
}

std::string programFolder() {
    if (const char* home = std::getenv(kProgramHomeVariable); home != nullptr && *home != '\0') {
        return withoutTrailingSlashes(home);
    }
    return executableFolder();
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // An empty folder yields the bare name.
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace pagimo::platform
