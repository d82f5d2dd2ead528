/*
 * Checks the day, today, week, streak and category figures that compute_stats derives from stored
 * reminders, occurrences and focus sessions, along with the clamping, rounding and JSON writing
 * around them. Database tests first insert rows through the fixture, then ask for a reply at an
 * explicit "now", so the results don't depend on the machine's clock. Most rows are placed
 * relative to one fixed day. Where a test tries several cases in one database, it empties the
 * history before each so that earlier entries can't add to the counts.
 */
#include "engine/stats.h"

#include <gtest/gtest.h>

#include "engine/agenda.h"
#include "time/engine_fixture.h"
#include "time/zone_support.h"

namespace ivlora {
namespace {

using testing::ymd;

const LocalDate kToday = ymd(2026, 6, 17);  // a Wednesday

// Wraps compute_stats with default Settings so that a test states only the window and the time of
// day. Tests that expect an error, or use extreme clocks, call compute_stats directly.
class StatsTest : public testing::EngineDb {
 protected:
  // Thirty days back, so it lies before all of today's planned times in these tests.
  const int64_t saved_ = at(add_days(kToday, -30), 12, 0).unix;

  StatsReply stats(std::optional<int64_t> days, int64_t now) {
    auto r = compute_stats(db_, Settings{}, days, now);
    EXPECT_TRUE(r.ok()) << r.error();
    // A failed result has no value to read; the failure is recorded above and an empty reply lets
    // the test run on.
    return r.ok() ? r.value() : StatsReply{};
  }
  // Leaving out days asks for 7 explicitly; passing std::nullopt instead exercises the default
  // inside compute_stats.
  StatsReply stats_at(int h, int m, std::optional<int64_t> days = 7) {
    return stats(days, at(kToday, h, m).unix);
  }
};

TEST(StatsArithmetic, WindowClamp) {
  struct Case {
    std::optional<int64_t> given;
    int64_t used;
  };
  // A missing value means 7, and anything else is held to 1..60, so zero and negative requests
  // still give one day.
  for (const Case c : {Case{std::nullopt, 7}, Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{3, 3},
                       Case{60, 60}, Case{61, 60}, Case{500, 60}, Case{INT64_MIN, 1}}) {
    EXPECT_EQ(clamp_stats_days(c.given), c.used);
  }
}

TEST(StatsArithmetic, PercentRoundsHalfUp) {
  struct Case {
    int64_t part, whole, percent;
  };
  // 1/8 is 12.5% and becomes 13, 1/200 is exactly 0.5% and becomes 1, while 1/201 falls just short
  // and gives 0. A zero whole gives 0 instead of dividing. The INT64_MAX pair must give 100, which
  // a plain 64-bit part * 100 could not, as it would overflow.
  for (const Case c :
       {Case{1, 8, 13}, Case{5, 8, 63}, Case{1, 3, 33}, Case{2, 3, 67}, Case{1, 2, 50},
        Case{1, 200, 1}, Case{1, 201, 0}, Case{8, 8, 100}, Case{0, 5, 0}, Case{0, 0, 0},
        Case{3, 0, 0}, Case{INT64_MAX, INT64_MAX, 100}}) {
    EXPECT_EQ(rounded_percent(c.part, c.whole), c.percent) << c.part << "/" << c.whole;
  }
}

TEST_F(StatsTest, EmptyStore) {
  const StatsReply r = stats_at(12, 0, std::nullopt);
  ASSERT_EQ(r.days.size(), 7u);
  // Days run from oldest to newest and include today, so seven days start six days ago.
  EXPECT_EQ(r.days.front().date, format_date(add_days(kToday, -6)));
  EXPECT_EQ(r.days.back().date, "2026-06-17");
  for (const auto& d : r.days) EXPECT_EQ(d, (StatsDay{d.date, 0, 0, 0, 0, 0, 0}));
  StatsReply zero;
  // Taking over the days, already checked above, makes this comparison test that everything else
  // in the reply is zero or empty.
  zero.days = r.days;
  EXPECT_EQ(r, zero);
  EXPECT_EQ(stats_at(12, 0, 500).days.size(), 60u);
  EXPECT_EQ(stats_at(12, 0, -5).days.size(), 1u);
}

TEST_F(StatsTest, DaysCountOutcomesByScheduledDay) {
  const int64_t y = at(add_days(kToday, -1), 0, 0).unix;  // yesterday's midnight
  occurrence(std::nullopt, "A", y, "done");
  occurrence(std::nullopt, "A", y + 60, "done", std::nullopt, 2);  // snoozed twice, then done
  occurrence(std::nullopt, "A", y + 120, "dismissed");
  occurrence(std::nullopt, "A", y + 180, "missed", std::nullopt, 1);
  occurrence(std::nullopt, "A", y + 240, "suppressed");
  occurrence(std::nullopt, "A", y - 1, "done");  // the day before
  focus_session("focus", y, y + 1500, 25, true);
  focus_session("focus", y, y + 600, 25, false);  // stopped early
  focus_session("short_break", y, y + 300, 5, true);
  // It starts on the day before and ends at y, so its 30 minutes land on yesterday only if
  // sessions are counted by their end.
  focus_session("focus", y - 3000, y, 30, true);  // ended exactly at midnight: yesterday
  const StatsReply r = stats_at(12, 0);
  // With seven days, index 6 is today, 5 is yesterday and 4 the day before.
  const StatsDay& yd = r.days[5];
  // Snoozed is 2 because two occurrences were snoozed, not 3 for the single snoozes added up; the
  // one later done counts under both headings. Focus is 25 + 30 = 55 minutes: the session stopped
  // early and the break add nothing. The suppressed entry appears in no count.
  EXPECT_EQ(yd, (StatsDay{format_date(add_days(kToday, -1)), 2, 1, 2, 1, 55, 2}));
  EXPECT_EQ(r.days[4].done, 1);
  // Three done (two yesterday, one the day before) out of five closed, with one dismissed and one
  // missed.
  EXPECT_EQ(r.weekConsistency, rounded_percent(3, 5));
  EXPECT_EQ(r.weekFocusMinutes, 55);
  EXPECT_EQ(r.weekFocusSessions, 2);
}

TEST_F(StatsTest, WeekConsistency) {
  const int64_t t = at(add_days(kToday, -2), 9, 0).unix;
  occurrence(std::nullopt, "A", t, "done");
  occurrence(std::nullopt, "A", t + 1, "done");
  occurrence(std::nullopt, "A", t + 2, "dismissed");
  occurrence(std::nullopt, "A", t + 3, "missed");
  occurrence(std::nullopt, "A", t + 4, "snoozed", std::nullopt, 1);  // not closed yet
  // Two done of four closed entries; counting the open snoozed one would give 40.
  EXPECT_EQ(stats_at(12, 0).weekConsistency, 50);
}

// With a shorter window the week sums cover only its days, while the
// categories always look at seven.
TEST_F(StatsTest, ShortWindowAndCategories) {
  const int64_t five_ago = at(add_days(kToday, -5), 9, 0).unix;
  const int64_t seven_ago = at(add_days(kToday, -7), 9, 0).unix;
  occurrence(std::nullopt, "A", five_ago, "done", std::nullopt, 0, 5);
  occurrence(std::nullopt, "A", five_ago + 1, "done", std::nullopt, 0, 5);
  occurrence(std::nullopt, "A", five_ago + 2, "done");
  occurrence(std::nullopt, "A", five_ago + 3, "dismissed", std::nullopt, 0, 5);
  occurrence(std::nullopt, "A", seven_ago, "done", std::nullopt, 0, 5);  // outside seven days
  occurrence(std::nullopt, "A", at(kToday, 8, 0).unix, "done", std::nullopt, 0, 9);
  occurrence(std::nullopt, "A", at(kToday, 10, 0).unix, "done", std::nullopt, 0, 9);
  occurrence(std::nullopt, "A", at(kToday, 23, 0).unix, "done", std::nullopt, 0, 9);  // later
  occurrence(std::nullopt, "A", at(kToday, 9, 0).unix, "missed", std::nullopt, 0, 9);
  focus_session("focus", five_ago, five_ago + 60, 20, true);
  const StatsReply r = stats_at(12, 0, 3);
  ASSERT_EQ(r.days.size(), 3u);
  EXPECT_EQ(r.weekFocusMinutes, 0);
  EXPECT_EQ(r.weekFocusSessions, 0);
  // Only today's entries fall in the three days: three done and one missed. The 23:00 entry counts
  // although now is 12:00.
  EXPECT_EQ(r.weekConsistency, 75);
  // Category 5 keeps its two done entries from five days ago, outside the three-day window; its
  // dismissed one is not counted. The list runs from the highest count to the lowest, with
  // uncategorised entries under a null id.
  EXPECT_EQ(r.byCategory, (std::vector<CategoryDone>{{9, 3}, {5, 2}, {std::nullopt, 1}}));
}

TEST_F(StatsTest, TodayCountsWhatIsPlanned) {
  const Reminder every_hour = add(interval("Move", 60, "08:00", "11:00"), saved_);
  // 09:00 and 10:00 passed without an entry; 11:00 is still to come.
  StatsReply r = stats_at(10, 30);
  EXPECT_EQ(r.todayTotal, 1);
  EXPECT_EQ(r.todayPending, 1);
  EXPECT_EQ(r.todayDone, 0);
  EXPECT_EQ(r.todayPercent, 0);

  struct Case {
    const char* status;
    int64_t total, done, pending;
  };
  // The 11:00 occurrence is always pending, so each row adds the 09:00 entry to a base of 1 total
  // and 1 pending. Suppressed adds nothing; snoozed, shown and queued are still open and add to
  // pending; dismissed and missed raise only the total.
  const Case cases[] = {
      {"suppressed", 1, 0, 1}, {"done", 2, 1, 1},      {"snoozed", 2, 0, 2}, {"shown", 2, 0, 2},
      {"queued", 2, 0, 2},     {"dismissed", 2, 0, 1}, {"missed", 2, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    exec("DELETE FROM reminder_history");
    occurrence(every_hour.id, every_hour.title, at(kToday, 9, 0).unix, c.status);
    r = stats_at(10, 30);
    EXPECT_EQ(r.todayTotal, c.total);
    EXPECT_EQ(r.todayDone, c.done);
    EXPECT_EQ(r.todayPending, c.pending);
  }
}

TEST_F(StatsTest, TodayDoneOfDisabledAndDeletedReminders) {
  const Reminder off = add(daily("Off", {"08:00"}), saved_);
  const Reminder gone = add(daily("Gone", {"08:30"}), saved_);
  occurrence(off.id, off.title, at(kToday, 8, 0).unix, "done");
  occurrence(gone.id, gone.title, at(kToday, 8, 30).unix, "done");
  // Disabling keeps the row, so this entry still belongs to a reminder, and its done is left out
  // of today's figures.
  exec("UPDATE reminders SET enabled=0 WHERE id=" + std::to_string(off.id));
  exec("DELETE FROM reminders WHERE id=" + std::to_string(gone.id));
  const StatsReply r = stats_at(12, 0);
  EXPECT_EQ(r.todayDone, 1);  // only the deleted reminder's entry, now without a reminder
  EXPECT_EQ(r.todayTotal, 1);
  EXPECT_EQ(r.todayPercent, 100);
}

TEST_F(StatsTest, TodayPercentRoundsHalfUp) {
  const Reminder r =
      add(daily("Eight", {"01:00", "02:00", "03:00", "04:00", "05:00", "06:00", "07:00", "08:00"}),
          saved_);
  struct Case {
    int done;
    const char* rest;
    int64_t percent;
  };
  // All eight times have passed and have entries, so the total stays 8: 1/8 is 12.5% and 5/8 is
  // 62.5%, both rounded up.
  for (const Case c : {Case{1, "dismissed", 13}, Case{5, "missed", 63}}) {
    exec("DELETE FROM reminder_history");
    for (int h = 1; h <= 8; ++h) {
      occurrence(r.id, r.title, at(kToday, h, 0).unix, h <= c.done ? "done" : c.rest);
    }
    const StatsReply s = stats_at(12, 0);
    EXPECT_EQ(s.todayTotal, 8);
    EXPECT_EQ(s.todayDone, c.done);
    EXPECT_EQ(s.todayPercent, c.percent);
  }
}

TEST_F(StatsTest, Streak) {
  auto done_on = [&](int days_ago, int h, int m) {
    occurrence(std::nullopt, "A", at(add_days(kToday, -days_ago), h, m).unix, "done");
  };
  struct Case {
    const char* name;
    std::vector<int> done_days_ago;
    std::optional<int64_t> window;
    int64_t streak;
  };
  // An empty today doesn't break a streak that reaches yesterday, but an empty yesterday as well
  // does. In the third case the gap three days ago stops the count at 3. The last case shows that
  // a one-day window doesn't shorten the streak.
  const Case cases[] = {
      {"nothing", {}, 7, 0},
      {"three days before an empty today", {1, 2, 3}, 7, 3},
      {"today and the days before", {0, 1, 2, 4}, 7, 3},
      {"nothing today or yesterday", {2, 3}, 7, 0},
      {"beyond the window", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM reminder_history");
    for (int d : c.done_days_ago) done_on(d, 12, 0);
    EXPECT_EQ(stats_at(23, 0, c.window).streakDays, c.streak);
  }
  // A day counts by its scheduled time: done after midnight for yesterday
  // evening's occurrence keeps yesterday, not today.
  exec("DELETE FROM reminder_history");
  occurrence(std::nullopt, "A", at(add_days(kToday, -1), 23, 30).unix, "done",
             at(kToday, 0, 10).unix);
  // A dismissed entry doesn't carry the streak, so it ends at yesterday with 1.
  occurrence(std::nullopt, "A", at(add_days(kToday, -2), 23, 30).unix, "dismissed");
  EXPECT_EQ(stats_at(12, 0).streakDays, 1);
  EXPECT_EQ(stats_at(12, 0).days.back().done, 0);
}

TEST_F(StatsTest, StreakStopsAfterAYear) {
  for (int d = 0; d < 400; ++d) {
    occurrence(std::nullopt, "A", at(add_days(kToday, -d), 12, 0).unix, "done");
  }
  // 400 days in a row are stored, but the count stops at 366, today included.
  EXPECT_EQ(stats_at(23, 0, 60).streakDays, 366);
}

TEST_F(StatsTest, ClockAtTheEndsOfTime) {
  add(daily("Water", {"08:00"}), saved_);
  occurrence(std::nullopt, "A", INT64_MAX - 5, "done");
  // Day arithmetic at both limits of int64_t must still yield a full 60-day list; only success and
  // length are checked.
  for (int64_t now : {INT64_MAX, INT64_MIN, int64_t{0}}) {
    auto r = compute_stats(db_, Settings{}, 60, now);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->days.size(), 60u);
  }
}

TEST_F(StatsTest, StoreErrorsAreAnswered) {
  exec("DROP TABLE focus_sessions");
  auto r = compute_stats(db_, Settings{}, 7, at(kToday, 12, 0).unix);
  ASSERT_FALSE(r.ok());
  // A failed query must surface as an error naming the table, not as a reply full of zeros.
  EXPECT_NE(r.error().find("focus_sessions"), std::string::npos) << r.error();
}

TEST(StatsJson, KeysInOrder) {
  StatsReply r;
  // Every number from here on differs, so two swapped fields would show up in the exact text
  // compared below.
  r.days.push_back(StatsDay{"2026-06-17", 1, 2, 3, 4, 5, 6});
  r.todayTotal = 7;
  r.todayDone = 8;
  r.todayPending = 9;
  r.todayPercent = 10;
  r.weekConsistency = 11;
  r.streakDays = 12;
  r.weekFocusMinutes = 13;
  r.weekFocusSessions = 14;
  r.byCategory = {{3, 15}, {std::nullopt, 16}};
  EXPECT_EQ(write_stats_json(r),
            "{\"days\":[{\"date\":\"2026-06-17\",\"done\":1,\"dismissed\":2,\"snoozed\":3,"
            "\"missed\":4,\"focusMinutes\":5,\"focusSessions\":6}],\"todayTotal\":7,"
            "\"todayDone\":8,\"todayPending\":9,\"todayPercent\":10,\"weekConsistency\":11,"
            "\"streakDays\":12,\"weekFocusMinutes\":13,\"weekFocusSessions\":14,"
            "\"byCategory\":[{\"categoryId\":3,\"done\":15},{\"categoryId\":null,\"done\":16}]}");
}

}  // namespace
}  // namespace ivlora
