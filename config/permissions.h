// Which of the shell's own commands a page may call, per window label. The
// program's commands are not in here: the dispatcher answers those for every
// window. A label that is not listed may call no shell command.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace ivlora::config {

// The shell's commands, as the page-side object sends them.
inline constexpr std::string_view kShellListen = "shell:event|listen";
inline constexpr std::string_view kShellUnlisten = "shell:event|unlisten";
inline constexpr std::string_view kShellStartDragging = "shell:window|start_dragging";
inline constexpr std::string_view kShellPopupMenu = "shell:menu|popup";

struct WindowPermissions {
  std::string_view label;
  std::array<std::string_view, 4> commands;
};

// One set, granted to the three windows alike.
inline constexpr std::array<std::string_view, 4> kDefaultShellCommands = {
    kShellListen, kShellUnlisten, kShellStartDragging, kShellPopupMenu};

inline constexpr std::array<WindowPermissions, 3> kPermissions = {{
    {"main", kDefaultShellCommands},
    {"notify", kDefaultShellCommands},
    {"timer", kDefaultShellCommands},
}};

inline bool shell_command_allowed(std::string_view label, std::string_view command) {
  for (const auto& w : kPermissions) {
    if (w.label != label) continue;
    return std::find(w.commands.begin(), w.commands.end(), command) != w.commands.end();
  }
  return false;
}

}  // namespace ivlora::config
