/*
 * Finds a page's command by name, checks that the calling window may use it, and runs its handler
 * with exceptions held back. The table is filled once, on first use, into buckets indexed by name
 * length, and is handed out as const from then on. A dispatch looks up the entry, wraps the invoke
 * in a Call and picks the plain or the state handler. A false result means no reply was given, so
 * the caller still has to answer.
 */
#include "commands/dispatcher.h"

#include <algorithm>
#include <exception>

#include "crash/panic.h"

namespace ivlora {

namespace commands {

void CommandTable::add(std::string_view name, StateHandler h,
                       std::optional<std::vector<ArgSpec>> args) {
  insert(Entry{std::string(name), std::move(h), nullptr, std::move(args)});
}

void CommandTable::add_plain(std::string_view name, PlainHandler h,
                             std::optional<std::vector<ArgSpec>> args) {
  insert(Entry{std::string(name), nullptr, std::move(h), std::move(args)});
}

void CommandTable::insert(Entry e) {
  const std::size_t n = e.name.size();
  // Must come before the indexing below: by_length_ has kMaxNameLength + 1 slots, so 20 is the
  // last valid index. find() would not catch a bad length, as it answers nullptr for one.
  if (n < kMinNameLength || n > kMaxNameLength) {
    panic("command name of " + std::to_string(n) + " bytes: " + e.name);
  }
  if (find(e.name) != nullptr) panic("command registered twice: " + e.name);
  by_length_[n].push_back(std::move(e));
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  const std::size_t n = name.size();
  if (n < kMinNameLength || n > kMaxNameLength) return nullptr;
  for (const auto& e : by_length_[n]) {
    // The pointer leads into the bucket's vector, so it holds only until another name of the same
    // length is added.
    if (e.name == name) return &e;
  }
  return nullptr;
}

std::size_t CommandTable::size() const {
  std::size_t n = 0;
  for (const auto& v : by_length_) n += v.size();
  return n;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& v : by_length_) {
    for (const auto& e : v) out.push_back(e.name);
  }
  // The buckets yield names by length, then by registration order; sorting makes the result
  // independent of both.
  std::sort(out.begin(), out.end());
  return out;
}

const CommandTable& command_table() {
  // A local static is initialised once even if several threads arrive together. A bad or repeated
  // name panics during this first call.
  static const CommandTable table = [] {
    CommandTable t;
    register_core_commands(t);
    register_focus_commands(t);
    register_notify_commands(t);
    register_pause_commands(t);
    register_preview_commands(t);
    register_reminder_commands(t);
    register_category_commands(t);
    register_settings_commands(t);
    register_view_commands(t);
    register_data_commands(t);
    register_link_commands(t);
    register_update_commands(t);
    return t;
  }();
  return table;
}

std::string missing_state_text(std::string_view command) {
  std::string s = "the state `st` for command `";
  s += command;
  s += "` is not available yet";
  return s;
}

bool window_may_call(std::string_view label, std::string_view command) {
  return config::program_command_allowed(label, command);
}

bool dispatch_with(const CommandTable& table, AppState* st, shell::Invoke& inv) {
  const CommandTable::Entry* e = table.find(inv.command);
  // Unknown and forbidden names leave by the same exit, before a Call exists.
  if (e == nullptr || !window_may_call(inv.window_label, inv.command)) return false;
  Call call(inv);
  try {
    // Tested before the state, so plain commands work while st is still null.
    if (e->plain) {
      e->plain(call);
    } else if (st == nullptr) {
      call.reject(missing_state_text(inv.command));
    } else {
      e->with_state(call, *st);
    }
  } catch (const std::exception& ex) {
    // Handlers run inside the shell's message callback: nothing may unwind
    // through the toolkit's frames. The page gets the failure's text, such
    // as the JSON writer's when a reply held a text that is not UTF-8 (a
    // reply already given stands; the responder ignores a second one).
    call.reject(ex.what());
  } catch (...) {
    call.reject("the command " + inv.command + " failed");
  }
  return true;
}

}  // namespace commands

bool dispatch_command(AppState* st, shell::Invoke& inv) {
  return commands::dispatch_with(commands::command_table(), st, inv);
}

}  // namespace ivlora
