// Reading reminders and categories, the direct reminder updates, the
// settings rows and the first-use time.
#include <gtest/gtest.h>

#include <string>

#include "db/history.h"
#include "db/store.h"
#include "db/validate.h"
#include "store_fixture.h"

namespace ivlora {
namespace {

using testing::must_exec;
using testing::query_int;
using testing::query_text;
using testing::StoreTest;

// Adds helpers that create a reminder, read it back and record an occurrence of it through the
// store's own functions. They report failures with EXPECT and return a placeholder, because
// gtest's ASSERT macros cannot be used in functions that return a value.
class ReminderStoreTest : public StoreTest {
 protected:
  // Stores a daily reminder at 09:00 and returns its id, or 0 on failure. The created time also
  // becomes the first updatedAt, which later tests use to see whether a row was touched.
  int64_t add(const std::string& title, bool enabled, int64_t created) {
    ReminderInput in;
    in.title = title;
    in.recurrenceType = "daily";
    in.scheduledTimes = {"09:00"};
    in.enabled = enabled;
    auto id = store_reminder(db_, in, created);
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : 0;
  }

  // Reads afresh from the database on each call. The result has two layers, a failed read and a
  // missing row; both are reported, and an empty Reminder is returned in either case.
  Reminder get(int64_t id) {
    auto r = fetch_reminder(db_, id);
    EXPECT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r.ok() && r->has_value());
    return r.ok() && r->has_value() ? **r : Reminder{};
  }

  // Records that the reminder was shown at the given time and returns the history id. A successful
  // call that yields no id counts as a failure here.
  int64_t occurrence(int64_t reminder, int64_t at) {
    auto h = history_record_occurrence(db_, get(reminder), at, HistoryStatus::Shown);
    EXPECT_TRUE(h.ok() && h->has_value());
    return h.ok() && h->has_value() ? **h : 0;
  }
};

TEST_F(ReminderStoreTest, ReadsEveryColumn) {
  // The category goes in first because the reminder refers to it. The four time columns hold 500,
  // 400, 100 and 200, so two of them read in the wrong order would show up, and the two flags are
  // set opposite to each other for the same reason.
  must_exec(db_,
            "INSERT INTO categories (id, name, icon, gradient_id, created_at) VALUES (4, 'C', "
            "'leaf', 'mint', 0);"
            "INSERT INTO reminders (id, title, description, category_id, recurrence_type, "
            "scheduled_date, scheduled_times, recurrence_days, interval_minutes, window_start, "
            "window_end, gradient_id, enabled, snooze_duration, next_fire_at, last_fired_at, "
            "created_at, updated_at, icon, ring_in_quiet) VALUES (9, 'T', 'D', 4, 'interval', "
            "'2026-11-20', '[\"08:00\"]', '[1,5]', 30, '08:00', '18:00', 'sky', 0, 12, 500, 400, "
            "100, 200, 'leaf', 1)");
  Reminder want;
  want.id = 9;
  want.title = "T";
  want.description = "D";
  want.categoryId = 4;
  want.recurrenceType = "interval";
  want.scheduledDate = "2026-11-20";
  want.scheduledTimes = {"08:00"};
  want.recurrenceDays = {1, 5};
  want.intervalMinutes = 30;
  want.windowStart = "08:00";
  want.windowEnd = "18:00";
  want.gradientId = "sky";
  want.enabled = false;
  want.snoozeDuration = 12;
  want.nextFireAt = 500;
  want.lastFiredAt = 400;
  want.createdAt = 100;
  want.updatedAt = 200;
  want.icon = "leaf";
  want.ringInQuiet = true;
  EXPECT_EQ(get(9), want);

  // A missing id is a successful read without a value, so callers must check both layers.
  auto none = fetch_reminder(db_, 10);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

TEST_F(ReminderStoreTest, JsonListColumnsFallBackToEmpty) {
  const int64_t id = add("R", true, 1);
  // Each list is taken whole or not at all, and the two columns fall back separately: empty text
  // for the times still lets the days 7 and 255 through. The reader checks only the element type,
  // so "x" passes as a time and 255 as a day, while 300, -1 and 2.5 do not fit a u8.
  const struct {
    std::string times;
    std::string days;
    std::vector<std::string> want_times;
    std::vector<uint8_t> want_days;
  } cases[] = {
      {R"(["07:00","x"])", "[0,6]", {"07:00", "x"}, {0, 6}},
      {"not json", "[1,300]", {}, {}},  // one bad day empties the whole list
      {R"(["07:00",1])", "[1,-1]", {}, {}},
      {R"({"a":1})", "[1,2.5]", {}, {}},
      {"", "[7,255]", {}, {7, 255}},
      {"[]", "\"x\"", {}, {}},
  };
  for (const auto& c : cases) {
    // Has no WHERE clause, which is fine only because this test stores a single reminder.
    auto st = db_.prepare("UPDATE reminders SET scheduled_times = ?1, recurrence_days = ?2");
    ASSERT_TRUE(st.ok());
    ASSERT_TRUE(st->bind(1, c.times).ok());
    ASSERT_TRUE(st->bind(2, c.days).ok());
    ASSERT_TRUE(st->run().ok());
    const Reminder r = get(id);
    EXPECT_EQ(r.scheduledTimes, c.want_times) << c.times;
    EXPECT_EQ(r.recurrenceDays, c.want_days) << c.days;
  }
}

TEST_F(ReminderStoreTest, StrictStorageClassesFailTheWholeList) {
  add("Fine", true, 1);
  const int64_t bad = add("Bad", true, 2);
  // Unlike malformed JSON, a value of the wrong storage class is an error. Messages name the
  // column by its zero-based position in the query, so title is column 1 after the id, and
  // reordering the selected columns changes these texts.
  const struct {
    std::string sql;
    std::string want;
  } cases[] = {
      {"UPDATE reminders SET title = x'41' WHERE id = ?1",
       "column 1 (title) holds blob, expected text"},
      {"UPDATE reminders SET title = CAST(x'ff' AS TEXT) WHERE id = ?1",
       "column 1 (title) holds text that is not valid UTF-8"},
      {"UPDATE reminders SET enabled = 'yes' WHERE id = ?1",
       "column 12 (enabled) holds text, expected integer"},
      {"UPDATE reminders SET next_fire_at = 1.5 WHERE id = ?1",
       "column 14 (next_fire_at) holds real, expected integer or null"},
      {"UPDATE reminders SET scheduled_times = x'00' WHERE id = ?1",
       "column 6 (scheduled_times) holds blob, expected text"},
  };
  for (const auto& c : cases) {
    // Repairs the columns damaged by the previous case. Without this the earliest bad column would
    // keep being reported, and later cases would see the wrong message.
    must_exec(db_,
              "UPDATE reminders SET title = 'Bad', enabled = 1, next_fire_at = NULL, "
              "scheduled_times = '[]'");
    auto st = db_.prepare(c.sql);
    ASSERT_TRUE(st.ok()) << st.error();
    ASSERT_TRUE(st->bind(1, bad).ok());
    ASSERT_TRUE(st->run().ok());
    auto all = fetch_reminders(db_);
    // One unreadable row fails the entire list, although the other reminder can still be read.
    ASSERT_FALSE(all.ok()) << c.sql;
    EXPECT_EQ(all.error(), c.want);
  }
}

TEST_F(ReminderStoreTest, ListsEnabledFirstThenOldestFirst) {
  const int64_t day = 86400;
  // Added in an order that matches neither the ids nor the expected list. The disabled one from
  // day 93 is older than the enabled one from day 99 yet must come after it, so the enabled flag
  // is compared before the age.
  const int64_t off_old = add("off, last week", false, 100 * day - 7 * day);
  const int64_t on_new = add("on, yesterday", true, 100 * day - day);
  const int64_t on_old = add("on, last month", true, 100 * day - 30 * day);
  const int64_t off_new = add("off, today", false, 100 * day);
  auto all = fetch_reminders(db_);
  ASSERT_TRUE(all.ok()) << all.error();
  std::vector<int64_t> ids;
  for (const auto& r : *all) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{on_old, on_new, off_old, off_new}));
}

TEST_F(ReminderStoreTest, SnoozedUntilIsTheLatestSnoozedOccurrence) {
  const int64_t id = add("R", true, 1);
  EXPECT_FALSE(get(id).snoozedUntil);
  const int64_t a = occurrence(id, 10);
  const int64_t b = occurrence(id, 20);
  const int64_t c = occurrence(id, 30);
  // The third argument is the time snoozed until and the last is when the user acted. The
  // occurrences run until 100, 200 and 900.
  ASSERT_TRUE(history_snooze(db_, a, 100, 11).ok());
  ASSERT_TRUE(history_snooze(db_, b, 200, 21).ok());
  ASSERT_TRUE(history_snooze(db_, c, 900, 31).ok());
  // The latest time, 900, belongs to an occurrence that is now done, so it must drop out and leave
  // 200 as the answer.
  ASSERT_TRUE(history_set_status(db_, c, HistoryStatus::Done, 32).ok());  // no longer snoozed
  EXPECT_EQ(get(id).snoozedUntil, 200);
  ASSERT_TRUE(history_set_status(db_, b, HistoryStatus::Dismissed, 40).ok());
  EXPECT_EQ(get(id).snoozedUntil, 100);
  // Putting the last snoozed occurrence back in the queue ends its snooze too, so no time remains.
  ASSERT_TRUE(history_requeue(db_, a).ok());
  EXPECT_FALSE(get(id).snoozedUntil);
}

TEST_F(ReminderStoreTest, SwitchingOffAndOn) {
  const int64_t id = add("R", true, 1);
  // Records a last firing at 500 and a next one at 600, which gives the switch something to keep
  // and something to clear.
  ASSERT_TRUE(mark_fired(db_, id, 500, 600).ok());
  const int64_t snoozed = occurrence(id, 500);
  ASSERT_TRUE(history_snooze(db_, snoozed, 1000, 510).ok());
  // Recorded after the one at 500 but with an earlier time. The history below lists it first, so
  // the order follows the occurrence time and not the insertion.
  const int64_t done = occurrence(id, 400);
  ASSERT_TRUE(history_set_status(db_, done, HistoryStatus::Done, 410).ok());

  // Switching off clears the next firing, keeps the last one, and dismisses the snoozed occurrence
  // with 700 as its acting time. The occurrence already done keeps its status and its 410.
  ASSERT_TRUE(store_reminder_enabled(db_, id, false, 700).ok());
  Reminder r = get(id);
  EXPECT_FALSE(r.enabled);
  EXPECT_EQ(r.lastFiredAt, 500);
  EXPECT_FALSE(r.nextFireAt);
  EXPECT_EQ(r.updatedAt, 700);
  EXPECT_FALSE(r.snoozedUntil);
  auto h = history_between(db_, 0, 10000);
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(h->size(), 2u);
  EXPECT_EQ((*h)[0].status, "done");
  EXPECT_EQ((*h)[0].actedAt, 410);
  EXPECT_EQ((*h)[1].status, "dismissed");
  EXPECT_EQ((*h)[1].actedAt, 700);

  // Twice off: the last firing stays.
  ASSERT_TRUE(store_reminder_enabled(db_, id, false, 800).ok());
  EXPECT_EQ(get(id).lastFiredAt, 500);
  EXPECT_EQ(get(id).updatedAt, 800);

  // Gives the disabled reminder a next firing again, so that the switch back on has both times to
  // clear.
  ASSERT_TRUE(mark_fired(db_, id, 500, 900).ok());
  // Switching on differs from switching off: it forgets the last firing as well, leaving the
  // reminder without either time.
  ASSERT_TRUE(store_reminder_enabled(db_, id, true, 950).ok());
  r = get(id);
  EXPECT_TRUE(r.enabled);
  EXPECT_FALSE(r.lastFiredAt);
  EXPECT_FALSE(r.nextFireAt);
  EXPECT_EQ(r.updatedAt, 950);

  // An unknown id is no error and changes nothing.
  EXPECT_TRUE(store_reminder_enabled(db_, id + 100, false, 1).ok());
}

TEST_F(ReminderStoreTest, SwitchingOffIsAllOrNothing) {
  const int64_t id = add("R", true, 1);
  ASSERT_TRUE(mark_fired(db_, id, 500, 600).ok());
  // The snooze has to come before the trigger is created, since it updates the history table
  // itself and would be refused.
  ASSERT_TRUE(history_snooze(db_, occurrence(id, 500), 1000, 510).ok());
  must_exec(db_,
            "CREATE TRIGGER no_dismiss BEFORE UPDATE ON reminder_history BEGIN SELECT "
            "RAISE(ABORT, 'history is read-only'); END;");
  // Dismissing the snoozed occurrence hits the trigger, and the change to the reminder row must be
  // undone along with it.
  auto r = store_reminder_enabled(db_, id, false, 700);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "history is read-only");
  // Everything is as before the call: still enabled, next firing 600, snoozed until 1000, and
  // updatedAt still 1 from its creation.
  const Reminder after = get(id);
  EXPECT_TRUE(after.enabled);
  EXPECT_EQ(after.nextFireAt, 600);
  EXPECT_EQ(after.updatedAt, 1);
  EXPECT_EQ(after.snoozedUntil, 1000);
  // The connection is usable afterwards, outside any transaction.
  EXPECT_EQ(sqlite3_get_autocommit(db_.raw()), 1);
}

TEST_F(ReminderStoreTest, SwitchingJoinsACallersTransaction) {
  const int64_t id = add("R", true, 1);
  {
    // SQLite refuses a BEGIN inside an open transaction, so store_reminder_enabled must notice
    // this one and work within it. The surrounding block makes the transaction end before the
    // reminder is read again.
    auto tx = db::Transaction::begin(db_);
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(store_reminder_enabled(db_, id, false, 5).ok());
    // Dropped without commit: the caller's rollback undoes it.
  }
  EXPECT_TRUE(get(id).enabled);
}

TEST_F(ReminderStoreTest, MarkFiredLeavesUpdatedAt) {
  const int64_t id = add("R", true, 1);
  // An absent next time is stored as null. updatedAt stays at the creation time because a firing
  // is not an edit.
  ASSERT_TRUE(mark_fired(db_, id, 300, std::nullopt).ok());
  Reminder r = get(id);
  EXPECT_EQ(r.lastFiredAt, 300);
  EXPECT_FALSE(r.nextFireAt);
  EXPECT_EQ(r.updatedAt, 1);
  // As with switching, an unknown id is accepted without an error.
  EXPECT_TRUE(mark_fired(db_, 999, 1, 2).ok());
}

TEST_F(StoreTest, CategoriesInSortOrderThenId) {
  // Ids 1 and 3 share sort order 2, so the id settles their place. The negative order puts 4
  // first, and its builtin value of 5 checks that a nonzero number reads as true.
  must_exec(db_,
            "INSERT INTO categories (id, name, icon, gradient_id, builtin, sort_order, "
            "created_at) VALUES (1, 'b', 'i', 'g', 1, 2, 0), (2, 'a', 'i', 'g', 0, 1, 0), "
            "(3, 'c', 'i', 'g', 0, 2, 0), (4, 'd', 'i2', 'g', 5, -1, 0)");
  auto cats = fetch_categories(db_);
  ASSERT_TRUE(cats.ok()) << cats.error();
  std::vector<int64_t> ids;
  for (const auto& c : *cats) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{4, 2, 1, 3}));
  EXPECT_EQ((*cats)[0], (Category{4, "d", "i2", "g", true, -1}));

  auto three = find_category(db_, 3);
  ASSERT_TRUE(three.ok());
  ASSERT_TRUE(three->has_value());
  EXPECT_EQ((*three)->name, "c");
  // The lookup by id returns success without a value for a missing category, whereas the lookup by
  // name reports an error.
  auto missing = find_category(db_, 99);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
}

// The first use is the earliest creation time across reminders and categories. A category from 700
// leaves the reminder's 500 in place, and one from 200 replaces it. An empty database gives
// success without a value.
TEST_F(StoreTest, FirstUseTime) {
  auto none = first_use_time(db_);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none->has_value());
  must_exec(db_,
            "INSERT INTO reminders (title, recurrence_type, created_at, updated_at) VALUES "
            "('R', 'daily', 500, 500)");
  EXPECT_EQ(first_use_time(db_).value(), 500);
  must_exec(db_,
            "INSERT INTO categories (name, icon, gradient_id, created_at) VALUES ('C', 'i', "
            "'g', 700)");
  EXPECT_EQ(first_use_time(db_).value(), 500);
  must_exec(db_,
            "INSERT INTO categories (name, icon, gradient_id, created_at) VALUES ('C', 'i', "
            "'g', 200)");
  EXPECT_EQ(first_use_time(db_).value(), 200);
}

// ---- settings rows ----

TEST_F(StoreTest, EmptySettingsLoadDefaultsAndSaveWritesAllRows) {
  auto s = load_settings(db_);
  ASSERT_TRUE(s.ok()) << s.error();
  // An empty table is not an error: keys without a row take their default values.
  EXPECT_EQ(*s, default_settings());
  ASSERT_TRUE(save_settings(db_, *s).ok());
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM settings"), 36);
  // Each value is stored as JSON text, so a string keeps its quotes.
  EXPECT_EQ(query_text(db_, "SELECT value FROM settings WHERE key = 'theme'"), "\"system\"");
  EXPECT_EQ(query_text(db_, "SELECT value FROM settings WHERE key = 'snoozeOptions'"),
            "[5,10,15,30,60]");
  // The word null stored as text, not an SQL NULL, for which query_text would return "<null>".
  EXPECT_EQ(query_text(db_, "SELECT value FROM settings WHERE key = 'pausedUntil'"), "null");
  EXPECT_EQ(query_text(db_, "SELECT value FROM settings WHERE key = 'soundVolume'"), "0.5");
}

TEST_F(StoreTest, SettingsSaveAndLoadRoundTrip) {
  Settings s;
  s.theme = "dark";
  s.pausedUntil = 1767225600;
  s.timerX = 812;
  s.timerY = 40.5;
  s.workingDays = {1, 3};
  s.usageChoice = "on";
  ASSERT_TRUE(save_settings(db_, s).ok());
  auto back = load_settings(db_);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, s);
  // A second save must replace rows by key; the count staying at 36 shows that none were doubled.
  s.theme = "light";
  ASSERT_TRUE(save_settings(db_, s).ok());
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM settings"), 36);
  EXPECT_EQ(load_settings(db_).value().theme, "light");
}

TEST_F(StoreTest, SettingsLoadFallbacks) {
  // Two kinds of bad value are treated differently. Text that is not JSON, such as dark without
  // quotes, costs only its own key. Valid JSON of the wrong type, such as 42 for the theme or 25.0
  // for an integer, discards the whole record, so even a good row beside it is lost.
  const struct {
    const char* name;
    std::string rows;  // VALUES list
    bool whole_default;
    std::string theme;  // expected theme when not the whole default
  } cases[] = {
      {"one usable row", "('theme', '\"dark\"')", false, "dark"},
      {"unknown key ignored", "('theme', '\"dark\"'), ('legacy', '{}')", false, "dark"},
      {"unparsable value skipped", "('theme', 'dark'), ('onboarded', 'false')", false, "system"},
      {"wrong type: all defaults", "('theme', '42'), ('onboarded', 'false')", true, ""},
      {"fraction in an int: all defaults", "('focusMinutes', '25.0'), ('theme', '\"dark\"')", true,
       ""},
  };
  for (const auto& c : cases) {
    must_exec(db_, "DELETE FROM settings");
    must_exec(db_, "INSERT INTO settings (key, value) VALUES " + c.rows);
    ::testing::internal::CaptureStderr();
    auto s = load_settings(db_);
    // Ends the capture before the assertions, because a failing ASSERT leaves the function and
    // would otherwise keep stderr redirected.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(s.ok()) << c.name << ": " << s.error();
    if (c.whole_default) {
      EXPECT_EQ(*s, default_settings()) << c.name;
      // rfind with position 0 matches only at the start, so this checks the prefix of the logged
      // line. Falling back to all defaults must leave a trace.
      EXPECT_EQ(err.rfind("[pavix] ", 0), 0u) << c.name << ": " << err;
    } else {
      EXPECT_EQ(s->theme, c.theme) << c.name;
      // Skipped rows and unknown keys are passed over silently.
      EXPECT_EQ(err, "") << c.name;
    }
  }
  // The unparsable 'onboarded' row was skipped, the valid one is used.
  must_exec(db_, "DELETE FROM settings");
  must_exec(db_, "INSERT INTO settings (key, value) VALUES ('onboarded', 'false')");
  EXPECT_FALSE(load_settings(db_).value().onboarded);
}

// Saving writes its own 36 keys and does not clear the table first, so a row it does not know
// stays, for a total of 37.
TEST_F(StoreTest, UnknownSettingsRowsSurviveASave) {
  must_exec(db_, "INSERT INTO settings (key, value) VALUES ('legacyFlag', 'true')");
  ASSERT_TRUE(save_settings(db_, default_settings()).ok());
  EXPECT_EQ(query_text(db_, "SELECT value FROM settings WHERE key = 'legacyFlag'"), "true");
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM settings"), 37);
}

// A blob is a storage error and not merely an unreadable setting, so the load fails instead of
// falling back to defaults.
TEST_F(StoreTest, SettingsRowThatIsNotTextFailsTheLoad) {
  must_exec(db_, "INSERT INTO settings (key, value) VALUES ('theme', x'22')");
  auto s = load_settings(db_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "column 1 (value) holds blob, expected text");
}

TEST_F(StoreTest, FailedSettingsSaveWritesNothing) {
  // Refuses a single key out of the 36. The empty table afterwards shows that the other rows are
  // not kept without it.
  must_exec(db_,
            "CREATE TRIGGER no_theme BEFORE INSERT ON settings WHEN NEW.key = 'usageChoice' "
            "BEGIN SELECT RAISE(ABORT, 'no more rows'); END;");
  auto r = save_settings(db_, default_settings());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no more rows");
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM settings"), 0);
  // The failed save must also close its transaction, so that the connection can be used again.
  EXPECT_EQ(sqlite3_get_autocommit(db_.raw()), 1);
}

}  // namespace
}  // namespace ivlora
