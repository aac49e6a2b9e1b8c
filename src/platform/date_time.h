#pragma once
// The local date and time with milliseconds, and the date-time patterns the program writes
// into file names and documents, with the format letters of the window framework:
//   y, yy   two-digit year; three or more y give the four-digit year
//   m, mm   month (m is always the month; minutes are n)
//   d, dd   day
//   h, hh   hour 00-23
//   n, nn   minutes
//   s, ss   seconds
//   z, zzz  milliseconds (zzz: three digits)
// A single letter writes the number without a leading zero. Text in single or double quotes
// and every other character (the "aa" of the log name included) is written as it stands.

#include <chrono>
#include <string>
#include <string_view>

namespace pagimo::platform {

struct LocalDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool operator==(const LocalDateTime&) const = default;
};

// Output files: 20240315_143012123 for 15 March 2024 at 14:30:12.123.
inline constexpr std::string_view kOutputNamePattern = "yyymmdd_hhnnsszzz";
// Log files: 202403aa143012123 (no day; "aa" stands as two letters).
inline constexpr std::string_view kLogNamePattern = "yyyymmaahhnnsszzz";
// PDF CreationDate digits: 20240315143012.
inline constexpr std::string_view kPdfDatePattern = "yyyymmddhhnnss";

// Now, in local time; the fixed time instead while a ScopedFixedDateTime lives.
LocalDateTime localNow();
LocalDateTime toLocalDateTime(std::chrono::system_clock::time_point time);

std::string formatDateTime(std::string_view pattern, const LocalDateTime& time);

// Fixes localNow() for the life of the object, so tests can compare names and files byte for
// byte. Not for use in the program itself.
class ScopedFixedDateTime {
public:
    explicit ScopedFixedDateTime(const LocalDateTime& time);
    ~ScopedFixedDateTime();
    ScopedFixedDateTime(const ScopedFixedDateTime&) = delete;
    ScopedFixedDateTime& operator=(const ScopedFixedDateTime&) = delete;
};

}  // namespace pagimo::platform
