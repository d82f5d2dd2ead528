#include "db/occurrences.h"

#include <sqlite3.h>

#include <string>

#include "db/history.h"

namespace ivlora {

namespace {

class StatusPool {
 public:
  explicit StatusPool(OccurrenceList& list) : texts_(list.statuses), kinds_(list.kinds) {}

  // The index of a status text already seen.
  bool find(std::string_view text, uint32_t& index) {
    // Runs of one status are common; the last one found is tried first.
    if (last_ < texts_.size() && texts_[last_] == text) {
      index = last_;
      return true;
    }
    for (uint32_t i = 0; i < texts_.size(); ++i) {
      if (texts_[i] == text) {
        index = last_ = i;
        return true;
      }
    }
    return false;
  }

  uint32_t add(std::string_view text) {
    uint32_t i;
    if (find(text, i)) return i;
    texts_.emplace_back(text);
    kinds_.push_back(history_status_from_text(text));
    return last_ = static_cast<uint32_t>(texts_.size() - 1);
  }

 private:
  std::vector<std::string>& texts_;
  std::vector<std::optional<HistoryStatus>>& kinds_;
  uint32_t last_ = 0;
};

// The columns the agenda and the statistics use, read as map_history_row
// reads them. False when a value is not what that reader accepts.
bool read_row(sqlite3_stmt* st, StatusPool& pool, Occurrence& o) {
  // Each column is fetched once as a value: the statement's own column
  // functions each take the connection's error state in and out.
  sqlite3_value* reminder = sqlite3_column_value(st, 0);
  sqlite3_value* at = sqlite3_column_value(st, 1);
  sqlite3_value* snoozes = sqlite3_column_value(st, 2);
  sqlite3_value* status_value = sqlite3_column_value(st, 3);
  const int reminder_type = sqlite3_value_type(reminder);
  if ((reminder_type != SQLITE_INTEGER && reminder_type != SQLITE_NULL) ||
      sqlite3_value_type(at) != SQLITE_INTEGER || sqlite3_value_type(snoozes) != SQLITE_INTEGER ||
      sqlite3_value_type(status_value) != SQLITE_TEXT) {
    return false;
  }
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(status_value));
  const int n = sqlite3_value_bytes(status_value);
  const std::string_view status = p ? std::string_view(p, static_cast<size_t>(n)) : "";
  uint32_t index;
  if (!pool.find(status, index)) {
    // A text met for the first time is checked once; equal bytes later on
    // are as valid.
    if (!db::is_valid_utf8(status)) return false;
    index = pool.add(status);
  }
  o.hasReminder = reminder_type == SQLITE_INTEGER;
  o.reminderId = o.hasReminder ? sqlite3_value_int64(reminder) : 0;
  o.scheduledAt = sqlite3_value_int64(at);
  o.snoozeCount = sqlite3_value_int64(snoozes);
  o.status = index;
  return true;
}

// The straightforward read, for when the narrow one meets a value it does
// not accept: history_between then gives the answer, its error included.
Result<OccurrenceList> read_through_store(db::Connection& c, int64_t start, int64_t end) {
  IVL_ASSIGN_OR_RETURN(const auto entries, history_between(c, start, end));
  OccurrenceList out;
  StatusPool pool(out);
  out.rows.reserve(entries.size());
  for (const HistoryEntry& h : entries) {
    Occurrence o;
    o.hasReminder = h.reminderId.has_value();
    o.reminderId = h.reminderId.value_or(0);
    o.scheduledAt = h.scheduledAt;
    o.snoozeCount = h.snoozeCount;
    o.status = pool.add(h.status);
    out.rows.push_back(o);
  }
  return out;
}

}  // namespace

std::vector<bool> OccurrenceList::statuses_equal_to(HistoryStatus kind) const {
  std::vector<bool> out(kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) out[i] = kinds[i] == kind;
  return out;
}

Result<OccurrenceList> read_occurrences(db::Connection& c, int64_t start, int64_t end) {
  // history_between's WHERE and ORDER BY with only the columns used here.
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT reminder_id, scheduled_at, snooze_count, status "
                                          "FROM reminder_history WHERE scheduled_at >= ?1 AND "
                                          "scheduled_at < ?2 ORDER BY scheduled_at"));
  IVL_TRY(st.bind(1, start));
  IVL_TRY(st.bind(2, end));
  OccurrenceList out;
  StatusPool pool(out);
  for (;;) {
    IVL_ASSIGN_OR_RETURN(const bool row, st.step());
    if (!row) return out;
    Occurrence o;
    if (!read_row(st.raw(), pool, o)) {
      IVL_TRY(st.reset());
      return read_through_store(c, start, end);
    }
    out.rows.push_back(o);
  }
}

}  // namespace ivlora
