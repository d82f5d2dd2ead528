/*
 * Reads and writes the rows behind reminders, categories and settings. Reads prepare a SELECT on
 * the caller's connection, bind its parameters and turn each row into a struct through
 * map_reminder_row or read_category_row, which go by column position, so the select lists and
 * these mappers must change together. A column of the wrong class fails the whole read, except for
 * the two JSON lists, whose bad content reads as empty. Planning works through next_fire_at: NULL
 * on an enabled reminder means it still needs a time, and a stored time makes it due once reached.
 * Writes of several steps run in a savepoint or transaction.
 */
#include "db/store.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace ivlora {

namespace {

using nlohmann::json;

// Every SELECT built here shares one column list, in the order map_reminder_row expects. The text
// that follows must name the table as r, the alias the columns use.
std::string with_cols(std::string_view before, std::string_view after) {
  std::string s(before);
  s += REMINDER_COLS;
  s += after;
  return s;
}

// Runs the statement to its end. No rows give an empty vector, while an error in any row drops
// those already read. What read returns must own its data, since the next step invalidates the
// row's text.
template <class T, class F>
Result<std::vector<T>> collect(db::Statement& st, F read) {
  std::vector<T> out;
  for (;;) {
    IVL_ASSIGN_OR_RETURN(const bool row, st.step());
    if (!row) return out;
    IVL_ASSIGN_OR_RETURN(auto v, read(st));
    out.push_back(std::move(v));
  }
}

// The text of a column, without copying it, when it is valid UTF-8 text;
// anything else goes through get_text, whose error is the one to report.
Result<std::string_view> text_view(const db::Statement& st, int col) {
  // The view points into SQLite's memory and holds only until the statement is stepped, reset or
  // released, so callers parse it before moving on.
  if (col < st.column_count() && st.column_type(col) == SQLITE_TEXT) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), col));
    const int n = sqlite3_column_bytes(st.raw(), col);
    const std::string_view v = p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
    if (db::is_valid_utf8(v)) return v;
  }
  // get_text makes the same checks, so it fails on the same column and supplies the message.
  auto copied = st.get_text(col);
  if (!copied.ok()) return std::move(copied).take_err();
  return Err{"column " + std::to_string(col) + " could not be read"};  // not reached
}

}  // namespace

namespace store_detail {

// The two JSON list columns are the only lenient reads: anything but a clean
// list of the right element type reads as an empty list.
std::vector<std::string> parse_time_list_json(std::string_view text) {
  // With exceptions off, broken JSON gives a discarded value, which is not an array and so reads
  // as empty. One wrong element empties the whole list: ["08:00",5] gives no times rather than
  // one.
  const json v = json::parse(text.begin(), text.end(), nullptr, false);
  std::vector<std::string> out;
  if (!v.is_array()) return {};
  for (const auto& e : v) {
    if (!e.is_string()) return {};
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::vector<uint8_t> parse_day_list_json(std::string_view text) {
  const json v = json::parse(text.begin(), text.end(), nullptr, false);
  std::vector<uint8_t> out;
  if (!v.is_array()) return {};
  for (const auto& e : v) {
    // is_number_integer is true for unsigned values as well, so this test has to come first; the
    // branch below then sees the numbers written with a minus sign.
    if (e.is_number_unsigned()) {
      const auto u = e.get_ref<const json::number_unsigned_t&>();
      // Checked before the cast, which would turn 256 into day 0.
      if (u > 255) return {};
      out.push_back(static_cast<uint8_t>(u));
    } else if (e.is_number_integer()) {
      const auto i = e.get_ref<const json::number_integer_t&>();
      if (i < 0 || i > 255) return {};
      out.push_back(static_cast<uint8_t>(i));
    } else {
      return {};
    }
  }
  return out;
}

// Every reminder row is read this way, and the full parser costs more than
// the rest of the row together. The store itself writes these lists
// compactly (["08:00","20:30"], [0,4]); that form is read here directly,
// and anything else (blanks, escapes, non-ASCII text, numbers out of range,
// text that is not JSON at all) goes to the full parser, so the results are
// the same in every case.
std::vector<std::string> parse_time_list(std::string_view text) {
  // Traced for ["08:00","20:30"], 17 characters: the first text runs from 2 to 6, the quote at 7
  // closes it and the comma is at 8; the second runs from 10 to 14, and after its quote i is 16,
  // the final bracket, which ends the list. Each fallback hands over the whole text again, so
  // entries gathered so far do not matter.
  const size_t n = text.size();
  if (n < 2 || text[0] != '[' || text[n - 1] != ']') return parse_time_list_json(text);
  std::vector<std::string> out;
  size_t i = 1;
  if (i == n - 1) return out;
  for (;;) {
    // A trailing comma lands here with i on the final bracket, so the full parser gets to refuse
    // the list.
    if (text[i] != '"') return parse_time_list_json(text);
    const size_t begin = ++i;
    while (i < n - 1) {
      const auto ch = static_cast<unsigned char>(text[i]);
      if (ch == '"') break;
      if (ch < 0x20 || ch > 0x7E || ch == '\\') return parse_time_list_json(text);
      ++i;
    }
    // The closing quote has to come before the final bracket; in ["08:00] the scan reaches the
    // bracket without finding one.
    if (i >= n - 1) return parse_time_list_json(text);
    out.emplace_back(text.substr(begin, i - begin));
    ++i;  // the closing quote
    if (i == n - 1) return out;
    if (text[i] != ',') return parse_time_list_json(text);
    ++i;
  }
}

std::vector<uint8_t> parse_day_list(std::string_view text) {
  // For [0,4] the loop reads 0 at index 1, passes the comma, reads 4 at index 3 and stops at the
  // bracket at index 4.
  const size_t n = text.size();
  if (n < 2 || text[0] != '[' || text[n - 1] != ']') return parse_day_list_json(text);
  std::vector<uint8_t> out;
  size_t i = 1;
  if (i == n - 1) return out;
  for (;;) {
    // 0, or up to three digits without a leading zero, at most 255.
    const size_t begin = i;
    unsigned v = 0;
    // Stopping at three digits keeps v at 999 or less. In [1000] the scan takes 100, then finds a
    // 0 where a comma should be and falls back.
    while (i < n - 1 && text[i] >= '0' && text[i] <= '9' && i - begin < 3) {
      v = v * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    const size_t digits = i - begin;
    // JSON forbids leading zeros, so [07] must not be accepted as 7 here; the full parser turns it
    // into an empty list.
    if (digits == 0 || v > 255 || (digits > 1 && text[begin] == '0')) {
      return parse_day_list_json(text);
    }
    out.push_back(static_cast<uint8_t>(v));
    if (i == n - 1) return out;
    if (text[i] != ',') return parse_day_list_json(text);
    ++i;
  }
}

}  // namespace store_detail

// Columns 0 to 20 are read by position, following REMINDER_COLS. NULL is accepted only where the
// field is optional, and a flag is true for any integer but 0.
Result<Reminder> map_reminder_row(const db::Statement& st) {
  Reminder r;
  IVL_ASSIGN_OR_RETURN(r.id, st.get_int(0));
  IVL_ASSIGN_OR_RETURN(r.title, st.get_text(1));
  IVL_ASSIGN_OR_RETURN(r.description, st.get_text(2));
  IVL_ASSIGN_OR_RETURN(r.categoryId, st.get_opt_int(3));
  IVL_ASSIGN_OR_RETURN(r.recurrenceType, st.get_text(4));
  IVL_ASSIGN_OR_RETURN(r.scheduledDate, st.get_opt_text(5));
  // The views borrow the row's text and are parsed at once, which saves a copy of each list for
  // every reminder.
  IVL_ASSIGN_OR_RETURN(const std::string_view times, text_view(st, 6));
  r.scheduledTimes = store_detail::parse_time_list(times);
  IVL_ASSIGN_OR_RETURN(const std::string_view days, text_view(st, 7));
  r.recurrenceDays = store_detail::parse_day_list(days);
  IVL_ASSIGN_OR_RETURN(r.intervalMinutes, st.get_opt_int(8));
  IVL_ASSIGN_OR_RETURN(r.windowStart, st.get_opt_text(9));
  IVL_ASSIGN_OR_RETURN(r.windowEnd, st.get_opt_text(10));
  IVL_ASSIGN_OR_RETURN(r.gradientId, st.get_opt_text(11));
  IVL_ASSIGN_OR_RETURN(const int64_t enabled, st.get_int(12));
  r.enabled = enabled != 0;
  IVL_ASSIGN_OR_RETURN(r.snoozeDuration, st.get_opt_int(13));
  IVL_ASSIGN_OR_RETURN(r.nextFireAt, st.get_opt_int(14));
  IVL_ASSIGN_OR_RETURN(r.lastFiredAt, st.get_opt_int(15));
  IVL_ASSIGN_OR_RETURN(r.createdAt, st.get_int(16));
  IVL_ASSIGN_OR_RETURN(r.updatedAt, st.get_int(17));
  IVL_ASSIGN_OR_RETURN(r.snoozedUntil, st.get_opt_int(18));
  IVL_ASSIGN_OR_RETURN(r.icon, st.get_opt_text(19));
  IVL_ASSIGN_OR_RETURN(const int64_t ring, st.get_int(20));
  r.ringInQuiet = ring != 0;
  return r;
}

// Writes the compact form that parse_time_list reads without the full parser. Bytes that are not
// valid UTF-8 are replaced, where the default handler would throw.
std::string times_column_text(const std::vector<std::string>& times) {
  return json(times).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Days 0 and 4 become [0,4], and no days become [], both read directly by parse_day_list.
std::string days_column_text(const std::vector<uint8_t>& days) {
  json a = json::array();
  for (uint8_t d : days) a.push_back(static_cast<int>(d));
  return a.dump();
}

// The order must match CATEGORY_SELECT_SQL. A sort order stored as a real is an error here, and
// collect then fails the whole category list.
Result<Category> read_category_row(const db::Statement& st) {
  Category c;
  IVL_ASSIGN_OR_RETURN(c.id, st.get_int(0));
  IVL_ASSIGN_OR_RETURN(c.name, st.get_text(1));
  IVL_ASSIGN_OR_RETURN(c.icon, st.get_text(2));
  IVL_ASSIGN_OR_RETURN(c.gradientId, st.get_text(3));
  IVL_ASSIGN_OR_RETURN(const int64_t builtin, st.get_int(4));
  c.builtin = builtin != 0;
  IVL_ASSIGN_OR_RETURN(c.sortOrder, st.get_int(5));
  return c;
}

Result<std::vector<Reminder>> fetch_reminders(db::Connection& c) {
  IVL_ASSIGN_OR_RETURN(
      auto st,
      c.prepare(with_cols("SELECT ", " FROM reminders r ORDER BY r.enabled DESC, r.created_at")));
  return collect<Reminder>(st, map_reminder_row);
}

// An unknown id is not an error: the result is ok and holds an empty optional.
Result<std::optional<Reminder>> fetch_reminder(db::Connection& c, int64_t id) {
  IVL_ASSIGN_OR_RETURN(auto st,
                       c.prepare(with_cols("SELECT ", " FROM reminders r WHERE r.id = ?1")));
  IVL_TRY(st.bind(1, id));
  IVL_ASSIGN_OR_RETURN(const bool row, st.step());
  if (!row) return std::optional<Reminder>{};
  IVL_ASSIGN_OR_RETURN(auto r, map_reminder_row(st));
  return std::optional<Reminder>{std::move(r)};
}

Result<std::vector<Category>> fetch_categories(db::Connection& c) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare(CATEGORY_SELECT_SQL));
  return collect<Category>(st, read_category_row);
}

// Searches the full list, so the same SQL and mapper serve both reads. It therefore also fails
// when some other category's row cannot be read.
Result<std::optional<Category>> find_category(db::Connection& c, int64_t id) {
  IVL_ASSIGN_OR_RETURN(auto all, fetch_categories(c));
  for (auto& cat : all) {
    if (cat.id == id) return std::optional<Category>{std::move(cat)};
  }
  return std::optional<Category>{};
}

// Both writes or neither: a reminder switched off whose snoozed occurrences
// stayed snoozed would bring its card back.
Status store_reminder_enabled(db::Connection& c, int64_t id, bool enabled, int64_t now) {
  // Either way next_fire_at becomes NULL, so a reminder switched on turns up in
  // fetch_unplanned_reminders and gets a fresh time. Switching on also forgets the last firing;
  // switching off keeps it. An id that matches no row still succeeds.
  IVL_ASSIGN_OR_RETURN(auto sp, db::Savepoint::begin(c));
  {
    IVL_ASSIGN_OR_RETURN(
        auto st,
        c.prepare("UPDATE reminders SET enabled=?1, next_fire_at=NULL, last_fired_at=CASE WHEN "
                  "?1 = 1 THEN NULL ELSE last_fired_at END, updated_at=?2 WHERE id=?3"));
    IVL_TRY(st.bind(1, int64_t{enabled ? 1 : 0}));
    IVL_TRY(st.bind(2, now));
    IVL_TRY(st.bind(3, id));
    IVL_TRY(st.run());
  }
  // Only snoozed occurrences are closed; queued and shown ones keep their status.
  if (!enabled) {
    IVL_ASSIGN_OR_RETURN(auto st, c.prepare("UPDATE reminder_history SET status='dismissed', "
                                            "acted_at=?2 WHERE reminder_id=?1 AND "
                                            "status='snoozed'"));
    IVL_TRY(st.bind(1, id));
    IVL_TRY(st.bind(2, now));
    IVL_TRY(st.run());
  }
  // Each early return above leaves the savepoint unreleased, and its destructor then undoes
  // whatever had been written.
  return sp.release();
}

namespace {

// The reminder columns with the derived snoozedUntil (the one parenthesised
// subquery) read as NULL, so that map_reminder_row reads the rows unchanged.
const std::string& reminder_cols_without_snooze() {
  // Counts brackets to find where the subquery ends: in "a, (SELECT MAX(x) FROM t), b" the depth
  // goes 1, 2, 1, 0, giving "a, NULL, b". Putting NULL in its place keeps every later column at
  // its index. A list without the subquery is used unchanged. The text is built once, on first
  // use.
  static const std::string cols = [] {
    std::string c(REMINDER_COLS);
    const size_t open = c.find("(SELECT");
    if (open == std::string::npos) return c;
    int depth = 0;
    for (size_t i = open; i < c.size(); ++i) {
      if (c[i] == '(') ++depth;
      if (c[i] == ')' && --depth == 0) return c.replace(open, i - open + 1, "NULL");
    }
    return c;
  }();
  return cols;
}

// The tail goes into the SQL as it stands, so it must be fixed text, as both callers pass. The
// reminders come back with snoozedUntil empty, whatever the history holds.
Result<std::vector<Reminder>> read_rule_reminders(db::Connection& c, std::string_view tail) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT " + reminder_cols_without_snooze() +
                                          " FROM reminders r " + std::string(tail)));
  return collect<Reminder>(st, map_reminder_row);
}

// The columns of a re-plan: the rule columns with next_fire_at read as NULL
// by map_reminder_row, then the stored value and whether filling plans the
// row (enabled = 1).
const std::string& replan_cols() {
  // A stored time that is neither integer nor NULL would make map_reminder_row fail. Its own
  // column is therefore read as NULL and the raw value is added at the end, where read_replan_rows
  // can look at its class. The replacement must come before the addition, which contains the same
  // name.
  static const std::string cols = [] {
    std::string c = reminder_cols_without_snooze();
    const std::string_view col = "r.next_fire_at";
    if (const size_t at = c.find(col); at != std::string::npos) c.replace(at, col.size(), "NULL");
    return c + ", r.next_fire_at, r.enabled = 1";
  }();
  return cols;
}
// The two added columns follow the 21 that map_reminder_row reads, numbered 0 to 20. Both
// constants move if REMINDER_COLS gains or loses a column.
constexpr int kStoredNextCol = 21;
constexpr int kPlannedCol = 22;

}  // namespace

Result<std::vector<Reminder>> fetch_reminders_for_rules(db::Connection& c) {
  return read_rule_reminders(c, "ORDER BY r.enabled DESC, r.created_at");
}

// These are enabled reminders without a time, such as those left by store_reminder_enabled or
// clear_next_fire_times. The order of the rows is not fixed.
Result<std::vector<Reminder>> fetch_unplanned_reminders(db::Connection& c) {
  return read_rule_reminders(c, "WHERE r.enabled = 1 AND r.next_fire_at IS NULL");
}

Result<std::vector<ReplanRow>> read_replan_rows(db::Connection& c) {
  IVL_ASSIGN_OR_RETURN(auto st,
                       c.prepare("SELECT " + replan_cols() + " FROM reminders r ORDER BY r.id"));
  std::vector<ReplanRow> out;
  for (;;) {
    IVL_ASSIGN_OR_RETURN(const bool row, st.step());
    if (!row) return out;
    ReplanRow r;
    // Taken without a class check, so that a row which is not planned gets through even if its
    // other columns are malformed.
    r.id = sqlite3_column_int64(st.raw(), 0);
    switch (st.column_type(kStoredNextCol)) {
      case SQLITE_NULL: r.stored = ReplanRow::Stored::Null; break;
      case SQLITE_INTEGER:
        r.stored = ReplanRow::Stored::Integer;
        r.stored_value = sqlite3_column_int64(st.raw(), kStoredNextCol);
        break;
      // Reals, text and blobs are reported as Other instead of failing, so the caller can tell a
      // malformed time from a missing one.
      default: r.stored = ReplanRow::Stored::Other; break;
    }
    // The comparison gives NULL when enabled is NULL, hence the class check before the value.
    const bool planned = st.column_type(kPlannedCol) == SQLITE_INTEGER &&
                         sqlite3_column_int64(st.raw(), kPlannedCol) == 1;
    // Only these rows are decoded in full, so a malformed column fails the read here but not in a
    // disabled reminder.
    if (planned) {
      IVL_ASSIGN_OR_RETURN(Reminder rem, map_reminder_row(st));
      r.id = rem.id;
      r.reminder = std::move(rem);
    }
    out.push_back(std::move(r));
  }
}

// Passing no time stores NULL, which takes the reminder out of due_reminders and, if it is
// enabled, into fetch_unplanned_reminders.
Status set_next_fire(db::Connection& c, int64_t id, std::optional<int64_t> next) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("UPDATE reminders SET next_fire_at=?1 WHERE id=?2"));
  IVL_TRY(st.bind(1, next));
  IVL_TRY(st.bind(2, id));
  return st.run();
}

Status clear_next_fire_times(db::Connection& c) {
  return c.exec("UPDATE reminders SET next_fire_at = NULL WHERE next_fire_at IS NOT NULL");
}

// The limit is inclusive: a reminder planned for 1000 is due when now is 1000. The longest overdue
// comes first.
Result<std::vector<Reminder>> due_reminders(db::Connection& c, int64_t now) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare(with_cols("SELECT ", " FROM reminders r WHERE "
                                                              "r.enabled = 1 AND r.next_fire_at "
                                                              "IS NOT NULL AND r.next_fire_at <= "
                                                              "?1 ORDER BY r.next_fire_at")));
  IVL_TRY(st.bind(1, now));
  return collect<Reminder>(st, map_reminder_row);
}

// MIN skips NULL, so one empty side does not hide the other: a reminder at 500 and a snooze ending
// at 300 give 300, and without the snooze 500. With neither, the single row holds NULL and the
// result is empty.
Result<std::optional<int64_t>> next_planned_instant(db::Connection& c) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT MIN(t) FROM (SELECT MIN(next_fire_at) AS t "
                                          "FROM reminders WHERE enabled = 1 UNION ALL SELECT "
                                          "MIN(snoozed_until) AS t FROM reminder_history WHERE "
                                          "status = 'snoozed')"));
  IVL_ASSIGN_OR_RETURN(const bool row, st.step());
  if (!row) return std::optional<int64_t>{};
  return st.get_opt_int(0);
}

Status delete_reminder_row(db::Connection& c, int64_t id) {
  // One transaction: a reminder whose deletion failed after its open
  // occurrences were dismissed would otherwise live on with its cards gone.
  IVL_ASSIGN_OR_RETURN(auto sp, db::Savepoint::begin(c));
  {
    // Closes queued and shown occurrences too, unlike switching off, since nothing may stay open
    // for a reminder that is gone.
    IVL_ASSIGN_OR_RETURN(auto st, c.prepare("UPDATE reminder_history SET status='dismissed' WHERE "
                                            "reminder_id=?1 AND status IN "
                                            "('queued','shown','snoozed')"));
    IVL_TRY(st.bind(1, id));
    IVL_TRY(st.run());
  }
  {
    IVL_ASSIGN_OR_RETURN(auto st, c.prepare("DELETE FROM reminders WHERE id = ?1"));
    IVL_TRY(st.bind(1, id));
    IVL_TRY(st.run());
  }
  return sp.release();
}

// The result is empty both for an unknown id and for a reminder without a planned time;
// fetch_reminder tells the two apart.
Result<std::optional<int64_t>> reminder_next_fire(db::Connection& c, int64_t id) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT next_fire_at FROM reminders WHERE id = ?1"));
  IVL_TRY(st.bind(1, id));
  IVL_ASSIGN_OR_RETURN(const bool row, st.step());
  if (!row) return std::optional<int64_t>{};
  return st.get_opt_int(0);
}

Status insert_category(db::Connection& c, std::string_view name, std::string_view icon,
                       std::string_view gradient_id, int64_t now) {
  // The next place is worked out here, not in SQL: an imported sort order at
  // the top of the range would make SQLite's "+ 1" overflow into a real,
  // which no category read accepts afterwards.
  int64_t position = 1;
  {
    IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT MAX(sort_order) FROM categories"));
    IVL_ASSIGN_OR_RETURN(const bool row, st.step());
    if (row) {
      IVL_ASSIGN_OR_RETURN(const std::optional<int64_t> last, st.get_opt_int(0));
      // A highest order of 7 gives 8, and an empty table keeps 1. At the top of the range the new
      // category shares the last position instead of overflowing.
      if (last) position = *last < std::numeric_limits<int64_t>::max() ? *last + 1 : *last;
    }
  }
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("INSERT INTO categories (name, icon, gradient_id, "
                                          "builtin, sort_order, created_at) VALUES (?1, ?2, ?3, "
                                          "0, ?4, ?5)"));
  IVL_TRY(st.bind(1, name));
  IVL_TRY(st.bind(2, icon));
  IVL_TRY(st.bind(3, gradient_id));
  IVL_TRY(st.bind(4, position));
  IVL_TRY(st.bind(5, now));
  return st.run();
}

// Leaves the position, the builtin flag and the creation time alone. An unknown id changes nothing
// and still succeeds.
Status update_category(db::Connection& c, int64_t id, std::string_view name,
                       std::string_view icon, std::string_view gradient_id) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("UPDATE categories SET name = ?1, icon = ?2, "
                                          "gradient_id = ?3 WHERE id = ?4"));
  IVL_TRY(st.bind(1, name));
  IVL_TRY(st.bind(2, icon));
  IVL_TRY(st.bind(3, gradient_id));
  IVL_TRY(st.bind(4, id));
  return st.run();
}

// Has three answers: empty when there is no such category, otherwise whether it is built in.
Result<std::optional<bool>> category_builtin(db::Connection& c, int64_t id) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT builtin FROM categories WHERE id = ?1"));
  IVL_TRY(st.bind(1, id));
  IVL_ASSIGN_OR_RETURN(const bool row, st.step());
  if (!row) return std::optional<bool>{};
  IVL_ASSIGN_OR_RETURN(const int64_t builtin, st.get_int(0));
  return std::optional<bool>{builtin == 1};
}

// Does not look at the builtin flag, so a caller that has to keep built-in categories must ask
// category_builtin first.
Status delete_category_row(db::Connection& c, int64_t id) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("DELETE FROM categories WHERE id = ?1"));
  IVL_TRY(st.bind(1, id));
  return st.run();
}

// One statement sets both times, so a reminder is never recorded as fired while still due at its
// old time. updated_at stays, as firing is not an edit.
Status mark_fired(db::Connection& c, int64_t id, int64_t last_fired,
                  std::optional<int64_t> next_fire) {
  IVL_ASSIGN_OR_RETURN(
      auto st, c.prepare("UPDATE reminders SET last_fired_at=?1, next_fire_at=?2 WHERE id=?3"));
  IVL_TRY(st.bind(1, last_fired));
  IVL_TRY(st.bind(2, next_fire));
  IVL_TRY(st.bind(3, id));
  return st.run();
}

Result<Settings> load_settings(db::Connection& c) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT key, value FROM settings"));
  // Stored rows are laid over the defaults, so a setting without a row keeps its default. Rows
  // with an unknown key or text that is not JSON are passed over one by one.
  json obj = encode_settings(default_settings());
  for (;;) {
    IVL_ASSIGN_OR_RETURN(const bool row, st.step());
    if (!row) break;
    IVL_ASSIGN_OR_RETURN(const std::string key, st.get_text(0));
    IVL_ASSIGN_OR_RETURN(const std::string value, st.get_text(1));
    auto it = obj.find(key);
    if (it == obj.end()) continue;
    json parsed = json::parse(value, nullptr, false);
    if (parsed.is_discarded()) continue;
    *it = std::move(parsed);
  }
  // If the merged object is refused, every setting falls back to its default for this load, while
  // the stored rows stay as they are. Database errors are still returned to the caller.
  auto s = decode_settings(obj);
  if (!s.ok()) {
    std::fprintf(stderr, "[pavix] stored settings could not be read (%s); using the defaults\n",
                 s.error().c_str());
    return default_settings();
  }
  return s;
}

// Opens no transaction itself, so it can run inside a caller's. Each value is stored as JSON text,
// strings with their quotes, which is what load_settings parses.
Status write_settings_rows(db::Connection& c, const Settings& s) {
  const json obj = encode_settings(s);
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("INSERT INTO settings (key, value) VALUES (?1, ?2) ON "
                                          "CONFLICT(key) DO UPDATE SET value = excluded.value"));
  for (const auto& [key, value] : obj.items()) {
    // One statement serves all rows, and SQLite accepts new bindings after a step only once the
    // statement is reset.
    IVL_TRY(st.reset());
    IVL_TRY(st.bind(1, key));
    IVL_TRY(st.bind(2, value.dump(-1, ' ', false, json::error_handler_t::replace)));
    IVL_TRY(st.run());
  }
  return {};
}

// If any row fails, the early return destroys the guard and the earlier rows are rolled back. No
// transaction may be open on the connection when this is called.
Status save_settings(db::Connection& c, const Settings& s) {
  IVL_ASSIGN_OR_RETURN(auto tx, db::Transaction::begin(c));
  IVL_TRY(write_settings_rows(c, s));
  return tx.commit();
}

// Takes the earlier of the oldest category and the oldest reminder; empty when both tables are.
Result<std::optional<int64_t>> first_use_time(db::Connection& c) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT MIN(t) FROM (SELECT MIN(created_at) AS t FROM "
                                          "categories UNION ALL SELECT MIN(created_at) FROM "
                                          "reminders)"));
  IVL_ASSIGN_OR_RETURN(const bool row, st.step());
  if (!row) return std::optional<int64_t>{};
  return st.get_opt_int(0);
}

void checkpoint_wal(db::Connection& c) {
  // This runs as the program quits. Another connection in the middle of a
  // read (a backup being written) would hold the checkpoint in the busy
  // handler for the whole busy timeout; it is left to the next start
  // instead, which finds the log and carries on from it.
  int timeout_ms = 0;
  // Reads the current timeout so that it can be put back afterwards. The statement ends with this
  // block, so its read is over before the checkpoint starts.
  if (auto q = c.prepare("PRAGMA busy_timeout"); q.ok()) {
    if (auto row = q->step(); row.ok() && *row) {
      if (auto v = q->get_int(0); v.ok()) timeout_ms = static_cast<int>(*v);
    }
  }
  sqlite3_busy_timeout(c.raw(), 0);
  // TRUNCATE empties the log file when it succeeds. The outcome is ignored, because an unfinished
  // checkpoint loses nothing: the log keeps the committed data.
  if (auto st = c.prepare("PRAGMA wal_checkpoint(TRUNCATE)"); st.ok()) (void)st->run();
  sqlite3_busy_timeout(c.raw(), timeout_ms);
}

}  // namespace ivlora
