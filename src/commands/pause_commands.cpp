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

void pause(Call& c, AppState& st) {
  IVL_ARG(c, length, arg_string(c, "length"));
  Status r = apply_pause_length(st, length);
  if (!r.ok()) return c.reject(r.error());
  reply_settings(c, settings_snapshot(st));
}

}  // namespace

void register_pause_commands(CommandTable& t) {
  t.add("toggle_pause", toggle_pause);
  t.add("pause", pause);
}

}  // namespace ivlora::commands
