// The pause (the setting pausedUntil) that holds reminder cards back, the
// tray's pause item, acting on the current card from the tray, and preview
// cards.
//
// None of these may be called with an AppState lock held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "state/state.h"

namespace ivlora {

inline constexpr const char* kUnknownPauseLength = "Unknown pause length.";

// One hour of pause, or none when a pause is in force. Saves (a failed save
// is ignored: the pause still takes effect), announces the settings, wakes
// the scheduler and refreshes the tray item. Sends no data-changed.
void toggle_pause_state(AppState& st);

// The minutes of a numeric pause length: a signed 64-bit decimal with an
// optional leading "+" or "-" and nothing else, clamped to 1..1440. None for
// anything else (white space included).
std::optional<int64_t> parse_pause_minutes(std::string_view text);

// Sets the pause from "resume", "tomorrow" (the next day's working start, or
// 08:00) or a number of minutes; else kUnknownPauseLength with nothing
// changed. A failed save is answered and leaves the previous pause in force.
Status apply_pause_length(AppState& st, std::string_view length);

// "Pause reminders for 1 hour", or "Resume reminders (paused until HH:MM)"
// while a pause runs.
std::string pause_item_text(AppState& st);

// Writes pause_item_text into the tray's "pause" item; failures are ignored.
void refresh_tray_pause_item(AppState& st);

// The action on the newest shown card, without minutes; nothing when no card
// is shown. The result is ignored.
void act_on_current_card(AppState& st, std::string_view action);

// Queues one preview card. Texts are trimmed and cut (title 120, body 500,
// category 40 characters); absent ones take friendly defaults; an icon or
// gradient of the wrong form falls back to "droplet" and "lilac".
void show_preview_card(AppState& st, std::string_view gradient_id,
                       const std::optional<std::string>& title,
                       const std::optional<std::string>& body,
                       const std::optional<std::string>& icon,
                       const std::optional<std::string>& category);

}  // namespace ivlora
