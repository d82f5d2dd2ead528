/*
 * Keeps the reminder pause as one instant in the settings, in force while that instant lies after
 * the clock's current second. A change runs inside change_settings, is then announced, and ends by
 * waking the scheduler and rewriting the tray item, whose text is read back from the settings and
 * so has to come after the change. The rest hands a tray action to the newest shown card and
 * queues preview cards through enqueue_cards, as the scheduler does for real ones.
 */
#include "notify/pause.h"

#include <algorithm>
#include <charconv>

#include "db/store.h"
#include "base/text.h"
#include "db/validate.h"
#include "notify/cards.h"
#include "schedule/localtime.h"
#include "schedule/saturate.h"

namespace ivlora {

void toggle_pause_state(AppState& st) {
  const int64_t now = st.clock.unix_seconds();
  // A failed save still pauses: the user asked for quiet now.
  (void)change_settings(
      st,
      [&](Settings& s) {
        // A pause ending exactly now counts as over, so this starts a new one. pause_item_text
        // uses the same strict comparison, which keeps the label and the click in agreement.
        if (s.pausedUntil && *s.pausedUntil > now) {
          s.pausedUntil.reset();
        } else {
          s.pausedUntil = sat_add(now, 3600);
        }
        return ok_status();
      },
      OnSaveFailure::Keep);
  (void)emit_settings_changed(st, settings_snapshot(st));
  // A scheduler asleep on its channel may wait up to 30 s (kIdleWaitMs) before it looks at the
  // changed pause.
  wake_scheduler(st);
  refresh_tray_pause_item(st);
}

std::optional<int64_t> parse_pause_minutes(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    // from_chars accepts a leading minus but no plus, so the sign is taken off here and only a
    // minus is put back. A second sign, as in "+-5", fails the digit check.
    digits.remove_prefix(1);
  }
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // Parse with the sign so that the most negative value still fits.
  std::string signed_text;
  if (negative) signed_text += '-';
  signed_text += digits;
  int64_t v = 0;
  const auto [end, ec] =
      std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), v);
  // Digits beyond the 64-bit range end here as no value; they are not clamped.
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
  // "0" and "-5" give 1, "+90" gives 90 and "9999" gives 1440.
  return std::clamp<int64_t>(v, 1, 1440);
}

namespace {

// The next day's working start when working hours are on and readable, else
// 08:00, as an instant.
int64_t tomorrow_start(const Settings& s, int64_t now) {
  TimeOfDay at{8, 0};
  if (s.workingEnabled) {
    if (auto w = parse_hhmm(s.workingStart)) at = *w;
  }
  const auto local = local_from_unix(now);
  if (!local) return sat_add(now, 86400);  // no local date: a day from now
  // Goes by calendar date, not by elapsed hours: at 00:30 with an 08:00 start the pause lasts 31.5
  // hours, barring an offset change.
  return resolve_local_time(add_days(local->date, 1), at).unix;
}

}  // namespace

Status apply_pause_length(AppState& st, std::string_view length) {
  const int64_t now = st.clock.unix_seconds();
  // The user is told when the save fails, so the pause must not be in force
  // either: the change is reverted.
  auto change = change_settings(st, [&](Settings& s) -> Status {
    if (length == "resume") {
      s.pausedUntil.reset();
    } else if (length == "tomorrow") {
      s.pausedUntil = tomorrow_start(s, now);
    } else if (const auto minutes = parse_pause_minutes(length)) {
      // The clamp in parse_pause_minutes keeps the product at 86400 seconds or less, so only the
      // addition needs saturating.
      s.pausedUntil = sat_add(now, 60 * *minutes);
    } else {
      return make_err(kUnknownPauseLength);
    }
    return ok_status();
  });
  if (!change.ok()) return std::move(change).take_err();
  (void)emit_settings_changed(st, change->after);
  (void)emit_data_changed(st);
  wake_scheduler(st);
  refresh_tray_pause_item(st);
  return ok_status();
}

std::string pause_item_text(AppState& st) {
  const Settings s = settings_snapshot(st);
  const int64_t now = st.clock.unix_seconds();
  if (s.pausedUntil && *s.pausedUntil > now) {
    std::string at;
    if (const auto local = local_from_unix(*s.pausedUntil)) at = format_hhmm(*local);
    return "Resume reminders (paused until " + at + ")";
  }
  return "Pause reminders for 1 hour";
}

void refresh_tray_pause_item(AppState& st) {
  std::string text = pause_item_text(st);
  assert_no_state_lock("tray pause item");
  (void)st.shell.set_menu_item_text("pause", std::move(text));
}

void act_on_current_card(AppState& st, std::string_view action) {
  std::string key;
  {
    auto g = st.notify.lock();
    if (g->shown.empty()) return;
    // The key is copied so that the notify lock is released before notify_card_action runs.
    key = g->shown.back().key;
  }
  (void)notify_card_action(st, key, action, std::nullopt);
}

namespace {

// Trimming comes first so that leading white space does not use up the n allowed.
std::string cut(std::string_view text, size_t n) { return utf8_prefix(trim_unicode(text), n); }

}  // namespace

void show_preview_card(AppState& st, std::string_view gradient_id,
                       const std::optional<std::string>& title,
                       const std::optional<std::string>& body,
                       const std::optional<std::string>& icon,
                       const std::optional<std::string>& category) {
  const Settings s = settings_snapshot(st);
  const int64_t now_ms = st.clock.wall_ms();

  NotifyCard c;
  c.key = "preview-" + std::to_string(now_ms);
  c.kind = "preview";
  c.title = title ? cut(*title, 120) : std::string();
  // A title of white space alone is empty after cut and takes the default too; body and category
  // take theirs only when absent.
  if (c.title.empty()) c.title = "Time for a water break! 💧";
  c.body = body ? cut(*body, 500) : "You've been working for a while. Take a moment to hydrate.";
  c.categoryName = category ? cut(*category, 40) : "Preview";
  c.icon = icon && is_slug(*icon) ? *icon : "droplet";
  c.gradientId = is_gradient_id(gradient_id) ? std::string(gradient_id) : "lilac";
  c.scheduledAt = st.clock.unix_seconds();
  c.snoozeMinutes = s.defaultSnooze;
  c.snoozeCount = 0;
  c.late = false;
  c.primary = CardAction{"Done", "done"};
  c.canSnooze = true;
  c.canDismiss = true;
  c.ringInQuiet = false;
  enqueue_cards(st, {std::move(c)});
}

}  // namespace ivlora
