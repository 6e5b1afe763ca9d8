#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Whole seconds and whole milliseconds since 1970-01-01T00:00:00Z, from the system clock; 0 when
// the clock is earlier.
uint64_t unix_now();
uint64_t unix_millis();

// A moment as "YYYY-MM-DDTHH:MM:SSZ" (proleptic Gregorian calendar, year padded to four digits).
std::string format_utc_timestamp(uint64_t unix_seconds);

// The current UTC time in the form above.
std::string utc_timestamp();

} // namespace velmora
