// reschedule_all writes only the rows whose planned time changes; the table
// must end exactly as clearing every next_fire_at and then filling leaves
// it. Both are run from the same starting table on a mixed set of rows.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "db/store.h"
#include "schedule/recurrence.h"
#include "time/engine_fixture.h"
#include "time/zone_support.h"

namespace ivlora {
namespace {

using testing::ymd;

const LocalDate kToday = ymd(2026, 6, 17);

class ReplanTest : public testing::EngineDb {
 protected:
  // Any row at all, written past the store's checks.
  int64_t raw(const std::string& type, std::optional<std::string> date, const std::string& times,
              const std::string& days, std::optional<int64_t> interval,
              std::optional<std::string> wstart, std::optional<std::string> wend,
              std::optional<int64_t> last_fired) {
    auto st = db_.prepare(
        "INSERT INTO reminders (title, recurrence_type, scheduled_date, scheduled_times, "
        "recurrence_days, interval_minutes, window_start, window_end, last_fired_at, "
        "created_at, updated_at) VALUES ('R', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, 0)");
    EXPECT_TRUE(st.ok());
    EXPECT_TRUE(st->bind(1, type).ok());
    EXPECT_TRUE(st->bind(2, date).ok());
    EXPECT_TRUE(st->bind(3, times).ok());
    EXPECT_TRUE(st->bind(4, days).ok());
    EXPECT_TRUE(st->bind(5, interval).ok());
    EXPECT_TRUE(st->bind(6, wstart).ok());
    EXPECT_TRUE(st->bind(7, wend).ok());
    EXPECT_TRUE(st->bind(8, last_fired).ok());
    EXPECT_TRUE(st->run().ok());
    return db_.last_insert_rowid();
  }

  // Every kind of reminder the planner meets, with odd and broken fields,
  // switched on, off and to other values, with whatever planned times.
  void mixed_rows() {
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const std::vector<std::string> times = {"[]",
                                            R"(["08:00"])",
                                            R"(["07:30","12:00","21:45"])",
                                            R"(["23:59","00:00"])",
                                            R"(["02:30"])",
                                            R"(["25:00","09:15"])",
                                            "not json",
                                            R"([ "10:00" ])"};
    const std::vector<std::string> days = {"[]",  "[0]",    "[2,4]", "[0,1,2,3,4,5,6]",
                                           "[9]", "[1,300]"};
    const std::vector<std::optional<std::string>> windows = {std::nullopt, "09:00", "22:00", "bad",
                                                             "06:00"};
    for (int i = 0; i < 400; ++i) {
      const int kind = pick(5);
      std::optional<std::string> date;
      const int d = pick(8);
      if (d == 1) date = format_date(add_days(kToday, pick(9) - 4));
      if (d == 2) date = format_date(add_days(kToday, 300 + pick(200)));
      if (d == 3) date = "2026-13-01";
      if (d == 4) date = format_date(add_days(kToday, -pick(40)));
      if (kind == 0 && pick(6) != 0) date = format_date(add_days(kToday, pick(12) - 5));
      std::optional<int64_t> last;
      if (pick(3) == 0 && date) {
        if (auto day = parse_local_date(*date)) {
          last = at(*day, pick(24), 15 * pick(4)).unix;
        }
      }
      if (pick(10) == 0) last = at(kToday, 6, 0).unix;
      const char* types[] = {"once", "daily", "weekly", "interval", "interval"};
      std::optional<int64_t> interval;
      if (kind >= 3 && pick(5) != 0) interval = std::vector<int64_t>{0, 5, 45, 60, 720}[pick(5)];
      raw(types[kind], date, times[pick(times.size())], days[pick(days.size())], interval,
          windows[pick(windows.size())], windows[pick(windows.size())], last);
    }
    exec("UPDATE reminders SET enabled = 0 WHERE id % 7 = 3");
    exec("UPDATE reminders SET enabled = 2 WHERE id % 29 = 5");
    exec("UPDATE reminders SET ring_in_quiet = 1 WHERE id % 5 = 0");
  }

  // Old planned times of every sort: none, stale, an integer, a value of
  // the wrong class.
  void stale_times(int seed) {
    exec("UPDATE reminders SET next_fire_at = CASE (id + " + std::to_string(seed) +
         ") % 6 WHEN 0 THEN NULL WHEN 1 THEN 12345 WHEN 2 THEN 1.5 WHEN 3 THEN 'x' "
         "ELSE next_fire_at END");
  }

  using Table = std::vector<std::pair<int64_t, std::optional<int64_t>>>;
  Table table() {
    Table out;
    auto st = db_.prepare("SELECT id, next_fire_at FROM reminders ORDER BY id");
    EXPECT_TRUE(st.ok());
    while (st->step().value()) {
      auto next = st->get_opt_int(1);
      EXPECT_TRUE(next.ok()) << next.error();
      out.emplace_back(st->get_int(0).value(), next.ok() ? next.value() : std::nullopt);
    }
    return out;
  }

  void save() {
    exec("DROP TABLE IF EXISTS temp.saved");
    exec("CREATE TEMP TABLE saved AS SELECT id, next_fire_at FROM reminders");
  }
  void restore() {
    exec(
        "UPDATE reminders SET next_fire_at = (SELECT s.next_fire_at FROM temp.saved s WHERE "
        "s.id = reminders.id)");
  }

  // The plain way: forget every planned time, then fill.
  Status clear_then_fill(const Settings& s, const LocalInstant& now) {
    IVL_TRY(db_.exec("UPDATE reminders SET next_fire_at = NULL"));
    return fill_next_fire(db_, s, now);
  }
};

TEST_F(ReplanTest, EndsAsClearingThenFillingWould) {
  mixed_rows();
  Settings working;
  working.workingEnabled = true;
  Settings plain;
  plain.workingEnabled = false;
  const struct {
    LocalInstant now;
    const Settings* settings;
    bool stale;
  } steps[] = {
      {at(kToday, 12, 0), &working, true},
      {at(kToday, 12, 0), &working, false},  // nothing moves
      {at(kToday, 12, 5), &working, false},
      {at(add_days(kToday, 1), 7, 0), &working, false},  // a day later: most move
      {at(add_days(kToday, 1), 7, 0), &plain, false},    // working hours switched off
      {at(add_days(kToday, -3), 23, 59), &plain, true},  // the clock set back
      {at(ymd(2026, 3, 29), 1, 30), &working, true},     // around offset changes
      {at(ymd(2026, 10, 25), 2, 30), &plain, false},
      {at(ymd(2026, 4, 5), 2, 30), &working, false},
  };
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::Message() << "step " << n);
    if (step.stale) stale_times(n);
    save();
    ASSERT_TRUE(clear_then_fill(*step.settings, step.now).ok());
    const Table want = table();
    restore();
    auto st = reschedule_all(db_, *step.settings, step.now);
    ASSERT_TRUE(st.ok()) << st.error();
    EXPECT_EQ(table(), want);
    EXPECT_TRUE(sqlite3_get_autocommit(db_.raw()));
    ++n;
  }
  // The data set does plan something and leaves something unplanned.
  const Table t = table();
  const auto planned = std::count_if(t.begin(), t.end(), [](const auto& p) { return p.second; });
  EXPECT_GT(planned, 100);
  EXPECT_LT(planned, static_cast<long>(t.size()));
}

// A row that does not read fails the re-plan with the reader's message and,
// as with clearing first, no planned time is left; a disabled row that does
// not read is only cleared.
TEST_F(ReplanTest, UnreadableRows) {
  mixed_rows();
  ASSERT_TRUE(reschedule_all(db_, Settings{}, at(kToday, 12, 0)).ok());
  exec("UPDATE reminders SET title = x'41', enabled = 0 WHERE id = 11");
  auto st = reschedule_all(db_, Settings{}, at(kToday, 13, 0));
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(table()[10].second, std::nullopt);

  save();
  exec("UPDATE reminders SET title = x'41', enabled = 1 WHERE id = 12");
  auto want = clear_then_fill(Settings{}, at(kToday, 14, 0));
  ASSERT_FALSE(want.ok());
  const Table want_table = table();
  restore();
  auto got = reschedule_all(db_, Settings{}, at(kToday, 14, 0));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), want.error());
  EXPECT_EQ(got.error(), "column 1 (title) holds blob, expected text");
  EXPECT_EQ(table(), want_table);
  EXPECT_TRUE(sqlite3_get_autocommit(db_.raw()));
}

// A write that fails ends the re-plan with its message and leaves no old
// planned time behind; the next fill then plans the same times as after the
// plain way.
TEST_F(ReplanTest, FailedWriteLeavesNoOldTime) {
  mixed_rows();
  const LocalInstant now = at(kToday, 12, 0);
  ASSERT_TRUE(reschedule_all(db_, Settings{}, at(add_days(kToday, -2), 9, 0)).ok());
  save();
  ASSERT_TRUE(clear_then_fill(Settings{}, now).ok());
  const Table want = table();
  restore();
  exec(
      "CREATE TRIGGER refuse BEFORE UPDATE OF next_fire_at ON reminders WHEN NEW.id = 200 AND "
      "NEW.next_fire_at IS NOT NULL BEGIN SELECT RAISE(ABORT, 'refused here'); END");
  auto st = reschedule_all(db_, Settings{}, now);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("refused here"), std::string::npos) << st.error();
  EXPECT_TRUE(sqlite3_get_autocommit(db_.raw()));
  for (const auto& [id, next] : table()) EXPECT_EQ(next, std::nullopt) << id;
  exec("DROP TRIGGER refuse");
  ASSERT_TRUE(fill_next_fire(db_, Settings{}, now).ok());
  EXPECT_EQ(table(), want);
}

}  // namespace
}  // namespace ivlora
