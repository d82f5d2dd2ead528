// get_settings and update_settings. The pause commands are beside them in
// pause_commands.cpp.
#include <cstdio>

#include "commands/args.h"
#include "commands/dispatcher.h"
#include "notify/dnd.h"
#include "notify/focus.h"
#include "notify/notify_window.h"
#include "notify/pause.h"
#include "schedule/localtime.h"
#include "schedule/recurrence.h"
#include "usage/usage.h"

namespace ivlora::commands {

namespace {

bool working_hours_changed(const Settings& a, const Settings& b) {
  return a.workingEnabled != b.workingEnabled || a.workingStart != b.workingStart ||
         a.workingEnd != b.workingEnd || a.workingDays != b.workingDays;
}

// The usage counts that only the user's own edit makes: an import or a
// reset changes the same settings, but nobody chose to, for instance, switch
// quiet hours on.
void count_settings_edit(AppState& st, const Settings& before, const Settings& after) {
  if (before.usageChoice != after.usageChoice) sync_usage_state(st);
  if (before.usageChoice == "unset" && after.usageChoice == "off") {
    send_usage_event(st, "", "declined", "");
  }
  if (!before.quietEnabled && after.quietEnabled) track_usage(st, "quiet_hours_on", "");
}

void get_settings(Call& c, AppState& st) { reply_settings(c, settings_snapshot(st)); }

void update_settings(Call& c, AppState& st, Settings incoming) {
  auto change = change_settings(st, [&](Settings& s) {
    s = normalize_settings(std::move(incoming), s);
    return ok_status();
  });
  if (!change.ok()) return c.reject(change.error());
  const Settings& before = change->before;
  const Settings& after = change->after;

  Status replanned;
  if (working_hours_changed(before, after)) {
    const LocalInstant now = local_or_utc(now_unix(st));
    replanned = with_db(st, [&](db::Connection& db) { return reschedule_all(db, after, now); });
  }
  count_settings_edit(st, before, after);
  // The change is stored and in force even when re-planning failed, so what
  // hangs on it (autostart, banners, windows) follows it all the same; the
  // failure is answered at the end.
  apply_settings_change(st, before, after);
  if (!replanned.ok()) {
    wake_scheduler(st);
    return c.reject(replanned.error());
  }
  notify_data_changed(st);
  reply_settings(c, after);
}

}  // namespace

void apply_settings_change(AppState& st, const Settings& before, const Settings& after) {
  if (before.launchAtStartup != after.launchAtStartup) {
    Status r = st.shell.set_autostart(after.launchAtStartup);
    if (!r.ok()) std::fprintf(stderr, "[pavix] autostart: %s\n", r.error().c_str());
  }
  (void)emit_settings_changed(st, after);

  const double height = st.notify.lock()->layoutHeight;
  if (auto w = st.shell.window("notify"); w && height > 0.0) {
    auto visible = w->is_visible();
    if (visible.ok() && *visible) place_notify_window(st, height);
  }
  refresh_tray_pause_item(st);
  if (before.timerDisplay != after.timerDisplay) {
    sync_timer_window(st);
    // An idle countdown only looks again when told to.
    wake_tray_countdown();
  }
  if (before.focusDnd != after.focusDnd) sync_focus_dnd(st);
}

void register_settings_commands(CommandTable& t) {
  add_command(t, "get_settings", get_settings);
  add_command(t, "update_settings", update_settings, arg::settings("settings"));
}

}  // namespace ivlora::commands
