// Stored next firing times: fill_next_fire and reschedule_all on a real store.
#include <gtest/gtest.h>

#include "db/store.h"
#include "schedule/recurrence.h"
#include "time/engine_fixture.h"
#include "time/zone_support.h"

namespace ivlora {
namespace {

using testing::ymd;

const LocalDate kToday = ymd(2026, 6, 17);

class PlanningTest : public testing::EngineDb {
 protected:
  const LocalInstant now_ = at(kToday, 12, 0);
  const int64_t saved_ = at(add_days(kToday, -3), 9, 0).unix;

  std::optional<int64_t> next_fire(int64_t id) {
    auto r = fetch_reminder(db_, id);
    EXPECT_TRUE(r.ok() && r.value().has_value());
    return r.ok() && r.value() ? r.value()->nextFireAt : std::nullopt;
  }
  static ReminderInput once(std::string date, std::vector<std::string> times) {
    ReminderInput in;
    in.title = "Call";
    in.recurrenceType = "once";
    in.scheduledDate = std::move(date);
    in.scheduledTimes = std::move(times);
    return in;
  }
  void fill() {
    auto st = fill_next_fire(db_, Settings{}, now_);
    ASSERT_TRUE(st.ok()) << st.error();
  }
};

TEST_F(PlanningTest, OneTimeRemindersBeforeAndAfterFiring) {
  const Reminder r = add(once("2026-06-17", {"08:00", "18:00"}), saved_);
  fill();
  // Not fired yet: the morning time has passed, yet it is planned (and will
  // be handled as late).
  EXPECT_EQ(next_fire(r.id), at(kToday, 8, 0).unix);

  ASSERT_TRUE(mark_fired(db_, r.id, at(kToday, 8, 0).unix, std::nullopt).ok());
  fill();
  EXPECT_EQ(next_fire(r.id), at(kToday, 18, 0).unix);  // the later time of the date

  ASSERT_TRUE(mark_fired(db_, r.id, at(kToday, 18, 0).unix, std::nullopt).ok());
  fill();
  EXPECT_EQ(next_fire(r.id), std::nullopt);

  // A date of yesterday that never fired is still planned for yesterday.
  const Reminder y = add(once("2026-06-16", {"20:00"}), saved_);
  fill();
  EXPECT_EQ(next_fire(y.id), at(add_days(kToday, -1), 20, 0).unix);
}

TEST_F(PlanningTest, OnlyEnabledUnplannedRemindersAreFilled) {
  const Reminder a = add(daily("A", {"15:00"}), saved_);
  ReminderInput off = daily("Off", {"15:00"});
  off.enabled = false;
  const Reminder b = add(off, saved_);
  const Reminder c = add(daily("Planned", {"15:00"}), saved_);
  ASSERT_TRUE(mark_fired(db_, c.id, 1, 777).ok());
  fill();
  EXPECT_EQ(next_fire(a.id), at(kToday, 15, 0).unix);
  EXPECT_EQ(next_fire(b.id), std::nullopt);
  EXPECT_EQ(next_fire(c.id), 777);

  // A re-plan forgets every planned time first.
  ASSERT_TRUE(reschedule_all(db_, Settings{}, now_).ok());
  EXPECT_EQ(next_fire(c.id), at(kToday, 15, 0).unix);
  EXPECT_EQ(next_fire(b.id), std::nullopt);
}

// A recurring reminder starting 500 days from now has nothing within the
// search. (A one-time reminder is searched from the day before its date, so
// its date is never too far.)
TEST_F(PlanningTest, NothingWithin400DaysIsNull) {
  ReminderInput later = daily("Later", {"08:00"});
  later.scheduledDate = format_date(add_days(kToday, 500));
  const Reminder far = add(later, saved_);
  const Reminder once_far = add(once(format_date(add_days(kToday, 500)), {"08:00"}), saved_);
  fill();
  EXPECT_EQ(next_fire(far.id), std::nullopt);
  EXPECT_EQ(next_fire(once_far.id), at(add_days(kToday, 500), 8, 0).unix);
}

TEST_F(PlanningTest, WorksInsideTheCallersTransaction) {
  const Reminder a = add(daily("A", {"15:00"}), saved_);
  exec("BEGIN");
  fill();
  EXPECT_EQ(next_fire(a.id), at(kToday, 15, 0).unix);
  exec("ROLLBACK");
  EXPECT_EQ(next_fire(a.id), std::nullopt);
}

// A failing update ends the work with its message; the rows planned before
// it keep their times, and no transaction is left open.
TEST_F(PlanningTest, FailureKeepsEarlierRows) {
  const Reminder a = add(daily("A", {"15:00"}), saved_);
  const Reminder b = add(daily("B", {"16:00"}), saved_ + 1);
  exec("CREATE TRIGGER refuse BEFORE UPDATE OF next_fire_at ON reminders WHEN NEW.id = " +
       std::to_string(b.id) + " BEGIN SELECT RAISE(ABORT, 'refused here'); END");
  auto st = fill_next_fire(db_, Settings{}, now_);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("refused here"), std::string::npos) << st.error();
  EXPECT_TRUE(sqlite3_get_autocommit(db_.raw()));
  EXPECT_EQ(next_fire(a.id), at(kToday, 15, 0).unix);
  EXPECT_EQ(next_fire(b.id), std::nullopt);
}

TEST_F(PlanningTest, WorkingHoursShapeIntervalReminders) {
  ReminderInput in;
  in.title = "Move";
  in.recurrenceType = "interval";
  in.intervalMinutes = 60;
  const Reminder r = add(in, saved_);
  Settings s;  // working hours 09:00-18:00, Monday to Friday; today is a Wednesday
  ASSERT_TRUE(fill_next_fire(db_, s, now_).ok());
  EXPECT_EQ(next_fire(r.id), at(kToday, 13, 0).unix);
  s.workingEnabled = false;  // 08:00-20:00 every day
  ASSERT_TRUE(reschedule_all(db_, s, at(kToday, 20, 0)).ok());
  EXPECT_EQ(next_fire(r.id), at(add_days(kToday, 1), 9, 0).unix);
}

// The engine reads reminders without deriving snoozedUntil; everything else
// (rows, order, fields) is the store's listing.
TEST_F(PlanningTest, RemindersForRulesAreTheStoresListing) {
  ReminderInput off = daily("Off", {"15:00"});
  off.enabled = false;
  add(off, saved_ - 10);
  const Reminder a = add(daily("A", {"15:00"}), saved_);
  add(interval("B", 30, "08:00", "09:00"), saved_ + 5);
  occurrence(a.id, a.title, at(kToday, 9, 0).unix, "snoozed");
  exec("UPDATE reminder_history SET snoozed_until = 12345");
  auto listed = fetch_reminders(db_);
  auto for_rules = fetch_reminders_for_rules(db_);
  ASSERT_TRUE(listed.ok() && for_rules.ok());
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ(listed->at(0).snoozedUntil, 12345);
  for (auto& r : *listed) r.snoozedUntil.reset();
  EXPECT_EQ(*for_rules, *listed);
}

}  // namespace
}  // namespace ivlora
