/*
 * Encodes saved option values as text, one option a line behind a fixed header, and parses such
 * text back, refusing the whole block on its first bad line. encodeSettings drops options whose
 * names fail validName, writes strings as lowercase hex and writes other types as comma-separated
 * decimal words. decodeSettings splits lines with take and hands each one to decodeLine.
 * decodeLine checks the name, the type letter and the value through validName, typeOf, decodeHex
 * and decodeWords. Caps on the block size, option count, name length and word count bound what a
 * decoded block can allocate.
 */
#include "sanedsm/custom_data.h"

#include <charconv>

namespace pagimo::sanedsm {
namespace {

constexpr std::string_view kHeader = "pagimo-sane-settings 1";
// Limits: 1 MiB per block, 4096 options, 128-character names and 65536 words per option.
constexpr std::size_t kMaxBytes = 1 << 20;
constexpr std::size_t kMaxOptions = 4096;
constexpr std::size_t kMaxNameLength = 128;
constexpr std::size_t kMaxWords = 1 << 16;
constexpr char kHexDigits[] = "0123456789abcdef";

// Any type other than bool, fixed or string is written as 'i', so it reads back as SANE_TYPE_INT.
char typeLetter(SANE_Value_Type type) {
    switch (type) {
        case SANE_TYPE_BOOL:
            return 'b';
        case SANE_TYPE_FIXED:
            return 'f';
        case SANE_TYPE_STRING:
            return 's';
        default:
            return 'i';
    }
}

std::optional<SANE_Value_Type> typeOf(std::string_view letter) {
    if (letter == "b")
        return SANE_TYPE_BOOL;
    if (letter == "i")
        return SANE_TYPE_INT;
    if (letter == "f")
        return SANE_TYPE_FIXED;
    if (letter == "s")
        return SANE_TYPE_STRING;
    return std::nullopt;
}

// Only ASCII letters, digits, '-' and '_' are allowed, which keeps the tab and newline separators
// out of a name.
bool validName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

// Accepts lowercase digits only, matching kHexDigits on encode: "4A" is refused, "4a" gives 74.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> decodeHex(std::string_view hex) {
    // Odd lengths are refused. Example: "4142" gives the two bytes 0x41 and 0x42.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;  // no zero bytes inside a SANE string
        text.push_back(static_cast<char>(high * 16 + low));
    }
    return text;
}

// from_chars accepts a leading '-' but not '+' or spaces, and refuses values out of SANE_Word's
// range. An empty value or a trailing comma fails a parse, so a numeric option needs at least one
// word. "1,-2" gives {1, -2}.
std::optional<std::vector<SANE_Word>> decodeWords(std::string_view text) {
    std::vector<SANE_Word> words;
    while (true) {
        SANE_Word word = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), word);
        // The count is checked before each push, so at most kMaxWords words are kept.
        if (error != std::errc() || words.size() >= kMaxWords)
            return std::nullopt;
        words.push_back(word);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (text.empty())
            return words;
        if (text.front() != ',')
            return std::nullopt;
        text.remove_prefix(1);
    }
}

// Splits off the text up to `separator` (all of it when absent).
std::string_view take(std::string_view& text, char separator) {
    // Without the separator, the whole text is returned and the text is left empty; otherwise the
    // separator is dropped. "a\tb" returns "a" and leaves "b".
    const std::size_t at = text.find(separator);
    const std::string_view part = text.substr(0, at);
    text.remove_prefix(at == std::string_view::npos ? text.size() : at + 1);
    return part;
}

// Everything after the second tab is the value, including any further tabs, which then fail hex or
// word parsing. A line with no tab yields an empty letter and is refused.
std::optional<SavedOption> decodeLine(std::string_view line) {
    const std::string_view name = take(line, '\t');
    const std::string_view letter = take(line, '\t');
    const std::optional<SANE_Value_Type> type = typeOf(letter);
    if (!validName(name) || !type)
        return std::nullopt;
    SavedOption option{std::string(name), *type, {}, {}};
    if (*type == SANE_TYPE_STRING) {
        std::optional<std::string> text = decodeHex(line);
        if (!text)
            return std::nullopt;
        option.text = std::move(*text);
    } else {
        std::optional<std::vector<SANE_Word>> words = decodeWords(line);
        if (!words)
            return std::nullopt;
        option.words = std::move(*words);
    }
    return option;
}

}  // namespace

// Names are checked here so every written line starts with a name decodeLine accepts.
std::string encodeSettings(const std::vector<SavedOption>& options) {
    std::string out(kHeader);
    out += '\n';
    for (const SavedOption& option : options) {
        if (!validName(option.name))
            continue;
        out += option.name;
        out += '\t';
        out += typeLetter(option.type);
        out += '\t';
        if (option.type == SANE_TYPE_STRING) {
            // Iterating as unsigned char keeps bytes above 0x7f indexing kHexDigits within 0 to
            // 15.
            for (unsigned char c : option.text) {
                out += kHexDigits[c >> 4];
                out += kHexDigits[c & 0xf];
            }
        } else {
            for (std::size_t i = 0; i < option.words.size(); ++i) {
                if (i > 0)
                    out += ',';
                out += std::to_string(option.words[i]);
            }
        }
        out += '\n';
    }
    return out;
}

// reason is written only when non-null. Duplicate names are not checked, so both entries are kept
// in order.
std::optional<std::vector<SavedOption>> decodeSettings(std::string_view bytes, std::string* reason) {
    auto refuse = [reason](const std::string& why) -> std::optional<std::vector<SavedOption>> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (bytes.size() > kMaxBytes)
        return refuse("settings block larger than " + std::to_string(kMaxBytes) + " bytes");
    // A block without a newline is compared whole against the header. A header alone, with or
    // without its newline, decodes to an empty list.
    if (take(bytes, '\n') != kHeader)
        return refuse("settings block without the pagimo-sane-settings 1 header");
    std::vector<SavedOption> options;
    std::size_t lineNumber = 1;
    while (!bytes.empty()) {
        ++lineNumber;
        const std::string_view line = take(bytes, '\n');
        if (line.empty())
            continue;
        std::optional<SavedOption> option = decodeLine(line);
        // Going past kMaxOptions is reported with the same "malformed" message as a bad line.
        if (!option || options.size() >= kMaxOptions)
            return refuse("settings block line " + std::to_string(lineNumber) + " is malformed");
        options.push_back(std::move(*option));
    }
    return options;
}

}  // namespace pagimo::sanedsm
