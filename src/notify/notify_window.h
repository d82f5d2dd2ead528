// The notification window "notify": where it sits, how big it is, and when it
// shows and hides. The page normally reports its content height, which places
// and shows the window at once; the delayed steps here are the fallbacks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "state/state.h"

namespace ivlora {

// ---- delayed steps ----
//
// A few steps run once, a little later, on their own short-lived thread
// (bring the window up, hide it, act on the close hint). They never hold a
// lock while they sleep. Tests swap the runner so that nothing sleeps on the
// wall clock: the steps are recorded and run by hand.

using DelayedStep = std::function<void()>;
using DelayedRunner = std::function<void(std::chrono::milliseconds delay, DelayedStep step)>;

// Runs `step` after `delay` through the current runner (by default a detached
// thread that sleeps, then runs it).
void run_later(std::chrono::milliseconds delay, DelayedStep step);

// Replaces the runner; an empty one restores the detached thread.
void set_delayed_runner(DelayedRunner runner);

// A runner that keeps the steps until a test runs them. Installs itself for
// its lifetime.
class DelayedStepQueue {
 public:
  struct Entry {
    std::chrono::milliseconds delay;
    DelayedStep step;
  };

  DelayedStepQueue();
  ~DelayedStepQueue();
  DelayedStepQueue(const DelayedStepQueue&) = delete;
  DelayedStepQueue& operator=(const DelayedStepQueue&) = delete;

  // The delays asked for so far and not yet run, in order.
  std::vector<std::chrono::milliseconds> delays() const;
  size_t size() const;
  // Runs every recorded step (and those they record in turn), oldest first.
  // Returns how many ran.
  size_t run_all();
  // Forgets the recorded steps without running them.
  void clear();

 private:
  mutable std::mutex m_;
  std::vector<Entry> entries_;
};

inline constexpr std::chrono::milliseconds kShowNotifyDelay{1200};
inline constexpr std::chrono::milliseconds kHideNotifyDelay{200};

// ---- geometry ----

struct NotifyGeometry {
  shell::PhysicalSize size;
  shell::PhysicalPosition position;
  bool operator==(const NotifyGeometry&) const = default;
};

// Where the window goes on `mon` (physical pixels): 356 logical pixels wide,
// `height` logical pixels tall (at least 80, at most the area less both
// margins but never capped below 120), in the corner `position` names, the
// margins less the page's own 18-pixel card margin.
NotifyGeometry notify_window_geometry(const shell::Monitor& mon, std::string_view position,
                                      int64_t margin_x, int64_t margin_y, double height);

// ---- window requests ----

// The shell's answer to the primary-monitor question.
Result<std::optional<shell::Monitor>> query_primary_monitor(AppState& st);

// Sizes and places the window for a content height in logical pixels, on the
// monitor under the pointer or the primary one as the settings say.
void place_notify_window(AppState& st, double height);

// Always on top, then show; never takes the focus.
void raise_notify_window(shell::Window& w);

// Hides the window now, if it exists.
void hide_notify_window(AppState& st);

// Brings the window up after kShowNotifyDelay unless the page already did.
void show_notify_later(AppState& st);
// The step itself: when cards are shown and the window is not visible,
// place it (reported height, or one estimated from the card count), raise it
// and tell the page.
void show_notify_fallback(AppState& st);

// Hides the window after kHideNotifyDelay unless a card came meanwhile.
void hide_notify_later(AppState& st);
// The step itself.
void hide_notify_if_empty(AppState& st);

}  // namespace ivlora
