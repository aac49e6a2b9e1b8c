#pragma once
// Platform and library failures travel as exceptions whose message says what failed, on which
// file, and why.

#include <stdexcept>
#include <string>

namespace pagimo::platform {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's wording for an errno value.
std::string systemReason(int errorNumber);

// Throws Error with the message: <action> "<path>": <reason>.
[[noreturn]] void throwFileError(const std::string& action, const std::string& path, int errorNumber);

}  // namespace pagimo::platform
