/*
 * Builds an autostart file's text in two layers: each argument is quoted for the Exec syntax, then
 * the joined line is escaped again like any other string value.
 */
#include "shell/gtk/desktop_entry.h"

namespace ivlora::shell::gtk {

std::string desktop_exec_arg(std::string_view arg) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument becomes a bare pair of quotes, or it would vanish from the line.
  const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    // A lone percent sign would start a field code such as %f.
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string desktop_value_escape(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string autostart_entry(std::string_view name, std::string_view comment,
                            const std::vector<std::string>& argv) {
  std::string exec;
  for (const auto& a : argv) {
    if (!exec.empty()) exec += ' ';
    exec += desktop_exec_arg(a);
  }
  std::string out = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  out += "Name=" + desktop_value_escape(name) + "\n";
  out += "Comment=" + desktop_value_escape(comment) + "\n";
  // This second pass doubles the backslashes of the first: the argument a$b is "a\$b" after
  // quoting and "a\\$b" in the file.
  out += "Exec=" + desktop_value_escape(exec) + "\n";
  out += "Terminal=false\nStartupNotify=false\nX-GNOME-Autostart-enabled=true\n";
  return out;
}

}  // namespace ivlora::shell::gtk
