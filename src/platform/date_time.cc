/*
 * Breaks a system_clock time into local calendar fields with milliseconds and writes them through
 * letter patterns. formatDateTime scans the pattern left to right: quoted text is copied without
 * its quotes, a run of one field letter in either case goes whole to appendField, and any other
 * character is copied. localNow answers the value in one process-wide FixedValue while a
 * ScopedFixedDateTime has set it, and reads the clock otherwise.
 */
#include "platform/date_time.h"

#include "platform/error.h"
#include "platform/fixed_value.h"

#include <cctype>
#include <ctime>

namespace pagimo::platform {

namespace {

constexpr int kFourDigitYearFrom = 3;  // letters y that give the four-digit year
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kFirstTmYear = 1900;

FixedValue<LocalDateTime>& fixedTime() {
    static FixedValue<LocalDateTime> instance;
    return instance;
}

// Pads the magnitude with zeros and puts the sign in front of them: -5 with width 2 gives "-05".
void appendNumber(std::string& text, int value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    if (value < 0) text += '-';
    text += digits;
}

// One run of the same format letter, e.g. "yyyy".
void appendField(std::string& text, char letter, int count, const LocalDateTime& t) {
    // No field pads beyond two digits except the year and milliseconds: mmm pads the month to 2,
    // just as mm does.
    const int padded = count >= 2 ? 2 : 1;
    switch (letter) {
    case 'y':
        // One or two y give the year modulo 100, so 2024 gives 24; three or more give 2024.
        if (count >= kFourDigitYearFrom) appendNumber(text, t.year, 4);
        else appendNumber(text, t.year % 100, 2);
        return;
    case 'm': appendNumber(text, t.month, padded); return;
    case 'd': appendNumber(text, t.day, padded); return;
    case 'h': appendNumber(text, t.hour, padded); return;
    case 'n': appendNumber(text, t.minute, padded); return;
    case 's': appendNumber(text, t.second, padded); return;
    case 'z': appendNumber(text, t.millisecond, count >= 3 ? 3 : 1); return;
    default: text.append(static_cast<std::size_t>(count), letter); return;
    }
}

bool isFieldLetter(char c) {
    switch (c) {
    case 'y': case 'm': case 'd': case 'h': case 'n': case 's': case 'z': return true;
    default: return false;
    }
}

}  // namespace

LocalDateTime toLocalDateTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(time.time_since_epoch()).count();
    auto seconds = static_cast<std::time_t>(sinceEpoch / kMillisecondsPerSecond);
    auto millisecond = static_cast<int>(sinceEpoch % kMillisecondsPerSecond);
    // Division truncates toward zero, so -1500 ms gives -1 s and -500 ms; this step turns that
    // into -2 s and 500 ms.
    if (millisecond < 0) {
        millisecond += kMillisecondsPerSecond;
        --seconds;
    }
    std::tm local{};
    // localtime_r writes into the caller's tm, so concurrent calls share no buffer.
    if (::localtime_r(&seconds, &local) == nullptr) throw Error("Cannot read the local date and time");
    return {local.tm_year + kFirstTmYear, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
            local.tm_sec, millisecond};
}

LocalDateTime localNow() {
    if (const auto fixed = fixedTime().get()) return *fixed;
    return toLocalDateTime(std::chrono::system_clock::now());
}

std::string formatDateTime(std::string_view pattern, const LocalDateTime& time) {
    std::string text;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        // An unclosed quote runs to the end of the pattern; i then lands one past the end, which
        // ends the loop.
        if (c == '\'' || c == '"') {
            const std::size_t close = pattern.find(c, i + 1);
            const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
            text.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // Letters match in either case, and a run goes on across case changes: "Mm" is one
        // two-letter month field.
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!isFieldLetter(letter)) {
            text += c;
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[end])) == letter) ++end;
        appendField(text, letter, static_cast<int>(end - i), time);
        i = end;
    }
    return text;
}

ScopedFixedDateTime::ScopedFixedDateTime(const LocalDateTime& time) { fixedTime().set(time); }

ScopedFixedDateTime::~ScopedFixedDateTime() { fixedTime().set(std::nullopt); }

}  // namespace pagimo::platform
