#include "schedule/localtime.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "schedule/saturate.h"
#include "time/zone_support.h"

namespace ivlora {
namespace {

using testing::k2026;
using testing::k2027;
using testing::transitions_between;
using testing::ymd;
using testing::zone_name;

TEST(CivilDates, DayCountsAndWeekdays) {
  struct Case {
    int64_t y;
    unsigned m, d;
    int64_t days;
    int weekday;
  };
  const Case cases[] = {
      {1970, 1, 1, 0, 3},       // a Thursday
      {1969, 12, 31, -1, 2},    // before the epoch
      {2000, 2, 29, 11016, 1},  // leap day of a century divisible by 400
      {2026, 3, 29, 20541, 6},  // a Sunday
      {2026, 3, 30, 20542, 0},  // Monday is 0
      {2100, 3, 1, 47541, 0},   // 2100 is not a leap year
      {1, 1, 1, -719162, 0},    // first day of the era
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    const LocalDate d = date_from_civil(c.y, c.m, c.d);
    EXPECT_EQ(d.time_since_epoch().count(), c.days);
    EXPECT_EQ(weekday_of(d), c.weekday);
    const CivilDate back = civil_from_date(d);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
  }
}

TEST(CivilDates, ParseAndFormat) {
  struct Case {
    const char* text;
    const char* formatted;  // nullptr: refused
  };
  const Case cases[] = {
      {"2026-03-29", "2026-03-29"},
      {"2026-1-5", "2026-01-05"},  // one-digit month and day
      {"2024-02-29", "2024-02-29"},
      {"0999-12-31", "0999-12-31"},
      {"200000-01-01", "200000-01-01"},  // far future stays a date
      {"2026-02-30", nullptr},
      {"2025-02-29", nullptr},
      {"2026-13-01", nullptr},
      {"2026-00-10", nullptr},
      {"2026-01-00", nullptr},
      {"999-01-01", nullptr},  // the year needs four digits
      {"2026-011-01", nullptr},
      {" 2026-03-29", nullptr},  // no trimming
      {"2026-03-29 ", nullptr},
      {"2026/03/29", nullptr},
      {"2026-03-", nullptr},
      {"", nullptr},
      {"1234567890-01-01", nullptr},  // more year digits than we read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto d = parse_local_date(c.text);
    if (!c.formatted) {
      EXPECT_FALSE(d.has_value());
      continue;
    }
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(format_date(*d), c.formatted);
  }
}

TEST(LocalFromUnix, OutOfRangeHasNoLocalDate) {
  EXPECT_FALSE(local_from_unix(kInt64Max).has_value());
  EXPECT_FALSE(local_from_unix(kInt64Min).has_value());
  // A year in the hundreds of thousands is still placed.
  const auto far = local_from_unix(int64_t{6'000'000'000'000});
  ASSERT_TRUE(far.has_value());
  EXPECT_GT(civil_from_date(far->date).year, 190000);
}

// Every minute-aligned instant that is not the second pass of a repeated
// hour is what its own wall-clock time resolves to.
TEST(ResolveLocalTime, RoundTripsOrdinaryTimes) {
  const auto changes = transitions_between(k2026, k2027);
  auto in_second_pass = [&](int64_t t) {
    for (const auto& tr : changes) {
      const int32_t back = tr.before - tr.after;  // > 0 when clocks go back
      if (back > 0 && t >= tr.at && t < tr.at + back) return true;
    }
    return false;
  };
  for (int64_t t = k2026; t < k2027; t += 3600 + 7 * 60) {
    if (in_second_pass(t)) continue;
    const auto li = local_from_unix(t);
    ASSERT_TRUE(li.has_value());
    const LocalInstant r = resolve_local_time(li->date, TimeOfDay{li->hour(), li->minute()});
    EXPECT_EQ(r.unix, t) << format_date(*li) << " " << format_hhmm(*li);
    EXPECT_EQ(r, *li);
  }
}

// Each of the zone's changes in 2026: a wall time in a gap moves to the
// first minute after it; a wall time in a repeated stretch takes its first
// pass. A zone without changes (UTC) has nothing to check here.
TEST(ResolveLocalTime, GapsAndRepeatedHoursOfThisZone) {
  const auto changes = transitions_between(k2026, k2027);
  if (changes.empty()) GTEST_SKIP() << "no offset changes in " << zone_name();
  ZoneCache cache;
  for (const auto& tr : changes) {
    const int64_t wall_before = tr.at + tr.before;  // wall clock just before the change
    const auto day = LocalDate{std::chrono::days{floor_div(wall_before, 86400)}};
    auto wall_time = [&](int64_t wall) {
      const int64_t sod = wall - day.time_since_epoch().count() * 86400;
      return TimeOfDay{static_cast<int>(sod / 3600), static_cast<int>(sod / 60 % 60)};
    };
    SCOPED_TRACE(format_date(day));
    for (ZoneCache* c : {static_cast<ZoneCache*>(nullptr), &cache}) {
      if (tr.after > tr.before) {
        // Gap [wall_before, wall_before + shift): every minute in it lands on
        // the change itself.
        for (int64_t w = wall_before; w < wall_before + (tr.after - tr.before); w += 60) {
          const LocalInstant r = resolve_local_time(day, wall_time(w), c);
          EXPECT_EQ(r.unix, tr.at);
          EXPECT_EQ(r.offset, tr.after);
          EXPECT_EQ(r.second_of_day, (wall_before + tr.after - tr.before) % 86400);
        }
        // The minute before the gap still exists.
        const LocalInstant before = resolve_local_time(day, wall_time(wall_before - 60), c);
        EXPECT_EQ(before.unix, tr.at - 60);
        EXPECT_EQ(before.offset, tr.before);
      } else {
        // Repeated stretch [wall_before - shift, wall_before): the earlier pass.
        const int32_t shift = tr.before - tr.after;
        for (int64_t w = wall_before - shift; w < wall_before; w += 60) {
          const LocalInstant r = resolve_local_time(day, wall_time(w), c);
          EXPECT_EQ(r.unix, w - tr.before);
          EXPECT_EQ(r.offset, tr.before);
        }
        const LocalInstant after = resolve_local_time(day, wall_time(wall_before), c);
        EXPECT_EQ(after.unix, wall_before - tr.after);
        EXPECT_EQ(after.offset, tr.after);
      }
    }
  }
}

TEST(ResolveLocalTime, BerlinChangeDays) {
  if (zone_name() != "Europe/Berlin") GTEST_SKIP() << "Berlin only";
  const LocalInstant spring = resolve_local_time(ymd(2026, 3, 29), TimeOfDay{2, 30});
  EXPECT_EQ(spring.unix, 1774746000);  // 03:00 CEST
  EXPECT_EQ(format_hhmm(spring), "03:00");
  EXPECT_EQ(spring.offset, 7200);
  const LocalInstant autumn = resolve_local_time(ymd(2026, 10, 25), TimeOfDay{2, 30});
  EXPECT_EQ(autumn.unix, 1792888200);  // the first 02:30, still CEST
  EXPECT_EQ(autumn.offset, 7200);
}

// Apia skipped 30 December 2011 whole: no minute of it exists, so after 240
// minutes of moving forward the wall time is read as UTC.
TEST(ResolveLocalTime, SkippedDayFallsBackToUtc) {
  if (zone_name() != "Pacific/Apia") GTEST_SKIP() << "Apia only";
  const LocalInstant r = resolve_local_time(ymd(2011, 12, 30), TimeOfDay{12, 0});
  EXPECT_EQ(r.unix, 1325246400);  // 2011-12-30T12:00Z
  EXPECT_EQ(r.offset, 14 * 3600);
}

TEST(ResolveLocalTime, FarFutureDoesNotFail) {
  const auto d = parse_local_date("200000-06-01");
  ASSERT_TRUE(d.has_value());
  const LocalInstant r = resolve_local_time(*d, TimeOfDay{9, 0});
  EXPECT_GT(r.unix, int64_t{6'000'000'000'000});
  // Beyond what the C library can place: read as UTC, never a crash.
  const LocalInstant beyond =
      resolve_local_time(LocalDate{std::chrono::days{int64_t{1} << 40}}, TimeOfDay{9, 0});
  EXPECT_EQ(beyond.unix, sat_add(sat_mul(int64_t{1} << 40, 86400), 9 * 3600));
}

// localtime_r keeps the zone it read first; refresh_time_zone makes a change
// of TZ count.
TEST(RefreshTimeZone, SeesANewZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ASSERT_EQ(setenv("TZ", "Asia/Tokyo", 1), 0);
  refresh_time_zone();
  EXPECT_EQ(utc_offset_at(k2026), 9 * 3600);
  EXPECT_EQ(resolve_local_time(ymd(2026, 1, 1), TimeOfDay{9, 0}).unix, k2026);
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  refresh_time_zone();
  EXPECT_EQ(utc_offset_at(k2026), local_from_unix(k2026)->offset);
  if (zone_name() == "UTC") {
    EXPECT_EQ(utc_offset_at(k2026), 0);
  }
}

}  // namespace
}  // namespace ivlora
