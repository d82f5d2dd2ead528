// The local calendar and clock: civil dates, the UTC offset in force at an
// instant, and turning a wall-clock date and time into an instant.
//
// The compiler's library has no time-zone database, so offsets come from the
// C library (localtime_r and tm_gmtoff), which follows TZ or /etc/localtime.
// Dates are day counts (std::chrono::sys_days, 64-bit), so a stored date far
// in the future is still a date, just one that is never reached.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/time_text.h"

namespace ivlora {

// A local calendar date.
using LocalDate = std::chrono::sys_days;

struct CivilDate {
  int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
};

// Proleptic Gregorian calendar, any year that fits the arithmetic (no check
// that the day exists; see is_valid_civil).
LocalDate date_from_civil(int64_t year, unsigned month, unsigned day);
CivilDate civil_from_date(LocalDate d);
bool is_valid_civil(int64_t year, unsigned month, unsigned day);

// 0 = Monday .. 6 = Sunday.
int weekday_of(LocalDate d);

// `d` moved by `n` days (n may be negative).
inline LocalDate add_days(LocalDate d, int64_t n) { return d + std::chrono::days{n}; }
// Whole days from `a` to `b` (negative when b is earlier).
inline int64_t days_between(LocalDate a, LocalDate b) { return (b - a).count(); }

// "%Y-%m-%d": a year of four to nine digits, month and day of one or two
// digits, a day that exists; nothing before or after. Years past 9999 are
// accepted so that a far-future date read back from a file stays far in the
// future instead of counting as no date at all.
std::optional<LocalDate> parse_local_date(std::string_view text);

// "%Y-%m-%d", zero-padded (the year to at least four digits).
std::string format_date(LocalDate d);

// A wall-clock date and time in the system zone with the UTC offset in force
// at it. `unix` is the UTC instant; date and second_of_day are the wall clock
// (unix + offset).
struct LocalInstant {
  int64_t unix = 0;
  int32_t offset = 0;  // seconds east of UTC
  LocalDate date{};
  int32_t second_of_day = 0;  // 0..86399

  int hour() const { return second_of_day / 3600; }
  int minute() const { return second_of_day / 60 % 60; }
  int weekday() const { return weekday_of(date); }

  bool operator==(const LocalInstant&) const = default;
};

std::string format_date(const LocalInstant& t);  // "%Y-%m-%d"
std::string format_hhmm(const LocalInstant& t);  // "%H:%M"

// The offset in force at an instant; none when the C library cannot place it
// (a year beyond its range).
std::optional<int32_t> utc_offset_at(int64_t unix);

// The local instant of Unix seconds; none when the instant has no local date
// in the C library's range.
std::optional<LocalInstant> local_from_unix(int64_t unix);
// The same, read as UTC when the instant has no local date, so that the
// computations still get a value.
LocalInstant local_or_utc(int64_t unix);

class ZoneCache;

// The instant of a wall-clock time on a local date. A time that exists twice
// (clocks going back) gives the earlier instant. A time that does not exist
// (clocks going forward) moves on one minute at a time, up to 240 minutes,
// to the first that exists. When none does, the wall-clock time is read as
// UTC and carries the offset in force at that instant.
LocalInstant resolve_local_time(LocalDate date, TimeOfDay time, ZoneCache* cache = nullptr);

// Remembers offsets and resolved wall times for the length of one
// computation, so that planning many reminders asks the C library once per
// distinct instant. Make one per call on one thread; do not keep it across
// refresh_time_zone().
class ZoneCache {
 public:
  std::optional<int32_t> offset_at(int64_t unix);

 private:
  friend LocalInstant resolve_local_time(LocalDate, TimeOfDay, ZoneCache*);
  struct KeyHash {
    size_t operator()(const std::pair<int64_t, int>& k) const {
      return std::hash<int64_t>()(k.first * 1441 + k.second);
    }
  };
  std::unordered_map<int64_t, std::optional<int32_t>> offsets_;
  std::unordered_map<std::pair<int64_t, int>, LocalInstant, KeyHash> resolved_;
};

// Makes the C library look at TZ and /etc/localtime again; localtime_r
// alone keeps the zone it read first. Call where a change of zone must be
// seen (once per scheduler pass).
void refresh_time_zone();

}  // namespace ivlora
