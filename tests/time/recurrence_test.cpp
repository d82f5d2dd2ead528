/*
 * Checks the path from a stored reminder to its firing times, without a database.
 * rule_from_reminder turns a reminder and the settings into a rule, times_on_day lists the rule's
 * instants on one date, and next_occurrence searches date by date for the first instant after a
 * given one, which next_fire_base chooses. Quiet hours and pauses are checked on their own through
 * quiet_window. Expected instants are built in the zone the process runs in, so most tests hold in
 * any zone; those about offset changes read the zone's own transitions or skip themselves.
 */
#include "schedule/recurrence.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "schedule/saturate.h"
#include "time/zone_support.h"

namespace ivlora {
namespace {

using testing::k2026;
using testing::k2027;
using testing::transitions_between;
using testing::ymd;
using testing::zone_name;

// A Monday in June: no zone we test changes its offset near it.
const LocalDate kMonday = ymd(2026, 6, 15);

// Resolves a wall time in the current zone, so expected values follow the machine's zone instead
// of being fixed numbers.
LocalInstant at(LocalDate d, int h, int m) { return resolve_local_time(d, TimeOfDay{h, m}); }

// Sets only the identity and the type; each test adds the schedule fields it is about, and the
// rest keep their defaults.
Reminder reminder(std::string type) {
  Reminder r;
  r.id = 1;
  r.title = "Water";
  r.recurrenceType = std::move(type);
  return r;
}

// The window ends are independent, so passing only a start makes a half window. The minutes are
// stored as given, even 0, to let the rule do the clamping.
Reminder interval(int64_t minutes, std::optional<std::string> start = std::nullopt,
                  std::optional<std::string> end = std::nullopt) {
  Reminder r = reminder("interval");
  r.intervalMinutes = minutes;
  r.windowStart = std::move(start);
  r.windowEnd = std::move(end);
  return r;
}

// Makes lists readable in failures but drops the offset and date, so tests that care which pass of
// a repeated hour was taken must check the offset as well.
std::vector<std::string> hhmm_of(const std::vector<LocalInstant>& v) {
  std::vector<std::string> out;
  for (const auto& li : v) out.push_back(format_hhmm(li));
  return out;
}

TEST(RuleFromReminder, UnknownTypeHasNoRule) {
  // The type must match exactly: another case or a trailing space gives no rule at all, not a
  // default one.
  for (const char* t : {"", "Daily", "hourly", "once "}) {
    EXPECT_FALSE(rule_from_reminder(reminder(t), Settings{}).has_value()) << t;
  }
}

TEST(RuleFromReminder, TimesDateAndInterval) {
  Reminder r = reminder("daily");
  // A one-digit hour is accepted, while 24:00 is not a time of day.
  r.scheduledTimes = {"12:00", "bad", "7:30", "24:00"};
  r.scheduledDate = "2026-02-30";
  auto rule = rule_from_reminder(r, Settings{});
  ASSERT_TRUE(rule.has_value());
  ASSERT_EQ(rule->times.size(), 2u);  // unreadable times left out, order kept
  EXPECT_EQ(rule->times[0], (TimeOfDay{12, 0}));
  EXPECT_EQ(rule->times[1], (TimeOfDay{7, 30}));
  EXPECT_FALSE(rule->date.has_value());  // a date that does not exist is no date
  // A rule carries an interval whatever its type; with none stored it is 60 minutes.
  EXPECT_EQ(rule->intervalMinutes, 60u);

  struct Case {
    std::optional<int64_t> stored;
    uint32_t used;
  };
  // Stored values are clamped to 1 through the largest 32-bit unsigned number. Plain truncation
  // would turn 2^40 into 0, and a step of 0 minutes would never advance through a window.
  for (const Case c : {Case{std::nullopt, 60}, Case{0, 1}, Case{-5, 1}, Case{45, 45},
                       Case{int64_t{1} << 40, 4294967295u}}) {
    Reminder i = interval(0);
    i.intervalMinutes = c.stored;
    EXPECT_EQ(rule_from_reminder(i, Settings{})->intervalMinutes, c.used);
  }
}

// Where an interval reminder's window and days come from.
TEST(RuleFromReminder, WindowFallbacks) {
  struct Case {
    const char* name;
    std::optional<std::string> start, end;
    std::vector<uint8_t> own_days;
    bool working;
    std::string work_start, work_end;
    const char* type;
    TimeOfDay want_start, want_end;
    std::vector<uint8_t> want_days;
  };
  const std::vector<uint8_t> workdays = {0, 1, 2, 3, 4};
  // The window is the reminder's own if both ends are readable, else the working hours if they are
  // on, readable and in order, else 08:00 to 20:00. Days are chosen apart from that: the
  // reminder's own days win, and the working days fill in only for an interval reminder with no
  // usable window while working hours are on. That is why unusable working hours still give the
  // workdays, and why an own window with no days keeps an empty list.
  const Case cases[] = {
      {"own window wins",
       "06:00",
       "07:00",
       {},
       true,
       "09:00",
       "18:00",
       "interval",
       {6, 0},
       {7, 0},
       {}},
      {"own window is not ordered here",
       "22:00",
       "06:00",
       {5},
       true,
       "09:00",
       "18:00",
       "interval",
       {22, 0},
       {6, 0},
       {5}},
      {"working hours without a window",
       std::nullopt,
       std::nullopt,
       {},
       true,
       "09:00",
       "18:00",
       "interval",
       {9, 0},
       {18, 0},
       workdays},
      {"own days kept under working hours",
       std::nullopt,
       std::nullopt,
       {6},
       true,
       "09:00",
       "18:00",
       "interval",
       {9, 0},
       {18, 0},
       {6}},
      {"half a window counts as none",
       "06:00",
       std::nullopt,
       {},
       true,
       "09:00",
       "18:00",
       "interval",
       {9, 0},
       {18, 0},
       workdays},
      {"unreadable window counts as none",
       "6am",
       "07:00",
       {},
       true,
       "10:00",
       "16:00",
       "interval",
       {10, 0},
       {16, 0},
       workdays},
      {"working hours out of order",
       std::nullopt,
       std::nullopt,
       {},
       true,
       "18:00",
       "09:00",
       "interval",
       {8, 0},
       {20, 0},
       workdays},
      {"working hours equal",
       std::nullopt,
       std::nullopt,
       {},
       true,
       "09:00",
       "09:00",
       "interval",
       {8, 0},
       {20, 0},
       workdays},
      {"working hours unreadable",
       std::nullopt,
       std::nullopt,
       {},
       true,
       "nine",
       "18:00",
       "interval",
       {8, 0},
       {20, 0},
       workdays},
      {"working hours off",
       std::nullopt,
       std::nullopt,
       {},
       false,
       "09:00",
       "18:00",
       "interval",
       {8, 0},
       {20, 0},
       {}},
      {"not an interval reminder",
       std::nullopt,
       std::nullopt,
       {},
       true,
       "09:00",
       "18:00",
       "weekly",
       {8, 0},
       {20, 0},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reminder r = interval(30, c.start, c.end);
    // Replaces the type the helper set, so that the last row can show a weekly reminder taking
    // nothing from the working hours.
    r.recurrenceType = c.type;
    r.recurrenceDays = c.own_days;
    Settings s;
    s.workingEnabled = c.working;
    s.workingStart = c.work_start;
    s.workingEnd = c.work_end;
    // Set in every case, even with working hours off, so an empty result proves the days were
    // ignored and not just missing.
    s.workingDays = workdays;
    const auto rule = rule_from_reminder(r, s);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->windowStart, c.want_start);
    EXPECT_EQ(rule->windowEnd, c.want_end);
    EXPECT_EQ(rule->days, c.want_days);
  }
}

TEST(TimesOnDay, ByKind) {
  struct Case {
    const char* name;
    Reminder r;
    LocalDate date;
    std::vector<std::string> want;
  };
  // For a daily reminder the date is the first day it may fire; without one it fires on every
  // date.
  auto daily = [](std::vector<std::string> times, std::optional<std::string> date = {}) {
    Reminder r = reminder("daily");
    r.scheduledTimes = std::move(times);
    r.scheduledDate = std::move(date);
    return r;
  };
  // Days count from 0 for Monday to 6 for Sunday, and an empty list means never, unlike for an
  // interval reminder.
  auto weekly = [](std::vector<uint8_t> days) {
    Reminder r = reminder("weekly");
    r.scheduledTimes = {"08:00"};
    r.recurrenceDays = std::move(days);
    return r;
  };
  // For a one-time reminder the date is the only day it may fire, so a missing or unreadable date
  // leaves it with no times.
  auto once = [](std::optional<std::string> date) {
    Reminder r = reminder("once");
    r.scheduledTimes = {"09:15"};
    r.scheduledDate = std::move(date);
    return r;
  };
  // Interval times start one step after the window opens, and the closing minute is included: 60
  // minutes in 09:00-18:00 gives 10:00 through 18:00, and 45 minutes in 08:00-09:00 gives only
  // 08:45, as 09:30 is too late. A window whose end is before its start is cut at 23:59 of the
  // same date, so 50 minutes from 22:00 gives 22:50 and 23:40 and nothing after midnight. The last
  // case stores 0 minutes, which becomes 1.
  const Case cases[] = {
      {"daily: sorted, repeats dropped",
       daily({"12:00", "07:30", "07:30"}),
       kMonday,
       {"07:30", "12:00"}},
      {"daily before its date", daily({"08:00"}, "2026-06-16"), kMonday, {}},
      {"daily on its date", daily({"08:00"}, "2026-06-15"), kMonday, {"08:00"}},
      {"weekly on a listed day", weekly({0, 3}), kMonday, {"08:00"}},
      {"weekly on another day", weekly({1, 2, 3, 4, 5, 6}), kMonday, {}},
      {"weekly without days", weekly({}), kMonday, {}},
      {"weekly with only days past Sunday", weekly({7, 9}), kMonday, {}},
      {"once on its date", once("2026-06-15"), kMonday, {"09:15"}},
      {"once on another date", once("2026-06-16"), kMonday, {}},
      {"once without a date", once(std::nullopt), kMonday, {}},
      {"once with an unreadable date", once("15.06.2026"), kMonday, {}},
      {"interval 45 in 08:00-09:00", interval(45, "08:00", "09:00"), kMonday, {"08:45"}},
      {"interval 60 in 09:00-18:00",
       interval(60, "09:00", "18:00"),
       kMonday,
       {"10:00", "11:00", "12:00", "13:00", "14:00", "15:00", "16:00", "17:00", "18:00"}},
      {"interval window past midnight runs to 23:59",
       interval(50, "22:00", "06:00"),
       kMonday,
       {"22:50", "23:40"}},
      {"interval window of one minute", interval(5, "10:00", "10:01"), kMonday, {}},
      {"interval longer than a day", interval(2000, "00:00", "23:59"), kMonday, {}},
      {"interval of one minute fills the window",
       interval(0, "23:55", "23:59"),
       kMonday,
       {"23:56", "23:57", "23:58", "23:59"}},
  };
  // Keeps working hours out of the table, so each result depends on the reminder alone.
  Settings s;
  s.workingEnabled = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rule = rule_from_reminder(c.r, s);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(hhmm_of(times_on_day(*rule, c.date)), c.want);
  }
}

TEST(TimesOnDay, IntervalFollowsWorkingDays) {
  Settings s;  // working hours on, Monday to Friday, 09:00-18:00
  // With no window of its own, the reminder takes 09:00-18:00: three steps of 180 minutes end
  // exactly on 18:00.
  const auto rule = rule_from_reminder(interval(180), s);
  ASSERT_TRUE(rule.has_value());
  EXPECT_EQ(hhmm_of(times_on_day(*rule, kMonday)),
            (std::vector<std::string>{"12:00", "15:00", "18:00"}));
  EXPECT_TRUE(times_on_day(*rule, ymd(2026, 6, 20)).empty());  // a Saturday
  s.workingEnabled = false;
  // The rule has to be built again, since the earlier one already holds the working hours. The
  // fallback window 08:00-20:00 with no day limit makes Saturday count.
  EXPECT_EQ(hhmm_of(times_on_day(*rule_from_reminder(interval(180), s), ymd(2026, 6, 20))),
            (std::vector<std::string>{"11:00", "14:00", "17:00", "20:00"}));
}

// Every 30 minutes in a window from an hour before a change of offset to two
// hours after it: six wall times, of which those inside a gap collapse onto
// the first minute after it; a repeated stretch keeps all six.
TEST(TimesOnDay, IntervalAcrossOffsetChanges) {
  const auto changes = transitions_between(k2026, k2027);
  if (changes.empty()) GTEST_SKIP() << "no offset changes in " << zone_name();
  Settings s;
  s.workingEnabled = false;
  for (const auto& tr : changes) {
    // The wall clock just before the change, in seconds; dividing by 86400 gives the date, and the
    // remainder the minute of that day.
    const int64_t wall = tr.at + tr.before;
    const auto day = LocalDate{std::chrono::days{wall / 86400}};
    const int64_t m = wall % 86400 / 60;
    if (m < 60 || m + 120 > 23 * 60 + 59) continue;  // the window would leave the day
    auto hhmm = [](int64_t minutes) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(minutes / 60),
                    static_cast<int>(minutes % 60));
      return std::string(buf);
    };
    SCOPED_TRACE(format_date(day) + " change at " + hhmm(m));
    const auto rule = rule_from_reminder(interval(30, hhmm(m - 60), hhmm(m + 120)), s);
    const auto times = times_on_day(*rule, day);
    const int64_t gap = tr.after - tr.before;
    // The step times are -30, 0, 30, 60, 90 and 120 minutes from the change. A gap swallows one
    // per started half hour: 3600 seconds gives (3600 + 1799) / 1800 = 2, so 4 remain, and a gap
    // of 1800 leaves 5.
    const size_t want = gap > 0 ? 6 - static_cast<size_t>((gap + 1799) / 1800) : 6;
    EXPECT_EQ(times.size(), want);
    // Strictly rising instants prove both that collapsed times are not listed twice and that a
    // repeated stretch does not put them out of order.
    for (size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i - 1].unix, times[i].unix);
  }
}

TEST(TimesOnDay, BerlinChangeDays) {
  if (zone_name() != "Europe/Berlin") GTEST_SKIP() << "Berlin only";
  Settings s;
  s.workingEnabled = false;
  const auto rule = rule_from_reminder(interval(30, "01:00", "04:00"), s);
  const auto spring = times_on_day(*rule, ymd(2026, 3, 29));
  // 02:00 and 02:30 do not exist on this date; both become 03:00, which is listed once.
  EXPECT_EQ(hhmm_of(spring), (std::vector<std::string>{"01:30", "03:00", "03:30", "04:00"}));
  const auto autumn = times_on_day(*rule, ymd(2026, 10, 25));
  // Stops here on a wrong count, because the checks below index into the list.
  ASSERT_EQ(autumn.size(), 6u);
  EXPECT_EQ(hhmm_of(autumn),
            (std::vector<std::string>{"01:30", "02:00", "02:30", "03:00", "03:30", "04:00"}));
  EXPECT_EQ(autumn[1].offset, 7200);  // 02:00 and 02:30 are the first pass
  EXPECT_EQ(autumn[2].offset, 7200);
  // From 02:30 in the first pass to 03:00 after the change is 90 minutes, as the whole second pass
  // lies between them.
  EXPECT_EQ(autumn[3].unix - autumn[2].unix, 5400);
}

TEST(NextOccurrence, Cases) {
  Settings s;
  s.workingEnabled = false;
  auto daily = [](std::vector<std::string> times) {
    Reminder r = reminder("daily");
    r.scheduledTimes = std::move(times);
    return r;
  };
  auto once = [](std::string date, std::vector<std::string> times) {
    Reminder r = reminder("once");
    r.scheduledDate = std::move(date);
    r.scheduledTimes = std::move(times);
    return r;
  };
  Reminder weekly_none = reminder("weekly");
  weekly_none.scheduledTimes = {"08:00"};
  // Copied before any days are set, so weekly_none stays without days.
  Reminder weekly_sun = weekly_none;
  weekly_sun.recurrenceDays = {6};
  Reminder far_daily = daily({"08:00"});
  far_daily.scheduledDate = "200000-01-01";

  struct Case {
    const char* name;
    Reminder r;
    LocalInstant after;
    std::optional<LocalInstant> want;
  };
  // The search is strictly later than the given instant, so asking at 20:00 skips that day's
  // 20:00. It covers 400 dates counting the starting one: a date 399 days ahead is found, one 400
  // days ahead is not. In the last case the steps are 09:30 and 11:00, so 09:31 leads to 11:00.
  const Case cases[] = {
      {"later today", daily({"08:00", "20:00"}), at(kMonday, 12, 0), at(kMonday, 20, 0)},
      {"strictly later", daily({"08:00", "20:00"}), at(kMonday, 20, 0),
       at(add_days(kMonday, 1), 8, 0)},
      {"weekly on the next listed day", weekly_sun, at(kMonday, 9, 0), at(ymd(2026, 6, 21), 8, 0)},
      {"weekly without days never", weekly_none, at(kMonday, 9, 0), std::nullopt},
      {"once later on its date", once("2026-06-15", {"08:00", "18:00"}), at(kMonday, 9, 0),
       at(kMonday, 18, 0)},
      {"once all passed", once("2026-06-15", {"08:00"}), at(kMonday, 9, 0), std::nullopt},
      {"once on the last day searched", once(format_date(add_days(kMonday, 399)), {"08:00"}),
       at(kMonday, 9, 0), at(add_days(kMonday, 399), 8, 0)},
      {"once a day beyond", once(format_date(add_days(kMonday, 400)), {"08:00"}), at(kMonday, 9, 0),
       std::nullopt},
      {"once in year 200000", once("200000-01-01", {"08:00"}), at(kMonday, 9, 0), std::nullopt},
      {"daily starting in year 200000", far_daily, at(kMonday, 9, 0), std::nullopt},
      {"interval next step", interval(90, "08:00", "12:00"), at(kMonday, 9, 31),
       at(kMonday, 11, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh cache for each case, so no result can lean on what an earlier search left in it.
    ZoneCache cache;
    const auto got = next_occurrence(c.r, s, c.after, &cache);
    if (!c.want) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.want->unix);
      // The cache may only save work; leaving it out must not change the answer.
      EXPECT_EQ(next_occurrence(c.r, s, c.after), got);  // same without the cache
    }
  }
}

TEST(NextOccurrence, DailyNearTheEndOfTheSearchIsFound) {
  // A daily rule whose date lies 400 days after the day before `after`.
  Reminder r = reminder("daily");
  r.scheduledTimes = {"08:00"};
  r.scheduledDate = format_date(add_days(kMonday, 399));
  EXPECT_EQ(next_occurrence(r, Settings{}, at(kMonday, 9, 0)),
            at(add_days(kMonday, 399), 8, 0).unix);
  // One day later its first date falls outside the search, so nothing is found although the rule
  // would fire daily from then on.
  r.scheduledDate = format_date(add_days(kMonday, 400));
  EXPECT_FALSE(next_occurrence(r, Settings{}, at(kMonday, 9, 0)).has_value());
}

TEST(NextFireBase, OneTimeReminders) {
  const LocalInstant now = at(kMonday, 12, 0);
  Reminder r = reminder("once");
  r.scheduledDate = "2026-06-15";
  r.scheduledTimes = {"08:00", "18:00"};
  // One rule serves all the steps below, because the last firing time is taken from the reminder
  // passed to next_fire_base and not from the rule.
  const auto rule = rule_from_reminder(r, Settings{});

  // Not fired yet: a time already passed on the date is still found.
  EXPECT_EQ(next_fire_base(r, rule, now), at(add_days(kMonday, -1), 0, 0));
  // It is noon, yet 08:00 is returned, so a one-time reminder that was missed is not lost.
  // Starting at midnight of the day before also keeps a time of 00:00 on the date within a
  // strictly later search.
  EXPECT_EQ(next_occurrence(*rule, next_fire_base(r, rule, now)), at(kMonday, 8, 0).unix);
  // Fired at 08:00: only the later time of the date.
  r.lastFiredAt = at(kMonday, 8, 0).unix;
  // The search starts at the last firing itself; being strictly later, it cannot return 08:00 a
  // second time.
  EXPECT_EQ(next_occurrence(*rule, next_fire_base(r, rule, now)), at(kMonday, 18, 0).unix);
  // Fired at 18:00: nothing more.
  r.lastFiredAt = at(kMonday, 18, 0).unix;
  EXPECT_FALSE(next_occurrence(*rule, next_fire_base(r, rule, now)).has_value());
  // A firing time with no local date: searched from now.
  r.lastFiredAt = kInt64Max;
  // Without this fallback there would be no date from which to start the search.
  EXPECT_EQ(next_fire_base(r, rule, now), now);
  // Recurring reminders always search from now.
  Reminder d = reminder("daily");
  // A last firing time that would matter for a one-time reminder is ignored here.
  d.lastFiredAt = 5;
  EXPECT_EQ(next_fire_base(d, rule_from_reminder(d, Settings{}), now), now);
  // A one-time reminder without a date searches from now and finds nothing.
  Reminder nodate = reminder("once");
  nodate.scheduledTimes = {"08:00"};
  const auto nodate_rule = rule_from_reminder(nodate, Settings{});
  EXPECT_EQ(next_fire_base(nodate, nodate_rule, now), now);
  EXPECT_FALSE(next_occurrence(*nodate_rule, now).has_value());
}

TEST(QuietWindow, Cases) {
  const LocalDate tomorrow = add_days(kMonday, 1);
  struct Case {
    const char* name;
    bool enabled;
    const char* start;
    const char* end;
    std::optional<int64_t> paused_until;
    LocalInstant now;
    bool quiet;
    int64_t until;  // checked only when quiet
  };
  const int64_t ten = at(kMonday, 10, 0).unix;
  const int64_t tomorrow_nine = at(tomorrow, 9, 0).unix;
  // The start belongs to quiet hours and the end does not: 22:00 is quiet, 07:00 is not. A window
  // past midnight ends tomorrow when seen at 23:30 but today when seen at 06:59. A pause works
  // without quiet hours and is over at its exact end. If both apply, the later end wins: a pause
  // until 23:45 inside 22:00-07:00 still gives 07:00. Equal ends or an unreadable one mean no
  // quiet hours.
  const Case cases[] = {
      {"inside, past midnight window", true, "22:00", "07:00", std::nullopt, at(kMonday, 23, 30),
       true, at(tomorrow, 7, 0).unix},
      {"inside after midnight", true, "22:00", "07:00", std::nullopt, at(kMonday, 6, 59), true,
       at(kMonday, 7, 0).unix},
      {"at the end exactly", true, "22:00", "07:00", std::nullopt, at(kMonday, 7, 0), false, 0},
      {"at the start exactly", true, "22:00", "07:00", std::nullopt, at(kMonday, 22, 0), true,
       at(tomorrow, 7, 0).unix},
      {"daytime window inside", true, "12:00", "14:00", std::nullopt, at(kMonday, 13, 0), true,
       at(kMonday, 14, 0).unix},
      {"daytime window outside", true, "12:00", "14:00", std::nullopt, at(kMonday, 15, 0), false,
       0},
      {"start equals end: never", true, "07:00", "07:00", std::nullopt, at(kMonday, 7, 0), false,
       0},
      {"switched off", false, "22:00", "07:00", std::nullopt, at(kMonday, 23, 30), false, 0},
      {"unreadable end", true, "22:00", "7 am", std::nullopt, at(kMonday, 23, 30), false, 0},
      {"paused, no quiet hours", false, "22:00", "07:00", ten, at(kMonday, 9, 0), true, ten},
      {"pause over", false, "22:00", "07:00", ten, at(kMonday, 10, 0), false, 0},
      {"pause outlasts quiet hours", true, "22:00", "07:00", tomorrow_nine, at(kMonday, 23, 30),
       true, tomorrow_nine},
      {"quiet hours outlast the pause", true, "22:00", "07:00", at(kMonday, 23, 45).unix,
       at(kMonday, 23, 30), true, at(tomorrow, 7, 0).unix},
      {"paused outside quiet hours", true, "22:00", "07:00", ten, at(kMonday, 9, 0), true, ten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.quietEnabled = c.enabled;
    s.quietStart = c.start;
    s.quietEnd = c.end;
    s.pausedUntil = c.paused_until;
    const auto [quiet, until] = quiet_window(s, c.now);
    EXPECT_EQ(quiet, c.quiet);
    // Rows that are not quiet hold 0 as a filler, and what until is then is left open.
    if (c.quiet) {
      EXPECT_EQ(until, c.until);
    }
  }
}

// Quiet hours that end inside a gap end at the first minute after it.
TEST(QuietWindow, EndInAGap) {
  if (zone_name() != "Europe/Berlin") GTEST_SKIP() << "Berlin only";
  Settings s;
  s.quietEnabled = true;
  s.quietStart = "23:00";
  s.quietEnd = "02:30";
  // Asked on the evening before the change, so the end falls on the next date, where 02:30 is
  // skipped.
  const auto [quiet, until] = quiet_window(s, at(ymd(2026, 3, 28), 23, 30));
  EXPECT_TRUE(quiet);
  EXPECT_EQ(until, 1774746000);  // 2026-03-29 03:00 CEST
}

}  // namespace
}  // namespace ivlora
