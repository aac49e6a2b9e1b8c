/*
 * Converts numbers to and from decimal text with std::to_chars and std::from_chars, which do not
 * depend on the locale. FormatGeneral keeps up to 15 significant digits, and StrToInt accepts only
 * a whole signed number that fills the text.
 */
#include "app/number_format.h"

#include <array>
#include <charconv>

namespace pagimo::app {

namespace {
constexpr int kSignificantDigits = 15;
}

std::string FormatGeneral(double value) {
    if (value == 0.0) return "0";  // also -0
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, kSignificantDigits);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace pagimo::app

#include "platform/error.h"

namespace pagimo::app {

int StrToInt(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;  // from_chars takes "-" only
    int value = 0;
    const auto result = std::from_chars(first, last, value);
    // The check rejects empty text, overflow and trailing characters. It also rejects "+-5": after
    // a '+' is skipped, from_chars would still accept the '-', so a '-' found there is refused.
    if (first == last || result.ec != std::errc() || result.ptr != last || (first != text.data() && *first == '-'))
        throw platform::Error("\"" + text + "\" is not a valid integer value");
    return value;
}

}  // namespace pagimo::app
