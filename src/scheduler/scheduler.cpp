#include "scheduler/scheduler.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "crash/panic.h"
#include "db/history.h"
#include "db/store.h"
#include "notify/cards.h"
#include "notify/focus.h"
#include "schedule/localtime.h"
#include "schedule/recurrence.h"
#include "schedule/saturate.h"
#include "usage/usage.h"

namespace ivlora {

namespace {

void log_scheduler_error(const std::string& text) {
  std::fprintf(stderr, "[pavix] scheduler error: %s\n", text.c_str());
}

LocalInstant local_or(int64_t unix, const LocalInstant& fallback) {
  if (auto l = local_from_unix(unix)) return *l;
  return fallback;
}

}  // namespace

SchedulerMemory SchedulerMemory::starting_now(const Clock& clock) {
  SchedulerMemory m;
  m.wall = clock.unix_seconds();
  m.mono_ms = clock.mono_ms();
  m.offset = utc_offset_at(m.wall);
  return m;
}

int64_t scheduler_wait_ms(const std::vector<int64_t>& candidates_ms, int64_t now_ms) {
  if (candidates_ms.empty()) return kIdleWaitMs;
  const int64_t earliest = *std::min_element(candidates_ms.begin(), candidates_ms.end());
  const int64_t d = sat_sub(earliest, now_ms);
  if (d <= 0) return kDueWaitMs;
  return std::min(sat_add(d, kAfterDueMs), kIdleWaitMs);
}

// ---- restore ----

namespace {

// One open occurrence: missed, or back in the queue with its card content
// added to `cards`. Each writes at most one statement, so a failure leaves
// the row as it was.
// Reminders read once per restore: a reminder has many open rows after a
// long time away, and each read derives its snooze from its whole history.
using ReminderCache = std::unordered_map<int64_t, std::optional<Reminder>>;

Status restore_one(db::Connection& db, const HistoryEntry& h, const Settings& s, int64_t now,
                   ReminderCache& reminders, std::vector<CardContent>& cards) {
  const int64_t age = sat_sub(now, h.scheduledAt);
  std::optional<Reminder> reminder;
  if (h.reminderId) {
    auto it = reminders.find(*h.reminderId);
    if (it == reminders.end()) {
      IVL_ASSIGN_OR_RETURN(auto read, fetch_reminder(db, *h.reminderId));
      it = reminders.emplace(*h.reminderId, std::move(read)).first;
    }
    reminder = it->second;
  }
  const bool live = reminder && reminder->enabled;
  const bool keep = live && age <= 86400 &&
                    (is_once(reminder->recurrenceType) || age < 7201 || h.snoozeCount != 0);
  if (!keep) return history_set_status(db, h.id, HistoryStatus::Missed, now);
  // The content first: a failing read leaves the row as it was instead of
  // queued without a card.
  IVL_ASSIGN_OR_RETURN(CardContent cc, build_notify_card(db, *reminder, s.defaultSnooze, h, now));
  IVL_TRY(history_requeue(db, h.id));
  cards.push_back(std::move(cc));
  return ok_status();
}

}  // namespace

void restore_open_occurrences(AppState& st) {
  const Settings s = settings_snapshot(st);
  const int64_t now = st.clock.unix_seconds();
  std::vector<CardContent> kept;
  // Thousands of rows can be open after a long time away: they are written
  // in batches of one commit each instead of one disk sync per row. A
  // failure stops the restore quietly. The rows before it, in its batch and
  // in the batches committed earlier, stay written and get their cards:
  // dropping those would leave occurrences queued that no window shows
  // until the next start. The rows after it stay as they were and are
  // restored then.
  {
    auto db = st.db.lock();
    auto open = open_occurrences(*db);
    if (open.ok()) {
      bool failed = false;
      ReminderCache reminders;
      for (size_t i = 0; i < open->size() && !failed;) {
        auto tx = db::Transaction::begin(*db);
        if (!tx.ok()) break;
        std::vector<CardContent> batch;
        for (const size_t end = std::min(i + kRestoreBatch, open->size()); i < end; ++i) {
          if (!restore_one(*db, (*open)[i], s, now, reminders, batch).ok()) {
            failed = true;
            break;
          }
        }
        // A commit that fails has rolled the whole batch back: its cards go
        // with it.
        if (!tx->commit().ok()) break;
        std::move(batch.begin(), batch.end(), std::back_inserter(kept));
      }
    }
  }
  enqueue_cards(st, cards_from_content(kept));
}

// ---- one pass ----

namespace {

// Whether quiet hours or the pause hold a recurring reminder back at `at`:
// it is then recorded suppressed instead of queued (one with ringInQuiet
// rings through quiet hours, never through a pause).
bool held_back(const Reminder& r, const Settings& s, int64_t at, const LocalInstant& local_at) {
  const bool paused = s.pausedUntil && at < *s.pausedUntil;
  return quiet_window(s, local_at).first && !(r.ringInQuiet && !paused);
}

// Steps 2 to 4: plan, record what is due, bring back due snoozes. Answers
// the contents of the cards to show; on failure nothing of them. `gap_from`
// is the wall clock of the pass before a forward clock jump (a suspend):
// occurrences after it fell inside the jump.
Result<std::vector<CardContent>> record_due(AppState& st, const Settings& s, int64_t now,
                                            const LocalInstant& local,
                                            std::optional<int64_t> gap_from) {
  std::vector<CardContent> kept;
  auto db = st.db.lock();
  IVL_TRY(fill_next_fire(*db, s, local));

  // What the pass records is one write: an occurrence and the reminder moved
  // on past it, every other occurrence of the pass and the snoozes brought
  // back. A failure anywhere leaves none of it, so no occurrence is left
  // queued without a card (the contents are dropped with the failure) and the
  // next pass finds the same reminders due again. One commit is also one
  // sync of the log instead of two per due reminder.
  IVL_ASSIGN_OR_RETURN(auto tx, db::Transaction::begin(*db));
  IVL_ASSIGN_OR_RETURN(auto due, due_reminders(*db, now));
  for (const Reminder& r : due) {
    const int64_t at = *r.nextFireAt;
    const int64_t late = sat_sub(now, at);
    std::optional<int64_t> next;
    HistoryStatus status;
    if (is_once(r.recurrenceType)) {
      next = next_occurrence(r, s, local_or(at, local));
      status = late > 86400 ? HistoryStatus::Missed : HistoryStatus::Queued;
    } else {
      // From now: occurrences between the due one and now are skipped, so a
      // long time away leaves one row per reminder, not one per occurrence.
      next = next_occurrence(r, s, local);
      // One that fell inside a jump of the clock is judged by the quiet
      // hours and the pause of its own time, as the pass then would have
      // judged it: held back then, it is suppressed, not missed.
      const bool in_gap = gap_from && at > *gap_from;
      const bool held = in_gap ? held_back(r, s, at, local_or(at, local))
                               : held_back(r, s, now, local);
      if (late > 600 && !(in_gap && held)) {
        status = HistoryStatus::Missed;
      } else if (held) {
        status = HistoryStatus::Suppressed;
      } else {
        status = HistoryStatus::Queued;
      }
    }
    IVL_ASSIGN_OR_RETURN(auto id, history_record_occurrence(*db, r, at, status));
    std::optional<CardContent> card;
    if (status == HistoryStatus::Queued && id) {
      // The row was written just now, inside this transaction, from these
      // values: reading it back would only give them again.
      HistoryEntry occurrence;
      occurrence.id = *id;
      occurrence.reminderId = r.id;
      occurrence.title = r.title;
      occurrence.scheduledAt = at;
      occurrence.status = history_status_text(status);
      IVL_ASSIGN_OR_RETURN(CardContent cc,
                           build_notify_card(*db, r, s.defaultSnooze, occurrence, now));
      card = std::move(cc);
    }
    IVL_TRY(mark_fired(*db, r.id, at, next));
    if (card) kept.push_back(std::move(*card));
  }

  IVL_ASSIGN_OR_RETURN(auto snoozes, due_snoozes(*db, now));
  for (const HistoryEntry& h : snoozes) {
    std::optional<Reminder> reminder;
    if (h.reminderId) {
      IVL_ASSIGN_OR_RETURN(reminder, fetch_reminder(*db, *h.reminderId));
    }
    if (!reminder || !reminder->enabled) {
      IVL_TRY(history_set_status(*db, h.id, HistoryStatus::Dismissed, now));
      continue;
    }
    IVL_ASSIGN_OR_RETURN(CardContent cc,
                         build_notify_card(*db, *reminder, s.defaultSnooze, h, now));
    cc.late = false;
    IVL_TRY(history_requeue(*db, h.id));
    kept.push_back(std::move(cc));
  }
  IVL_TRY(tx.commit());
  return kept;
}

struct EndedPhase {
  FocusPhase phase;
  std::optional<int64_t> startedAt;
  int64_t durationMs = 0;
  FocusPhase nextPhase;
};

// Step 6: a running phase whose time is up ends, leaves its row and its card.
void end_focus_phase(AppState& st, const Settings& s, int64_t now) {
  const int64_t now_ms = st.clock.wall_ms();
  std::optional<EndedPhase> ended;
  {
    auto f = st.focus.lock();
    if (f->running && f->endsAt && *f->endsAt <= now_ms) {
      EndedPhase e{f->phase, f->startedAt, f->durationMs, FocusPhase::Focus};
      f->running = false;
      f->endsAt.reset();
      f->phase = FocusPhase::Idle;
      if (e.phase == FocusPhase::Focus) {
        f->completedInCycle = sat_add(f->completedInCycle, 1);
        const int64_t every = std::clamp<int64_t>(s.longBreakEvery, 2, 12);
        f->nextPhase = f->completedInCycle % every == 0 ? FocusPhase::LongBreak
                                                         : FocusPhase::ShortBreak;
      } else {
        f->nextPhase = FocusPhase::Focus;
      }
      e.nextPhase = f->nextPhase;
      ended = std::move(e);
    }
  }
  if (!ended) return;
  const bool was_focus = ended->phase == FocusPhase::Focus;
  if (was_focus) track_usage(st, "focus_finished", "");
  {
    auto db = st.db.lock();
    // A lost session row is not worth stopping for.
    (void)insert_focus_session(*db, focus_phase_text(ended->phase),
                               floor_div(ended->startedAt.value_or(now_ms), 1000), now,
                               floor_div(ended->durationMs, 60000), true);
  }
  const std::string n = std::to_string(focus_minutes(s, ended->nextPhase));

  NotifyCard c;
  c.key = "focus-" + std::to_string(now_ms);
  c.kind = "focus";
  c.categoryName = "Focus";
  c.gradientId = "lilac";
  c.scheduledAt = now;
  c.snoozeMinutes = 0;
  c.snoozeCount = 0;
  c.late = false;
  c.canSnooze = false;
  c.canDismiss = true;
  c.ringInQuiet = false;
  const bool auto_break = was_focus && s.autoStartBreaks;
  if (!was_focus) {
    c.title = "Break's over";
    c.body = "Ready for another focus session?";
    c.primary = CardAction{"Start focus", "focus:focus"};
    c.icon = "coffee";
  } else if (auto_break) {
    c.title = "Focus session complete ✨";
    c.body = "Nice work. Your " + n + " minute break has started.";
    c.primary = CardAction{"OK", "done"};
    c.icon = "target";
  } else {
    c.title = "Focus session complete ✨";
    c.body = "Nice work. Take a " + n + " minute break.";
    c.primary =
        CardAction{"Start break", "focus:" + std::string(focus_phase_text(ended->nextPhase))};
    c.icon = "target";
  }
  enqueue_cards(st, {std::move(c)});
  (void)emit_data_changed(st);
  if (auto_break) {
    start_focus(st, ended->nextPhase, std::nullopt);  // broadcasts itself
  } else {
    focus_changed(st);
  }
}

// Step 8: the next moment anything is planned.
int64_t next_wait(AppState& st, const Settings& s, const LocalInstant& local) {
  std::vector<int64_t> candidates;
  {
    auto db = st.db.lock();
    auto t = next_planned_instant(*db);
    if (t.ok() && *t) candidates.push_back(sat_mul(**t, 1000));
  }
  {
    auto f = st.focus.lock();
    if (f->running && f->endsAt) candidates.push_back(*f->endsAt);
  }
  bool held = false;
  {
    auto n = st.notify.lock();
    held = !n->pending.empty();
  }
  if (held) {
    // Held cards come up the moment quiet hours or the pause end.
    const auto [quiet, until] = quiet_window(s, local);
    if (quiet) candidates.push_back(sat_mul(until, 1000));
  }
  return scheduler_wait_ms(candidates, st.clock.wall_ms());
}

}  // namespace

int64_t scheduler_pass(AppState& st, SchedulerMemory& mem) {
  refresh_time_zone();  // a change of zone shows as an offset change below

  // 1. Clock check.
  const int64_t wall = st.clock.unix_seconds();
  const int64_t elapsed = floor_div(sat_sub(st.clock.mono_ms(), mem.mono_ms), 1000);
  const int64_t jump = sat_sub(wall, sat_add(mem.wall, elapsed));
  const std::optional<int32_t> offset = utc_offset_at(wall);
  const bool jumped = jump > kClockJumpSeconds || jump < -kClockJumpSeconds;
  std::optional<int64_t> gap_from;
  bool replanned = false;
  if (jumped || offset != mem.offset) {
    const Settings s = settings_snapshot(st);
    // Everything is planned again from the previous pass, so that what fell
    // due since is found and recorded below as any late occurrence is:
    // after a forward jump (a suspend, a clock set ahead), the first
    // occurrence of each reminder inside it, a late card within 600 s and a
    // missed row beyond; after an offset change alone, a time inside a
    // spring-forward gap that resolves to the first minute after it instead
    // of tomorrow. After a backward jump, from now: what lies between would
    // only come again.
    const LocalInstant base = local_or(std::min(mem.wall, wall), local_or_utc(wall));
    if (jump > kClockJumpSeconds) gap_from = mem.wall;
    {
      auto db = st.db.lock();
      (void)reschedule_all(*db, s, base);
    }
    replanned = true;
  }
  mem.wall = wall;
  mem.offset = offset;
  mem.mono_ms = st.clock.mono_ms();

  // 2-5. Due reminders and snoozes.
  const Settings s = settings_snapshot(st);
  const int64_t now = st.clock.unix_seconds();
  const LocalInstant local = local_or_utc(now);
  auto kept = record_due(st, s, now, local, gap_from);
  if (!kept.ok()) {
    log_scheduler_error(kept.error());
  } else if (!kept->empty()) {
    enqueue_cards(st, cards_from_content(*kept));
  }
  // A re-plan is announced once what it found due is recorded too, so that
  // the pages read the rows it left.
  if (replanned || (kept.ok() && !kept->empty())) (void)emit_data_changed(st);

  // 6. Focus phase end.
  end_focus_phase(st, s, now);

  // 7. Cards into view (held ones may be free now).
  present_cards(st);

  // 8. How long to wait.
  return next_wait(st, s, local);
}

void scheduler_loop(AppState& st, std::shared_ptr<WakeChannel> wake, const SchedulerPass& pass) {
  SchedulerMemory mem = SchedulerMemory::starting_now(st.clock);
  for (;;) {
    int64_t wait = kIdleWaitMs;
    try {
      wait = pass(st, mem);
    } catch (const std::exception& e) {
      log_scheduler_error(e.what());
    }
    if (wake->wait_for(wait) == WakeChannel::WaitResult::Closed) return;
  }
}

void start_scheduler(AppState& st) {
  auto wake = std::make_shared<WakeChannel>();
  {
    auto g = st.scheduler_wake.lock();
    *g = std::make_unique<WakeSender>(wake);  // the old sender closes its channel
  }
  restore_open_occurrences(st);
  try {
    std::thread([&st, wake] {
      pthread_setname_np(pthread_self(), "pavix-scheduler");
      scheduler_loop(st, wake);
    }).detach();
  } catch (const std::system_error&) {
    panic("failed to start scheduler thread");
  }
}

}  // namespace ivlora
