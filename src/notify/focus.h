// The focus timer: phases and breaks in AppState's FocusState, the broadcast
// after every change, the small always-on-top timer window and the countdown
// in the tray icon's title.
//
// Every instant here is Unix milliseconds from the state's clock, so tests
// drive the timer with a ManualClock. No function here may be called while
// the caller holds an AppState lock: they take the focus and settings locks
// themselves, one at a time, and call the shell and emit with none held.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "db/settings.h"
#include "shell/shell.h"
#include "state/state.h"

namespace ivlora {

// The timer window's label and its logical size.
inline constexpr const char* kTimerWindowLabel = "timer";
inline constexpr double kTimerWindowWidth = 232;
inline constexpr double kTimerWindowHeight = 60;
// The tray icon the countdown writes to.
inline constexpr const char* kTrayId = "pavix-tray";

// Length in minutes of a phase: longBreakMinutes for a long break,
// shortBreakMinutes for a short one, focusMinutes for anything else,
// clamped to 1..240.
int64_t focus_minutes(const Settings& s, FocusPhase phase);
// The same from a settings copy.
int64_t focus_minutes(AppState& st, FocusPhase phase);

// The phase a page or a card asks to start: "short_break" and "long_break"
// are those breaks; any other text starts focus.
FocusPhase phase_to_start(std::string_view text);

// A copy of the timer; while idle, remainingMs and durationMs show the length
// of the phase it offers next.
FocusState focus_snapshot(AppState& st);

// Starts a phase at once, replacing whatever ran. A phase text other than
// "focus", "short_break" or "long_break" starts "focus"; minutes are clamped
// to 1..240, none takes the phase's length from the settings. Broadcasts.
void start_focus(AppState& st, std::string_view phase, std::optional<int64_t> minutes);
void start_focus(AppState& st, FocusPhase phase, std::optional<int64_t> minutes);

// Pauses a running phase (remainingMs = time left, at least 0); otherwise
// changes nothing. Broadcasts either way.
void pause_focus(AppState& st);
// Resumes a paused phase (endsAt = now + remainingMs); an idle or running
// timer is left as it is. Broadcasts either way.
void resume_focus(AppState& st);
// Back to idle with the focus length, keeping completedInCycle. Broadcasts.
void reset_focus(AppState& st);

// The state clock's now.
int64_t now_unix_ms(AppState& st);

// Whether a phase is running or paused.
bool is_focus_active(AppState& st);

// The broadcast after every change of FocusState: "pavix://focus-changed"
// with the stored values, a scheduler wake, the timer window and the
// notification banners brought in line.
void focus_changed(AppState& st);

// Shows and places, or hides, the timer window after the timer and the
// timerDisplay setting.
void sync_timer_window(AppState& st);

// The timerDisplay text of a settings copy.
std::string timer_display_setting(AppState& st);

// The tray title for this timer at this moment: "● 25:00" in a focus phase,
// "☕ 04:59" in a break, " ⏸" appended while paused; none while idle.
// (Whether the tray shows a countdown at all is the timerDisplay setting's
// business, judged by the tick.)
std::optional<std::string> tray_countdown_title(const FocusState& f, int64_t now_ms);

// What the countdown remembers between seconds: the title set by the last
// second in which the tray icon was there.
struct TickState {
  std::optional<std::string> previous;
};

// One second of the countdown: writes the title while it shows and clears it
// once when it ends. With no title now and none before, it makes no shell
// call at all.
void tray_countdown_tick(AppState& st, TickState& ts);

// Whether a second of the countdown would do nothing: no title now and none
// shown in the previous second. The thread then waits for a wake instead of
// ticking.
bool tray_countdown_idle(AppState& st, const TickState& ts);

// Tells the countdown thread that the timer or the timerDisplay setting may
// have changed, so that an idle countdown looks again. focus_changed calls
// it; so must anything else that changes timerDisplay. Never blocks.
void wake_tray_countdown();
// The number of wakes so far; a wait hands in the number it saw before it
// last looked at the timer, so that a wake in between is not lost.
uint64_t tray_countdown_wakes();
// Blocks until the number of wakes differs from `seen`.
void wait_tray_countdown_wake(uint64_t seen);

// The countdown thread's body: one tick a second while a title shows or has
// just ended; while idle it sleeps until woken and looks again, and when a
// title must show it resumes the rhythm (one second, then a tick).
void tray_countdown_loop(AppState& st);
// The same with the waits handed in; it returns when either answers false
// (tests run a fixed number of seconds this way). `wait_for_wake` gets the
// wake count seen before the idle check.
void tray_countdown_loop(AppState& st, const std::function<bool()>& sleep_one_second,
                         const std::function<bool(uint64_t seen)>& wait_for_wake);
// With the real wait for a wake.
void tray_countdown_loop(AppState& st, const std::function<bool()>& sleep_one_second);

// The timer window's event listener: remembers where the user dragged it.
void handle_timer_window_event(AppState& st, const shell::WindowEvent& ev);

}  // namespace ivlora
