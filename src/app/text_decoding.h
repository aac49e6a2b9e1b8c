#pragma once
// Text files written on Windows are 8-bit. They are read as UTF-8 when the whole file is valid
// UTF-8, else as Windows-1252, and held as UTF-8. A zero byte ends the text, and a byte-order
// mark stays part of the first line. Lines end with CR, LF or CR LF.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pagimo::app {

// Larger text files are refused: settings and language files are a few kilobytes.
inline constexpr std::size_t kMaxTextFileSize = 16u * 1024u * 1024u;

bool IsValidUtf8(std::string_view bytes);
// Length of the UTF-8 sequence at `index`; 0 when none valid starts there (overlong forms,
// surrogates and values above U+10FFFF are not valid).
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t index);
std::string Windows1252ToUtf8(std::string_view bytes);
// UTF-8 when valid, else Windows-1252 converted to UTF-8; cut at the first zero byte first.
std::string DecodeText(std::string_view bytes);
// Lines as a string list loads them: a final line break gives no further empty line.
std::vector<std::string> SplitLines(std::string_view text);
// Reads, decodes and splits a file; raises platform::Error naming the file and the reason.
std::vector<std::string> ReadTextFileLines(const std::string& path);

// The first `count` characters (code points) of a UTF-8 text.
std::string Utf8Prefix(const std::string& text, std::size_t count);

}  // namespace pagimo::app
