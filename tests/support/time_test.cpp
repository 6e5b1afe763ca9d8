/*
 * Checks how Unix times are written as UTC text and that the clock functions agree with each
 * other.
 */
#include <gtest/gtest.h>

#include "support/time.h"

namespace velmora {
namespace {

TEST(UtcTimestamp, FormatsCivilDates)
{
    struct Case {
        uint64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {5, "1970-01-01T00:00:05Z"},
        {951782400, "2000-02-29T00:00:00Z"}, // leap day of a year divisible by 400
        {4107542399, "2100-02-28T23:59:59Z"}, // 2100 is not a leap year
        {4107542400, "2100-03-01T00:00:00Z"},
        {1700000000, "2023-11-14T22:13:20Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, "10000-01-01T00:00:00Z"},
    };
    for (auto& c : cases)
        EXPECT_EQ(format_utc_timestamp(c.seconds), c.text) << c.seconds;
}

TEST(UtcTimestamp, NowHasTheFixedShape)
{
    auto now = utc_timestamp();
    // Stops the test on another length, so the fixed positions below stay inside the string.
    ASSERT_EQ(now.size(), 20u);
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[19], 'Z');
    EXPECT_GE(now.substr(0, 4), "2024");
}

TEST(UnixTime, SecondsAndMillisecondsReadTheSameClock)
{
    uint64_t before = unix_now();
    uint64_t millis = unix_millis();
    uint64_t after = unix_now();
    // The milliseconds are read between two readings in seconds, so the check holds even if a
    // second turns over in between; it does assume that the clock is not set back meanwhile.
    EXPECT_GE(millis / 1000, before);
    EXPECT_LE(millis / 1000, after);
}

} // namespace
} // namespace velmora
