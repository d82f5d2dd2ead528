// The numbers behind the progress views: outcomes and focus time per day,
// today's completion, the week's consistency, the streak of days with
// something done, and done counts per category. Reads only; the caller takes
// the settings copy, then holds the database lock around the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/settings.h"
#include "db/sqlite.h"

namespace ivlora {

struct StatsDay {
  std::string date;  // "%Y-%m-%d"
  int64_t done = 0;
  int64_t dismissed = 0;
  int64_t snoozed = 0;  // entries snoozed at least once, whatever became of them
  int64_t missed = 0;
  int64_t focusMinutes = 0;  // planned minutes of completed focus phases
  int64_t focusSessions = 0;

  bool operator==(const StatsDay&) const = default;
};

struct CategoryDone {
  std::optional<int64_t> categoryId;  // none: recorded without a category
  int64_t done = 0;

  bool operator==(const CategoryDone&) const = default;
};

struct StatsReply {
  std::vector<StatsDay> days;  // oldest first, today last
  int64_t todayTotal = 0;
  int64_t todayDone = 0;
  int64_t todayPending = 0;
  int64_t todayPercent = 0;
  int64_t weekConsistency = 0;
  int64_t streakDays = 0;
  int64_t weekFocusMinutes = 0;
  int64_t weekFocusSessions = 0;
  std::vector<CategoryDone> byCategory;  // largest count first

  bool operator==(const StatsReply&) const = default;
};

// The window in days: 7 when none is given, else within 1..60.
int64_t clamp_stats_days(std::optional<int64_t> days);

// `part` of `whole` in percent, rounded half up in integers; 0 of nothing.
int64_t rounded_percent(int64_t part, int64_t whole);

// `days` is clamped here as well; `now` is Unix seconds.
Result<StatsReply> compute_stats(db::Connection& c, const Settings& s, std::optional<int64_t> days,
                                 int64_t now);

// Compact JSON, keys in the record order.
std::string write_stats_json(const StatsReply& r);

}  // namespace ivlora
