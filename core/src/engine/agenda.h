// The agenda: for one local day, every planned occurrence of every enabled
// reminder joined with what the history recorded for it. Nothing is stored;
// the caller holds the database lock and passes a settings copy and "now".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "db/occurrences.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "schedule/localtime.h"

namespace ivlora {

struct AgendaItem {
  int64_t reminderId = 0;
  std::string title;
  std::optional<int64_t> categoryId;
  std::optional<std::string> gradientId;  // the reminder's own; no category fallback
  std::string kind;                       // "single" or "interval"
  int64_t at = 0;
  std::string status;  // a history status, "upcoming" or "passed"
  int64_t doneCount = 0;
  int64_t totalCount = 0;
  std::optional<int64_t> intervalMinutes;  // interval lines only
  std::optional<int64_t> nextAt;
  std::optional<std::string> icon;

  bool operator==(const AgendaItem&) const = default;
};

struct AgendaDay {
  LocalDate date;
  std::vector<AgendaItem> items;

  bool operator==(const AgendaDay&) const = default;
};

// Local midnight starting `date` and the one starting the next date, so a
// day lasts 23, 24 or 25 hours where the offset changes.
std::pair<int64_t, int64_t> local_day_bounds(LocalDate date, ZoneCache* cache = nullptr);

// The bounds of `days` consecutive local days from `first`, and [lo, hi)
// covering all of them, so that a range's rows are read in one query and
// cut into days along the same midnights a query per day would use.
struct RangeBounds {
  std::vector<std::pair<int64_t, int64_t>> days;
  int64_t lo;
  int64_t hi;
};
RangeBounds local_range_bounds(LocalDate first, int64_t days, ZoneCache* cache = nullptr);

// The local date of an instant; the UTC date when it has no local one.
LocalDate local_date_of(int64_t unix);

// The history entries of one day looked up by reminder and scheduled
// instant. Where one pair occurs twice the earlier entry in the list counts;
// entries without a reminder are never found.
class DayOccurrences {
 public:
  // [begin, end): the day's slice of an OccurrenceList's rows.
  DayOccurrences(const Occurrence* begin, const Occurrence* end);

  const Occurrence* find(int64_t reminder_id, int64_t scheduled_at) const;

 private:
  struct Key {
    int64_t reminder;
    int64_t at;
    const Occurrence* entry;
  };
  std::vector<Key> keys_;
};

Result<std::vector<AgendaItem>> build_day_agenda(db::Connection& c, const Settings& s,
                                                 LocalDate date, int64_t now);

// One AgendaDay per date from `first` on; `days` is bounded by the caller.
// The first database error ends it, and then no day is answered.
Result<std::vector<AgendaDay>> collect_range_agenda(db::Connection& c, const Settings& s,
                                                    LocalDate first, int64_t days, int64_t now);

// Compact JSON: an array of lines; an array of {"date","items"}.
std::string write_agenda_items_json(const std::vector<AgendaItem>& items);
std::string write_agenda_days_json(const std::vector<AgendaDay>& days);

}  // namespace ivlora
