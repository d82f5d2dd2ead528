// The agenda and the statistics read a range's history once, with only the
// columns they use, and prepare each reminder's rule once. Here they are
// held against the plain way of computing them, written out step by step:
// one history query per day through the store, every reminder read through
// the store, a linear search for each occurrence. Same store, same answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/history.h"
#include "db/store.h"
#include "engine/agenda.h"
#include "engine/journey.h"
#include "engine/stats.h"
#include "schedule/recurrence.h"
#include "time/engine_fixture.h"
#include "time/zone_support.h"

namespace ivlora {
namespace {

using testing::ymd;

// The seeded history is laid out around this date, from 80 days before it to one day after.
const LocalDate kToday = ymd(2026, 6, 17);

// ---- The plain way ----

std::pair<int64_t, int64_t> bounds_of(LocalDate d) {
  // The end is the next day's midnight and not start + 86400, so days of 23 or 25 hours get their
  // true length.
  return {resolve_local_time(d, TimeOfDay{}).unix,
          resolve_local_time(add_days(d, 1), TimeOfDay{}).unix};
}

// Returns the first match in the order of the list, or null if there is none. The pointer refers
// into `day` and is good only as long as that vector lives unchanged. An entry without a reminder
// never matches, since an empty optional is not equal to any id.
const HistoryEntry* first_entry(const std::vector<HistoryEntry>& day, int64_t reminder,
                                int64_t at) {
  for (const auto& h : day) {
    if (h.reminderId == reminder && h.scheduledAt == at) return &h;
  }
  return nullptr;
}

// Computes one day's agenda: loads the day's history and the reminders, expands each enabled rule
// into instants, turns these into one line for an interval reminder or one line per instant for
// the others, then sorts by time. A failed query returns its error at once.
Result<std::vector<AgendaItem>> plain_day_agenda(db::Connection& c, const Settings& s,
                                                 LocalDate date, int64_t now) {
  const auto [start, end] = bounds_of(date);
  IVL_ASSIGN_OR_RETURN(const auto history, history_between(c, start, end));
  IVL_ASSIGN_OR_RETURN(const auto reminders, fetch_reminders(c));
  std::vector<AgendaItem> lines;
  for (const auto& r : reminders) {
    if (!r.enabled) continue;
    const auto rule = rule_from_reminder(r, s);
    if (!rule) continue;
    std::vector<int64_t> instants;
    for (const auto& li : times_on_day(*rule, date)) {
      // A time equal to the save time stays in. An earlier one needs an entry of this reminder at
      // exactly that instant: after a save at 10:00, a planned 08:00 shows up only if it was
      // recorded.
      if (li.unix >= r.updatedAt || first_entry(history, r.id, li.unix))
        instants.push_back(li.unix);
    }
    // The interval branch takes instants.back(), which must not be called on an empty list.
    if (instants.empty()) continue;
    // Fills in what both kinds of line share. It holds a reference to r and is used only within
    // this turn of the loop.
    auto line = [&r](const char* kind) {
      AgendaItem it;
      it.reminderId = r.id;
      it.title = r.title;
      it.categoryId = r.categoryId;
      it.gradientId = r.gradientId;
      it.kind = kind;
      it.icon = r.icon;
      return it;
    };
    if (rule->type == static_cast<int>(RecurrenceType::Interval)) {
      AgendaItem it = line("interval");
      it.totalCount = static_cast<int64_t>(instants.size());
      // One snoozed entry anywhere in the day is enough, and it takes precedence over upcoming and
      // passed.
      bool snoozed = false;
      for (int64_t t : instants) {
        if (const HistoryEntry* h = first_entry(history, r.id, t)) {
          if (h->status == "done") ++it.doneCount;
          if (h->status == "snoozed") snoozed = true;
        }
      }
      // The first instant strictly after now is the next one, which relies on the instants being
      // in ascending order. One equal to now counts as passed.
      std::optional<int64_t> next;
      for (int64_t t : instants) {
        if (t > now) {
          next = t;
          break;
        }
      }
      it.status = snoozed ? "snoozed" : next ? "upcoming" : "passed";
      // With hourly instants from 10:00 to 18:00, 12:30 gives 13:00. At 19:00 it gives 18:00, and
      // nextAt stays empty.
      it.at = next ? *next : instants.back();
      it.nextAt = next;
      it.intervalMinutes = r.intervalMinutes;
      lines.push_back(it);
    } else {
      for (int64_t t : instants) {
        AgendaItem it = line("single");
        const HistoryEntry* h = first_entry(history, r.id, t);
        // A recorded status wins over the clock, even for a time still ahead. Only without an
        // entry does now decide between upcoming and passed.
        it.status = h ? h->status : t > now ? "upcoming" : "passed";
        it.at = t;
        if (t > now) it.nextAt = t;
        it.doneCount = it.status == "done" ? 1 : 0;
        it.totalCount = 1;
        lines.push_back(it);
      }
    }
  }
  // The sort has to be stable: lines with equal times keep the order in which the reminders were
  // read, and the comparison with the engine looks at order too.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const AgendaItem& a, const AgendaItem& b) { return a.at < b.at; });
  return lines;
}

// Rounds to the nearest whole percent, halves upwards, by adding half the divisor first: 1 of 8
// gives (100 + 4) / 8 = 13. A whole of zero gives 0 and avoids the division.
int64_t percent(int64_t part, int64_t whole) {
  return whole == 0 ? 0 : (part * 100 + whole / 2) / whole;
}

// Builds the statistics in stages: one entry per day, today's progress, sums over the last week,
// the streak, and the counts by category. The week stage reads the days built first, the others
// query the store again. `now` must be convertible to a local date, as the result is used without
// a check.
Result<StatsReply> plain_stats(db::Connection& c, const Settings& s, int64_t size, int64_t now) {
  StatsReply reply;
  const LocalDate today = local_from_unix(now)->date;
  // Counts down so that the oldest day comes first and today last, which the week sums below rely
  // on.
  for (int64_t k = size - 1; k >= 0; --k) {
    const LocalDate date = add_days(today, -k);
    const auto [start, end] = bounds_of(date);
    IVL_ASSIGN_OR_RETURN(const auto entries, history_between(c, start, end));
    IVL_ASSIGN_OR_RETURN(const auto sessions, focus_sessions_between(c, start, end));
    StatsDay day;
    day.date = format_date(date);
    for (const auto& h : entries) {
      day.done += h.status == "done";
      day.dismissed += h.status == "dismissed";
      day.missed += h.status == "missed";
      // Counts entries that were put off at least once, whatever became of them. One done after
      // two snoozes adds one to done and one to snoozed.
      day.snoozed += h.snoozeCount > 0;
    }
    for (const auto& f : sessions) {
      if (f.kind == "focus" && f.completed) {
        ++day.focusSessions;
        // Statistics add up the planned minutes, while the journey below uses the time actually
        // spent.
        day.focusMinutes += f.plannedMinutes;
      }
    }
    reply.days.push_back(day);
  }

  const auto [start, end] = bounds_of(today);
  IVL_ASSIGN_OR_RETURN(const auto entries, history_between(c, start, end));
  IVL_ASSIGN_OR_RETURN(const auto reminders, fetch_reminders(c));
  for (const auto& r : reminders) {
    if (!r.enabled) continue;
    const auto rule = rule_from_reminder(r, s);
    if (!rule) continue;
    for (const auto& li : times_on_day(*rule, today)) {
      // Today's total is built from the plan. A suppressed occurrence is left out of it
      // altogether, while one with another status counts at least towards the total.
      const HistoryEntry* h = first_entry(entries, r.id, li.unix);
      if (!h) {
        // Without an entry a time counts only while it is still ahead. One that passed unrecorded
        // is neither pending nor part of the total.
        if (li.unix > now) ++reply.todayPending, ++reply.todayTotal;
      } else if (h->status == "suppressed") {
      } else if (h->status == "done") {
        ++reply.todayDone, ++reply.todayTotal;
      } else if (h->status == "shown" || h->status == "queued" || h->status == "snoozed") {
        ++reply.todayPending, ++reply.todayTotal;
      } else {
        // Dismissed, missed and unknown statuses end up here: they lower the percentage without
        // being pending.
        ++reply.todayTotal;
      }
    }
  }
  // Done entries without a reminder cannot be reached through the plan above, so they are added
  // here, to both numbers to keep done within the total.
  for (const auto& h : entries) {
    if (h.status == "done" && !h.reminderId) ++reply.todayDone, ++reply.todayTotal;
  }
  reply.todayPercent = percent(reply.todayDone, reply.todayTotal);

  int64_t done = 0, closed = 0;
  // Starts at most seven days from the end. With 60 days it begins at index 53, with 3 days at 0.
  // Taking the smaller number keeps the unsigned subtraction from wrapping around.
  for (size_t i = reply.days.size() - std::min<size_t>(7, reply.days.size()); i < reply.days.size();
       ++i) {
    const StatsDay& d = reply.days[i];
    done += d.done;
    closed += d.done + d.dismissed + d.missed;
    reply.weekFocusMinutes += d.focusMinutes;
    reply.weekFocusSessions += d.focusSessions;
  }
  // Only occurrences that were settled count: 3 done, 1 dismissed and 1 missed give 60, and
  // suppressed or open ones leave that unchanged.
  reply.weekConsistency = percent(done, closed);

  // Walks back from today and stops at the first day without a done entry. Today itself may still
  // be empty: nothing today, done on the two days before and nothing on the third gives 2. The
  // walk ends after 366 days at the latest.
  for (int64_t k = 0; k <= 365; ++k) {
    const auto [ds, de] = bounds_of(add_days(today, -k));
    IVL_ASSIGN_OR_RETURN(const auto day, history_between(c, ds, de));
    const bool any = std::any_of(day.begin(), day.end(),
                                 [](const HistoryEntry& h) { return h.status == "done"; });
    if (any) {
      ++reply.streakDays;
    } else if (k != 0) {
      break;
    }
  }

  IVL_ASSIGN_OR_RETURN(auto st, c.prepare(CATEGORY_DONE_COUNT_SQL));
  // The window is today and the six days before it, whatever `size` is. `end` is still today's
  // closing midnight from above.
  IVL_TRY(st.bind(1, bounds_of(add_days(today, -6)).first));
  IVL_TRY(st.bind(2, end));
  for (;;) {
    IVL_ASSIGN_OR_RETURN(const bool row, st.step());
    if (!row) break;
    IVL_ASSIGN_OR_RETURN(const auto pair, read_category_done_count(st));
    reply.byCategory.push_back(CategoryDone{pair.first, pair.second});
  }
  return reply;
}

// Computes the journey from the whole history up to now: the time since first use, the days with
// something done and their longest run, the most frequent title and the focus totals.
Result<JourneyReply> plain_journey(db::Connection& c, const Settings& s, int64_t now) {
  JourneyReply reply;
  const LocalDate today = local_from_unix(now)->date;
  IVL_ASSIGN_OR_RETURN(const auto first_use, first_use_time(c));
  // A missing first use, or one later than now, is replaced by now. The first day is then today,
  // and daysTogether is 0.
  const int64_t first = first_use && *first_use < now ? *first_use : now;
  const LocalDate first_day = local_from_unix(first)->date;
  reply.firstDay = format_date(first_day);
  reply.daysTogether = std::max<int64_t>(0, days_between(first_day, today));
  const auto milestone = reached_milestone(reply.daysTogether);
  // A milestone becomes a letter only if it lies above the last one recorded in the settings, so
  // the same letter does not come twice.
  if (milestone && *milestone > s.lastLetter) reply.letter = milestone;

  // The end is now + 1 so that an entry scheduled exactly at now is included.
  IVL_ASSIGN_OR_RETURN(const auto history, history_between(c, 0, now + 1));
  std::vector<int64_t> dates;
  std::map<std::string, int64_t> per_title;
  for (const auto& h : history) {
    if (h.status != "done") continue;
    ++reply.remindersDone;
    ++per_title[h.title];
    // The day is the one on which the user acted, if known: an occurrence planned for 23:59 and
    // done at 00:00 belongs to the next day. Days are kept as plain numbers so that neighbours
    // differ by 1.
    dates.push_back(
        local_from_unix(h.actedAt.value_or(h.scheduledAt))->date.time_since_epoch().count());
  }
  std::sort(dates.begin(), dates.end());
  // unique() removes only adjacent duplicates, hence the sort before it. A repeated day left in
  // would also restart the run below.
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  reply.daysShowedUp = static_cast<int64_t>(dates.size());
  int64_t run = 0;
  for (size_t i = 0; i < dates.size(); ++i) {
    // Days 10, 11, 12 and 14 give runs of 1, 2, 3 and 1, so the best streak is 3.
    run = i > 0 && dates[i] == dates[i - 1] + 1 ? run + 1 : 1;
    reply.bestStreak = std::max(reply.bestStreak, run);
  }
  for (const auto& [title, count] : per_title) {  // bytewise order: the first of equals wins
    if (count > reply.topReminderCount) {
      reply.topReminder = title;
      reply.topReminderCount = count;
    }
  }
  IVL_ASSIGN_OR_RETURN(const auto sessions, focus_sessions_between(c, 0, now + 1));
  for (const auto& f : sessions) {
    if (f.kind != "focus" || !f.completed) continue;
    ++reply.focusSessions;
    // Each session is cut to whole minutes before it is added, so two of 90 seconds make 2
    // minutes, not 3. One that ends before it starts adds nothing.
    reply.focusMinutes += std::max<int64_t>(0, f.endedAt - f.startedAt) / 60;
  }
  return reply;
}

// ---- A store with some of everything ----

class EquivalenceTest : public testing::EngineDb {
 protected:
  // Fills the store with 60 reminders of mixed kinds, then with history derived from their rules,
  // then deletes one reminder. The order matters: the occurrences need the saved rules and ids.
  void SetUp() override {
    EngineDb::SetUp();
    exec(
        "INSERT INTO categories (name, icon, gradient_id, created_at) VALUES ('A', 'bell', "
        "'mint', 0), ('B', 'bell', 'sky', 0)");
    // The fixed seed makes a failure repeatable. A draw added or removed anywhere shifts the ones
    // after it and so changes the whole data set.
    std::mt19937 rng(99);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto hhmm = [&] {
      char buf[8];
      // Quarter hours, in one case of five a minute later, so minutes run from 00 to 46. The five
      // characters and the closing zero fit the buffer.
      std::snprintf(buf, sizeof buf, "%02d:%02d", pick(24), 15 * pick(4) + (pick(5) == 0));
      return std::string(buf);
    };
    const int64_t long_ago = at(add_days(kToday, -200), 9, 0).unix;
    for (int i = 0; i < 60; ++i) {
      ReminderInput in;
      in.title = "R" + std::to_string(i);
      // 1 and 2 are the ids of the two categories just inserted. About a third of the reminders
      // get none.
      in.categoryId = pick(3) == 0 ? std::nullopt : std::optional<int64_t>(1 + pick(2));
      if (pick(4) == 0) in.gradientId = "mint";
      if (pick(4) == 0) in.icon = "bell";
      // Cases 3 and 4 share the default branch, which makes 24 of the 60 interval reminders and 12
      // each of the other kinds.
      switch (i % 5) {
        case 0:
          in.recurrenceType = "once";
          in.scheduledDate = format_date(add_days(kToday, pick(70) - 40));
          in.scheduledTimes = {hhmm(), hhmm()};
          break;
        case 1:
          in.recurrenceType = "daily";
          // Besides two random times, one in the hour that many zones skip or repeat and one
          // exactly on the boundary between days.
          in.scheduledTimes = {hhmm(), hhmm(), "02:30", "00:00"};
          if (pick(4) == 0) in.scheduledDate = format_date(add_days(kToday, pick(40) - 30));
          break;
        case 2:
          in.recurrenceType = "weekly";
          in.scheduledTimes = {hhmm()};
          // Both draws may name the same weekday, so a repeated day is covered as well.
          in.recurrenceDays = {static_cast<uint8_t>(pick(7)), static_cast<uint8_t>(pick(7))};
          break;
        default:
          in.recurrenceType = "interval";
          in.intervalMinutes = std::vector<int64_t>{15, 30, 45, 90, 720}[pick(5)];
          if (pick(2) == 0) {
            in.windowStart = "07:30";
            in.windowEnd = "19:00";
          }
          break;
      }
      in.enabled = pick(6) != 0;
      // Most saved long ago; some saved in the middle of a day of the range,
      // so that planned times before the save drop out.
      const int64_t saved =
          pick(4) == 0 ? at(add_days(kToday, pick(60) - 40), pick(24), 0).unix : long_ago;
      ids_.push_back(add(in, saved).id);
    }
    exec("UPDATE reminders SET recurrence_days = '[]' WHERE id % 11 = 3");  // never fires

    // History: the planned occurrences of the last 80 days, with every
    // status, some off the plan, some of deleted reminders, some of none.
    const std::vector<std::string> statuses = {"done",    "done",       "done",   "dismissed",
                                               "missed",  "suppressed", "queued", "shown",
                                               "snoozed", "snoozed",    "odd"};
    // Read again from the store, because the update above changed some rules after add() had
    // returned them.
    auto reminders = fetch_reminders(db_);
    ASSERT_TRUE(reminders.ok());
    Settings s;
    // One transaction for the whole history. Without it each insert would be committed by itself,
    // which is far slower.
    exec("BEGIN");
    for (int d = -80; d <= 1; ++d) {
      const LocalDate date = add_days(kToday, d);
      for (const auto& r : reminders.value()) {
        // Disabled reminders are not skipped here, so the store also holds entries that the agenda
        // must ignore.
        const auto rule = rule_from_reminder(r, s);
        if (!rule) continue;
        for (const auto& li : times_on_day(*rule, date)) {
          // Leaves about a fifth of the planned times without an entry, which the computations
          // have to judge by the clock.
          if (pick(5) == 0) continue;
          occurrence(r.id, r.title, li.unix, statuses[pick(statuses.size())],
                     pick(2) ? std::optional<int64_t>(li.unix + 60) : std::nullopt,
                     pick(6) == 0 ? 1 + pick(3) : 0, r.categoryId);
        }
        if (pick(10) == 0) {
          // Minute 7 is never drawn by hhmm, so these entries match none of the drawn times. They
          // still count in the daily sums.
          occurrence(r.id, r.title, at(date, 13, 7).unix + pick(3), statuses[pick(4)]);
        }
      }
      if (pick(3) == 0) occurrence(std::nullopt, "Gone", at(date, 10, 0).unix, statuses[pick(4)]);
      const auto [start, end] = bounds_of(date);
      // An entry on the first and on the last second of each day shows up any shift of a day's
      // bounds. The done one also gives every seeded day something done, which the streak checks
      // below build on.
      occurrence(std::nullopt, "Edge", start, "done");
      occurrence(std::nullopt, "Edge", end - 1, "missed");
      for (int k = 0; k < 3; ++k) {
        // Three sessions a day, the third a break that must not count. Real lengths are 25 to 27
        // minutes and planned ones 20 to 29, so mixing up the two sums would show.
        const int64_t t = at(date, 9 + 3 * k, 0).unix;
        focus_session(k == 2 ? "short_break" : "focus", t, t + 1500 + 60 * pick(3), 20 + pick(10),
                      pick(5) != 0);
      }
    }
    exec("COMMIT");
    // A reminder deleted after its occurrences were recorded.
    exec("DELETE FROM reminders WHERE id = " + std::to_string(ids_[7]));
  }

  // Ids in the order of creation. Index 7 is a weekly reminder, the one deleted at the end of
  // SetUp.
  std::vector<int64_t> ids_;
};

TEST_F(EquivalenceTest, AgendaRangesAndDays) {
  Settings working;
  Settings plain;
  plain.workingEnabled = false;
  // The values of now include noon, midnight, the last minute of a day and the middle of a night
  // in which some zones change their offset. The October range lies after the seeded history and
  // so rests on planned times alone.
  const struct {
    LocalDate first;
    int64_t days;
    int64_t now;
  } cases[] = {
      {add_days(kToday, -31), 62, at(kToday, 12, 0).unix},
      {add_days(kToday, -3), 7, at(kToday, 0, 0).unix},
      {ymd(2026, 3, 20), 20, at(ymd(2026, 3, 29), 2, 30).unix},  // offset changes in range
      {ymd(2026, 10, 20), 12, at(ymd(2026, 10, 25), 2, 30).unix},
      {ymd(2026, 4, 1), 10, at(ymd(2026, 4, 5), 2, 30).unix},
      {kToday, 1, at(kToday, 23, 59).unix},
  };
  // The rules are built from the settings, so everything is compared with working hours switched
  // on and off.
  for (const Settings* s : {&working, &plain}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(format_date(c.first));
      auto range = collect_range_agenda(db_, *s, c.first, c.days, c.now);
      ASSERT_TRUE(range.ok()) << range.error();
      ASSERT_EQ(range->size(), static_cast<size_t>(c.days));
      size_t lines = 0;
      for (int64_t d = 0; d < c.days; ++d) {
        const LocalDate date = add_days(c.first, d);
        auto want = plain_day_agenda(db_, *s, date, c.now);
        ASSERT_TRUE(want.ok()) << want.error();
        EXPECT_EQ((*range)[d].date, date);
        EXPECT_EQ((*range)[d].items, *want) << format_date(date);
        // The single day is held against the same reference as the range, so a fault that both
        // engine paths share is noticed too.
        auto one = build_day_agenda(db_, *s, date, c.now);
        ASSERT_TRUE(one.ok()) << one.error();
        EXPECT_EQ(*one, *want) << format_date(date);
        lines += want->size();
      }
      // Two empty agendas would also be equal. This makes sure the case compared something.
      EXPECT_GT(lines, 0u);
    }
  }
}

TEST_F(EquivalenceTest, Statistics) {
  // March 29 is the first day with history, so longer spans there reach back into empty days.
  const int64_t nows[] = {at(kToday, 12, 0).unix, at(kToday, 0, 0).unix,
                          at(add_days(kToday, 1), 23, 59).unix, at(ymd(2026, 3, 29), 12, 0).unix,
                          at(ymd(2026, 4, 5), 3, 0).unix};
  Settings working;
  Settings plain;
  plain.workingEnabled = false;
  for (const Settings* s : {&working, &plain}) {
    for (int64_t now : nows) {
      // 1 and 3 are shorter than the week that the sums cover, 7 matches it and 60 exceeds it.
      for (int64_t size : {1, 3, 7, 60}) {
        SCOPED_TRACE(::testing::Message() << now << " " << size);
        auto got = compute_stats(db_, *s, size, now);
        auto want = plain_stats(db_, *s, size, now);
        ASSERT_TRUE(got.ok()) << got.error();
        ASSERT_TRUE(want.ok()) << want.error();
        EXPECT_EQ(*got, *want);
      }
    }
  }
  // The data set is not all zeros.
  auto r = compute_stats(db_, Settings{}, 60, at(kToday, 12, 0).unix);
  ASSERT_TRUE(r.ok());
  EXPECT_GT(r->todayTotal, 0);
  // Holds because of the done entry written at each seeded midnight.
  EXPECT_GT(r->streakDays, 7);
  EXPECT_FALSE(r->byCategory.empty());
}

TEST_F(EquivalenceTest, Journey) {
  // Puts one title on entries of many reminders, since the journey counts by title and not by
  // reminder.
  exec("UPDATE reminder_history SET title = 'Tie' WHERE id % 13 = 0");
  // Forces the fallback from the time acted to the time scheduled.
  exec("UPDATE reminder_history SET acted_at = NULL WHERE id % 7 = 0");
  for (int64_t now : {at(kToday, 12, 0).unix, at(add_days(kToday, -30), 0, 0).unix,
                      at(ymd(2026, 3, 29), 3, 0).unix}) {
    Settings s;
    // Milestones up to 7 must then give no letter, while higher ones still may.
    s.lastLetter = 7;
    auto got = compute_journey(db_, s, now);
    auto want = plain_journey(db_, s, now);
    ASSERT_TRUE(got.ok()) << got.error();
    ASSERT_TRUE(want.ok()) << want.error();
    EXPECT_EQ(*got, *want);
    EXPECT_GT(got->remindersDone, 0);
  }
  auto r = compute_journey(db_, Settings{}, at(kToday, 12, 0).unix);
  ASSERT_TRUE(r.ok());
  EXPECT_GT(r->remindersDone, 1000);
  EXPECT_GT(r->bestStreak, 7);
}

// A value the store's reader refuses, in a column a computation reads, fails
// it with the store's message. (Columns a computation does not read are not
// looked at.)
TEST_F(EquivalenceTest, UnreadableUsedColumnsFailAsTheStoreDoes) {
  // Two days before today, which puts the row inside the span that each of the calls below reads.
  const int64_t t = at(add_days(kToday, -2), 9, 0).unix;
  // The two flags say which computations read the damaged column and therefore have to fail.
  const struct {
    std::string sql;
    bool agenda_and_stats;  // reminder_id, scheduled_at, snooze_count, status
    bool journey;           // title, scheduled_at, acted_at, status
  } cases[] = {
      {"UPDATE reminder_history SET status = x'00' WHERE id = ", true, true},
      {"UPDATE reminder_history SET status = CAST(x'ff' AS TEXT) WHERE id = ", true, true},
      {"UPDATE reminder_history SET scheduled_at = " + std::to_string(t) + ".5 WHERE id = ", true,
       true},
      {"UPDATE reminder_history SET snooze_count = 'x' WHERE id = ", true, false},
      {"UPDATE reminder_history SET reminder_id = 2.5 WHERE id = ", true, false},
      {"UPDATE reminder_history SET title = CAST(x'c0' AS TEXT) WHERE id = ", false, true},
      {"UPDATE reminder_history SET acted_at = 'x' WHERE id = ", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // The row goes in valid and is damaged afterwards by SQL, because occurrence() can only bind
    // values of the proper types.
    const int64_t id = occurrence(std::nullopt, "Bad", t, "missed");
    // A reminder_id of 2.5 refers to no reminder and would be rejected with foreign keys on.
    // SQLite ignores this switch inside a transaction, so it has to stay outside one.
    exec("PRAGMA foreign_keys = OFF");
    exec(c.sql + std::to_string(id));
    exec("PRAGMA foreign_keys = ON");
    // Reads whole history rows, so it fails in all the cases, and its message is the one the
    // engine has to repeat.
    auto store = history_between(db_, at(add_days(kToday, -3), 0, 0).unix, at(kToday, 0, 0).unix);
    ASSERT_FALSE(store.ok());
    auto range = collect_range_agenda(db_, Settings{}, add_days(kToday, -5), 7, t);
    auto day = build_day_agenda(db_, Settings{}, add_days(kToday, -2), t);
    auto stats = compute_stats(db_, Settings{}, 7, at(kToday, 12, 0).unix);
    auto journey = compute_journey(db_, Settings{}, at(kToday, 12, 0).unix);
    if (c.agenda_and_stats) {
      ASSERT_FALSE(range.ok());
      EXPECT_EQ(range.error(), store.error());
      ASSERT_FALSE(day.ok());
      EXPECT_EQ(day.error(), store.error());
      ASSERT_FALSE(stats.ok());
      EXPECT_EQ(stats.error(), store.error());
    } else {
      // The damaged column is not among those read here, so the same row must do no harm.
      EXPECT_TRUE(range.ok() && day.ok() && stats.ok());
    }
    if (c.journey) {
      ASSERT_FALSE(journey.ok());
      EXPECT_EQ(journey.error(), store.error());
    } else {
      EXPECT_TRUE(journey.ok());
    }
    // Otherwise the next case could fail on this row instead of its own.
    exec("DELETE FROM reminder_history WHERE id = " + std::to_string(id));
  }
}

}  // namespace
}  // namespace ivlora
