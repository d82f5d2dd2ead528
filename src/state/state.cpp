/*
 * Writes cards and the focus timer as JSON, lets a thread wait on two flags for a wake or a close,
 * and copies, changes and announces the shared settings. The guards in the header keep a
 * per-thread count of held locks, which the wait and the emit functions here check before they
 * block or call the shell. A settings change emits nothing itself, so its caller can announce the
 * result once the call has returned and released its locks.
 */
#include "state/state.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "db/json_write.h"
#include "db/store.h"

namespace ivlora {

namespace detail {
// Handed out by reference because Guard counts in place: two nested guards make it 2, and it is 0
// again only when both are gone. A guard must end on the thread that took it, or both threads'
// counts go wrong.
int& held_locks() {
  thread_local int n = 0;
  return n;
}
}  // namespace detail

void assert_no_state_lock([[maybe_unused]] const char* where) {
#ifndef NDEBUG
  if (holds_state_lock()) {
    std::fprintf(stderr, "[pavix] an AppState lock is held at %s\n", where);
    std::abort();
  }
#endif
}

// ---- JSON forms ----

std::string write_notify_card_json(const NotifyCard& c) {
  std::string out;
  json_write::Object j(out);
  j.field("key", c.key);
  j.field("kind", c.kind);
  j.field("historyId", c.historyId);
  j.field("reminderId", c.reminderId);
  j.field("title", c.title);
  j.field("body", c.body);
  j.field("icon", c.icon);
  j.field("categoryName", c.categoryName);
  j.field("gradientId", c.gradientId);
  j.field("scheduledAt", c.scheduledAt);
  j.field("snoozeMinutes", c.snoozeMinutes);
  j.field("snoozeCount", c.snoozeCount);
  j.field("late", c.late);
  if (c.primary) {
    json_write::Object p(j.key("primary"));
    p.field("label", c.primary->label);
    p.field("action", c.primary->action);
    p.close();
  } else {
    // Without an action the key stays, with null as its value.
    j.field("primary", nullptr);
  }
  j.field("canSnooze", c.canSnooze);
  j.field("canDismiss", c.canDismiss);
  // Only a card whose reminder fires again has the key at all.
  if (c.nextAt) j.field("nextAt", *c.nextAt);
  j.close();
  return out;
}

FocusState focus_state_default() { return FocusState{}; }

std::string write_focus_state(const FocusState& f) {
  std::string out;
  json_write::Object j(out);
  j.field("phase", focus_phase_text(f.phase));
  j.field("running", f.running);
  j.field("endsAt", f.endsAt);
  j.field("remainingMs", f.remainingMs);
  j.field("durationMs", f.durationMs);
  j.field("startedAt", f.startedAt);
  j.field("completedInCycle", f.completedInCycle);
  j.field("nextPhase", focus_phase_text(f.nextPhase));
  j.close();
  return out;
}

// ---- wake channel ----

void WakeChannel::send() {
  {
    // Set under the mutex, so a waiter cannot miss it between testing the flags and going to
    // sleep.
    std::lock_guard<std::mutex> g(m_);
    pending_ = true;
  }
  cv_.notify_all();
}

void WakeChannel::close() {
  {
    std::lock_guard<std::mutex> g(m_);
    closed_ = true;
  }
  cv_.notify_all();
}

WakeChannel::WaitResult WakeChannel::wait_for(int64_t timeout_ms) {
  assert_no_state_lock("scheduler wait");
  std::unique_lock<std::mutex> lk(m_);
  // One fixed steady-clock deadline keeps spurious wake-ups and changes of the system time from
  // stretching the wait. A negative timeout counts as 0.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  cv_.wait_until(lk, deadline, [&] { return pending_ || closed_; });
  // A wake wins over a close: after send() and then close(), the first wait gives Woken and the
  // next gives Closed.
  if (pending_) {
    pending_ = false;
    return WaitResult::Woken;
  }
  if (closed_) return WaitResult::Closed;
  return WaitResult::Timeout;
}

bool WakeChannel::take_pending() {
  std::lock_guard<std::mutex> g(m_);
  const bool p = pending_;
  pending_ = false;
  return p;
}

// ---- shared operations ----

Settings settings_snapshot(AppState& st) {
  auto g = st.settings.lock();
  return *g;
}

Result<SettingsChange> change_settings(AppState& st, const SettingsEdit& edit,
                                       OnSaveFailure on_failure, const SettingsSave& save) {
  // Held until the return, and the mutex is not recursive: `edit` and `save` must not lock the
  // database themselves.
  auto db = st.db.lock();
  SettingsChange change;
  {
    // Released before `edit` and `save` run, so readers of the settings do not wait for the disk.
    auto g = st.settings.lock();
    change.before = *g;
  }
  change.after = change.before;
  IVL_TRY(edit(change.after));
  Status saved = save ? save(*db, change.after) : save_settings(*db, change.after);
  if (saved.ok() || on_failure == OnSaveFailure::Keep) {
    auto g = st.settings.lock();
    *g = change.after;
  }
  // Under Keep, memory has already changed when this error goes out.
  if (!saved.ok()) return std::move(saved).take_err();
  return change;
}

void wake_scheduler(AppState& st) {
  // Held across send(), so the sender cannot be replaced meanwhile.
  auto g = st.scheduler_wake.lock();
  if (*g) (*g)->send();
}

Status emit_data_changed(AppState& st) {
  assert_no_state_lock("emit data-changed");
  return st.shell.emit(kEventDataChanged, "null");
}

Status emit_settings_changed(AppState& st, const Settings& s) {
  assert_no_state_lock("emit settings-changed");
  return st.shell.emit(kEventSettingsChanged, write_settings_json(s));
}

Status emit_notify_changed(AppState& st) {
  assert_no_state_lock("emit notify-changed");
  return st.shell.emit_to("notify", kEventNotifyChanged, "null");
}

}  // namespace ivlora
