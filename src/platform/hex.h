#pragma once
// Fixed-width hexadecimal digits for file names and identifiers (no locale, no printf).

#include <cstdint>
#include <string>

namespace pagimo::platform {

enum class HexCase { Upper, Lower };

// The lowest `digits` hexadecimal digits of `value`, most significant first, zero-padded.
inline std::string toHex(std::uint64_t value, int digits, HexCase letterCase) {
    const char* alphabet = letterCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = alphabet[value & 0xF];
    return text;
}

}  // namespace pagimo::platform
