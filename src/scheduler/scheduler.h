// The scheduler thread "pavix-scheduler": the only clock for reminders.
//
// At start it turns the occurrences still open from the last run into cards
// or marks them missed. Then, pass after pass, it re-plans after a clock
// jump or a change of UTC offset, records due reminders as queued, missed or
// suppressed, brings due snoozes back, ends a focus phase whose time is up,
// presents cards, and waits on its wake channel until the next planned
// moment or a wake-up.
//
// One pass is a plain function of the state and its clock, so tests drive
// the scheduler step by step with a ManualClock and never sleep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "state/state.h"

namespace ivlora {

// What the thread remembers between passes: the wall seconds read at the
// start of the previous pass, the monotonic instant taken right after its
// clock check, and the UTC offset it saw.
struct SchedulerMemory {
  int64_t wall = 0;
  int64_t mono_ms = 0;
  std::optional<int32_t> offset;

  // The memory of a pass that ran just now, so that the first real pass sees
  // neither a jump nor an offset change.
  static SchedulerMemory starting_now(const Clock& clock);
};

// Wake-ups, in milliseconds.
inline constexpr int64_t kIdleWaitMs = 30000;
inline constexpr int64_t kDueWaitMs = 250;
// How long after the earliest planned moment the scheduler wakes: the wait
// runs on the same clock as the wall clock it is computed from, so a
// millisecond or two past it the due second has begun.
inline constexpr int64_t kAfterDueMs = 2;
// A clock that moved more than this against the monotonic clock re-plans.
inline constexpr int64_t kClockJumpSeconds = 90;

// How long to wait, given the planned moments (Unix milliseconds) and now:
// 30 s with none; 250 ms when the earliest is due already; else until it
// plus kAfterDueMs, at most 30 s.
int64_t scheduler_wait_ms(const std::vector<int64_t>& candidates_ms, int64_t now_ms);

// Rows the restore writes per commit.
inline constexpr size_t kRestoreBatch = 500;

// The occurrences left queued or shown by the last run: cards again when
// they are recent enough (2 hours; 24 hours for one-time reminders and
// occurrences snoozed before), missed otherwise. The cards stay pending
// until the notification page mounts. Written in batches of kRestoreBatch
// rows per commit. A store failure stops the restore quietly, keeping what
// was already written and the cards of the rows it put back in the queue.
void restore_open_occurrences(AppState& st);

// One pass. Answers how long to wait before the next one, in milliseconds.
int64_t scheduler_pass(AppState& st, SchedulerMemory& mem);

// The thread body: pass, wait on the channel, repeat; returns when the
// channel is closed. `pass` is for tests.
using SchedulerPass = std::function<int64_t(AppState&, SchedulerMemory&)>;
void scheduler_loop(AppState& st, std::shared_ptr<WakeChannel> wake,
                    const SchedulerPass& pass = scheduler_pass);

// Creates the wake channel (replacing and so ending any earlier one),
// restores open occurrences and starts the thread. Panics with "failed to
// start scheduler thread" when no thread can be started.
void start_scheduler(AppState& st);

}  // namespace ivlora
