// A fresh store per test in a temporary directory, and helpers that write
// reminders, occurrences and focus sessions with chosen times.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "core/store_fixture.h"
#include "db/model.h"
#include "db/sqlite.h"
#include "db/store.h"
#include "db/validate.h"
#include "schedule/localtime.h"

namespace ivlora::testing {

// Helpers for tests that need a filled store. The writing ones throw on failure instead of using
// ASSERT, which works only in functions returning void. GoogleTest reports the exception as a
// failure of the test.
class EngineDb : public StoreTest {
 protected:
  // Turns a wall time into an instant in the local zone. Callers that need seconds take .unix from
  // it.
  static LocalInstant at(LocalDate d, int h, int m) {
    return resolve_local_time(d, TimeOfDay{h, m});
  }

  // Saves through the store's own path, as if at `saved_at`.
  Reminder add(ReminderInput in, int64_t saved_at) {
    // The reminder is read back after saving, so the test works with the id and save time the
    // store really holds.
    auto id = store_reminder(db_, in, saved_at);
    if (!id.ok()) throw std::runtime_error("store_reminder: " + id.error());
    auto r = fetch_reminder(db_, id.value());
    if (!r.ok() || !r.value()) throw std::runtime_error("fetch_reminder failed");
    return *r.value();
  }

  // Sets no start date. A test that needs one, or an icon or a category, changes the returned
  // input before add().
  static ReminderInput daily(std::string title, std::vector<std::string> times) {
    ReminderInput in;
    in.title = std::move(title);
    in.recurrenceType = "daily";
    in.scheduledTimes = std::move(times);
    return in;
  }

  static ReminderInput interval(std::string title, int64_t minutes, std::string start,
                                std::string end) {
    ReminderInput in;
    in.title = std::move(title);
    in.recurrenceType = "interval";
    in.intervalMinutes = minutes;
    in.windowStart = std::move(start);
    in.windowEnd = std::move(end);
    return in;
  }

  // One history row written directly, so that any title, category, time and
  // status can be set up.
  int64_t occurrence(std::optional<int64_t> reminder_id, const std::string& title,
                     int64_t scheduled_at, const std::string& status,
                     std::optional<int64_t> acted_at = std::nullopt, int64_t snooze_count = 0,
                     std::optional<int64_t> category_id = std::nullopt) {
    // An empty optional is written as NULL. The category is not taken from the reminder, so the
    // caller has to pass it for the counts by category.
    auto st = db_.prepare(
        "INSERT INTO reminder_history (reminder_id, category_id, title, scheduled_at, "
        "acted_at, snooze_count, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!st.ok()) throw std::runtime_error(st.error());
    (void)st->bind(1, reminder_id);
    (void)st->bind(2, category_id);
    (void)st->bind(3, title);
    (void)st->bind(4, scheduled_at);
    (void)st->bind(5, acted_at);
    (void)st->bind(6, snooze_count);
    (void)st->bind(7, status);
    auto r = st->run();
    if (!r.ok()) throw std::runtime_error("insert occurrence: " + r.error());
    // Read directly after the insert, since a later insert on this connection would replace it.
    return db_.last_insert_rowid();
  }

  void focus_session(const std::string& kind, int64_t started, int64_t ended, int64_t planned,
                     bool completed) {
    // The planned minutes are stored as given and need not agree with the two times.
    auto st = db_.prepare(
        "INSERT INTO focus_sessions (kind, started_at, ended_at, planned_minutes, completed) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!st.ok()) throw std::runtime_error(st.error());
    (void)st->bind(1, kind);
    (void)st->bind(2, started);
    (void)st->bind(3, ended);
    (void)st->bind(4, planned);
    (void)st->bind(5, int64_t{completed ? 1 : 0});
    auto r = st->run();
    if (!r.ok()) throw std::runtime_error("insert focus session: " + r.error());
  }

  // Runs on the same connection as the helpers above, so a BEGIN given here covers their rows
  // until COMMIT.
  void exec(const std::string& sql) { must_exec(db_, sql); }
};

}  // namespace ivlora::testing
