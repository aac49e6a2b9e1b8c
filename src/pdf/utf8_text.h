#pragma once
// The characters of UTF-8 text, as recognition hands words over.

#include <string>
#include <string_view>

namespace pagimo::pdf {

// Every byte that starts no well-formed sequence (cut short, overlong, a surrogate, beyond
// U+10FFFF) becomes U+FFFD, so damaged text still reads as text.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace pagimo::pdf
