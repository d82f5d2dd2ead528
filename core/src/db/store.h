// Reminders, categories, settings rows, the first-use time and the WAL
// checkpoint. Plain functions on the one connection, which the caller has
// locked; none of them locks anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/model.h"
#include "db/settings.h"
#include "db/sqlite.h"

namespace ivlora {

// The column list of every reminders query (table alias r). The 19th
// expression derives snoozedUntil from the history.
inline constexpr std::string_view REMINDER_COLS =
    "r.id, r.title, r.description, r.category_id, r.recurrence_type, r.scheduled_date, "
    "r.scheduled_times, r.recurrence_days, r.interval_minutes, r.window_start, r.window_end, "
    "r.gradient_id, r.enabled, r.snooze_duration, r.next_fire_at, r.last_fired_at, "
    "r.created_at, r.updated_at, (SELECT MAX(h.snoozed_until) FROM reminder_history h WHERE "
    "h.reminder_id = r.id AND h.status = 'snoozed'), r.icon, r.ring_in_quiet";

inline constexpr std::string_view CATEGORY_SELECT_SQL =
    "SELECT id, name, icon, gradient_id, builtin, sort_order FROM categories ORDER BY "
    "sort_order, id";

// Strict: every column must hold its storage class; only the two JSON list
// columns fall back (to an empty list) when their text does not parse.
Result<Reminder> map_reminder_row(const db::Statement& st);
// The row reader's reads of the two JSON list columns (scheduled_times,
// recurrence_days): an empty list for text that is not such a list, or for
// a day outside 0..255 or not an integer anywhere in it. The *_json forms go
// through the full JSON parser alone; the others read the compact form the
// store writes directly and hand anything else to them. Internal; visible
// so that tests can hold the two against each other.
namespace store_detail {
std::vector<std::string> parse_time_list(std::string_view text);
std::vector<uint8_t> parse_day_list(std::string_view text);
std::vector<std::string> parse_time_list_json(std::string_view text);
std::vector<uint8_t> parse_day_list_json(std::string_view text);
}  // namespace store_detail

// The texts the two JSON list columns hold: compact arrays of the times
// and of the weekday numbers.
std::string times_column_text(const std::vector<std::string>& times);
std::string days_column_text(const std::vector<uint8_t>& days);

// A row of CATEGORY_SELECT_SQL.
Result<Category> read_category_row(const db::Statement& st);

// Enabled first, each group oldest first.
Result<std::vector<Reminder>> fetch_reminders(db::Connection& c);
Result<std::optional<Reminder>> fetch_reminder(db::Connection& c, int64_t id);
// By sort order, then id.
Result<std::vector<Category>> fetch_categories(db::Connection& c);
Result<std::optional<Category>> find_category(db::Connection& c, int64_t id);

// Switches a reminder on or off and clears its next firing time; switching
// on forgets the last firing, switching off dismisses its snoozed
// occurrences. All or nothing.
Status store_reminder_enabled(db::Connection& c, int64_t id, bool enabled, int64_t now);
// Reminders for computing with their rules, in the order of fetch_reminders
// (enabled first, each group oldest first). The same rows and readers as
// fetch_reminders, except that snoozedUntil is left none: deriving it
// searches each reminder's whole history, and no rule looks at it.
Result<std::vector<Reminder>> fetch_reminders_for_rules(db::Connection& c);
// The same rows for the enabled reminders without a next firing time.
Result<std::vector<Reminder>> fetch_unplanned_reminders(db::Connection& c);

// One reminder row as a re-plan sees it, in rowid order: the reminder read
// as fetch_reminders_for_rules reads it (with nextFireAt none), only for
// the rows that filling plans (enabled = 1); and the stored next firing
// time, looked at without the strict reader, since a re-plan forgets
// whatever was there.
struct ReplanRow {
  int64_t id = 0;
  std::optional<Reminder> reminder;
  enum class Stored { Null, Integer, Other } stored = Stored::Null;
  int64_t stored_value = 0;

  bool stored_next_is(const std::optional<int64_t>& next) const {
    if (!next) return stored == Stored::Null;
    return stored == Stored::Integer && stored_value == *next;
  }
};
// Fails with the strict reader's error at the first planned row it refuses.
Result<std::vector<ReplanRow>> read_replan_rows(db::Connection& c);

Status set_next_fire(db::Connection& c, int64_t id, std::optional<int64_t> next);
// Forgets every next firing time.
Status clear_next_fire_times(db::Connection& c);

// The enabled reminders whose next firing time is at or before `now`,
// earliest first.
Result<std::vector<Reminder>> due_reminders(db::Connection& c, int64_t now);
// The earliest moment anything is planned: a next firing time of an enabled
// reminder or the end of a snooze. None when nothing is.
Result<std::optional<int64_t>> next_planned_instant(db::Connection& c);

// Deletes a reminder and dismisses its open (queued, shown or snoozed)
// occurrences, all or nothing. Its history rows stay, without a reminder.
// An id that matches nothing is no error.
Status delete_reminder_row(db::Connection& c, int64_t id);
// The next firing time of one reminder; none when it has none or is gone.
Result<std::optional<int64_t>> reminder_next_fire(db::Connection& c, int64_t id);

// Categories. A new one is never built-in and goes after all others
// (sort position one above the largest, 1 in an empty table). An update of
// an id that matches nothing is no error.
Status insert_category(db::Connection& c, std::string_view name, std::string_view icon,
                       std::string_view gradient_id, int64_t now);
Status update_category(db::Connection& c, int64_t id, std::string_view name,
                       std::string_view icon, std::string_view gradient_id);
// Whether the category is built-in; none when no row has the id.
Result<std::optional<bool>> category_builtin(db::Connection& c, int64_t id);
// Its reminders stay, without a category (the schema's foreign key).
Status delete_category_row(db::Connection& c, int64_t id);

Status mark_fired(db::Connection& c, int64_t id, int64_t last_fired,
                  std::optional<int64_t> next_fire);

// The stored rows over the defaults. Rows that cannot be used make the
// whole record fall back to the defaults (said on standard error).
Result<Settings> load_settings(db::Connection& c);
// Writes all 36 rows in one transaction of its own.
Status save_settings(db::Connection& c, const Settings& s);
// The same rows, written inside whatever transaction the caller holds.
Status write_settings_rows(db::Connection& c, const Settings& s);

// The earliest creation time over categories and reminders; none when both
// are empty.
Result<std::optional<int64_t>> first_use_time(db::Connection& c);
// "PRAGMA wal_checkpoint(TRUNCATE)" without waiting on the busy handler:
// when another connection is reading, the log stays for the next start.
// Errors are ignored.
void checkpoint_wal(db::Connection& c);

}  // namespace ivlora
