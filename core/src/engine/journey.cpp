#include "engine/journey.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/history.h"
#include "db/json_write.h"
#include "db/store.h"
#include "engine/agenda.h"
#include "schedule/localtime.h"
#include "schedule/saturate.h"

namespace ivlora {

std::optional<int64_t> reached_milestone(int64_t days_together) {
  if (days_together >= 365) return days_together / 365 * 365;
  static constexpr std::array<int64_t, 9> kMilestones = {1, 3, 7, 14, 30, 60, 100, 180, 365};
  std::optional<int64_t> best;
  for (int64_t m : kMilestones) {
    if (m <= days_together) best = m;
  }
  return best;
}

namespace {

// What the journey keeps of the done entries: how many, the local date of
// each (acted on, else planned), and how often each title was done.
struct DoneTally {
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
  };
  int64_t count = 0;
  std::vector<int64_t> dates;
  std::unordered_map<std::string, int64_t, Hash, std::equal_to<>> per_title;

  void add(std::string_view title, int64_t when) {
    ++count;
    auto it = per_title.find(title);
    if (it == per_title.end()) it = per_title.emplace(std::string(title), 0).first;
    ++it->second;
    // An instant without a local date is skipped. Only distinct dates
    // count, and entries of one day mostly come together: a date equal to
    // the one before is not kept twice.
    if (const auto li = local_from_unix(when)) {
      const int64_t date = li->date.time_since_epoch().count();
      if (dates.empty() || dates.back() != date) dates.push_back(date);
    }
  }
};

}  // namespace

Result<JourneyReply> compute_journey(db::Connection& c, const Settings& s, int64_t now) {
  JourneyReply reply;
  const LocalDate today = local_date_of(now);

  IVL_ASSIGN_OR_RETURN(auto first_use, first_use_time(c));
  // A first use "after now" means the clock was set back: today it is.
  const int64_t first = first_use && *first_use < now ? *first_use : now;
  const auto first_local = local_from_unix(first);
  const LocalDate first_day = first_local ? first_local->date : today;
  reply.firstDay = format_date(first_day);
  reply.daysTogether = std::max<int64_t>(0, days_between(first_day, today));

  const auto milestone = reached_milestone(reply.daysTogether);
  if (milestone && *milestone > s.lastLetter) reply.letter = milestone;

  const int64_t end = sat_add(now, 1);
  DoneTally tally;
  IVL_ASSIGN_OR_RETURN(const bool read,
                       scan_done_history(c, end, [&](std::string_view title, int64_t when) {
                         tally.add(title, when);
                       }));
  if (!read) {
    // A value the store's reader refuses: its own read then answers, error
    // and all.
    tally = DoneTally{};
    IVL_ASSIGN_OR_RETURN(const auto history, history_between(c, 0, end));
    for (const auto& h : history) {
      if (h.status == "done") tally.add(h.title, h.actedAt.value_or(h.scheduledAt));
    }
  }
  reply.remindersDone = tally.count;
  std::vector<int64_t>& dates = tally.dates;
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  reply.daysShowedUp = static_cast<int64_t>(dates.size());
  int64_t run = 0;
  for (size_t i = 0; i < dates.size(); ++i) {
    run = (i > 0 && dates[i] - dates[i - 1] == 1) ? run + 1 : 1;
    reply.bestStreak = std::max(reply.bestStreak, run);
  }

  for (const auto& [title, count] : tally.per_title) {
    // Most often wins; among equals the bytewise smallest title.
    if (!reply.topReminder || count > reply.topReminderCount ||
        (count == reply.topReminderCount && title < *reply.topReminder)) {
      reply.topReminder = title;
      reply.topReminderCount = count;
    }
  }

  IVL_ASSIGN_OR_RETURN(auto sessions, focus_sessions_between(c, 0, end));
  for (const auto& f : sessions) {
    if (f.kind != "focus" || !f.completed) continue;
    ++reply.focusSessions;
    const int64_t secs = std::max<int64_t>(0, sat_sub(f.endedAt, f.startedAt));
    reply.focusMinutes = sat_add(reply.focusMinutes, secs / 60);
  }
  return reply;
}

std::string write_journey_json(const JourneyReply& r) {
  std::string out;
  json_write::Object j(out);
  j.field("firstDay", r.firstDay);
  j.field("daysTogether", r.daysTogether);
  j.field("letter", r.letter);
  j.field("remindersDone", r.remindersDone);
  j.field("daysShowedUp", r.daysShowedUp);
  j.field("bestStreak", r.bestStreak);
  j.field("focusMinutes", r.focusMinutes);
  j.field("focusSessions", r.focusSessions);
  j.field("topReminder", r.topReminder);
  j.field("topReminderCount", r.topReminderCount);
  j.close();
  return out;
}

}  // namespace ivlora
