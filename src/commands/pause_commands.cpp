// toggle_pause and pause: the pause handling does the work; both answer the
// settings that result.
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "notify/pause.h"

namespace ivlora::commands {

namespace {

void toggle_pause(Call& c, AppState& st) {
  toggle_pause_state(st);
  reply_settings(c, settings_snapshot(st));
}

void pause(Call& c, AppState& st, std::string length) {
  Status r = apply_pause_length(st, length);
  if (!r.ok()) return c.reject(r.error());
  reply_settings(c, settings_snapshot(st));
}

}  // namespace

void register_pause_commands(CommandTable& t) {
  add_command(t, "toggle_pause", toggle_pause);
  add_command(t, "pause", pause, arg::string("length"));
}

}  // namespace ivlora::commands
