// History of occurrences and finished focus sessions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "db/model.h"
#include "db/sqlite.h"

namespace ivlora {

inline constexpr std::string_view HISTORY_COLS =
    "id, reminder_id, title, scheduled_at, displayed_at, acted_at, snoozed_until, "
    "snooze_count, status";

inline constexpr std::string_view FOCUS_SESSION_SELECT_SQL =
    "SELECT id, kind, started_at, ended_at, planned_minutes, completed FROM focus_sessions "
    "WHERE ended_at >= ?1 AND ended_at < ?2 ORDER BY ended_at";

// Done occurrences per category in [?1, ?2), largest count first; rows are
// read with read_category_done_count. The unary plus on status keeps SQLite
// on the time index: through the status index it would walk every done
// occurrence ever recorded and check each one's time.
inline constexpr std::string_view CATEGORY_DONE_COUNT_SQL =
    "SELECT category_id, COUNT(*) FROM reminder_history WHERE +status='done' AND scheduled_at "
    ">= ?1 AND scheduled_at < ?2 GROUP BY category_id ORDER BY COUNT(*) DESC";

Result<HistoryEntry> map_history_row(const db::Statement& st);
Result<FocusSession> read_focus_session_row(const db::Statement& st);
Result<std::pair<std::optional<int64_t>, int64_t>> read_category_done_count(
    const db::Statement& st);

// Done occurrences per category in [start, end), largest count first.
Result<std::vector<std::pair<std::optional<int64_t>, int64_t>>> category_done_counts(
    db::Connection& c, int64_t start, int64_t end);
// Whether [start, end) holds a done occurrence; only whether one row is
// there, for a streak may walk a year of history and needs nothing else.
Result<bool> history_has_done_between(db::Connection& c, int64_t start, int64_t end);

// Calls `on_done` with the title and the instant (acted on, else planned)
// of every done entry history_between(0, end) answers, read with only the
// columns used and along the table rather than in time order (the order is
// not kept): all the history since the beginning, where a lookup per row
// through the time index would cost more than the rest of the work. False,
// with calls made for some rows, when a value is one the store's reader
// refuses; the caller then reads through history_between for its error.
Result<bool> scan_done_history(
    db::Connection& c, int64_t end,
    const std::function<void(std::string_view title, int64_t when)>& on_done);

// Ranges are half-open: start included, end excluded.
Result<std::vector<HistoryEntry>> history_between(db::Connection& c, int64_t start, int64_t end);
Result<std::vector<FocusSession>> focus_sessions_between(db::Connection& c, int64_t start,
                                                         int64_t end);
// The same rows handed over one at a time, for readers of the whole history
// that must not hold all of it at once; a failing visit ends the walk.
Status history_each_between(db::Connection& c, int64_t start, int64_t end,
                            const std::function<Status(HistoryEntry&)>& visit);
Status focus_sessions_each_between(db::Connection& c, int64_t start, int64_t end,
                                   const std::function<Status(FocusSession&)>& visit);

// Records one occurrence; answers the new row's id, or none when this
// reminder and instant are already recorded (the old row is kept as it is).
Result<std::optional<int64_t>> history_record_occurrence(db::Connection& c, const Reminder& r,
                                                         int64_t scheduled_at,
                                                         HistoryStatus status);
// Only done, dismissed, snoozed or missed; clears snoozed_until.
Status history_set_status(db::Connection& c, int64_t id, HistoryStatus status, int64_t acted_at);
Status history_snooze(db::Connection& c, int64_t id, int64_t until, int64_t acted_at);
Status history_requeue(db::Connection& c, int64_t id);

// The occurrences still open (queued or shown), oldest first.
Result<std::vector<HistoryEntry>> open_occurrences(db::Connection& c);
// The snoozed occurrences whose snooze ended by `now`, earliest end first.
Result<std::vector<HistoryEntry>> due_snoozes(db::Connection& c, int64_t now);
// A queued or shown occurrence has come into view: shown, with the first
// time it was displayed kept. Other rows are left alone.
Status history_mark_shown(db::Connection& c, int64_t id, int64_t now);

// One finished focus-timer phase.
Status insert_focus_session(db::Connection& c, std::string_view kind, int64_t started_at,
                            int64_t ended_at, int64_t planned_minutes, bool completed);

}  // namespace ivlora
