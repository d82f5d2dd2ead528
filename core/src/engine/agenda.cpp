#include "engine/agenda.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>

#include "db/json_write.h"
#include "db/model.h"
#include "db/store.h"
#include "schedule/recurrence.h"
#include "schedule/saturate.h"

namespace ivlora {

namespace {

constexpr int kIntervalType = static_cast<int>(RecurrenceType::Interval);

bool before_time(const Occurrence* o, int64_t t) { return o->scheduledAt < t; }

// Written straight into the reply: a calendar month of a thousand
// reminders is tens of thousands of lines.
void put_item(std::string& out, const AgendaItem& i) {
  json_write::Object j(out);
  j.field("reminderId", i.reminderId);
  j.field("title", i.title);
  j.field("categoryId", i.categoryId);
  j.field("gradientId", i.gradientId);
  j.field("kind", i.kind);
  j.field("at", i.at);
  j.field("status", i.status);
  j.field("doneCount", i.doneCount);
  j.field("totalCount", i.totalCount);
  j.field("intervalMinutes", i.intervalMinutes);
  j.field("nextAt", i.nextAt);
  j.field("icon", i.icon);
  j.close();
}

void put_items(std::string& out, const std::vector<AgendaItem>& items) {
  json_write::put_array(out, items, put_item);
}

}  // namespace

std::pair<int64_t, int64_t> local_day_bounds(LocalDate date, ZoneCache* cache) {
  return {resolve_local_time(date, TimeOfDay{}, cache).unix,
          resolve_local_time(add_days(date, 1), TimeOfDay{}, cache).unix};
}

RangeBounds local_range_bounds(LocalDate first, int64_t days, ZoneCache* cache) {
  RangeBounds r{{}, kInt64Max, kInt64Min};
  r.days.reserve(static_cast<size_t>(std::max<int64_t>(days, 0)));
  for (int64_t d = 0; d < days; ++d) {
    r.days.push_back(local_day_bounds(add_days(first, d), cache));
    r.lo = std::min(r.lo, r.days.back().first);
    r.hi = std::max(r.hi, r.days.back().second);
  }
  return r;
}

LocalDate local_date_of(int64_t unix) {
  if (const auto li = local_from_unix(unix)) return li->date;
  return LocalDate{std::chrono::days{floor_div(unix, 86400)}};
}

DayOccurrences::DayOccurrences(const Occurrence* begin, const Occurrence* end) {
  keys_.reserve(static_cast<size_t>(end - begin));
  for (const Occurrence* h = begin; h != end; ++h) {
    if (h->hasReminder) keys_.push_back(Key{h->reminderId, h->scheduledAt, h});
  }
  // Stable, so that of two equal keys the one met first is found first.
  std::stable_sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) {
    return a.reminder != b.reminder ? a.reminder < b.reminder : a.at < b.at;
  });
}

const Occurrence* DayOccurrences::find(int64_t reminder_id, int64_t scheduled_at) const {
  auto it =
      std::lower_bound(keys_.begin(), keys_.end(), std::pair{reminder_id, scheduled_at},
                       [](const Key& k, const std::pair<int64_t, int64_t>& v) {
                         return k.reminder != v.first ? k.reminder < v.first : k.at < v.second;
                       });
  if (it == keys_.end() || it->reminder != reminder_id || it->at != scheduled_at) return nullptr;
  return it->entry;
}

namespace {

// Whether the agenda lists a planned instant of a reminder: not when it lies
// before the reminder was last saved, unless it happened all the same.
bool agenda_lists_time(int64_t t, const Reminder& r, bool happened) {
  return t >= r.updatedAt || happened;
}

// An enabled reminder with a rule, prepared once for the days of a range:
// the rule and the times of day it fires at.
struct AgendaReminder {
  const Reminder* reminder;
  ScheduleRule rule;
  std::vector<TimeOfDay> times;
};

// The history of a range grouped by the position of its reminder in the
// prepared list, each group in history order. Entries of other reminders
// or of none are left out: the agenda never looks for them.
class RangeOccurrences {
 public:
  RangeOccurrences(const OccurrenceList& list, const std::vector<AgendaReminder>& reminders);

  const std::string& status_of(const Occurrence& o) const { return list_->status_of(o); }
  std::optional<HistoryStatus> kind_of(const Occurrence& o) const { return list_->kind_of(o); }

  // What a search of the day [start, end) of the history finds for
  // reminders[i] at an instant: the first entry scheduled exactly then,
  // provided that lies within the day. The instants mostly come in ascending
  // order (as a day's planned instants do), so a cursor walks the group
  // instead of searching it each time.
  class DayCursor {
   public:
    DayCursor(const RangeOccurrences& range, size_t i, int64_t start, int64_t end);
    const Occurrence* find(int64_t at);

   private:
    using It = std::vector<const Occurrence*>::const_iterator;
    It begin_, end_, it_;
    int64_t start_, stop_;
    int64_t last_;
  };

 private:
  const OccurrenceList* list_;
  std::vector<uint32_t> begin_;  // group i is entries_[begin_[i], begin_[i + 1])
  std::vector<const Occurrence*> entries_;
};

// The reminders the agenda looks at, in the given order.
std::vector<AgendaReminder> agenda_reminders(const std::vector<Reminder>& reminders,
                                             const Settings& s) {
  std::vector<AgendaReminder> out;
  out.reserve(reminders.size());
  for (const auto& r : reminders) {
    if (!r.enabled) continue;
    auto rule = rule_from_reminder(r, s);
    if (!rule) continue;
    std::vector<TimeOfDay> times = rule_day_times(*rule);
    out.push_back(AgendaReminder{&r, std::move(*rule), std::move(times)});
  }
  return out;
}

RangeOccurrences::RangeOccurrences(const OccurrenceList& list,
                                   const std::vector<AgendaReminder>& reminders)
    : list_(&list) {
  // The group of a reminder id: a table indexed by id where the ids are
  // small (rowids usually are), else a sorted list.
  constexpr uint32_t kNone = UINT32_MAX;
  int64_t max_id = 0;
  bool small = true;
  for (const auto& r : reminders) {
    small = small && r.reminder->id >= 0;
    max_id = std::max(max_id, r.reminder->id);
  }
  small = small && max_id <= 4 * static_cast<int64_t>(reminders.size()) + 4096;
  std::vector<uint32_t> by_small_id;
  std::vector<std::pair<int64_t, uint32_t>> by_id;
  if (small) {
    by_small_id.assign(static_cast<size_t>(max_id) + 1, kNone);
    for (uint32_t i = 0; i < reminders.size(); ++i) {
      by_small_id[static_cast<size_t>(reminders[i].reminder->id)] = i;
    }
  } else {
    by_id.reserve(reminders.size());
    for (uint32_t i = 0; i < reminders.size(); ++i) {
      by_id.emplace_back(reminders[i].reminder->id, i);
    }
    std::sort(by_id.begin(), by_id.end());
  }
  auto group_of = [&](int64_t id) {
    if (small) {
      return id >= 0 && id <= max_id ? by_small_id[static_cast<size_t>(id)] : kNone;
    }
    auto it = std::lower_bound(by_id.begin(), by_id.end(), std::pair{id, uint32_t{0}});
    return it != by_id.end() && it->first == id ? it->second : kNone;
  };

  std::vector<uint32_t> group(list.rows.size(), kNone);
  begin_.assign(reminders.size() + 1, 0);
  for (size_t k = 0; k < list.rows.size(); ++k) {
    const Occurrence& o = list.rows[k];
    if (!o.hasReminder) continue;
    group[k] = group_of(o.reminderId);
    if (group[k] != kNone) ++begin_[group[k] + 1];
  }
  for (size_t i = 1; i < begin_.size(); ++i) begin_[i] += begin_[i - 1];
  entries_.resize(begin_.back());
  std::vector<uint32_t> fill(begin_.begin(), begin_.end() - 1);
  for (size_t k = 0; k < list.rows.size(); ++k) {
    if (group[k] != kNone) entries_[fill[group[k]]++] = &list.rows[k];
  }
}

RangeOccurrences::DayCursor::DayCursor(const RangeOccurrences& range, size_t i, int64_t start,
                                       int64_t end)
    : begin_(range.entries_.begin() + range.begin_[i]),
      end_(range.entries_.begin() + range.begin_[i + 1]),
      start_(start),
      stop_(end),
      last_(start) {
  // Each group is in history order, which is by scheduled time.
  it_ = std::lower_bound(begin_, end_, start, before_time);
}

const Occurrence* RangeOccurrences::DayCursor::find(int64_t at) {
  if (at < start_ || at >= stop_) return nullptr;
  // An instant earlier than the one before: search again from the start.
  if (at < last_) it_ = std::lower_bound(begin_, end_, at, before_time);
  last_ = at;
  while (it_ != end_ && (*it_)->scheduledAt < at) ++it_;
  return it_ != end_ && (*it_)->scheduledAt == at ? *it_ : nullptr;
}

// A day's wall times as instants, each resolved once however many
// reminders share it.
class DayClock {
 public:
  DayClock(LocalDate date, ZoneCache* cache) : date_(date), cache_(cache) {}

  int64_t at(TimeOfDay t) {
    const auto m = static_cast<size_t>(t.minutes());
    if (!known_[m]) {
      unix_[m] = resolve_local_time(date_, t, cache_).unix;
      known_[m] = true;
    }
    return unix_[m];
  }

 private:
  LocalDate date_;
  ZoneCache* cache_;
  std::array<int64_t, 24 * 60> unix_{};
  std::bitset<24 * 60> known_;
};

// A line before it is written out: lines are made in reminder order and
// then put in time order, and each AgendaItem is built once, in place.
struct Line {
  uint32_t reminder;
  bool interval;
  int64_t at;
  const std::string* status;
  int64_t doneCount;
  int64_t totalCount;
  std::optional<int64_t> nextAt;
};

const std::string kUpcoming = "upcoming";
const std::string kPassed = "passed";
const std::string kSnoozed = "snoozed";

// The lines of the day [start, end) of `date`, sorted by instant.
std::vector<AgendaItem> agenda_for_day(const std::vector<AgendaReminder>& reminders,
                                       const RangeOccurrences& history, LocalDate date,
                                       int64_t start, int64_t end, int64_t now, ZoneCache* cache) {
  DayClock clock(date, cache);
  std::vector<Line> lines;
  // A listed instant and what the history holds for it.
  std::vector<std::pair<int64_t, const Occurrence*>> instants;
  for (uint32_t i = 0; i < reminders.size(); ++i) {
    const auto& [reminder, rule, times] = reminders[i];
    const Reminder& r = *reminder;
    if (times.empty() || !rule_fires_on(rule, date)) continue;
    // The day's instants as times_on_day gives them (two wall times that
    // land on the same instant count once), then those the agenda lists:
    // not before the reminder was last saved, unless they happened.
    instants.clear();
    RangeOccurrences::DayCursor occurrences(history, i, start, end);
    int64_t last = 0;
    for (size_t k = 0; k < times.size(); ++k) {
      const int64_t t = clock.at(times[k]);
      if (k > 0 && t == last) continue;
      last = t;
      const Occurrence* h = occurrences.find(t);
      if (agenda_lists_time(t, r, h != nullptr)) instants.emplace_back(t, h);
    }
    if (instants.empty()) continue;

    if (rule.type == kIntervalType) {
      Line line{i, true, 0, nullptr, 0, static_cast<int64_t>(instants.size()), std::nullopt};
      bool snoozed = false;
      for (const auto& [t, h] : instants) {
        if (h) {
          const auto kind = history.kind_of(*h);
          if (kind == HistoryStatus::Done) ++line.doneCount;
          if (kind == HistoryStatus::Snoozed) snoozed = true;
        }
        if (!line.nextAt && t > now) line.nextAt = t;
      }
      line.status = snoozed ? &kSnoozed : (line.nextAt ? &kUpcoming : &kPassed);
      line.at = line.nextAt ? *line.nextAt : instants.back().first;
      lines.push_back(line);
      continue;
    }
    for (const auto& [t, h] : instants) {
      const std::string* status = h ? &history.status_of(*h) : (t > now ? &kUpcoming : &kPassed);
      const bool done = h && history.kind_of(*h) == HistoryStatus::Done;
      lines.push_back(Line{i, false, t, status, done ? 1 : 0, 1,
                           t > now ? std::optional<int64_t>(t) : std::nullopt});
    }
  }
  // By instant; equal instants keep the order in which their lines were
  // made.
  std::vector<std::pair<int64_t, uint32_t>> order(lines.size());
  for (uint32_t k = 0; k < lines.size(); ++k) order[k] = {lines[k].at, k};
  std::sort(order.begin(), order.end());
  std::vector<AgendaItem> items(lines.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    const Line& line = lines[order[k].second];
    const Reminder& r = *reminders[line.reminder].reminder;
    AgendaItem& it = items[k];
    it.reminderId = r.id;
    it.title = r.title;
    it.categoryId = r.categoryId;
    it.gradientId = r.gradientId;
    it.kind = line.interval ? "interval" : "single";
    it.at = line.at;
    it.status = *line.status;
    it.doneCount = line.doneCount;
    it.totalCount = line.totalCount;
    if (line.interval) it.intervalMinutes = r.intervalMinutes;
    it.nextAt = line.nextAt;
    it.icon = r.icon;
  }
  return items;
}

}  // namespace

Result<std::vector<AgendaItem>> build_day_agenda(db::Connection& c, const Settings& s,
                                                 LocalDate date, int64_t now) {
  IVL_ASSIGN_OR_RETURN(auto days, collect_range_agenda(c, s, date, 1, now));
  return std::move(days.front().items);
}

Result<std::vector<AgendaDay>> collect_range_agenda(db::Connection& c, const Settings& s,
                                                    LocalDate first, int64_t days, int64_t now) {
  std::vector<AgendaDay> out;
  if (days <= 0) return out;
  // Every day reads the same rows under the same lock, so the reminders are
  // read once and the history of the whole range in one query, then cut
  // into days along the same local midnights.
  ZoneCache cache;
  const RangeBounds bounds = local_range_bounds(first, days, &cache);
  IVL_ASSIGN_OR_RETURN(const auto history, read_occurrences(c, bounds.lo, bounds.hi));
  IVL_ASSIGN_OR_RETURN(const auto reminders, fetch_reminders_for_rules(c));
  // The rules are the same on every day.
  const std::vector<AgendaReminder> planned = agenda_reminders(reminders, s);
  const RangeOccurrences grouped(history, planned);
  out.reserve(bounds.days.size());
  for (int64_t d = 0; d < days; ++d) {
    const LocalDate date = add_days(first, d);
    const auto [start, end] = bounds.days[d];
    out.push_back(AgendaDay{date, agenda_for_day(planned, grouped, date, start, end, now, &cache)});
  }
  return out;
}

std::string write_agenda_items_json(const std::vector<AgendaItem>& items) {
  std::string out;
  put_items(out, items);
  return out;
}

std::string write_agenda_days_json(const std::vector<AgendaDay>& days) {
  // A line is about 200 bytes: one allocation instead of a dozen regrowths
  // of a text of megabytes.
  size_t lines = 0;
  for (const auto& d : days) lines += d.items.size();
  std::string out;
  out.reserve(64 * days.size() + 200 * lines);
  json_write::put_array(out, days, [](std::string& o, const AgendaDay& d) {
    json_write::Object day(o);
    day.field("date", format_date(d.date));
    put_items(day.key("items"), d.items);
    day.close();
  });
  return out;
}

}  // namespace ivlora
