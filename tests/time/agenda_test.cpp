/*
 * Writes reminders and history rows with chosen times into a fresh store, asks the engine for its
 * agenda and compares the lines that come back. A test saves its reminder first, because the
 * history rows need the id it returns, and the save time matters too: planned times before it are
 * dropped unless they have an entry. Single days go through the fixture's day(), which in turn is
 * the yardstick for the range call. The midnights that bound a day are checked on their own,
 * without a store, and so is the JSON text.
 */
#include "engine/agenda.h"

#include <gtest/gtest.h>

#include "db/store.h"
#include "schedule/recurrence.h"
#include "time/engine_fixture.h"
#include "time/zone_support.h"

namespace ivlora {
namespace {

using testing::k2026;
using testing::k2027;
using testing::transitions_between;
using testing::ymd;
using testing::zone_name;

// A Monday in mid June, away from the changes of offset in spring and autumn, so wall times here
// can be compared as plain hours.
const LocalDate kMonday = ymd(2026, 6, 15);

class AgendaTest : public testing::EngineDb {
 protected:
  // Saved a week before, so no planned time of the day is filtered out.
  const int64_t saved_ = at(add_days(kMonday, -7), 12, 0).unix;

  // A failed build is reported once here and yields an empty list. Tests that go on to index the
  // result therefore check its size first, except where they only compare one known line.
  std::vector<AgendaItem> day(LocalDate d, int64_t now, const Settings& s = Settings{}) {
    auto r = build_day_agenda(db_, s, d, now);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : std::vector<AgendaItem>{};
  }
};

// With 60 minutes between 09:00 and 18:00 the first reminder falls one interval after the start,
// so the planned times are 10:00 to 18:00 and totalCount is 9.
TEST_F(AgendaTest, IntervalLineSumsUpTheDay) {
  const Reminder r = add(interval("Stretch", 60, "09:00", "18:00"), saved_);
  occurrence(r.id, r.title, at(kMonday, 10, 0).unix, "done");
  occurrence(r.id, r.title, at(kMonday, 11, 0).unix, "done");
  // The id is kept because the second half of the test turns this same entry from snoozed to done.
  const int64_t noon = occurrence(r.id, r.title, at(kMonday, 12, 0).unix, "snoozed");

  auto items = day(kMonday, at(kMonday, 12, 30).unix);
  ASSERT_EQ(items.size(), 1u);
  AgendaItem want;
  want.reminderId = r.id;
  want.title = "Stretch";
  want.kind = "interval";
  // At 12:30 the next planned time is 13:00. The line points there although its status comes from
  // the snoozed entry at 12:00.
  want.at = at(kMonday, 13, 0).unix;
  want.status = "snoozed";
  want.doneCount = 2;
  want.totalCount = 9;
  want.intervalMinutes = 60;
  want.nextAt = at(kMonday, 13, 0).unix;
  EXPECT_EQ(items[0], want);

  // Evening, nothing snoozed any more: the day has passed.
  exec("UPDATE reminder_history SET status='done' WHERE id=" + std::to_string(noon));
  // At 19:00 no planned time is left, so the line falls back to the last one, 18:00, and has no
  // next time. The changed noon entry raises doneCount from 2 to 3.
  items = day(kMonday, at(kMonday, 19, 0).unix);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].status, "passed");
  EXPECT_EQ(items[0].at, at(kMonday, 18, 0).unix);
  EXPECT_EQ(items[0].nextAt, std::nullopt);
  EXPECT_EQ(items[0].doneCount, 3);
}

TEST_F(AgendaTest, SingleLinesPerOccurrence) {
  // The times are given in reverse, so the order of the lines below has to come from the agenda
  // and not from the input.
  ReminderInput in = daily("Water", {"20:00", "08:00"});
  in.gradientId = "mint";
  in.icon = "droplet";
  const Reminder r = add(in, saved_);
  occurrence(r.id, r.title, at(kMonday, 8, 0).unix, "done");

  const auto items = day(kMonday, at(kMonday, 12, 0).unix);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].at, at(kMonday, 8, 0).unix);
  EXPECT_EQ(items[0].status, "done");
  EXPECT_EQ(items[0].doneCount, 1);
  // nextAt is set just for a time still ahead: 08:00 is behind the noon used as now, 20:00 is not.
  EXPECT_EQ(items[0].nextAt, std::nullopt);
  EXPECT_EQ(items[1].at, at(kMonday, 20, 0).unix);
  EXPECT_EQ(items[1].status, "upcoming");
  EXPECT_EQ(items[1].doneCount, 0);
  EXPECT_EQ(items[1].nextAt, at(kMonday, 20, 0).unix);
  for (const auto& it : items) {
    EXPECT_EQ(it.kind, "single");
    EXPECT_EQ(it.totalCount, 1);
    EXPECT_EQ(it.intervalMinutes, std::nullopt);
    EXPECT_EQ(it.gradientId, "mint");
    EXPECT_EQ(it.icon, "droplet");
  }
  // Later the evening time has passed without an entry.
  EXPECT_EQ(day(kMonday, at(kMonday, 21, 0).unix)[1].status, "passed");
}

TEST_F(AgendaTest, TimesBeforeTheLastSaveAreLeftOut) {
  // The same instant serves as save time and as now. 08:00 lies before the save and drops out,
  // 12:00 stays.
  const int64_t ten = at(kMonday, 10, 0).unix;
  const Reminder r = add(daily("Water", {"08:00", "12:00"}), ten);
  auto items = day(kMonday, ten);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].at, at(kMonday, 12, 0).unix);
  // The next day has both.
  EXPECT_EQ(day(add_days(kMonday, 1), ten).size(), 2u);
  // A time that happened all the same is listed.
  occurrence(r.id, r.title, at(kMonday, 8, 0).unix, "missed");
  // The entry at 08:00 brings back the planned time that the save had removed, and its recorded
  // status is shown as it is.
  items = day(kMonday, ten);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].status, "missed");
}

TEST_F(AgendaTest, DisabledRemindersAndOtherRemindersHistory) {
  ReminderInput off = daily("Off", {"09:00"});
  off.enabled = false;
  const Reminder r = add(off, saved_);
  // The disabled reminder gets a done entry, to show that history alone does not bring its line
  // back.
  occurrence(r.id, r.title, at(kMonday, 9, 0).unix, "done");
  const Reminder on = add(daily("On", {"09:00"}), saved_);
  // An entry of another reminder at the same instant is not this one's.
  occurrence(std::nullopt, "Gone", at(kMonday, 9, 0).unix, "done");
  const auto items = day(kMonday, at(kMonday, 12, 0).unix);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].reminderId, on.id);
  // Had the entry without a reminder been matched by time alone, this status would be done.
  EXPECT_EQ(items[0].status, "passed");
}

TEST_F(AgendaTest, LinesSortedByTimeKeepingOrderOfEqualTimes) {
  const Reminder a = add(daily("A", {"09:00", "18:00"}), saved_);
  const Reminder b = add(daily("B", {"07:00", "09:00"}), saved_ + 1);  // listed after A
  // Here now is a week before the day. It affects the status of the lines but not their order.
  const auto items = day(kMonday, saved_);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].reminderId, b.id);  // 07:00
  EXPECT_EQ(items[1].reminderId, a.id);  // 09:00, A was listed first
  EXPECT_EQ(items[2].reminderId, b.id);  // 09:00
  EXPECT_EQ(items[3].reminderId, a.id);  // 18:00
}

TEST(LocalDayBounds, EveryDayOfTheYear) {
  // The loop steps by calendar date and not by 86400 seconds, which would drift off midnight after
  // a change of offset.
  for (LocalDate d = ymd(2026, 1, 1); d < ymd(2027, 1, 1); d = add_days(d, 1)) {
    const auto [start, end] = local_day_bounds(d);
    const auto s = local_from_unix(start);
    const auto e = local_from_unix(end);
    ASSERT_TRUE(s && e);
    EXPECT_EQ(s->date, d);
    EXPECT_EQ(s->second_of_day, 0) << format_date(d);
    EXPECT_EQ(e->date, add_days(d, 1));
    // Local time is UTC plus offset, so a day shortens by as much as the offset grows. Going from
    // 3600 to 7200 gives 86400 + 3600 - 7200 = 82800 seconds.
    EXPECT_EQ(end - start, 86400 + s->offset - e->offset) << format_date(d);
  }
}

TEST(LocalDayBounds, BerlinChangeDays) {
  if (zone_name() != "Europe/Berlin") GTEST_SKIP() << "Berlin only";
  const auto [s1, e1] = local_day_bounds(ymd(2026, 3, 29));
  // 23 hours in March, and 25 hours (90000 seconds) in October.
  EXPECT_EQ(e1 - s1, 82800);
  const auto [s2, e2] = local_day_bounds(ymd(2026, 10, 25));
  EXPECT_EQ(e2 - s2, 90000);
}

// On each day the zone changes its offset, a daily time inside the gap or
// the repeated stretch is listed exactly once.
TEST_F(AgendaTest, ChangeDaysListEachTimeOnce) {
  const auto changes = transitions_between(k2026, k2027);
  if (changes.empty()) GTEST_SKIP() << "no offset changes in " << zone_name();
  for (const auto& tr : changes) {
    // The smaller offset gives the wall time at which the gap or the repeated stretch begins. In
    // Berlin both changes come at 01:00 UTC, and with the smaller offset of 3600 both give 02:00.
    const int64_t wall = tr.at + std::min(tr.before, tr.after);  // inside the odd stretch
    const LocalDate d{std::chrono::days{wall / 86400}};
    // Minutes since midnight, moved ten minutes into the stretch: 02:00 becomes 130, written as
    // 02:10.
    const int64_t m = wall % 86400 / 60 + 10;
    char hhmm[16];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", static_cast<int>(m / 60),
                  static_cast<int>(m % 60));
    // Leaves one reminder in the store per change, so the count of exactly one line below is
    // meaningful.
    exec("DELETE FROM reminders");
    const Reminder r = add(daily("Odd hour", {hhmm}), k2026 - 86400);
    const auto items = day(d, k2026);
    SCOPED_TRACE(format_date(d) + " " + hhmm);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].at, resolve_local_time(d, *parse_hhmm(hhmm)).unix);
    EXPECT_EQ(items[0].reminderId, r.id);
  }
}

// The range reads the history once and cuts it at the midnights; every day
// must come out as the day's own agenda would, boundaries and offset
// changes included.
TEST_F(AgendaTest, RangeMatchesDayByDay) {
  // 00:00 sits right on the cut between two days, 23:59 close before it, and 02:30 falls into the
  // skipped hour where clocks go from 02:00 to 03:00.
  const Reminder water = add(daily("Water", {"00:00", "02:30", "23:59"}), k2026 - 86400);
  const Reminder move = add(interval("Move", 45, "08:00", "12:00"), k2026 - 86400);
  const LocalDate first = ymd(2026, 3, 20);
  // Every third day gets entries, so days with and without history lie side by side. March 29 is
  // day 9 and among those with entries.
  for (int d = 0; d < 62; d += 3) {
    const LocalDate day_date = add_days(first, d);
    const auto [start, end] = local_day_bounds(day_date);
    occurrence(water.id, water.title, start, "done");  // exactly at midnight
    occurrence(water.id, water.title, resolve_local_time(day_date, {23, 59}).unix, "missed");
    occurrence(move.id, move.title, resolve_local_time(day_date, {9, 30}).unix, "snoozed");
    occurrence(std::nullopt, "Gone", end - 1, "done");
  }
  // Day 20 of the range, so it holds passed and upcoming times alike.
  const int64_t now = resolve_local_time(add_days(first, 20), {10, 0}).unix;
  auto range = collect_range_agenda(db_, Settings{}, first, 62, now);
  ASSERT_TRUE(range.ok()) << range.error();
  ASSERT_EQ(range->size(), 62u);
  for (int d = 0; d < 62; ++d) {
    const LocalDate day_date = add_days(first, d);
    EXPECT_EQ((*range)[d].date, day_date);
    EXPECT_EQ((*range)[d].items, day(day_date, now)) << format_date(day_date);
  }
}

TEST_F(AgendaTest, RangeOfEmptyDays) {
  auto range = collect_range_agenda(db_, Settings{}, ymd(2026, 2, 26), 7, k2026);
  ASSERT_TRUE(range.ok());
  ASSERT_EQ(range->size(), 7u);
  EXPECT_EQ(format_date((*range)[3].date), "2026-03-01");
  for (const auto& d : *range) EXPECT_TRUE(d.items.empty());
  // 41 characters reach just past the second "date" key, enough to see an empty day and the
  // separator after it.
  EXPECT_EQ(write_agenda_days_json(*range).substr(0, 41),
            "[{\"date\":\"2026-02-26\",\"items\":[]},{\"date\"");
}

// Dates near the end of what a stored date can say still make a range.
TEST_F(AgendaTest, FarFutureRange) {
  add(daily("Water", {"08:00"}), saved_);
  const auto first = parse_local_date("999999999-12-01");
  ASSERT_TRUE(first.has_value());
  // The range crosses a year's end: December 1 plus 61 days is January 31 of a year with ten
  // digits.
  auto range = collect_range_agenda(db_, Settings{}, *first, 62, k2026);
  ASSERT_TRUE(range.ok()) << range.error();
  ASSERT_EQ(range->size(), 62u);
  EXPECT_EQ(format_date(range->back().date), "1000000000-01-31");
  EXPECT_EQ(range->back().items.size(), 1u);
}

TEST_F(AgendaTest, DatabaseErrorEndsTheRange) {
  // The reminders table stays, so the failure has to come from reading the history.
  exec("DROP TABLE reminder_history");
  EXPECT_FALSE(build_day_agenda(db_, Settings{}, kMonday, k2026).ok());
  EXPECT_FALSE(collect_range_agenda(db_, Settings{}, kMonday, 3, k2026).ok());
}

TEST(AgendaJson, KeysInOrder) {
  AgendaItem a;
  a.reminderId = 4;
  a.title = "Tea \"break\"";
  a.kind = "single";
  a.at = 1781510400;
  a.status = "upcoming";
  a.totalCount = 1;
  a.nextAt = 1781510400;
  // The second item fills the optional fields the first leaves empty and clears nextAt, so the
  // text below shows them both as null and as a value.
  AgendaItem b = a;
  b.categoryId = 2;
  b.gradientId = "peach";
  b.kind = "interval";
  b.intervalMinutes = 30;
  b.nextAt.reset();
  b.icon = "coffee";
  EXPECT_EQ(write_agenda_items_json({a, b}),
            "[{\"reminderId\":4,\"title\":\"Tea \\\"break\\\"\",\"categoryId\":null,"
            "\"gradientId\":null,\"kind\":\"single\",\"at\":1781510400,\"status\":\"upcoming\","
            "\"doneCount\":0,\"totalCount\":1,\"intervalMinutes\":null,\"nextAt\":1781510400,"
            "\"icon\":null},"
            "{\"reminderId\":4,\"title\":\"Tea \\\"break\\\"\",\"categoryId\":2,"
            "\"gradientId\":\"peach\",\"kind\":\"interval\",\"at\":1781510400,"
            "\"status\":\"upcoming\",\"doneCount\":0,\"totalCount\":1,\"intervalMinutes\":30,"
            "\"nextAt\":null,\"icon\":\"coffee\"}]");
  EXPECT_EQ(write_agenda_items_json({}), "[]");
  EXPECT_EQ(write_agenda_days_json({}), "[]");
}

}  // namespace
}  // namespace ivlora
