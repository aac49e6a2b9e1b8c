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

// A failure on a file, with the system's error number for callers that act on the reason.
class FileError : public Error {
public:
    FileError(const std::string& message, int errorNumber) : Error(message), m_errorNumber(errorNumber) {}
    int errorNumber() const { return m_errorNumber; }

private:
    int m_errorNumber;
};

// The system's wording for an errno value.
std::string systemReason(int errorNumber);

// Throws FileError with the message: <action> "<path>": <reason>.
[[noreturn]] void throwFileError(const std::string& action, const std::string& path, int errorNumber);

}  // namespace pagimo::platform
