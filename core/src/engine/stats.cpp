/*
 * Computes the progress numbers for a window of local days ending today, then writes them as JSON.
 * One history query and one focus query cover the window, and their rows are cut into days along
 * local midnights. The week's totals and the streak build on those days, the streak asking the
 * database only about days before the window. Today's completion instead plans the enabled
 * reminders afresh and joins them with the recorded entries. The first failing read ends the
 * computation with its error.
 */
#include "engine/stats.h"

#include <algorithm>
#include <string_view>

#include "db/history.h"
#include "db/json_write.h"
#include "db/store.h"
#include "engine/agenda.h"
#include "schedule/recurrence.h"
#include "schedule/saturate.h"

namespace ivlora {

namespace {

// How far back the streak looks: today and 365 days before it.
constexpr int64_t kStreakDays = 365;

// Two binary searches find the elements whose key lies in [start, end), so `sorted` must be
// ascending by that key. The pointers hold only while the vector is unchanged. An empty or
// reversed range gives an empty slice.
template <class T, class Key>
std::pair<const T*, const T*> slice_by(const std::vector<T>& sorted, Key key, int64_t start,
                                       int64_t end) {
  const T* b = sorted.data();
  const T* e = b + sorted.size();
  auto less = [&](const T& v, int64_t t) { return key(v) < t; };
  const T* lo = std::lower_bound(b, e, start, less);
  const T* hi = end > start ? std::lower_bound(lo, e, end, less) : lo;
  return {lo, hi};
}

}  // namespace

// Zero and negative requests become 1, so the window holds at least today and compute_stats can
// read bounds.back() without a check.
int64_t clamp_stats_days(std::optional<int64_t> days) {
  if (!days) return 7;
  return std::clamp<int64_t>(*days, 1, 60);
}

int64_t rounded_percent(int64_t part, int64_t whole) {
  if (whole <= 0) return 0;
  // Adding half of `whole` first rounds a half up: 1 of 8 is (100 + 4) / 8 = 13. The product is
  // taken in 128 bits, as `part` times 100 may not fit in 64.
  const __int128 r = (static_cast<__int128>(part) * 100 + whole / 2) / whole;
  if (r > kInt64Max) return kInt64Max;
  if (r < kInt64Min) return kInt64Min;
  return static_cast<int64_t>(r);
}

Result<StatsReply> compute_stats(db::Connection& c, const Settings& s,
                                 std::optional<int64_t> days_arg, int64_t now) {
  const int64_t size = clamp_stats_days(days_arg);
  const LocalDate today = local_date_of(now);
  // Today is one of the `size` days: a size of 7 starts six days back and puts today at index 6.
  const LocalDate oldest = add_days(today, -(size - 1));
  ZoneCache cache;

  // The days of the window share one history query and one focus query.
  const RangeBounds range = local_range_bounds(oldest, size, &cache);
  const auto& bounds = range.days;
  IVL_ASSIGN_OR_RETURN(const auto history, read_occurrences(c, range.lo, range.hi));
  IVL_ASSIGN_OR_RETURN(auto sessions, focus_sessions_between(c, range.lo, range.hi));
  auto scheduled = [](const Occurrence& h) { return h.scheduledAt; };
  // Statuses are read as stored, byte for byte.
  const auto is_done = history.statuses_equal_to(HistoryStatus::Done);
  const auto is_dismissed = history.statuses_equal_to(HistoryStatus::Dismissed);
  const auto is_missed = history.statuses_equal_to(HistoryStatus::Missed);
  // A focus session belongs to the day it ended in, so one running past midnight counts for the
  // later day.
  auto ended = [](const FocusSession& f) { return f.endedAt; };

  StatsReply reply;
  reply.days.reserve(static_cast<size_t>(size));
  std::vector<bool> day_has_done_entry(static_cast<size_t>(size), false);
  for (int64_t d = 0; d < size; ++d) {
    StatsDay day;
    day.date = format_date(add_days(oldest, d));
    const auto [hb, he] = slice_by(history.rows, scheduled, bounds[d].first, bounds[d].second);
    for (const Occurrence* h = hb; h != he; ++h) {
      if (is_done[h->status]) ++day.done;
      if (is_dismissed[h->status]) ++day.dismissed;
      if (is_missed[h->status]) ++day.missed;
      // Independent of the status: an entry snoozed once and then done raises both counts.
      if (h->snoozeCount > 0) ++day.snoozed;
    }
    day_has_done_entry[d] = day.done > 0;
    const auto [fb, fe] = slice_by(sessions, ended, bounds[d].first, bounds[d].second);
    for (const FocusSession* f = fb; f != fe; ++f) {
      if (f->kind == "focus" && f->completed) {
        ++day.focusSessions;
        day.focusMinutes = sat_add(day.focusMinutes, f->plannedMinutes);
      }
    }
    reply.days.push_back(std::move(day));
  }

  // Today's occurrences that count.
  {
    const auto [tb, te] =
        slice_by(history.rows, scheduled, bounds.back().first, bounds.back().second);
    const DayOccurrences occurrences(tb, te);
    IVL_ASSIGN_OR_RETURN(auto reminders, fetch_reminders_for_rules(c));
    int64_t done = 0, pending = 0, total = 0;
    for (const auto& r : reminders) {
      if (!r.enabled) continue;
      const auto rule = rule_from_reminder(r, s);
      if (!rule) continue;
      for (const auto& li : times_on_day(*rule, today, &cache)) {
        const Occurrence* h = occurrences.find(r.id, li.unix);
        // Without an entry, a time still ahead is pending, while one at or before now counts
        // nowhere, not even in the total.
        if (!h) {
          if (li.unix > now) {
            ++pending;
            ++total;
          }
          continue;
        }
        const auto kind = history.kind_of(*h);
        if (kind == HistoryStatus::Suppressed) continue;
        // Dismissed and missed entries raise only the total: one done, one dismissed and one still
        // ahead give total 3, done 1, pending 1 and 33 percent.
        ++total;
        if (kind == HistoryStatus::Done) {
          ++done;
        } else if (kind == HistoryStatus::Shown || kind == HistoryStatus::Queued ||
                   kind == HistoryStatus::Snoozed) {
          ++pending;
        }
      }
    }
    // The lookup above never finds entries without a reminder, so nothing is counted twice here.
    for (const Occurrence* h = tb; h != te; ++h) {
      if (is_done[h->status] && !h->hasReminder) {
        ++done;
        ++total;
      }
    }
    reply.todayTotal = total;
    reply.todayDone = done;
    reply.todayPending = pending;
    reply.todayPercent = rounded_percent(done, total);
  }

  // The last seven days of the window (or all of a shorter one).
  {
    const size_t n = std::min<size_t>(7, reply.days.size());
    int64_t done = 0, closed = 0;
    for (size_t i = reply.days.size() - n; i < reply.days.size(); ++i) {
      const StatsDay& d = reply.days[i];
      done = sat_add(done, d.done);
      // Entries still open leave the percentage alone: 6 done, 1 dismissed and 1 missed give 6 of
      // 8, or 75.
      closed = sat_add(closed, sat_add(d.done, sat_add(d.dismissed, d.missed)));
      reply.weekFocusMinutes = sat_add(reply.weekFocusMinutes, d.focusMinutes);
      reply.weekFocusSessions = sat_add(reply.weekFocusSessions, d.focusSessions);
    }
    reply.weekConsistency = rounded_percent(done, closed);
  }

  // Streak: days with a done occurrence, counted back from today by the day
  // of the scheduled time; an empty today does not break it.
  {
    int64_t streak = 0;
    for (int64_t k = 0; k <= kStreakDays; ++k) {
      bool any;
      if (k < size) {
        // Flags run oldest first: with a size of 7, k = 0 reads index 6 and k = 6 index 0. Each
        // older day costs one query, until the first empty one ends the loop.
        any = day_has_done_entry[static_cast<size_t>(size - 1 - k)];
      } else {
        const auto [start, end] = local_day_bounds(add_days(today, -k), &cache);
        IVL_ASSIGN_OR_RETURN(any, history_has_done_between(c, start, end));
      }
      if (any) {
        ++streak;
      } else if (k != 0) {
        break;
      }
    }
    reply.streakDays = streak;
  }

  // Done per category over seven days, whatever the window, by the category
  // recorded with each occurrence.
  {
    // Six days back plus today makes seven, even when the window is a single day.
    const int64_t start = local_day_bounds(add_days(today, -6), &cache).first;
    const int64_t end = bounds.back().second;
    IVL_ASSIGN_OR_RETURN(const auto counts, category_done_counts(c, start, end));
    for (const auto& [category, done] : counts) {
      reply.byCategory.push_back(CategoryDone{category, done});
    }
  }
  return reply;
}

std::string write_stats_json(const StatsReply& r) {
  std::string out;
  json_write::Object j(out);
  json_write::put_array(j.key("days"), r.days, [](std::string& o, const auto& d) {
    json_write::Object day(o);
    day.field("date", d.date);
    day.field("done", d.done);
    day.field("dismissed", d.dismissed);
    day.field("snoozed", d.snoozed);
    day.field("missed", d.missed);
    day.field("focusMinutes", d.focusMinutes);
    day.field("focusSessions", d.focusSessions);
    day.close();
  });
  j.field("todayTotal", r.todayTotal);
  j.field("todayDone", r.todayDone);
  j.field("todayPending", r.todayPending);
  j.field("todayPercent", r.todayPercent);
  j.field("weekConsistency", r.weekConsistency);
  j.field("streakDays", r.streakDays);
  j.field("weekFocusMinutes", r.weekFocusMinutes);
  j.field("weekFocusSessions", r.weekFocusSessions);
  json_write::put_array(j.key("byCategory"), r.byCategory, [](std::string& o, const auto& cd) {
    json_write::Object cat(o);
    cat.field("categoryId", cd.categoryId);
    cat.field("done", cd.done);
    cat.close();
  });
  j.close();
  return out;
}

}  // namespace ivlora
