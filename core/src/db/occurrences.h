// History entries as the agenda and the statistics look at them: which
// reminder, when, how often snoozed and with what status. A range of days
// can hold a hundred thousand entries, so only these columns are read, and
// each status text is kept once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/model.h"
#include "db/sqlite.h"

namespace ivlora {

struct Occurrence {
  int64_t scheduledAt = 0;
  int64_t reminderId = 0;  // meaningful only with hasReminder
  int64_t snoozeCount = 0;
  uint32_t status = 0;  // index into OccurrenceList::statuses
  bool hasReminder = false;
};

struct OccurrenceList {
  std::vector<Occurrence> rows;       // earliest first
  std::vector<std::string> statuses;  // the distinct status texts, as stored
  // What each of them reads as; none for a text that is no status.
  std::vector<std::optional<HistoryStatus>> kinds;

  const std::string& status_of(const Occurrence& o) const { return statuses[o.status]; }
  std::optional<HistoryStatus> kind_of(const Occurrence& o) const { return kinds[o.status]; }
  // Whether a status index stands for this status.
  std::vector<bool> statuses_equal_to(HistoryStatus kind) const;
};

// The entries history_between(start, end) answers, in the same order, read
// with only the columns used here. A value in them that history_between's
// reader would refuse makes this answer what history_between answers (its
// error); the columns not read here are not looked at.
Result<OccurrenceList> read_occurrences(db::Connection& c, int64_t start, int64_t end);

}  // namespace ivlora
