#pragma once
// The SANE test device for these tests: the project's SANE configuration unless the caller
// chose another one. The trailing colon keeps the machine's own folder on the search path, so
// the other backends still find their configuration files.

#include <cstdlib>
#include <string>

namespace pagimo::sanedsm::testing {

inline void useProjectSaneConfig() {
    const char* source = std::getenv("PAGIMO_SOURCE_DIR");
    const std::string dir = std::string(source ? source : PAGIMO_TEST_SOURCE_DIR) + "/config/sane:";
    setenv("SANE_CONFIG_DIR", dir.c_str(), 0);
}

}  // namespace pagimo::sanedsm::testing
