/*
 * Converts between Unix time and Windows FILETIME ticks, and formats ticks as UTC text using
 * integer arithmetic alone. FileTimeFromUnix and UnixFromFileTime are inverses at tick resolution;
 * FormatFileTime takes the same ticks and yields whole seconds only.
 */
#include "ztpack/filetime.h"

#include <stdio.h>

namespace ztpack {

uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
  // Ticks are unsigned, so anything before 1601 is clamped to 0 instead of wrapping.
  if (seconds < -kUnixEpochSeconds) return 0;
  // Sub-tick nanoseconds are dropped: (0, 500) gives 11644473600 * 10^7 + 5 = 116444736000000005.
  return uint64_t(seconds + kUnixEpochSeconds) * kTicksPerSecond + nanoseconds / 100;
}

// Ticks before 1970 give negative seconds: ticks 0 gives seconds -11644473600 and nanoseconds 0.
void UnixFromFileTime(uint64_t ticks, int64_t* seconds, uint32_t* nanoseconds) {
  *seconds = int64_t(ticks / kTicksPerSecond) - kUnixEpochSeconds;
  *nanoseconds = uint32_t(ticks % kTicksPerSecond) * 100;
}

std::string FormatFileTime(uint64_t ticks) {
  // Days since 1601-01-01, then the civil date by 400-year eras counted
  // from 1600-03-01 (a leap day last in each year makes months regular).
  const uint64_t total_seconds = ticks / kTicksPerSecond;
  const uint64_t days = total_seconds / 86400;
  const uint32_t second_of_day = uint32_t(total_seconds % 86400);
  // Ticks 0 trace as days 0, z 306, era 0, day_of_era 306, year_of_era 0, day_of_year 306,
  // month_index 10, day 1, month 1, year 1601: "1601-01-01T00:00:00Z".
  const uint64_t z = days + 306;  // 1601-01-01 is day 306 after 1600-03-01
  const uint64_t era = z / 146097;
  const uint32_t day_of_era = uint32_t(z - era * 146097);
  // Subtracting and adding these quotients removes the leap days of the era so far, so a plain
  // division by 365 gives the year.
  const uint32_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const uint32_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const uint32_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
  const uint32_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const uint32_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  // January and February close a March-based year, so they belong to the next calendar year.
  const uint64_t year = 1600 + era * 400 + year_of_era + (month <= 2 ? 1 : 0);
  // 2^64 ticks reach only about year 60056, so the year never passes five digits and 40 bytes hold
  // the text.
  char text[40];
  snprintf(text, sizeof text, "%04llu-%02u-%02uT%02u:%02u:%02uZ", static_cast<unsigned long long>(year), month, day,
           second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60);
  return text;
}

}  // namespace ztpack
