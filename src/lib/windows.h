// The three windows: "main" (from the application configuration, re-created
// after the user closed it), and the small "notify" and "timer" windows made
// once at start, hidden, for the life of the process.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "shell/shell.h"
#include "state/state.h"

namespace ivlora {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kNotifyWindowLabel = "notify";
inline constexpr const char* kCloseHintKey = "close-hint";

// What the notification and timer windows are built from.
shell::WindowSpec notify_window_spec();
shell::WindowSpec timer_window_spec();

// Builds "notify" unless it exists; the shell's error is passed on.
Status create_notify_window(AppState& st);

// Builds "timer" unless it exists. Its tray countdown is started by setup.
Status create_timer_window(AppState& st);

// The main window's configuration record with the background of the page's
// canvas under the theme setting ("light", "dark", or "system": the desktop's
// preference, which the shell resolves).
shell::WindowSpec main_window_spec_for_theme(std::string_view theme);

// Brings the main window up: re-created from its configuration record when
// the user closed it, then unminimized, shown and focused. Failures are
// swallowed: no window, no message. A re-created window shows the canvas of
// `theme` (the theme setting) until its page has painted.
void show_main_window(shell::Shell& sh, std::string_view theme = "system");
// The same under the current theme setting.
void show_main_window(AppState& st);

// The card that tells the user, after closing the main window, that the
// program keeps running in the tray.
NotifyCard close_hint_card(int64_t now_unix);

// Whether a close hint is already shown or waiting (shown cards first).
bool close_hint_queued(AppState& st);

}  // namespace ivlora
