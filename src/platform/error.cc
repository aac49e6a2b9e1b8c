/*
 * Turns errno values into the system's wording, falling back to "system error N" when strerror_r
 * yields nothing, and builds FileError messages from it.
 */
#include "platform/error.h"

#include <cstring>

namespace pagimo::platform {

namespace {

constexpr std::size_t kReasonBufferSize = 256;

// strerror_r comes in two flavours; these overloads accept whichever the C library declares.
[[maybe_unused]] const char* reasonText(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* reasonText(const char* result, const char*) { return result; }

}  // namespace

std::string systemReason(int errorNumber) {
    char buffer[kReasonBufferSize] = {};
    // Overload resolution on strerror_r's return type picks the matching reasonText: the int form
    // fills the buffer and answers 0 on success.
    const char* text = reasonText(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    if (text == nullptr || *text == '\0') return "system error " + std::to_string(errorNumber);
    return text;
}

void throwFileError(const std::string& action, const std::string& path, int errorNumber) {
    throw FileError(action + " \"" + path + "\": " + systemReason(errorNumber), errorNumber);
}

}  // namespace pagimo::platform
