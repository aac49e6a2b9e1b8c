/*
 * Turns UTF-8 bytes into code points one sequence at a time: the lead byte sets the length and the
 * least value that length may encode, each continuation byte adds six bits, and a rejected
 * sequence costs only its lead byte.
 */
#include "pdf/utf8_text.h"

#include <cstdint>

namespace pagimo::pdf {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string characters;
    characters.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        char32_t value = 0, smallest = 0;
        if (lead < 0x80) {
            length = 1, value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, value = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, value = lead & 0x07, smallest = 0x10000;
        }
        bool whole = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto byte = static_cast<std::uint8_t>(text[i + k]);
            whole = isContinuation(byte);
            value = (value << 6) | (byte & 0x3F);
        }
        // Overlong check: C0 80 decodes to 0, below its least 0x80, so C0 gives U+FFFD, and the
        // lone 80, which matches no lead pattern, gives a second one.
        if (whole && value >= smallest && value <= kLastCodePoint && (value < kFirstSurrogate || value > kLastSurrogate)) {
            characters.push_back(value);
            i += length;
        } else {
            characters.push_back(kReplacementCharacter);
            // Stepping a single byte lets a good sequence that starts inside a broken one still
            // decode.
            ++i;
        }
    }
    return characters;
}

}  // namespace pagimo::pdf
