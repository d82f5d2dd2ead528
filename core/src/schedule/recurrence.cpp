#include "schedule/recurrence.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "db/store.h"
#include "db/validate.h"
#include "schedule/saturate.h"

namespace ivlora {

namespace {

constexpr int kOnce = static_cast<int>(RecurrenceType::Once);
constexpr int kDaily = static_cast<int>(RecurrenceType::Daily);
constexpr int kWeekly = static_cast<int>(RecurrenceType::Weekly);
constexpr int kInterval = static_cast<int>(RecurrenceType::Interval);

// How far next_occurrence looks: the day before `after` and 400 more.
constexpr int64_t kSearchDays = 400;

bool has_day(const std::vector<uint8_t>& days, int weekday) {
  return std::find(days.begin(), days.end(), static_cast<uint8_t>(weekday)) != days.end();
}

}  // namespace

std::optional<ScheduleRule> rule_from_reminder(const Reminder& r, const Settings& s) {
  const auto type = parse_recurrence_type(r.recurrenceType);
  if (!type) return std::nullopt;

  ScheduleRule rule;
  rule.type = *type;
  if (r.scheduledDate) rule.date = parse_local_date(*r.scheduledDate);
  rule.times.reserve(r.scheduledTimes.size());
  for (const auto& t : r.scheduledTimes) {
    if (auto parsed = parse_hhmm(t)) rule.times.push_back(*parsed);
  }
  rule.days = r.recurrenceDays;

  const auto own_start = r.windowStart ? parse_hhmm(*r.windowStart) : std::nullopt;
  const auto own_end = r.windowEnd ? parse_hhmm(*r.windowEnd) : std::nullopt;
  if (own_start && own_end) {
    rule.windowStart = *own_start;
    rule.windowEnd = *own_end;
  } else if (rule.type == kInterval && s.workingEnabled) {
    if (rule.days.empty()) rule.days = s.workingDays;
    const auto ws = parse_hhmm(s.workingStart);
    const auto we = parse_hhmm(s.workingEnd);
    if (ws && we && *ws < *we) {
      rule.windowStart = *ws;
      rule.windowEnd = *we;
    }
  }

  if (r.intervalMinutes) {
    const int64_t v = *r.intervalMinutes;
    constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
    rule.intervalMinutes = static_cast<uint32_t>(v < 1 ? 1 : (v > kMax ? kMax : v));
  }
  return rule;
}

bool rule_fires_on(const ScheduleRule& rule, LocalDate date) {
  if (rule.type == kOnce) return rule.date && *rule.date == date;
  if (rule.date && date < *rule.date) return false;
  if (rule.type == kDaily) return true;
  if (rule.type == kWeekly) return has_day(rule.days, weekday_of(date));
  if (rule.type == kInterval) return rule.days.empty() || has_day(rule.days, weekday_of(date));
  return false;
}

std::vector<TimeOfDay> rule_day_times(const ScheduleRule& rule) {
  std::vector<TimeOfDay> times;
  if (rule.type == kOnce || rule.type == kDaily || rule.type == kWeekly) {
    times = rule.times;
  } else if (rule.type == kInterval) {
    const int64_t start = rule.windowStart.minutes();
    int64_t end = rule.windowEnd.minutes();
    if (end <= start) end = 23 * 60 + 59;
    const int64_t step = rule.intervalMinutes == 0 ? 1 : rule.intervalMinutes;
    for (int64_t m = start + step; m <= end; m += step) {
      times.push_back(TimeOfDay{static_cast<int>(m / 60), static_cast<int>(m % 60)});
    }
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

void resolve_day_times(const std::vector<TimeOfDay>& times, LocalDate date, ZoneCache* cache,
                       std::vector<LocalInstant>& out) {
  out.clear();
  out.reserve(times.size());
  for (const auto& t : times) {
    LocalInstant li = resolve_local_time(date, t, cache);
    // Two wall times inside one gap land on the same instant.
    if (!out.empty() && out.back().unix == li.unix) continue;
    out.push_back(li);
  }
}

std::vector<LocalInstant> times_on_day(const ScheduleRule& rule, LocalDate date, ZoneCache* cache) {
  std::vector<LocalInstant> out;
  if (!rule_fires_on(rule, date)) return out;
  resolve_day_times(rule_day_times(rule), date, cache, out);
  return out;
}

std::optional<int64_t> next_occurrence(const ScheduleRule& rule, const LocalInstant& after,
                                       ZoneCache* cache) {
  const LocalDate first = add_days(after.date, -1);
  // Days that cannot hold an occurrence are skipped without being looked at:
  // a one-time rule has only its date, and no rule occurs before its date.
  int64_t from = 0;
  int64_t to = kSearchDays;
  if (rule.type == kOnce) {
    if (!rule.date) return std::nullopt;
    const int64_t at = days_between(first, *rule.date);
    if (at < 0 || at > kSearchDays) return std::nullopt;
    from = to = at;
  } else if (rule.date) {
    from = std::max<int64_t>(0, days_between(first, *rule.date));
  } else if (rule.type == kWeekly && rule.days.empty()) {
    return std::nullopt;
  }
  // The times of day are the same on every day the rule fires.
  const std::vector<TimeOfDay> times = rule_day_times(rule);
  if (times.empty()) return std::nullopt;
  std::vector<LocalInstant> day;
  for (int64_t i = from; i <= to; ++i) {
    const LocalDate date = add_days(first, i);
    if (!rule_fires_on(rule, date)) continue;
    resolve_day_times(times, date, cache, day);
    for (const auto& li : day) {
      if (li.unix > after.unix) return li.unix;
    }
  }
  return std::nullopt;
}

std::optional<int64_t> next_occurrence(const Reminder& r, const Settings& s,
                                       const LocalInstant& after, ZoneCache* cache) {
  const auto rule = rule_from_reminder(r, s);
  if (!rule) return std::nullopt;
  return next_occurrence(*rule, after, cache);
}

LocalInstant next_fire_base(const Reminder& r, const std::optional<ScheduleRule>& rule,
                            const LocalInstant& now, ZoneCache* cache) {
  if (!is_once(r.recurrenceType)) return now;
  if (r.lastFiredAt) return local_from_unix(*r.lastFiredAt).value_or(now);
  if (rule && rule->date) return resolve_local_time(add_days(*rule->date, -1), TimeOfDay{}, cache);
  return now;
}

namespace {

Status write_next_fire(db::Connection& c, const Settings& s, const LocalInstant& now,
                       const std::vector<Reminder>& due) {
  ZoneCache cache;
  for (const auto& r : due) {
    const auto rule = rule_from_reminder(r, s);
    std::optional<int64_t> next;
    if (rule) next = next_occurrence(*rule, next_fire_base(r, rule, now, &cache), &cache);
    // The row was read because its next_fire_at is NULL; writing NULL again
    // would only cost a write on every scheduler pass.
    if (!next) continue;
    IVL_TRY(set_next_fire(c, r.id, next));
  }
  return {};
}

}  // namespace

Status fill_next_fire(db::Connection& c, const Settings& s, const LocalInstant& now) {
  IVL_ASSIGN_OR_RETURN(auto due, fetch_unplanned_reminders(c));
  if (due.empty()) return {};

  // Many reminders are planned in one go; a savepoint lets their updates
  // share one commit (one write of the log instead of one per row) and nests
  // inside a transaction the caller may hold. It is released on a failure
  // too: the rows written before it stay, as they would statement by
  // statement.
  IVL_ASSIGN_OR_RETURN(auto sp, db::Savepoint::begin(c));
  Status written = write_next_fire(c, s, now, due);
  Status released = sp.release();
  return written.ok() ? std::move(released) : std::move(written);
}

namespace {

// Leaves the table as clearing every next_fire_at and then filling would:
// each enabled reminder gets its next time (or NULL), every other row NULL.
// Only rows whose value changes are written: a re-plan after a clock jump
// or a change of working hours moves few of them, and every write also
// moves the row in the (enabled, next_fire_at) index. One pass over the
// table in rowid order, the order in which filling after a clear meets the
// rows, so that of two rows that do not read the same one is reported.
// Only rows that filling would read go through the strict reader.
Status replan_changed_rows(db::Connection& c, const Settings& s, const LocalInstant& now) {
  IVL_ASSIGN_OR_RETURN(const auto rows, read_replan_rows(c));
  std::vector<std::pair<int64_t, std::optional<int64_t>>> changed;
  ZoneCache cache;
  for (const ReplanRow& row : rows) {
    std::optional<int64_t> next;
    if (row.reminder) {
      const auto rule = rule_from_reminder(*row.reminder, s);
      if (rule) {
        next = next_occurrence(*rule, next_fire_base(*row.reminder, rule, now, &cache), &cache);
      }
    }
    if (!row.stored_next_is(next)) changed.emplace_back(row.id, next);
  }
  for (const auto& [id, next] : changed) IVL_TRY(set_next_fire(c, id, next));
  return {};
}

}  // namespace

Status reschedule_all(db::Connection& c, const Settings& s, const LocalInstant& now) {
  // One commit for all the rows, as in fill_next_fire.
  IVL_ASSIGN_OR_RETURN(auto sp, db::Savepoint::begin(c));
  Status st = replan_changed_rows(c, s, now);
  if (!st.ok()) {
    // Clearing first would have forgotten every planned time before the
    // failure; no old time may outlive it here either. The next fill plans
    // them afresh.
    (void)clear_next_fire_times(c);
    (void)sp.release();
    return st;
  }
  return sp.release();
}

std::pair<bool, int64_t> quiet_window(const Settings& s, const LocalInstant& now) {
  const bool paused = s.pausedUntil && now.unix < *s.pausedUntil;
  const int64_t paused_until = s.pausedUntil.value_or(0);
  if (!s.quietEnabled) return {paused, paused_until};
  const auto start = parse_hhmm(s.quietStart);
  const auto end = parse_hhmm(s.quietEnd);
  if (!start || !end || *start == *end) return {paused, paused_until};

  const int64_t t = now.second_of_day;
  const int64_t a = int64_t{start->minutes()} * 60;
  const int64_t b = int64_t{end->minutes()} * 60;
  const bool inside = a < b ? (a <= t && t < b) : (t >= a || t < b);
  if (!inside) return {paused, paused_until};

  int64_t until = sat_add(now.unix, 86400);
  for (int d = 0; d <= 2; ++d) {
    const LocalInstant e = resolve_local_time(add_days(now.date, d), *end);
    if (e.unix > now.unix) {
      until = e.unix;
      break;
    }
  }
  if (paused && *s.pausedUntil > until) until = *s.pausedUntil;
  return {true, until};
}

}  // namespace ivlora
