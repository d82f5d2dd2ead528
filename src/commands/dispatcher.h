// The one entry point for commands from the pages. Every command is one
// entry in a CommandTable; each command file exposes a
// `register_xxx_commands(CommandTable&)` that command_table() calls (no
// static initialisers: the linker drops unreferenced objects of a static
// library). Names are matched exactly: a length test first (5 to 20 bytes),
// then whole-name byte comparison among the names of that length.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "permissions.h"
#include "shell/shell.h"
#include "state/state.h"

namespace ivlora::commands {

inline constexpr std::size_t kMinNameLength = 5;
inline constexpr std::size_t kMaxNameLength = 20;

// One command call as the handler sees it. Exactly one reply goes back,
// through resolve() or reject(); the responder ignores later ones.
class Call {
 public:
  explicit Call(shell::Invoke& inv) : inv_(inv) {}

  const std::string& command() const { return inv_.command; }
  const nlohmann::json& args() const { return inv_.args; }
  // For the commands that answer later from another thread: they keep a
  // copy of the responder.
  shell::Invoke& invoke() { return inv_; }

  // `json_text` is the compact JSON text of the answer.
  void resolve(std::string json_text) {
    if (inv_.responder) inv_.responder->resolve(std::move(json_text));
  }
  void reject(std::string error) {
    if (inv_.responder) inv_.responder->reject(std::move(error));
  }

 private:
  shell::Invoke& inv_;
};

// Handlers that take the state parameter run only when the state is
// registered; the others never see it.
using StateHandler = std::function<void(Call&, AppState&)>;
using PlainHandler = std::function<void(Call&)>;

// One named argument of a command, as the pages must send it. The key and
// type are literals of the registration, so views of them stay valid.
struct ArgSpec {
  std::string_view key;
  std::string_view type;  // "string", "integer", "boolean", "number" or a record's name
  bool required;
};

class CommandTable {
 public:
  struct Entry {
    std::string name;
    StateHandler with_state;  // exactly one of the two is set
    PlainHandler plain;
    // The arguments the table reads for the handler, in reading order; none
    // when the handler reads its own (registered without a declaration).
    std::optional<std::vector<ArgSpec>> args;
  };

  // A name outside 5..20 bytes or registered twice is a programming error
  // and panics at start. The program's commands are registered through
  // add_command / add_plain_command (commands/args.h), which declare their
  // arguments; these take a handler that reads its own.
  void add(std::string_view name, StateHandler h,
           std::optional<std::vector<ArgSpec>> args = std::nullopt);
  void add_plain(std::string_view name, PlainHandler h,
                 std::optional<std::vector<ArgSpec>> args = std::nullopt);

  // nullptr when the name is not a command.
  const Entry* find(std::string_view name) const;
  std::size_t size() const;
  // Every name, sorted.
  std::vector<std::string> names() const;

 private:
  void insert(Entry e);
  std::array<std::vector<Entry>, kMaxNameLength + 1> by_length_;
};

// The program's table, built on first use.
const CommandTable& command_table();

// Dispatches against a given table; dispatch_command uses command_table().
bool dispatch_with(const CommandTable& table, AppState* st, shell::Invoke& inv);

// The commands the notification and timer pages call (the per-window table
// is config/permissions.h).
using config::kNotifyPageCommands;
using config::kTimerPageCommands;

// Whether the window labelled `label` may call `command`. The main window
// may call every command; the notification and timer windows only those
// their pages use; any other label none. A command a window may not call is
// treated as unknown there, so it meets the shell's "not found" rejection.
bool window_may_call(std::string_view label, std::string_view command);

// The text a state-parameter command is rejected with before setup has
// registered the state.
std::string missing_state_text(std::string_view command);

// ---- registration, one per command file ----
void register_core_commands(CommandTable& t);
// The focus and do-not-disturb commands; dnd_test switches the banners back
// on after `dnd_test_restore_after` (tests shorten it).
void register_focus_commands(
    CommandTable& t, std::chrono::milliseconds dnd_test_restore_after = std::chrono::seconds(5));
// The notification page's commands, hide_main and quit_app.
void register_notify_commands(CommandTable& t);
// toggle_pause and pause.
void register_pause_commands(CommandTable& t);
// preview_reminder and preview_notification.
void register_preview_commands(CommandTable& t);
// save_reminder, delete_reminder, set_reminder_enabled.
void register_reminder_commands(CommandTable& t);
// list_categories, save_category, delete_category.
void register_category_commands(CommandTable& t);
// get_settings, update_settings.
void register_settings_commands(CommandTable& t);
// agenda_today, agenda_range, recent_history, get_stats, journey.
void register_view_commands(CommandTable& t);
// export_data, import_data, clear_history, reset_all, crash_notes and
// crash_notes_clear.
void register_data_commands(CommandTable& t);
// contact_developer and open_support.
void register_link_commands(CommandTable& t);
// update_status, update_check and update_install.
void register_update_commands(CommandTable& t);

}  // namespace ivlora::commands

namespace ivlora {

// Every command from a page. Returns false, leaving the invoke untouched,
// when the name is not one of the program's commands; the shell then
// rejects it with "Command NAME not found". `st` is null until setup has
// registered the state.
bool dispatch_command(AppState* st, shell::Invoke& inv);

}  // namespace ivlora
