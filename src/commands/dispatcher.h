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
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/state.h"
#include "shell/shell.h"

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

class CommandTable {
 public:
  struct Entry {
    std::string name;
    StateHandler with_state;  // exactly one of the two is set
    PlainHandler plain;
  };

  // A name outside 5..20 bytes or registered twice is a programming error
  // and panics at start.
  void add(std::string_view name, StateHandler h);
  void add_plain(std::string_view name, PlainHandler h);

  // nullptr when the name is not a command.
  const Entry* find(std::string_view name) const;
  std::size_t size() const;

 private:
  void insert(Entry e);
  std::array<std::vector<Entry>, kMaxNameLength + 1> by_length_;
};

// The program's table, built on first use.
const CommandTable& command_table();

// Dispatches against a given table; dispatch_command uses command_table().
bool dispatch_with(const CommandTable& table, AppState* st, shell::Invoke& inv);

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
// update_status, update_check and update_install.
void register_update_commands(CommandTable& t);

}  // namespace ivlora::commands
