// The do-not-disturb switch: with `focusDnd` on, the desktop's notification
// banners (GNOME's "show-banners") are switched off while a focus phase is
// on, and on again when it ends, when the user turns the setting off, and
// when Ivlora exits.
//
// Every "gsettings set" goes through one lock, and a switch thread applies
// only the state last asked for, so switches asked for in quick succession
// cannot land in the wrong order (a late "off" after the exit's "on" would
// leave the desktop's banners off after Ivlora quit).
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "state/state.h"

namespace ivlora {

inline constexpr const char* kDndFailedText =
    "Couldn't change notifications. This works on GNOME desktops.";

// True while Ivlora wants the banners off for a focus phase. It tells the
// state last asked for: it is set before the switch is tried.
extern std::atomic<bool> banners_off;

// Runs "gsettings" (found on PATH) with these arguments; its standard output
// as UTF-8 (invalid bytes replaced) when it exits with status 0, else none.
std::optional<std::string> run_gsettings(const std::vector<std::string>& args);

// Switches the banners off (`off`) or on, now, on the calling thread.
// Fails with kDndFailedText.
Status set_banners(bool off);

// Follows a change of the focus phase or of `focusDnd`: when the wanted
// state differs from `banners_off`, records it and switches on a thread of
// its own. Never waits for "gsettings". Must be called without an AppState
// lock held.
void sync_focus_dnd(AppState& st);

// Thread body of one switch. Applies `off` unless a later request has
// changed the wanted state since (that request's own thread applies it).
// A failure to switch off clears `banners_off` and emits "dnd-failed".
void apply_banners(AppState& st, bool off);

// Thread body after the test switch: waits `delay`, then switches the
// banners back on unless a focus phase holds them off.
void restore_banners_after_test(std::chrono::milliseconds delay = std::chrono::seconds(5));

// Starts restore_banners_after_test on a detached thread of its own.
void spawn_restore_banners_after_test(std::chrono::milliseconds delay = std::chrono::seconds(5));

// At exit and before an update restart: switches the banners back on when
// Ivlora had switched them off, for a focus phase or by the test switch.
// Waits for a switch in progress.
void restore_banners();

// Waits until no switch thread of this module is running (tests, and a
// clean exit). Returns false when `timeout` passed first.
bool wait_banner_threads(std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace ivlora
