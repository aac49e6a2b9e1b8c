#pragma once
// A SANE configuration folder with the test device alone, set up as the project's own
// configuration sets it up except for the settings a test changes (slow reads, a status).

#include <string>
#include <utility>
#include <vector>

namespace pagimo::testing {

// Writes dll.conf ("test") and test.conf into `folder`: the test.conf of `projectConfig` with
// each `from` text replaced by its `to` text. Throws std::runtime_error naming a text that is
// not there, so a changed configuration cannot silently leave the device as it was.
void writeTestDeviceConfig(const std::string& folder, const std::string& projectConfig,
                           const std::vector<std::pair<std::string, std::string>>& replacements);

}  // namespace pagimo::testing
