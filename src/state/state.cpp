#include "state/state.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "db/store.h"

namespace ivlora {

namespace detail {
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

namespace {

using ojson = nlohmann::ordered_json;

ojson opt(const std::optional<int64_t>& v) { return v ? ojson(*v) : ojson(nullptr); }
ojson opt(const std::optional<std::string>& v) { return v ? ojson(*v) : ojson(nullptr); }

std::string dump(const ojson& j) {
  // Replacement keeps a stray invalid byte from throwing; texts come from
  // the store, which has already checked them.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string write_notify_card_json(const NotifyCard& c) {
  ojson j;
  j["key"] = c.key;
  j["kind"] = c.kind;
  j["historyId"] = opt(c.historyId);
  j["reminderId"] = opt(c.reminderId);
  j["title"] = c.title;
  j["body"] = c.body;
  j["icon"] = c.icon;
  j["categoryName"] = opt(c.categoryName);
  j["gradientId"] = c.gradientId;
  j["scheduledAt"] = c.scheduledAt;
  j["snoozeMinutes"] = c.snoozeMinutes;
  j["snoozeCount"] = c.snoozeCount;
  j["late"] = c.late;
  if (c.primary) {
    ojson p;
    p["label"] = c.primary->label;
    p["action"] = c.primary->action;
    j["primary"] = std::move(p);
  } else {
    j["primary"] = nullptr;
  }
  j["canSnooze"] = c.canSnooze;
  j["canDismiss"] = c.canDismiss;
  if (c.nextAt) j["nextAt"] = *c.nextAt;
  return dump(j);
}

FocusState focus_state_default() { return FocusState{}; }

std::string write_focus_state(const FocusState& f) {
  ojson j;
  j["phase"] = focus_phase_text(f.phase);
  j["running"] = f.running;
  j["endsAt"] = opt(f.endsAt);
  j["remainingMs"] = f.remainingMs;
  j["durationMs"] = f.durationMs;
  j["startedAt"] = opt(f.startedAt);
  j["completedInCycle"] = f.completedInCycle;
  j["nextPhase"] = focus_phase_text(f.nextPhase);
  return dump(j);
}

// ---- wake channel ----

void WakeChannel::send() {
  {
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
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  cv_.wait_until(lk, deadline, [&] { return pending_ || closed_; });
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
  auto db = st.db.lock();
  SettingsChange change;
  {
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
  if (!saved.ok()) return std::move(saved).take_err();
  return change;
}

void wake_scheduler(AppState& st) {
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
