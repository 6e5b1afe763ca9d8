/*
 * Turns the system clock into Unix counts and into a UTC text, using integer arithmetic instead of
 * the C library's calendar functions. Both counts go through one template that differs only in its
 * unit, and the current timestamp is the formatter applied to the seconds count. There is no
 * shared state.
 */
#include "support/time.h"

#include <chrono>
#include <cstdio>

namespace velmora {

namespace {

template<typename Unit> uint64_t since_epoch()
{
    // The clock's count is signed; without the clamp a time before 1970 would become a huge
    // unsigned number.
    auto count = std::chrono::duration_cast<Unit>(std::chrono::system_clock::now().time_since_epoch()).count();
    return count < 0 ? 0 : uint64_t(count);
}

} // namespace

uint64_t unix_now() { return since_epoch<std::chrono::seconds>(); }

uint64_t unix_millis() { return since_epoch<std::chrono::milliseconds>(); }

std::string format_utc_timestamp(uint64_t unix_seconds)
{
    uint64_t days = unix_seconds / 86400;
    uint64_t of_day = unix_seconds % 86400;

    // Civil date from a day count: eras of 400 years (146097 days), years starting in March so
    // that the leap day falls at the end of the year.
    uint64_t z = days + 719468;
    uint64_t era = z / 146097;
    uint64_t day_of_era = z - era * 146097;
    // The corrections take out leap days before the division: the last day of an era, 146096,
    // gives 145999 / 365 = 399, where a plain division would give 400.
    uint64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    uint64_t month_index = (5 * day_of_year + 2) / 153;
    uint64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    // Index 0 is March, so 10 and 11 are January and February of the next civil year, hence the
    // added 1 below. Day 0 gives index 10, day 1, year 369 + 1600 + 1 = 1970.
    uint64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    uint64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    char text[64];
    std::snprintf(text, sizeof text, "%04llu-%02llu-%02lluT%02llu:%02llu:%02lluZ", (unsigned long long)year,
        (unsigned long long)month, (unsigned long long)day, (unsigned long long)(of_day / 3600),
        (unsigned long long)(of_day / 60 % 60), (unsigned long long)(of_day % 60));
    return text;
}

std::string utc_timestamp() { return format_utc_timestamp(unix_now()); }

} // namespace velmora
