// Occurrences and focus sessions: recording, status moves, range queries.
#include <gtest/gtest.h>

#include <string>

#include "db/history.h"
#include "db/store.h"
#include "store_fixture.h"

namespace ivlora {
namespace {

using testing::must_exec;
using testing::query_int;
using testing::StoreTest;

// Records occurrences of two reminders, moves them between statuses and reads them back by time
// range, by category and, for focus sessions, by end time. The fixture stores one reminder with a
// category and one without, and keeps copies of both in water_ and walk_; changing such a copy
// does not touch the store. Most tests get a row id from record(), pass it to the functions that
// change a status and look at the result with entry(). Plain SQL fills in the states that those
// functions do not produce.
class HistoryTest : public StoreTest {
 protected:
  void SetUp() override {
    // Must come first, since the inserts below already use db_. The category is inserted before
    // the reminder that refers to it.
    StoreTest::SetUp();
    must_exec(db_,
              "INSERT INTO categories (id, name, icon, gradient_id, created_at) VALUES (1, 'C', "
              "'leaf', 'mint', 0);"
              "INSERT INTO reminders (id, title, category_id, recurrence_type, created_at, "
              "updated_at) VALUES (1, 'Water', 1, 'daily', 0, 0), (2, 'Walk', NULL, 'daily', 0, "
              "0)");
    // The first value() unwraps the result of the query, the second the optional row.
    water_ = fetch_reminder(db_, 1).value().value();
    walk_ = fetch_reminder(db_, 2).value().value();
  }

  // For occurrences that must be new. A success without an id means the occurrence was already
  // there; that and an error both fail the test and give 0.
  int64_t record(const Reminder& r, int64_t at, HistoryStatus s = HistoryStatus::Queued) {
    auto id = history_record_occurrence(db_, r, at, s);
    EXPECT_TRUE(id.ok()) << id.error();
    EXPECT_TRUE(id.ok() && id->has_value());
    return id.ok() && id->has_value() ? **id : 0;
  }

  HistoryEntry entry(int64_t id) {
    // The widest range the query takes. Its end is exclusive, so a row scheduled at INT64_MAX
    // would not be found.
    auto all = history_between(db_, INT64_MIN, INT64_MAX);
    EXPECT_TRUE(all.ok());
    for (const auto& h : *all) {
      if (h.id == id) return h;
    }
    // Marks the test failed and goes on with an empty entry, as a function that returns a value
    // cannot use FAIL().
    ADD_FAILURE() << "no history row " << id;
    return {};
  }

  Reminder water_, walk_;
};

TEST_F(HistoryTest, RecordingTwiceKeepsTheFirst) {
  // Some other insert leaves a last row id behind; the ignored insert must
  // not be mistaken for it.
  const int64_t first = record(water_, 1000, HistoryStatus::Shown);
  record(walk_, 5000);
  Reminder renamed = water_;
  renamed.title = "Renamed";
  // Same reminder and time, but another title and status. The call succeeds without an id, and the
  // stored row keeps both of its first values.
  auto again = history_record_occurrence(db_, renamed, 1000, HistoryStatus::Suppressed);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_FALSE(again->has_value());
  const HistoryEntry h = entry(first);
  EXPECT_EQ(h.status, "shown");
  EXPECT_EQ(h.title, "Water");
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM reminder_history"), 2);
}

TEST_F(HistoryTest, RecordingKeepsCategoryAndStartsClean) {
  const int64_t a = record(water_, 100, HistoryStatus::Suppressed);
  // The same time as the first record is no clash, because it belongs to another reminder.
  const int64_t b = record(walk_, 100);
  EXPECT_EQ(entry(a), (HistoryEntry{a, 1, "Water", 100, std::nullopt, std::nullopt, std::nullopt, 0,
                                    "suppressed"}));
  // Read directly from the table, as the comparison above does not name the category.
  EXPECT_EQ(
      query_int(db_, "SELECT category_id FROM reminder_history WHERE id = " + std::to_string(a)),
      1);
  EXPECT_EQ(query_int(db_, "SELECT category_id IS NULL FROM reminder_history WHERE id = " +
                               std::to_string(b)),
            1);
}

TEST_F(HistoryTest, UnknownReminderFailsOnTheForeignKey) {
  Reminder ghost = water_;
  ghost.id = 77;
  auto r = history_record_occurrence(db_, ghost, 100, HistoryStatus::Queued);
  ASSERT_FALSE(r.ok());
  // Recording passes over a repeated occurrence in silence, but a reminder that does not exist is
  // an error, and SQLite's own text is handed on.
  EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");
}

TEST_F(HistoryTest, RangesAreHalfOpen) {
  const int64_t t = 1'700'000'000;
  record(water_, t - 1);
  const int64_t in1 = record(water_, t);
  const int64_t in2 = record(walk_, t + 86399);
  record(water_, t + 86400);
  // With 86400 seconds to a day, t and t + 86399 are inside while t - 1 and t + 86400 are outside.
  // Using one day's end as the next day's start thus counts no occurrence twice and misses none.
  auto day = history_between(db_, t, t + 86400);
  ASSERT_TRUE(day.ok()) << day.error();
  ASSERT_EQ(day->size(), 2u);
  EXPECT_EQ((*day)[0].id, in1);
  EXPECT_EQ((*day)[1].id, in2);
}

TEST_F(HistoryTest, SnoozeRequeueAndSetStatus) {
  const int64_t id = record(water_, 100);
  // Set by hand so that the checks below can show that requeueing and finishing leave the display
  // time alone.
  must_exec(db_, "UPDATE reminder_history SET displayed_at = 105");
  // The arguments are the end of the snooze and then the time of the action. Each call replaces
  // both and adds one to the count, so after three calls the row holds 1000, 710 and 3.
  ASSERT_TRUE(history_snooze(db_, id, 400, 110).ok());
  ASSERT_TRUE(history_snooze(db_, id, 700, 410).ok());
  ASSERT_TRUE(history_snooze(db_, id, 1000, 710).ok());
  HistoryEntry h = entry(id);
  EXPECT_EQ(h.status, "snoozed");
  EXPECT_EQ(h.snoozeCount, 3);
  EXPECT_EQ(h.snoozedUntil, 1000);
  EXPECT_EQ(h.actedAt, 710);

  // Resets the status and the end of the snooze. The count and the time of the last action stay,
  // so a later snooze goes on counting from 3.
  ASSERT_TRUE(history_requeue(db_, id).ok());
  h = entry(id);
  EXPECT_EQ(h.status, "queued");
  EXPECT_FALSE(h.snoozedUntil);
  EXPECT_EQ(h.snoozeCount, 3);
  EXPECT_EQ(h.actedAt, 710);
  EXPECT_EQ(h.displayedAt, 105);

  ASSERT_TRUE(history_snooze(db_, id, 1300, 1010).ok());
  // The end of a snooze can also be read from the reminder itself. Finishing the occurrence has to
  // clear it in both places.
  EXPECT_EQ(fetch_reminder(db_, 1).value()->snoozedUntil, 1300);
  ASSERT_TRUE(history_set_status(db_, id, HistoryStatus::Done, 1100).ok());
  h = entry(id);
  EXPECT_EQ(h.status, "done");
  EXPECT_EQ(h.actedAt, 1100);
  EXPECT_FALSE(h.snoozedUntil);
  EXPECT_EQ(h.snoozeCount, 4);
  EXPECT_EQ(h.displayedAt, 105);
  EXPECT_FALSE(fetch_reminder(db_, 1).value()->snoozedUntil);
}

TEST_F(HistoryTest, SetStatusTakesOnlyUserOutcomes) {
  const int64_t id = record(water_, 100);
  // One row passes through all four outcomes in turn, so none of them blocks a later change.
  for (auto s : {HistoryStatus::Done, HistoryStatus::Dismissed, HistoryStatus::Snoozed,
                 HistoryStatus::Missed}) {
    ASSERT_TRUE(history_set_status(db_, id, s, 5).ok());
    EXPECT_EQ(entry(id).status, history_status_text(s));
  }
  for (auto s : {HistoryStatus::Queued, HistoryStatus::Shown, HistoryStatus::Suppressed}) {
    EXPECT_FALSE(history_set_status(db_, id, s, 6).ok()) << history_status_text(s);
  }
  // The refused calls used the time 6. The row still holds 5, so they wrote nothing.
  EXPECT_EQ(entry(id).status, "missed");
  EXPECT_EQ(entry(id).actedAt, 5);
}

TEST_F(HistoryTest, UpdatesOfUnknownRowsAreNoErrors) {
  // An update that matches no row counts as success, so a caller cannot tell from the result
  // whether the id existed.
  EXPECT_TRUE(history_set_status(db_, 99, HistoryStatus::Done, 1).ok());
  EXPECT_TRUE(history_snooze(db_, 99, 2, 1).ok());
  EXPECT_TRUE(history_requeue(db_, 99).ok());
}

TEST_F(HistoryTest, DeletedReminderLeavesItsHistory) {
  const int64_t id = record(water_, 100);
  must_exec(db_, "DELETE FROM reminders WHERE id = 1");
  const HistoryEntry h = entry(id);
  // The link is emptied instead of the row being deleted. The title survives because it was copied
  // when the occurrence was recorded.
  EXPECT_FALSE(h.reminderId);
  EXPECT_EQ(h.title, "Water");
}

TEST_F(HistoryTest, DoneCountPerCategory) {
  const int64_t t = 10'000;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(
        history_set_status(db_, record(water_, t + i), HistoryStatus::Done, t + 90000).ok());
  }
  ASSERT_TRUE(history_set_status(db_, record(walk_, t), HistoryStatus::Done, t).ok());
  // A deleted reminder's occurrence without category groups with the walk.
  must_exec(db_,
            "INSERT INTO reminder_history (reminder_id, category_id, title, scheduled_at, "
            "status) VALUES (NULL, NULL, 'gone', 10005, 'done'), (NULL, 1, 'x', 10006, "
            "'missed'), (NULL, 1, 'y', 9999, 'done'), (NULL, 1, 'z', 20000, 'done')");
  auto st = db_.prepare(CATEGORY_DONE_COUNT_SQL);
  ASSERT_TRUE(st.ok()) << st.error();
  // The range is 10000 up to but not including 20000. Category 1 keeps the three water rows, since
  // 'x' is missed, 'y' at 9999 is too early and 'z' at 20000 is too late. The walk and 'gone' make
  // up the 2.
  ASSERT_TRUE(st->bind(1, t).ok());
  ASSERT_TRUE(st->bind(2, int64_t{20000}).ok());
  std::vector<std::pair<std::optional<int64_t>, int64_t>> rows;
  while (st->step().value()) {
    auto row = read_category_done_count(*st);
    ASSERT_TRUE(row.ok()) << row.error();
    rows.push_back(*row);
  }
  // By scheduled_at (the water ones were acted on after the range), done only,
  // and the occurrences without category as one group.
  EXPECT_EQ(rows,
            (std::vector<std::pair<std::optional<int64_t>, int64_t>>{{1, 3}, {std::nullopt, 2}}));
}

TEST_F(HistoryTest, FocusSessionsByEndTime) {
  must_exec(db_,
            "INSERT INTO focus_sessions (id, kind, started_at, ended_at, planned_minutes, "
            "completed) VALUES (1, 'focus', 50, 150, 25, 1), (2, 'short_break', 150, 200, 5, 0), "
            "(3, 'long_break', 200, 300, 15, 1), (4, 'focus', 0, 99, 25, 1)");
  // Session 1 started before the range but ends at 150, so it counts. Session 4 ends at 99 and
  // session 3 at exactly 300, so both fall outside.
  auto fs = focus_sessions_between(db_, 100, 300);
  ASSERT_TRUE(fs.ok()) << fs.error();
  ASSERT_EQ(fs->size(), 2u);
  EXPECT_EQ((*fs)[0], (FocusSession{1, "focus", 50, 150, 25, true}));
  EXPECT_EQ((*fs)[1], (FocusSession{2, "short_break", 150, 200, 5, false}));
}

TEST_F(HistoryTest, UnreadableRowFailsTheRange) {
  record(water_, 100);
  // SQLite stores text that is no number as text even in an integer column. One such row fails the
  // whole query with a message naming the column; it is not skipped or read as 0.
  must_exec(db_, "UPDATE reminder_history SET snooze_count = 'many'");
  auto r = history_between(db_, 0, 1000);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "column 7 (snooze_count) holds text, expected integer");
}

}  // namespace
}  // namespace ivlora
