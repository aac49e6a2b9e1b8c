#pragma once
// The SANE test device for these tests: the project's SANE configuration unless the caller
// chose another one. The trailing colon keeps the machine's own folder on the search path, so
// the other backends still find their configuration files. Programs that link the source
// manager's core run the driver host of the build folder.

#include <cstdlib>
#include <string>

namespace pagimo::sanedsm::testing {

inline void useProjectSaneConfig() {
    const char* source = std::getenv("PAGIMO_SOURCE_DIR");
    const std::string dir = std::string(source ? source : PAGIMO_TEST_SOURCE_DIR) + "/config/sane:";
    setenv("SANE_CONFIG_DIR", dir.c_str(), 0);
}

inline void useBuiltSaneHost() {
    const char* binary = std::getenv("PAGIMO_BINARY_DIR");
    const std::string host = std::string(binary ? binary : PAGIMO_TEST_BINARY_DIR) + "/pagimo-sane-host";
    setenv("PAGIMO_SANE_HOST", host.c_str(), 0);
}

}  // namespace pagimo::sanedsm::testing
