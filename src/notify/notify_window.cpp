/*
 * Sizes, places, shows and hides the "notify" window, and runs the delayed steps that do so when
 * the page has not. A delayed step goes through one process-wide runner, kept behind a mutex,
 * which a DelayedStepQueue can replace. When a step finally runs, it looks at the shown cards
 * again under the notify lock, releases that lock and only then calls the shell, because the
 * placing and hiding functions assert that no state lock is held. The geometry is plain arithmetic
 * on a monitor description.
 */
#include "notify/notify_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>

namespace ivlora {

// ---- delayed steps ----

namespace {

std::mutex& runner_mutex() {
  static std::mutex m;
  return m;
}

// Read or written only with runner_mutex held. An empty runner means the detached thread.
DelayedRunner& runner_slot() {
  static DelayedRunner r;
  return r;
}

void run_on_thread(std::chrono::milliseconds delay, DelayedStep step) {
  try {
    std::thread([delay, step = std::move(step)] {
      std::this_thread::sleep_for(delay);
      // Nothing may leave a thread body: an escaping exception would end
      // the whole program over a window that came up or went away late.
      try {
        step();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "[pavix] a delayed step failed: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "[pavix] a delayed step failed\n");
      }
    }).detach();
  } catch (const std::system_error& e) {
    // The step is a convenience (a window coming up or going away a little
    // later); losing it is better than ending the program.
    std::fprintf(stderr, "[pavix] could not start a worker thread: %s\n", e.what());
  }
}

}  // namespace

void run_later(std::chrono::milliseconds delay, DelayedStep step) {
  DelayedRunner r;
  {
    // The runner is copied under the lock and called after it is released, so a runner that calls
    // run_later or set_delayed_runner itself does not deadlock on this non-recursive mutex.
    std::lock_guard<std::mutex> g(runner_mutex());
    r = runner_slot();
  }
  if (r) {
    r(delay, std::move(step));
  } else {
    run_on_thread(delay, std::move(step));
  }
}

void set_delayed_runner(DelayedRunner runner) {
  std::lock_guard<std::mutex> g(runner_mutex());
  runner_slot() = std::move(runner);
}

// The installed runner captures `this`, so the destructor has to take it out again. That brings
// back the detached thread, not a runner installed earlier.
DelayedStepQueue::DelayedStepQueue() {
  set_delayed_runner([this](std::chrono::milliseconds d, DelayedStep s) {
    std::lock_guard<std::mutex> g(m_);
    entries_.push_back({d, std::move(s)});
  });
}

DelayedStepQueue::~DelayedStepQueue() { set_delayed_runner(nullptr); }

std::vector<std::chrono::milliseconds> DelayedStepQueue::delays() const {
  std::lock_guard<std::mutex> g(m_);
  std::vector<std::chrono::milliseconds> out;
  for (const auto& e : entries_) out.push_back(e.delay);
  return out;
}

size_t DelayedStepQueue::size() const {
  std::lock_guard<std::mutex> g(m_);
  return entries_.size();
}

// Takes one entry at a time and runs it with m_ released, since a step may call run_later, which
// locks m_ to append here. The recorded delay is not waited for.
size_t DelayedStepQueue::run_all() {
  size_t n = 0;
  for (;;) {
    Entry e;
    {
      std::lock_guard<std::mutex> g(m_);
      if (entries_.empty()) return n;
      e = std::move(entries_.front());
      entries_.erase(entries_.begin());
    }
    e.step();
    ++n;
  }
}

void DelayedStepQueue::clear() {
  std::lock_guard<std::mutex> g(m_);
  entries_.clear();
}

// ---- geometry ----

namespace {

// Halves away from zero, saturating at the 32-bit range; NaN gives 0.
int32_t round_i32(double v) {
  // NaN would fail both range checks below and reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(r);
}

// Drops the fraction towards zero: 159.6 becomes 159, where round_i32 gives 160.
int32_t trunc_i32(double v) {
  if (std::isnan(v)) return 0;
  return round_i32(std::trunc(v));
}

int32_t sat_i32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

uint32_t non_negative(int32_t v) { return v < 0 ? 0u : static_cast<uint32_t>(v); }

}  // namespace

// Example: scale 1, work area 1920x1040 at 0,0, "top-right", both margins 24, height 200. The
// margins become 6, the size 356x200 and the position x = 1920 - 356 - 6 = 1558, y = 6.
NotifyGeometry notify_window_geometry(const shell::Monitor& mon, std::string_view position,
                                      int64_t margin_x, int64_t margin_y, double height) {
  const bool use_work = mon.work_size.width != 0 && mon.work_size.height != 0;
  const int64_t ax = use_work ? mon.work_position.x : mon.position.x;
  const int64_t ay = use_work ? mon.work_position.y : mon.position.y;
  const int64_t aw = use_work ? mon.work_size.width : mon.size.width;
  const int64_t ah = use_work ? mon.work_size.height : mon.size.height;
  const double s = mon.scale;

  // The page draws its cards with an 18-pixel margin of its own, so that much
  // of the user's margin is already there.
  auto margin = [&](int64_t m) {
    // At scale 1.5 a margin of 30 gives 12 logical, so 18 physical pixels; 10 gives 0, and 500 is
    // first cut to 400.
    const double logical =
        static_cast<double>(std::max<int64_t>(std::clamp<int64_t>(m, 0, 400) - 18, 0));
    return round_i32(logical * s);
  };
  const int32_t w = round_i32(356.0 * s);
  const int32_t mx = margin(margin_x);
  const int32_t my = margin(margin_y);
  // std::max(NaN, 80.0) would return the NaN, so it is caught beforehand.
  const double asked = std::isnan(height) ? 80.0 : std::max(height, 80.0);
  const int32_t want_h = round_i32(asked * s);
  // The floor wins on a short area: at scale 1, a height of 300 with margins of 100 leaves 100,
  // yet the cap is 120.
  const int32_t cap = sat_i32(std::max<int64_t>(trunc_i32(120.0 * s), ah - 2 * int64_t{my}));
  const int32_t h = std::min(want_h, cap);

  // Text that does not end in "left" means right, and text that does not start with "bottom" means
  // top.
  const bool left = position.ends_with("left");
  const bool bottom = position.starts_with("bottom");
  const int64_t x = left ? ax + mx : ax + aw - w - mx;
  const int64_t y = bottom ? ay + ah - my - h : ay + my;

  NotifyGeometry g;
  g.size = {non_negative(w), non_negative(h)};
  g.position = {sat_i32(x), sat_i32(y)};
  return g;
}

// ---- window requests ----

Result<std::optional<shell::Monitor>> query_primary_monitor(AppState& st) {
  assert_no_state_lock("primary monitor query");
  return st.shell.primary_monitor();
}

namespace {

// Each failed or empty answer falls through to the next choice: the pointer's monitor if the
// setting asks for it, the primary one, then the one the window is on.
std::optional<shell::Monitor> choose_monitor(AppState& st, const Settings& s, shell::Window& w) {
  if (s.notificationMonitor == "cursor") {
    auto p = st.shell.cursor_position();
    if (p.ok()) {
      auto m = st.shell.monitor_from_point(p->x, p->y);
      if (m.ok() && m->has_value()) return **m;
    }
  }
  auto primary = query_primary_monitor(st);
  if (primary.ok() && primary->has_value()) return **primary;
  auto current = w.current_monitor();
  if (current.ok() && current->has_value()) return **current;
  return std::nullopt;
}

}  // namespace

void place_notify_window(AppState& st, double height) {
  assert_no_state_lock("place notify window");
  auto w = st.shell.window("notify");
  if (!w) return;
  const Settings s = settings_snapshot(st);
  const auto mon = choose_monitor(st, s, *w);
  if (!mon) return;
  const NotifyGeometry g = notify_window_geometry(
      *mon, s.notificationPosition, s.notificationMarginX, s.notificationMarginY, height);
  (void)w->set_size(g.size);
  (void)w->set_position(g.position);
}

void raise_notify_window(shell::Window& w) {
  assert_no_state_lock("raise notify window");
  (void)w.set_always_on_top(true);
  (void)w.show();
}

void hide_notify_window(AppState& st) {
  assert_no_state_lock("hide notify window");
  auto w = st.shell.window("notify");
  if (w) (void)w->hide();
}

void show_notify_later(AppState& st) {
  // The step holds a reference, so `st` must outlive the delay.
  run_later(kShowNotifyDelay, [&st] { show_notify_fallback(st); });
}

void show_notify_fallback(AppState& st) {
  size_t n = 0;
  double h = 0.0;
  {
    auto g = st.notify.lock();
    n = g->shown.size();
    h = g->layoutHeight;
  }
  if (n == 0) return;
  auto w = st.shell.window("notify");
  if (!w) return;
  // A failed visibility query counts as not visible, so the window is still placed and raised.
  auto visible = w->is_visible();
  if (visible.ok() && *visible) return;  // the page placed it already
  // Without a reported height, three cards are estimated at 3 * 132 + 40 = 436 logical pixels.
  place_notify_window(st, h > 0 ? h : static_cast<double>(n) * 132.0 + 40.0);
  raise_notify_window(*w);
  (void)emit_notify_changed(st);
}

void hide_notify_later(AppState& st) {
  run_later(kHideNotifyDelay, [&st] { hide_notify_if_empty(st); });
}

// Looks at the cards only after the delay, so one that arrived meanwhile keeps the window up.
void hide_notify_if_empty(AppState& st) {
  bool empty = false;
  {
    auto g = st.notify.lock();
    empty = g->shown.empty();
  }
  if (empty) hide_notify_window(st);
}

}  // namespace ivlora
