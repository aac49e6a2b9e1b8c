#include "app/settings_list.h"

#include "app/text_decoding.h"

#include <cstdint>

namespace pagimo::app {

namespace {

constexpr std::uint32_t kInvalidByteBase = 0x110000;  // above every code point

// Next code point of a UTF-8 text; a byte that starts no valid sequence stands for itself,
// shifted above the code points so it never equals a letter.
std::uint32_t nextCodePoint(const std::string& text, std::size_t& i) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length <= 1) {
        ++i;
        return length == 1 ? lead : kInvalidByteBase + lead;
    }
    constexpr std::uint8_t kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    std::uint32_t value = lead & kLeadMask[length];
    for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
    i += length;
    return value;
}

// Capital letter of a code point, for ASCII, Latin-1 and Latin Extended-A.
std::uint32_t upperLetter(std::uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    const bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (evenUpper && (c & 1) != 0) return c - 1;
    if (oddUpper && (c & 1) == 0) return c - 1;
    return c;
}

}  // namespace

void TSettingsList::LoadFromFile(const std::string& path) { m_lines = ReadTextFileLines(path); }

bool SplitNameValue(const std::string& line, std::string& name, std::string& value) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    name = line.substr(0, equals);
    value = line.substr(equals + 1);
    return true;
}

bool SameTextLocale(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (upperLetter(nextCodePoint(a, i)) != upperLetter(nextCodePoint(b, j))) return false;
    return i == a.size() && j == b.size();
}

std::string TSettingsList::Value(const std::string& name) const {
    std::string lineName, lineValue;
    for (const std::string& line : m_lines)
        if (SplitNameValue(line, lineName, lineValue) && SameTextLocale(lineName, name)) return lineValue;
    return {};
}

bool TSettingsList::Flag(const std::string& name) const { return Value(name) == "O"; }

}  // namespace pagimo::app
