/*
 * Builds a SANE configuration folder holding only the test device, its test.conf copied from the
 * project's with chosen texts replaced.
 */
#include "support/sane_test_config.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <stdexcept>

namespace pagimo::testing {

void writeTestDeviceConfig(const std::string& folder, const std::string& projectConfig,
                           const std::vector<std::pair<std::string, std::string>>& replacements) {
    std::filesystem::create_directories(folder);
    writeFile(folder + "/dll.conf", "test\n");
    std::string text = readFile(projectConfig + "/test.conf");
    for (const auto& [from, to] : replacements) {
        // Only the first occurrence is replaced, and replacements apply in order, so a later
        // `from` can match an earlier `to`.
        const std::size_t at = text.find(from);
        if (at == std::string::npos) throw std::runtime_error("test.conf has no \"" + from + "\"");
        text.replace(at, from.size(), to);
    }
    writeFile(folder + "/test.conf", text);
}

}  // namespace pagimo::testing
