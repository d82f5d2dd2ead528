// The XDG autostart entry: its text, with the Exec line quoted and escaped
// by the desktop-entry rules so that any program path survives. No GTK.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ivlora::shell::gtk {

// One Exec argument: quoted when it holds a reserved character, "%" doubled.
std::string desktop_exec_arg(std::string_view arg);

// A value as the desktop-entry string type stores it (backslash, newline,
// tab and carriage return escaped).
std::string desktop_value_escape(std::string_view value);

// The whole entry for `argv` (program path first).
std::string autostart_entry(std::string_view name, std::string_view comment,
                            const std::vector<std::string>& argv);

}  // namespace ivlora::shell::gtk
