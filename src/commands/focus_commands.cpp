// The focus timer's commands and those of the do-not-disturb switch.
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "db/json_write.h"
#include "notify/dnd.h"
#include "notify/focus.h"

namespace ivlora::commands {

namespace {

// Every focus command answers the timer as the pages show it, taken after
// the change.
void reply_focus_state(Call& c, AppState& st) { c.resolve(write_focus_state(focus_snapshot(st))); }

void focus_get(Call& c, AppState& st) { reply_focus_state(c, st); }

void focus_start(Call& c, AppState& st, std::string phase, std::optional<int64_t> minutes) {
  start_focus(st, phase, minutes);
  reply_focus_state(c, st);
}

void focus_pause(Call& c, AppState& st) {
  pause_focus(st);
  reply_focus_state(c, st);
}

void focus_resume(Call& c, AppState& st) {
  resume_focus(st);
  reply_focus_state(c, st);
}

void focus_reset(Call& c, AppState& st) {
  reset_focus(st);
  reply_focus_state(c, st);
}

// Whether the desktop's banner switch can be reached at all; the banner
// setting itself is not reported.
void dnd_status(Call& c) {
  std::string out;
  json_write::Object j(out);
  if (run_gsettings({"get", "org.gnome.desktop.notifications", "show-banners"})) {
    j.field("state", "ready");
    j.field("message", "Ivlora hides notification banners while you focus.");
  } else {
    j.field("state", "unsupported");
    j.field("message",
            "Available on GNOME desktops. Turn on Do Not Disturb from your desktop's menu.");
  }
  j.close();
  c.resolve(std::move(out));
}

void dnd_open_setup(Call& c) { c.resolve("null"); }

}  // namespace

void register_focus_commands(CommandTable& t, std::chrono::milliseconds dnd_test_restore_after) {
  add_command(t, "focus_get", focus_get);
  add_command(t, "focus_start", focus_start, arg::string("phase"), arg::opt_i64("minutes"));
  add_command(t, "focus_pause", focus_pause);
  add_command(t, "focus_resume", focus_resume);
  add_command(t, "focus_reset", focus_reset);
  add_plain_command(t, "dnd_status", dnd_status);
  // The banners go off on the calling thread, so the page hears at once
  // whether the switch works; they come back on by themselves later.
  add_plain_command(t, "dnd_test", [dnd_test_restore_after](Call& c) {
    Status r = set_banners(true);
    if (!r.ok()) return c.reject(r.error());
    spawn_restore_banners_after_test(dnd_test_restore_after);
    c.resolve("null");
  });
  add_plain_command(t, "dnd_open_setup", dnd_open_setup);
}

}  // namespace ivlora::commands
