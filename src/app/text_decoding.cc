/*
 * Reads text files into UTF-8 lines. ReadTextFileLines loads the raw bytes under a size cap.
 * DecodeText cuts them at the first zero byte, keeps them as they are when Utf8SequenceLength
 * accepts every sequence, and otherwise maps each byte through Windows-1252. SplitLines then
 * breaks the result at CR, LF or CR LF. Utf8SequenceLength is the single validator, and
 * IsValidUtf8 and Utf8Prefix both walk a text with it.
 */
#include "app/text_decoding.h"

#include "platform/error.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace pagimo::app {

namespace {

// Code points of the bytes 0x80-0x9F in Windows-1252; 0 where the code page leaves a hole,
// which is then read as the C1 control of the same number.
constexpr std::array<std::uint16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes one code point in at most three bytes, which covers every value passed here: a byte
// below 0x100 or a 16-bit table entry. Example: 0xE9 is below 0x800, so it becomes 0xC3 0xA9.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Lets unique_ptr close the file on every exit from ReadTextFileLines, including the throws.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t i) {
    if (i >= bytes.size()) return 0;
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Some leads narrow the second byte's range: 0xE0 and 0xF0 would otherwise allow overlong
    // forms, 0xED surrogates and 0xF4 values above U+10FFFF. Leads 0xC0, 0xC1 and 0xF5 and up fall
    // to the last branch for the same reasons.
    std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid, so no byte past the end is read.
    if (bytes.size() - i < length) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Bytes from 0x80 up take two or three bytes in UTF-8, so the output usually outgrows the
    // input.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        std::uint32_t codePoint = byte;
        // Bytes outside 0x80-0x9F keep their own value as code point.
        if (byte >= 0x80 && byte <= 0x9F && kWindows1252High[byte - 0x80] != 0)
            codePoint = kWindows1252High[byte - 0x80];
        appendUtf8(out, codePoint);
    }
    return out;
}

std::string DecodeText(std::string_view bytes) {
    // Cutting first means bytes after a zero neither count against validity nor reach the lines.
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
    return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each break closes the line before it, so "a\r\nb\n" gives "a" and "b", and "\n\n" gives
        // two empty lines.
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Only text after the last break forms one more line, so a trailing break adds none.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> ReadTextFileLines(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) platform::throwFileError("Cannot open", path, errno);
    std::string bytes;
    std::array<char, 16384> buffer{};
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got > 0) {
            // Checked before appending, so the held bytes never exceed the limit.
            if (bytes.size() + got > kMaxTextFileSize)
                throw platform::Error("Cannot read \"" + path + "\": the file is larger than " +
                                      std::to_string(kMaxTextFileSize) + " bytes");
            bytes.append(buffer.data(), got);
        }
        // A short read means end of file or an error, and ferror tells them apart. A full buffer
        // loops again even at the exact end, where the next read returns 0.
        if (got < buffer.size()) {
            if (std::ferror(file.get())) platform::throwFileError("Cannot read", path, errno);
            break;
        }
    }
    return SplitLines(DecodeText(bytes));
}

std::string Utf8Prefix(const std::string& text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        const std::size_t length = Utf8SequenceLength(text, i);
        // A byte that starts no valid sequence counts as one character, so the loop always
        // advances. Example: "été" with count 1 gives the two bytes of "é".
        i += length == 0 ? 1 : length;
    }
    return text.substr(0, i);
}

}  // namespace pagimo::app
