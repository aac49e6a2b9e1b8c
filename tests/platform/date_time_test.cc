/*
 * These tests check date formatting, local-time conversion and the fixable clock. formatDateTime
 * is run over the program's named patterns and over single letters, which write fields without
 * padding. Quoted runs are copied literally, and an unclosed quote runs to the end of the pattern.
 * toLocalDateTime is checked in a one-hour zone, including a moment before the epoch. A
 * ScopedFixedDateTime makes localNow answer a set value until it goes out of scope.
 */
#include "platform/date_time.h"
#include "scoped_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace pagimo::platform {
namespace {

const LocalDateTime kIdesOfMarch{2024, 3, 15, 14, 30, 12, 123};
const LocalDateTime kEarlyMorning{2007, 1, 2, 3, 4, 5, 6};

struct FormatCase {
    std::string_view pattern;
    LocalDateTime time;
    const char* expected;
};

TEST(FormatDateTime, PatternsOfTheProgramAndSingleLetters) {
    // Single letters drop the padding: 2007-01-02 03:04:05.006 becomes "07/1/2 3:4:5.6".
    // Upper-case letters work like lower-case ones.
    const FormatCase cases[] = {
        {kOutputNamePattern, kIdesOfMarch, "20240315_143012123"},
        {kLogNamePattern, kIdesOfMarch, "202403aa143012123"},
        {kPdfDatePattern, {2026, 12, 10, 14, 30, 5, 0}, "20261210143005"},
        {kOutputNamePattern, kEarlyMorning, "20070102_030405006"},
        {kLogNamePattern, kEarlyMorning, "200701aa030405006"},
        {"yy/m/d h:n:s.z", kEarlyMorning, "07/1/2 3:4:5.6"},
        {"YYYY-MM-DD", kIdesOfMarch, "2024-03-15"},
        {"'hh' \"nn\" hh", kIdesOfMarch, "hh nn 14"},
        {"dd 'unclosed", kIdesOfMarch, "15 unclosed"},
        {"", kIdesOfMarch, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDateTime(c.pattern, c.time), c.expected) << c.pattern;
}

TEST(LocalDateTime, ConvertsInTheLocalZoneWithMilliseconds) {
    {
        // One hour east of UTC, written as a POSIX rule so no zone database is needed.
        testing::ScopedEnvironment zone("TZ", "PGT-1");
        ::tzset();
        // 2024-03-15T13:30:12.123Z
        const std::chrono::system_clock::time_point time{std::chrono::milliseconds(1710509412123LL)};
        // 13:30:12.123 UTC plus one hour is 14:30:12.123, which is kIdesOfMarch.
        EXPECT_EQ(toLocalDateTime(time), kIdesOfMarch);
        // Before the epoch the milliseconds still count forward within their second.
        const std::chrono::system_clock::time_point beforeEpoch{std::chrono::milliseconds(-1)};
        // -1 ms is 23:59:59.999 UTC on the last day of 1969, and one hour east of UTC that is
        // 00:59:59.999 on the first day of 1970.
        EXPECT_EQ(toLocalDateTime(beforeEpoch), (LocalDateTime{1970, 1, 1, 0, 59, 59, 999}));
    }
    ::tzset();
}

TEST(LocalDateTime, NowCanBeFixedForTests) {
    {
        ScopedFixedDateTime fixed(kIdesOfMarch);
        EXPECT_EQ(localNow(), kIdesOfMarch);
    }
    const LocalDateTime now = localNow();
    // Once the guard is gone, the real clock answers, and it cannot be the fixed past moment.
    EXPECT_NE(now, kIdesOfMarch);
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LT(now.millisecond, 1000);
}

}  // namespace
}  // namespace pagimo::platform
