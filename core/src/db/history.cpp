/*
 * Reads and writes reminder occurrences and focus sessions as SQL rows over a connection the
 * caller supplies; nothing is remembered here between calls, and no transaction is opened. Range
 * reads prepare and bind a statement, step it, turn each row into a struct with a mapper, and pass
 * that to a visitor or gather it in a vector. An occurrence's progress lives in its status column:
 * it is recorded once, may be marked shown, and is then settled or snoozed. A due snooze is found
 * by one query and put back in the queue by a separate update, so the caller has to make both
 * calls.
 */
#include "db/history.h"

#include <functional>
#include <string>

namespace ivlora {

namespace {

// Hands each row of a statement to `visit`; a failing visit ends the walk.
template <class T, class F>
Status each_row(db::Statement& st, F read, const std::function<Status(T&)>& visit) {
  for (;;) {
    IVL_ASSIGN_OR_RETURN(const bool row, st.step());
    if (!row) return {};
    // A fresh value is built for each row, so a visitor may change it or move from it without
    // affecting the next one. A row that cannot be read ends the walk before the visitor sees it.
    IVL_ASSIGN_OR_RETURN(T v, read(st));
    IVL_TRY(visit(v));
  }
}

// Gathers rows by moving each one out of the walk. If a later row fails, the error is returned and
// the rows gathered so far are dropped, so a caller never gets a partial list.
template <class T, class F>
Result<std::vector<T>> collect_rows(db::Statement& st, F read) {
  std::vector<T> out;
  IVL_TRY(each_row<T>(st, read, [&](T& v) -> Status {
    out.push_back(std::move(v));
    return {};
  }));
  return out;
}

// A query over the half-open range [?1, ?2), prepared and bound.
Result<db::Statement> range_statement(db::Connection& c, const std::string& sql, int64_t start,
                                      int64_t end) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare(sql));
  IVL_TRY(st.bind(1, start));
  IVL_TRY(st.bind(2, end));
  return st;
}

template <class T, class F>
Status range_each(db::Connection& c, const std::string& sql, int64_t start, int64_t end, F read,
                  const std::function<Status(T&)>& visit) {
  IVL_ASSIGN_OR_RETURN(auto st, range_statement(c, sql, start, end));
  return each_row<T>(st, read, visit);
}

// With half-open bounds, adjoining ranges neither overlap nor leave a gap: a row at 100 is outside
// [0, 100) and inside [100, 200). Equal or reversed bounds match nothing and give an empty vector.
template <class T, class F>
Result<std::vector<T>> range_query(db::Connection& c, const std::string& sql, int64_t start,
                                   int64_t end, F read) {
  IVL_ASSIGN_OR_RETURN(auto st, range_statement(c, sql, start, end));
  return collect_rows<T>(st, read);
}

// The column list comes from HISTORY_COLS because map_history_row reads by position. Rows sharing
// a scheduled_at have no second sort key, so their relative order is not fixed.
std::string history_range_sql() {
  std::string sql = "SELECT ";
  sql += HISTORY_COLS;
  sql +=
      " FROM reminder_history WHERE scheduled_at >= ?1 AND scheduled_at < ?2 ORDER BY "
      "scheduled_at";
  return sql;
}

Result<std::vector<HistoryEntry>> collect_entries(db::Statement& st) {
  return collect_rows<HistoryEntry>(st, map_history_row);
}

}  // namespace

// The indexes follow the order of HISTORY_COLS, so a column added, removed or moved there needs
// the same change here. Columns read with get_opt_int may be NULL; a reminderId without a value is
// still a valid entry.
Result<HistoryEntry> map_history_row(const db::Statement& st) {
  HistoryEntry h;
  IVL_ASSIGN_OR_RETURN(h.id, st.get_int(0));
  IVL_ASSIGN_OR_RETURN(h.reminderId, st.get_opt_int(1));
  IVL_ASSIGN_OR_RETURN(h.title, st.get_text(2));
  IVL_ASSIGN_OR_RETURN(h.scheduledAt, st.get_int(3));
  IVL_ASSIGN_OR_RETURN(h.displayedAt, st.get_opt_int(4));
  IVL_ASSIGN_OR_RETURN(h.actedAt, st.get_opt_int(5));
  IVL_ASSIGN_OR_RETURN(h.snoozedUntil, st.get_opt_int(6));
  IVL_ASSIGN_OR_RETURN(h.snoozeCount, st.get_int(7));
  IVL_ASSIGN_OR_RETURN(h.status, st.get_text(8));
  return h;
}

Result<FocusSession> read_focus_session_row(const db::Statement& st) {
  FocusSession f;
  IVL_ASSIGN_OR_RETURN(f.id, st.get_int(0));
  IVL_ASSIGN_OR_RETURN(f.kind, st.get_text(1));
  IVL_ASSIGN_OR_RETURN(f.startedAt, st.get_int(2));
  IVL_ASSIGN_OR_RETURN(f.endedAt, st.get_int(3));
  IVL_ASSIGN_OR_RETURN(f.plannedMinutes, st.get_int(4));
  // Stored as an integer; anything other than 0 reads as completed.
  IVL_ASSIGN_OR_RETURN(const int64_t completed, st.get_int(5));
  f.completed = completed != 0;
  return f;
}

Result<std::pair<std::optional<int64_t>, int64_t>> read_category_done_count(
    const db::Statement& st) {
  // GROUP BY puts all NULL categories into one group, so uncategorised occurrences arrive as a
  // single pair with no category.
  IVL_ASSIGN_OR_RETURN(auto category, st.get_opt_int(0));
  IVL_ASSIGN_OR_RETURN(const int64_t count, st.get_int(1));
  return std::pair<std::optional<int64_t>, int64_t>{category, count};
}

// The SELECT is still being stepped while the visitor runs. Changes the visitor makes to
// reminder_history may or may not show up in later rows, so it is best kept to reading.
Status history_each_between(db::Connection& c, int64_t start, int64_t end,
                            const std::function<Status(HistoryEntry&)>& visit) {
  return range_each<HistoryEntry>(c, history_range_sql(), start, end, map_history_row, visit);
}

// The range applies to ended_at, not started_at: a session running from 90 to 110 belongs to [100,
// 200).
Status focus_sessions_each_between(db::Connection& c, int64_t start, int64_t end,
                                   const std::function<Status(FocusSession&)>& visit) {
  return range_each<FocusSession>(c, std::string(FOCUS_SESSION_SELECT_SQL), start, end,
                                  read_focus_session_row, visit);
}

Result<std::vector<HistoryEntry>> history_between(db::Connection& c, int64_t start, int64_t end) {
  return range_query<HistoryEntry>(c, history_range_sql(), start, end, map_history_row);
}

Result<std::vector<std::pair<std::optional<int64_t>, int64_t>>> category_done_counts(
    db::Connection& c, int64_t start, int64_t end) {
  return range_query<std::pair<std::optional<int64_t>, int64_t>>(
      c, std::string(CATEGORY_DONE_COUNT_SQL), start, end, read_category_done_count);
}

Result<bool> history_has_done_between(db::Connection& c, int64_t start, int64_t end) {
  // The unary plus keeps SQLite on the time index; the status index would
  // make it visit every done row ever recorded.
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT 1 FROM reminder_history WHERE scheduled_at >= "
                                          "?1 AND scheduled_at < ?2 AND +status = 'done' "
                                          "LIMIT 1"));
  IVL_TRY(st.bind(1, start));
  IVL_TRY(st.bind(2, end));
  // The answer is simply whether a first row exists.
  return st.step();
}

namespace {

// The view points into memory SQLite owns and is good only until the statement steps again or is
// finalized. The text is fetched before the byte count, so that the count describes the UTF-8
// form.
std::string_view text_of(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : "";
}

}  // namespace

Result<bool> scan_done_history(
    db::Connection& c, int64_t end,
    const std::function<void(std::string_view title, int64_t when)>& on_done) {
  // The unary plus keeps SQLite off the time index; the rows are those of
  // "scheduled_at >= ?1 AND scheduled_at < ?2".
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT title, scheduled_at, acted_at, status FROM "
                                          "reminder_history WHERE +scheduled_at >= ?1 AND "
                                          "+scheduled_at < ?2"));
  // The lower bound matches history_between(0, end), so rows planned before 1970 stay out of both.
  IVL_TRY(st.bind(1, int64_t{0}));
  IVL_TRY(st.bind(2, end));
  std::string last_status;
  bool last_done = false;
  for (;;) {
    IVL_ASSIGN_OR_RETURN(const bool row, st.step());
    if (!row) return true;
    sqlite3_stmt* raw = st.raw();
    sqlite3_value* title = sqlite3_column_value(raw, 0);
    sqlite3_value* at = sqlite3_column_value(raw, 1);
    sqlite3_value* acted = sqlite3_column_value(raw, 2);
    sqlite3_value* status = sqlite3_column_value(raw, 3);
    const int acted_type = sqlite3_value_type(acted);
    // Types are tested before text_of is called, since asking SQLite for text would convert a
    // number instead of refusing it. This runs ahead of the done filter, so an unsuitable value in
    // a row that isn't done also ends the scan with false.
    if (sqlite3_value_type(title) != SQLITE_TEXT || sqlite3_value_type(at) != SQLITE_INTEGER ||
        (acted_type != SQLITE_INTEGER && acted_type != SQLITE_NULL) ||
        sqlite3_value_type(status) != SQLITE_TEXT) {
      return false;
    }
    const std::string_view title_text = text_of(title);
    const std::string_view status_text = text_of(status);
    if (!db::is_valid_utf8(title_text)) return false;
    // Runs of one status are common; a new one is checked once.
    if (status_text != last_status) {
      if (!db::is_valid_utf8(status_text)) return false;
      // Copied into a string because status_text stops being valid at the next step, while this
      // has to be compared with the following row.
      last_status = status_text;
      last_done = status_text == "done";
    }
    if (!last_done) continue;
    // The title view lasts only for this call, so a callback that keeps it must copy it. The range
    // tests the planned time, so the instant passed on can lie past the end: with end 1200, a row
    // planned at 1000 and acted on at 1300 reports 1300.
    on_done(title_text,
            acted_type == SQLITE_INTEGER ? sqlite3_value_int64(acted) : sqlite3_value_int64(at));
  }
}

Result<std::vector<FocusSession>> focus_sessions_between(db::Connection& c, int64_t start,
                                                         int64_t end) {
  return range_query<FocusSession>(c, std::string(FOCUS_SESSION_SELECT_SQL), start, end,
                                   read_focus_session_row);
}

// Title and category are copied from the reminder into the row, so later edits to the reminder
// don't alter what was recorded.
Result<std::optional<int64_t>> history_record_occurrence(db::Connection& c, const Reminder& r,
                                                         int64_t scheduled_at,
                                                         HistoryStatus status) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("INSERT OR IGNORE INTO reminder_history (reminder_id, "
                                          "category_id, title, scheduled_at, status) VALUES "
                                          "(?1, ?2, ?3, ?4, ?5)"));
  IVL_TRY(st.bind(1, r.id));
  IVL_TRY(st.bind(2, r.categoryId));
  IVL_TRY(st.bind(3, r.title));
  IVL_TRY(st.bind(4, scheduled_at));
  IVL_TRY(st.bind(5, history_status_text(status)));
  // OR IGNORE also skips a row that breaks a NOT NULL or CHECK constraint, so an empty answer can
  // come from those as well as from a duplicate.
  IVL_TRY(st.run());
  // An ignored insert leaves the last row id of some earlier insert in
  // place, so only the change count tells whether this one wrote a row.
  if (c.changes() != 1) return std::optional<int64_t>{};
  return std::optional<int64_t>{c.last_insert_rowid()};
}

// Queued and shown are refused with an error before any SQL runs. Snoozed is accepted, but the row
// is left without an end time, so due_snoozes won't return it; history_snooze is the call that
// stores one. An id with no row changes nothing and isn't reported.
Status history_set_status(db::Connection& c, int64_t id, HistoryStatus status, int64_t acted_at) {
  switch (status) {
    case HistoryStatus::Done:
    case HistoryStatus::Dismissed:
    case HistoryStatus::Snoozed:
    case HistoryStatus::Missed:
      break;
    default:
      return Err{"an occurrence cannot be set to \"" + std::string(history_status_text(status)) +
                 "\" by hand"};
  }
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("UPDATE reminder_history SET status=?2, acted_at=?3, "
                                          "snoozed_until=NULL WHERE id=?1"));
  IVL_TRY(st.bind(1, id));
  IVL_TRY(st.bind(2, history_status_text(status)));
  IVL_TRY(st.bind(3, acted_at));
  return st.run();
}

// The count is raised inside the UPDATE, so no earlier read is needed. Snoozing again replaces the
// end time and counts once more: after two calls a row that began at 0 holds 2 and the later
// call's end. The current status is not checked.
Status history_snooze(db::Connection& c, int64_t id, int64_t until, int64_t acted_at) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("UPDATE reminder_history SET status='snoozed', "
                                          "snoozed_until=?2, acted_at=?3, "
                                          "snooze_count=snooze_count+1 WHERE id=?1"));
  IVL_TRY(st.bind(1, id));
  IVL_TRY(st.bind(2, until));
  IVL_TRY(st.bind(3, acted_at));
  return st.run();
}

// Leaving the snoozed status takes the row out of due_snoozes and into open_occurrences. The
// snooze count, acted_at and first display time are kept.
Status history_requeue(db::Connection& c, int64_t id) {
  IVL_ASSIGN_OR_RETURN(
      auto st, c.prepare("UPDATE reminder_history SET status='queued', snoozed_until=NULL WHERE "
                         "id=?1"));
  IVL_TRY(st.bind(1, id));
  return st.run();
}

Result<std::vector<HistoryEntry>> open_occurrences(db::Connection& c) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT " + std::string(HISTORY_COLS) +
                                          " FROM reminder_history WHERE status IN "
                                          "('queued','shown') ORDER BY scheduled_at"));
  return collect_entries(st);
}

// The end is inclusive: a snooze until 500 is due when now is 500. A NULL end never compares as
// true, so such rows are skipped. Reading changes nothing, so the same rows come back until their
// status or end time is updated.
Result<std::vector<HistoryEntry>> due_snoozes(db::Connection& c, int64_t now) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT " + std::string(HISTORY_COLS) +
                                          " FROM reminder_history WHERE status='snoozed' AND "
                                          "snoozed_until <= ?1 ORDER BY snoozed_until"));
  IVL_TRY(st.bind(1, now));
  return collect_entries(st);
}

// COALESCE keeps the earliest time: shown at 900 and again at 1400, the row still says 900. The
// status test stops a late call from reopening an occurrence already done, dismissed, missed or
// snoozed.
Status history_mark_shown(db::Connection& c, int64_t id, int64_t now) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("UPDATE reminder_history SET status='shown', "
                                          "displayed_at=COALESCE(displayed_at, ?2) WHERE id=?1 "
                                          "AND status IN ('queued','shown')"));
  IVL_TRY(st.bind(1, id));
  IVL_TRY(st.bind(2, now));
  return st.run();
}

// Values are stored as given; the order of the two times is not checked here. The flag is written
// as 1 or 0, which read_focus_session_row turns back into a bool.
Status insert_focus_session(db::Connection& c, std::string_view kind, int64_t started_at,
                            int64_t ended_at, int64_t planned_minutes, bool completed) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("INSERT INTO focus_sessions (kind, started_at, "
                                          "ended_at, planned_minutes, completed) VALUES "
                                          "(?1,?2,?3,?4,?5)"));
  IVL_TRY(st.bind(1, kind));
  IVL_TRY(st.bind(2, started_at));
  IVL_TRY(st.bind(3, ended_at));
  IVL_TRY(st.bind(4, planned_minutes));
  IVL_TRY(st.bind(5, int64_t{completed ? 1 : 0}));
  return st.run();
}

}  // namespace ivlora
