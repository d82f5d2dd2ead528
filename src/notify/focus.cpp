#include "notify/focus.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "db/store.h"
#include "notify/dnd.h"
#include "usage/usage.h"

namespace ivlora {

namespace {

constexpr int64_t kMinuteMs = 60000;

int64_t clamp_minutes(int64_t m) { return std::clamp<int64_t>(m, 1, 240); }

bool shows_widget(std::string_view display) { return display == "widget" || display == "both"; }
bool shows_menubar(std::string_view display) { return display == "menubar" || display == "both"; }

// A scale factor the geometry can divide by.
double usable_scale(double s) { return std::isfinite(s) && s > 0 ? s : 1.0; }

// Whether a saved logical point still lies on this monitor. The margins keep
// a window whose corner sits just off the right or bottom edge from counting
// as visible.
bool point_on_monitor(const shell::Monitor& m, double x, double y) {
  const double s = usable_scale(m.scale);
  const double mx = m.position.x / s;
  const double my = m.position.y / s;
  const double mw = m.size.width / s;
  const double mh = m.size.height / s;
  return mx - 40 < x && x < mx + mw - 40 && my - 20 < y && y < my + mh - 20;
}

// Top centre of the primary monitor's work area, 14 logical pixels down.
// Left alone when the primary monitor cannot be had.
void place_at_top_centre(AppState& st, shell::Window& w) {
  auto prim = st.shell.primary_monitor();
  if (!prim.ok() || !*prim) return;
  const shell::Monitor& m = **prim;
  const double s = usable_scale(m.scale);
  // A desktop that reports no work area gets the whole monitor; an area of
  // zero would put the window half off the screen's left edge.
  const bool have_work = m.work_size.width != 0 && m.work_size.height != 0;
  const shell::PhysicalPosition pos = have_work ? m.work_position : m.position;
  const shell::PhysicalSize size = have_work ? m.work_size : m.size;
  const double x = pos.x / s + (size.width / s - kTimerWindowWidth) / 2;
  const double y = pos.y / s + 14;
  (void)w.set_logical_position(x, y);
}

void place_timer_window(AppState& st, shell::Window& w) {
  const Settings s = settings_snapshot(st);
  if (s.timerX && s.timerY) {
    auto mons = st.shell.available_monitors();
    if (mons.ok()) {
      for (const auto& m : *mons) {
        if (point_on_monitor(m, *s.timerX, *s.timerY)) {
          (void)w.set_logical_position(*s.timerX, *s.timerY);
          return;
        }
      }
    }
  }
  // The saved place is kept in the settings even when it is not used now:
  // the monitor it lies on may come back.
  place_at_top_centre(st, w);
}

FocusState focus_copy(AppState& st) {
  auto g = st.focus.lock();
  return *g;
}

// The countdown's wake: process-wide, since the settings command wakes the
// countdown without knowing its thread.
struct CountdownWake {
  std::mutex m;
  std::condition_variable cv;
  uint64_t wakes = 0;
};

// Never destroyed: the countdown thread is detached and may still wait on it
// while the process exits.
CountdownWake& countdown_wake() {
  static CountdownWake* w = new CountdownWake;
  return *w;
}

std::string two_digits_at_least(int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
  return buf;
}

}  // namespace

FocusPhase phase_to_start(std::string_view text) {
  const auto p = focus_phase_from_text(text);
  if (p == FocusPhase::ShortBreak || p == FocusPhase::LongBreak) return *p;
  return FocusPhase::Focus;
}

int64_t focus_minutes(const Settings& s, FocusPhase phase) {
  if (phase == FocusPhase::LongBreak) return clamp_minutes(s.longBreakMinutes);
  if (phase == FocusPhase::ShortBreak) return clamp_minutes(s.shortBreakMinutes);
  return clamp_minutes(s.focusMinutes);
}

int64_t focus_minutes(AppState& st, FocusPhase phase) {
  return focus_minutes(settings_snapshot(st), phase);
}

FocusState focus_snapshot(AppState& st) {
  FocusState f = focus_copy(st);
  if (f.phase == FocusPhase::Idle) {
    f.remainingMs = f.durationMs = focus_minutes(st, f.nextPhase) * kMinuteMs;
  }
  return f;
}

int64_t now_unix_ms(AppState& st) { return st.clock.wall_ms(); }

bool is_focus_active(AppState& st) {
  auto g = st.focus.lock();
  return g->phase != FocusPhase::Idle;
}

void start_focus(AppState& st, std::string_view phase, std::optional<int64_t> minutes) {
  start_focus(st, phase_to_start(phase), minutes);
}

void start_focus(AppState& st, FocusPhase phase, std::optional<int64_t> minutes) {
  // Idle is not a phase one starts.
  const FocusPhase p = phase == FocusPhase::Idle ? FocusPhase::Focus : phase;
  const int64_t m = minutes ? clamp_minutes(*minutes) : focus_minutes(st, p);
  const int64_t now = now_unix_ms(st);
  {
    auto g = st.focus.lock();
    g->phase = p;
    g->running = true;
    g->durationMs = g->remainingMs = m * kMinuteMs;
    g->startedAt = now;
    g->endsAt = now + g->durationMs;
  }
  if (p == FocusPhase::Focus) track_usage(st, "focus_started", "");
  focus_changed(st);
}

void pause_focus(AppState& st) {
  const int64_t now = now_unix_ms(st);
  {
    auto g = st.focus.lock();
    if (g->running && g->endsAt) {
      g->remainingMs = std::max<int64_t>(*g->endsAt - now, 0);
      g->running = false;
      g->endsAt.reset();
    }
  }
  focus_changed(st);
}

void resume_focus(AppState& st) {
  const int64_t now = now_unix_ms(st);
  {
    auto g = st.focus.lock();
    if (!g->running && g->phase != FocusPhase::Idle) {
      g->running = true;
      g->endsAt = now + g->remainingMs;
    }
  }
  focus_changed(st);
}

void reset_focus(AppState& st) {
  const int64_t m = focus_minutes(st, FocusPhase::Focus);
  {
    auto g = st.focus.lock();
    const int64_t done = g->completedInCycle;
    *g = focus_state_default();
    g->completedInCycle = done;
    g->remainingMs = g->durationMs = m * kMinuteMs;
  }
  focus_changed(st);
}

void focus_changed(AppState& st) {
  assert_no_state_lock("focus_changed");
  const FocusState f = focus_copy(st);
  (void)st.shell.emit(kEventFocusChanged, write_focus_state(f));
  wake_scheduler(st);
  wake_tray_countdown();
  sync_timer_window(st);
  sync_focus_dnd(st);
}

std::string timer_display_setting(AppState& st) {
  auto g = st.settings.lock();
  return g->timerDisplay;
}

void sync_timer_window(AppState& st) {
  assert_no_state_lock("sync_timer_window");
  auto w = st.shell.window(kTimerWindowLabel);
  if (!w) return;
  const bool want = is_focus_active(st) && shows_widget(timer_display_setting(st));
  auto visible = w->is_visible();
  if (visible.ok()) {
    if (!want) {
      if (*visible) (void)w->hide();
      return;
    }
    if (*visible) return;
  } else if (!want) {
    return;
  }
  place_timer_window(st, *w);
  (void)w->set_always_on_top(true);
  (void)w->show();
}

std::optional<std::string> tray_countdown_title(const FocusState& f, int64_t now_ms) {
  if (f.phase == FocusPhase::Idle) return std::nullopt;
  int64_t remaining;
  if (f.running) {
    remaining = f.endsAt ? *f.endsAt - now_ms : 0;
  } else {
    remaining = f.remainingMs;
  }
  // Taken up to the next whole second, so the last second shows 00:01 and a
  // fresh 25-minute phase shows 25:00 for its first second.
  const int64_t v = std::max<int64_t>(remaining, 0) + 999;
  const int64_t minutes = v / kMinuteMs;
  const int64_t seconds = (v / 1000) % 60;
  std::string t = f.phase == FocusPhase::Focus ? "\u25CF" : "\u2615";
  t += ' ';
  t += two_digits_at_least(minutes);
  t += ':';
  t += two_digits_at_least(seconds);
  if (!f.running) t += " \u23F8";
  return t;
}

namespace {

// The title the countdown would show now, if any.
std::optional<std::string> countdown_title_now(AppState& st) {
  if (!shows_menubar(timer_display_setting(st))) return std::nullopt;
  const FocusState f = focus_copy(st);
  return tray_countdown_title(f, now_unix_ms(st));
}

}  // namespace

void tray_countdown_tick(AppState& st, TickState& ts) {
  std::optional<std::string> title = countdown_title_now(st);
  // An idle timer costs the shell nothing: no lookup, no request.
  if (!title && !ts.previous) return;
  if (!st.shell.has_tray(kTrayId)) return;
  (void)st.shell.set_tray_title(kTrayId, title);
  ts.previous = std::move(title);
}

bool tray_countdown_idle(AppState& st, const TickState& ts) {
  return !ts.previous && !countdown_title_now(st);
}

void wake_tray_countdown() {
  CountdownWake& w = countdown_wake();
  {
    std::lock_guard lk(w.m);
    ++w.wakes;
  }
  w.cv.notify_all();
}

uint64_t tray_countdown_wakes() {
  CountdownWake& w = countdown_wake();
  std::lock_guard lk(w.m);
  return w.wakes;
}

void wait_tray_countdown_wake(uint64_t seen) {
  CountdownWake& w = countdown_wake();
  std::unique_lock lk(w.m);
  w.cv.wait(lk, [&] { return w.wakes != seen; });
}

void tray_countdown_loop(AppState& st, const std::function<bool()>& sleep_one_second,
                         const std::function<bool(uint64_t seen)>& wait_for_wake) {
  TickState ts;
  for (;;) {
    // Read before looking at the timer: a change right after the look has
    // woken by then, and the wait returns at once.
    const uint64_t seen = tray_countdown_wakes();
    // An idle timer (or a countdown the settings keep out of the tray) would
    // otherwise wake this thread every second all day.
    if (tray_countdown_idle(st, ts)) {
      if (!wait_for_wake(seen)) return;
      continue;
    }
    if (!sleep_one_second()) return;
    tray_countdown_tick(st, ts);
  }
}

void tray_countdown_loop(AppState& st, const std::function<bool()>& sleep_one_second) {
  tray_countdown_loop(st, sleep_one_second, [](uint64_t seen) {
    assert_no_state_lock("tray countdown wait");
    wait_tray_countdown_wake(seen);
    return true;
  });
}

void tray_countdown_loop(AppState& st) {
  tray_countdown_loop(st, [] {
    assert_no_state_lock("tray countdown sleep");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return true;
  });
}

void handle_timer_window_event(AppState& st, const shell::WindowEvent& ev) {
  if (ev.kind != shell::WindowEventKind::Moved) return;
  auto w = st.shell.window(kTimerWindowLabel);
  if (!w) return;
  // The shell moves the window while it is still hidden (creation, our own
  // placing before show); only a move of the visible widget is the user's.
  auto visible = w->is_visible();
  if (!visible.ok() || !*visible) return;
  auto scale = w->scale_factor();
  const double s = scale.ok() ? usable_scale(*scale) : 1.0;
  // The widget stays where the user put it even when the save fails.
  (void)change_settings(
      st,
      [&](Settings& set) {
        set.timerX = ev.position.x / s;
        set.timerY = ev.position.y / s;
        return ok_status();
      },
      OnSaveFailure::Keep);
}

}  // namespace ivlora
