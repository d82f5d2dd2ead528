/*
 * Converts between Unix seconds, local dates and wall-clock times, using the C library's zone
 * rules for offsets and integer arithmetic for the calendar. Going from an instant to local time
 * takes one offset lookup. The way back is a search, because a wall time can occur twice or not at
 * all where the offset changes. A ZoneCache, where given, remembers both offsets and resolved
 * times.
 */
#include "schedule/localtime.h"

#include <time.h>

#include <array>
#include <cstdio>

#include "schedule/saturate.h"

namespace ivlora {

namespace {

constexpr int64_t kDay = 86400;

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int64_t y, unsigned m) {
  static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

LocalInstant make_local(int64_t unix, int32_t offset) {
  const int64_t wall = sat_add(unix, offset);
  // Floor division keeps second_of_day within 0..86399 before 1970 too: -1 at offset 0 is day -1,
  // second 86399.
  const int64_t day = floor_div(wall, kDay);
  LocalInstant li;
  li.unix = unix;
  li.offset = offset;
  li.date = LocalDate{std::chrono::days{day}};
  li.second_of_day = static_cast<int32_t>(wall - day * kDay);
  return li;
}

std::optional<int32_t> offset_via(ZoneCache* cache, int64_t unix) {
  return cache ? cache->offset_at(unix) : utc_offset_at(unix);
}

}  // namespace

// Counts years from March, so a leap day comes last, in eras of 400 years or 146097 days.
// 1970-01-01 becomes year 1969, era 4, day 135080 of it: 584388 + 135080 - 719468 = 0. Nothing is
// validated here, so 30 February would run on into March.
LocalDate date_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = m > 2 ? m - 3 : m + 9;
  const int64_t doy = (153 * mp + 2) / 5 + static_cast<int64_t>(d) - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return LocalDate{std::chrono::days{era * 146097 + doe - 719468}};
}

CivilDate civil_from_date(LocalDate date) {
  const int64_t z = date.time_since_epoch().count() + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out leap days, so the last day of an era stays in year 399: (146096 - 100
  // + 4 - 1) / 365 = 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilDate c;
  c.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
  return c;
}

bool is_valid_civil(int64_t y, unsigned m, unsigned d) {
  // The month is checked first because days_in_month indexes its table with it.
  return m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

int weekday_of(LocalDate d) { return static_cast<int>(std::chrono::weekday{d}.iso_encoding()) - 1; }

std::optional<LocalDate> parse_local_date(std::string_view s) {
  const auto f = read_date_fields(s, 9);
  if (!f || !is_valid_civil(f->year, f->month, f->day)) return std::nullopt;
  return date_from_civil(f->year, f->month, f->day);
}

std::string format_date(LocalDate d) {
  const CivilDate c = civil_from_date(d);
  char buf[48];
  if (c.year < 0) {
    // The sign is written apart so that the year keeps four digits: -5 gives "-0005".
    std::snprintf(buf, sizeof buf, "-%04lld-%02u-%02u", static_cast<long long>(-c.year), c.month,
                  c.day);
  } else {
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(c.year), c.month,
                  c.day);
  }
  return buf;
}

std::string format_date(const LocalInstant& t) { return format_date(t.date); }

std::string format_hhmm(const LocalInstant& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour(), t.minute());
  return buf;
}

std::optional<int32_t> utc_offset_at(int64_t unix) {
  const time_t t = static_cast<time_t>(unix);
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

std::optional<LocalInstant> local_from_unix(int64_t unix) {
  const auto off = utc_offset_at(unix);
  if (!off) return std::nullopt;
  return make_local(unix, *off);
}

LocalInstant local_or_utc(int64_t unix) {
  if (auto l = local_from_unix(unix)) return *l;
  return make_local(unix, 0);
}

std::optional<int32_t> ZoneCache::offset_at(int64_t unix) {
  auto it = offsets_.find(unix);
  if (it != offsets_.end()) return it->second;
  // A failed lookup is stored as well and not repeated.
  const auto off = utc_offset_at(unix);
  offsets_.emplace(unix, off);
  return off;
}

LocalInstant resolve_local_time(LocalDate date, TimeOfDay time, ZoneCache* cache) {
  const int64_t day = date.time_since_epoch().count();
  const int minute_of_day = time.hour * 60 + time.minute;
  if (cache) {
    auto it = cache->resolved_.find({day, minute_of_day});
    if (it != cache->resolved_.end()) return it->second;
  }
  // The wall-clock time written as if it were UTC.
  const int64_t wall = sat_add(sat_mul(day, kDay), int64_t{minute_of_day} * 60);

  LocalInstant result;
  bool found = false;
  // A wall time skipped by a forward change moves on minute by minute, for up to four hours, to
  // the first one that exists: 02:30 becomes 03:00 when the clock goes from 02:00 to 03:00.
  for (int step = 0; step <= 240 && !found; ++step) {
    const int64_t w = sat_add(wall, int64_t{step} * 60);
    // The offsets in force around this wall time are the only ones it can
    // carry; each candidate instant must carry its own offset.
    std::array<std::optional<int32_t>, 3> probes = {offset_via(cache, sat_sub(w, kDay)),
                                                    offset_via(cache, w),
                                                    offset_via(cache, sat_add(w, kDay))};
    for (size_t i = 0; i < probes.size(); ++i) {
      if (!probes[i]) continue;
      bool seen = false;
      for (size_t j = 0; j < i; ++j) seen = seen || probes[j] == probes[i];
      if (seen) continue;
      const int64_t u = sat_sub(w, *probes[i]);
      if (offset_via(cache, u) != probes[i]) continue;
      // A repeated wall time has two valid instants, and the earlier wins. All probes are
      // therefore compared before the outer loop stops.
      if (!found || u < result.unix) {
        result = make_local(u, *probes[i]);
        found = true;
      }
    }
  }
  // With no match, the wall reading itself is taken as the instant.
  if (!found) {
    const auto off = offset_via(cache, wall);
    if (off) {
      result = make_local(wall, *off);
    } else {
      result.unix = wall;
      result.offset = 0;
      result.date = date;
      result.second_of_day = minute_of_day * 60;
    }
  }
  if (cache) cache->resolved_.emplace(std::pair{day, minute_of_day}, result);
  return result;
}

// localtime_r need not notice a changed zone by itself; tzset rereads it. Offsets already held in
// a ZoneCache are not touched.
void refresh_time_zone() { tzset(); }

}  // namespace ivlora
