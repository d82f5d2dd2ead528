// What each window may call, in one table: the shell's own commands (the
// shell checks these) and the program's commands (the dispatcher checks
// these). A label that is not listed may call nothing.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace ivlora::config {

// The shell's commands, as the page-side object sends them.
inline constexpr std::string_view kShellListen = "shell:event|listen";
inline constexpr std::string_view kShellUnlisten = "shell:event|unlisten";
inline constexpr std::string_view kShellStartDragging = "shell:window|start_dragging";
inline constexpr std::string_view kShellPopupMenu = "shell:menu|popup";

// One set of shell commands, granted to the three windows alike.
inline constexpr std::array<std::string_view, 4> kDefaultShellCommands = {
    kShellListen, kShellUnlisten, kShellStartDragging, kShellPopupMenu};

// The program's commands the notification and timer pages call; the main
// window may call every one.
inline constexpr std::array<std::string_view, 5> kNotifyPageCommands = {
    "notify_current", "notify_mounted", "notify_layout", "notify_action", "notify_all"};
inline constexpr std::array<std::string_view, 4> kTimerPageCommands = {
    "focus_get", "focus_pause", "focus_resume", "focus_reset"};

struct WindowPermissions {
  std::string_view label;
  std::array<std::string_view, 4> shell_commands;
  bool every_command;  // of the program's; else only `commands`
  std::span<const std::string_view> commands;
};

inline constexpr std::array<WindowPermissions, 3> kPermissions = {{
    {"main", kDefaultShellCommands, true, {}},
    {"notify", kDefaultShellCommands, false, kNotifyPageCommands},
    {"timer", kDefaultShellCommands, false, kTimerPageCommands},
}};

inline const WindowPermissions* window_permissions(std::string_view label) {
  for (const auto& w : kPermissions) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

inline bool shell_command_allowed(std::string_view label, std::string_view command) {
  const WindowPermissions* w = window_permissions(label);
  return w != nullptr && std::find(w->shell_commands.begin(), w->shell_commands.end(),
                                   command) != w->shell_commands.end();
}

// Whether the window labelled `label` may call the program's `command`.
inline bool program_command_allowed(std::string_view label, std::string_view command) {
  const WindowPermissions* w = window_permissions(label);
  if (w == nullptr) return false;
  return w->every_command ||
         std::find(w->commands.begin(), w->commands.end(), command) != w->commands.end();
}

}  // namespace ivlora::config
