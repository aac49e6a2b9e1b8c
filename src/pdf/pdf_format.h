#pragma once
// The text pieces every PDF writer shares: numbers in the one spelling PDF readers accept
// ("." as separator, no grouping, whatever the user's locale) and the raw byte writer that
// turns a refused write into an exception.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pagimo::platform {
class Stream;
}

namespace pagimo::pdf {

// Plain decimal, minus sign when negative: -1, 0, 612.
std::string FormatInteger(std::int64_t value);

// The object model's real: the integer when the value has no fraction (1, 396), otherwise
// two decimals (0.50, 612.50).
std::string FormatReal(double value);

// The content streams' "%f": always two decimals (611.00, -0.50).
std::string FormatFixed(double value);

// The pieces one after the other.
inline std::string Concat(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view piece : pieces) text.append(piece);
    return text;
}

// Writes exactly these bytes. Throws platform::Error when the stream takes fewer (with the
// system's reason when the stream is a file).
void WriteBytes(platform::Stream& out, const void* data, std::size_t count);
inline void WriteText(platform::Stream& out, std::string_view text) { WriteBytes(out, text.data(), text.size()); }

// The stream's current position; throws platform::Error when it cannot tell.
std::int64_t StreamPosition(platform::Stream& out);

}  // namespace pagimo::pdf
