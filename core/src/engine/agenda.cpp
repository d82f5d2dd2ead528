#include "engine/agenda.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "db/store.h"
#include "schedule/recurrence.h"
#include "schedule/saturate.h"

namespace ivlora {

namespace {

using ojson = nlohmann::ordered_json;

constexpr int kIntervalType = static_cast<int>(RecurrenceType::Interval);

ojson opt(const std::optional<int64_t>& v) { return v ? ojson(*v) : ojson(nullptr); }
ojson opt(const std::optional<std::string>& v) { return v ? ojson(*v) : ojson(nullptr); }

ojson item_json(const AgendaItem& i) {
  ojson j;
  j["reminderId"] = i.reminderId;
  j["title"] = i.title;
  j["categoryId"] = opt(i.categoryId);
  j["gradientId"] = opt(i.gradientId);
  j["kind"] = i.kind;
  j["at"] = i.at;
  j["status"] = i.status;
  j["doneCount"] = i.doneCount;
  j["totalCount"] = i.totalCount;
  j["intervalMinutes"] = opt(i.intervalMinutes);
  j["nextAt"] = opt(i.nextAt);
  j["icon"] = opt(i.icon);
  return j;
}

ojson items_json(const std::vector<AgendaItem>& items) {
  ojson a = ojson::array();
  for (const auto& i : items) a.push_back(item_json(i));
  return a;
}

std::string dump(const ojson& j) {
  // Texts come from the store, which checked them; replacement only keeps a
  // stray byte from throwing.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

AgendaItem line_of(const Reminder& r, const char* kind) {
  AgendaItem it;
  it.reminderId = r.id;
  it.title = r.title;
  it.categoryId = r.categoryId;
  it.gradientId = r.gradientId;
  it.kind = kind;
  it.icon = r.icon;
  return it;
}

// The entries of `sorted` (by scheduledAt) with scheduledAt in [start, end).
std::pair<const Occurrence*, const Occurrence*> slice(const std::vector<Occurrence>& sorted,
                                                      int64_t start, int64_t end) {
  const Occurrence* b = sorted.data();
  const Occurrence* e = b + sorted.size();
  auto by_time = [](const Occurrence& h, int64_t t) { return h.scheduledAt < t; };
  const Occurrence* lo = std::lower_bound(b, e, start, by_time);
  const Occurrence* hi = end > start ? std::lower_bound(lo, e, end, by_time) : lo;
  return {lo, hi};
}

}  // namespace

std::pair<int64_t, int64_t> local_day_bounds(LocalDate date, ZoneCache* cache) {
  return {resolve_local_time(date, TimeOfDay{}, cache).unix,
          resolve_local_time(add_days(date, 1), TimeOfDay{}, cache).unix};
}

LocalDate local_date_of(int64_t unix) {
  if (const auto li = local_from_unix(unix)) return li->date;
  return LocalDate{std::chrono::days{floor_div(unix, 86400)}};
}

DayOccurrences::DayOccurrences(const OccurrenceList& list, const Occurrence* begin,
                               const Occurrence* end)
    : list_(&list) {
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

// Whether the agenda lists a planned instant: not before the reminder was
// last saved, unless it happened all the same.
bool listed(int64_t t, const Reminder& r, const DayOccurrences& history) {
  return t >= r.updatedAt || history.find(r.id, t) != nullptr;
}

}  // namespace

std::vector<int64_t> filter_agenda_times(const std::vector<int64_t>& instants, const Reminder& r,
                                         const DayOccurrences& history) {
  std::vector<int64_t> out;
  out.reserve(instants.size());
  for (int64_t t : instants) {
    if (listed(t, r, history)) out.push_back(t);
  }
  return out;
}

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

std::vector<AgendaItem> agenda_for_day(const std::vector<AgendaReminder>& reminders,
                                       const DayOccurrences& history, LocalDate date, int64_t now,
                                       ZoneCache* cache) {
  std::vector<AgendaItem> lines;
  std::vector<LocalInstant> planned;
  std::vector<int64_t> instants;
  for (const auto& [reminder, rule, times] : reminders) {
    const Reminder& r = *reminder;
    if (times.empty() || !rule_fires_on(rule, date)) continue;
    resolve_day_times(times, date, cache, planned);
    instants.clear();
    for (const auto& li : planned) {
      if (listed(li.unix, r, history)) instants.push_back(li.unix);
    }
    if (instants.empty()) continue;

    if (rule.type == kIntervalType) {
      AgendaItem it = line_of(r, "interval");
      bool snoozed = false;
      std::optional<int64_t> next;
      for (int64_t t : instants) {
        if (const Occurrence* h = history.find(r.id, t)) {
          const std::string& status = history.status_of(*h);
          if (status == "done") ++it.doneCount;
          if (status == "snoozed") snoozed = true;
        }
        if (!next && t > now) next = t;
      }
      it.totalCount = static_cast<int64_t>(instants.size());
      it.status = snoozed ? "snoozed" : (next ? "upcoming" : "passed");
      it.at = next ? *next : instants.back();
      it.nextAt = next;
      it.intervalMinutes = r.intervalMinutes;
      lines.push_back(std::move(it));
      continue;
    }
    for (int64_t t : instants) {
      AgendaItem it = line_of(r, "single");
      const Occurrence* h = history.find(r.id, t);
      it.status = h ? history.status_of(*h) : (t > now ? "upcoming" : "passed");
      it.at = t;
      if (t > now) it.nextAt = t;
      it.doneCount = it.status == "done" ? 1 : 0;
      it.totalCount = 1;
      lines.push_back(std::move(it));
    }
  }
  // Sorted through an index, so that each line moves once.
  std::vector<uint32_t> order(lines.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return lines[a].at < lines[b].at; });
  std::vector<AgendaItem> sorted;
  sorted.reserve(lines.size());
  for (uint32_t i : order) sorted.push_back(std::move(lines[i]));
  return sorted;
}

Result<std::vector<AgendaItem>> build_day_agenda(db::Connection& c, const Settings& s,
                                                 LocalDate date, int64_t now) {
  ZoneCache cache;
  const auto [start, end] = local_day_bounds(date, &cache);
  IVL_ASSIGN_OR_RETURN(const auto history, read_occurrences(c, start, end));
  IVL_ASSIGN_OR_RETURN(const auto reminders, fetch_reminders_for_rules(c));
  return agenda_for_day(agenda_reminders(reminders, s), DayOccurrences(history), date, now, &cache);
}

Result<std::vector<AgendaDay>> collect_range_agenda(db::Connection& c, const Settings& s,
                                                    LocalDate first, int64_t days, int64_t now) {
  std::vector<AgendaDay> out;
  if (days <= 0) return out;
  // Every day reads the same rows under the same lock, so the reminders are
  // read once and the history of the whole range in one query, then cut
  // into days along the same local midnights.
  ZoneCache cache;
  std::vector<std::pair<int64_t, int64_t>> bounds;
  bounds.reserve(static_cast<size_t>(days));
  int64_t lo = kInt64Max;
  int64_t hi = kInt64Min;
  for (int64_t d = 0; d < days; ++d) {
    bounds.push_back(local_day_bounds(add_days(first, d), &cache));
    lo = std::min(lo, bounds.back().first);
    hi = std::max(hi, bounds.back().second);
  }
  IVL_ASSIGN_OR_RETURN(const auto history, read_occurrences(c, lo, hi));
  IVL_ASSIGN_OR_RETURN(const auto reminders, fetch_reminders_for_rules(c));
  // The rules are the same on every day.
  const std::vector<AgendaReminder> planned = agenda_reminders(reminders, s);
  out.reserve(bounds.size());
  for (int64_t d = 0; d < days; ++d) {
    const auto [b, e] = slice(history.rows, bounds[d].first, bounds[d].second);
    const LocalDate date = add_days(first, d);
    out.push_back(
        AgendaDay{date, agenda_for_day(planned, DayOccurrences(history, b, e), date, now, &cache)});
  }
  return out;
}

std::string write_agenda_items_json(const std::vector<AgendaItem>& items) {
  return dump(items_json(items));
}

std::string write_agenda_days_json(const std::vector<AgendaDay>& days) {
  ojson a = ojson::array();
  for (const auto& d : days) {
    ojson j;
    j["date"] = format_date(d.date);
    j["items"] = items_json(d.items);
    a.push_back(std::move(j));
  }
  return dump(a);
}

}  // namespace ivlora
