#include "shell/gtk/display_backend.h"

#include <cctype>
#include <optional>
#include <string_view>

namespace ivlora::shell::gtk {

namespace {

bool set(const char* v) { return v && *v; }

// The socket of a local X display (":0", ":1.0", "unix:2"); none for a
// display reached another way (over the network, through a forwarded
// connection), which is taken as reachable.
std::optional<std::string> local_socket(std::string_view display) {
  std::string_view rest;
  if (display.starts_with(':')) {
    rest = display.substr(1);
  } else if (display.starts_with("unix:")) {
    rest = display.substr(5);
  } else {
    return std::nullopt;
  }
  std::string number;
  for (char c : rest) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    number += c;
  }
  if (number.empty()) return std::nullopt;
  return "/tmp/.X11-unix/X" + number;
}

}  // namespace

BackendChoice choose_display_backend(const char* gdk_backend, const char* display,
                                     const char* wayland_display,
                                     const std::function<bool(const std::string&)>& file_exists) {
  if (set(gdk_backend)) {
    return BackendChoice{"", std::string_view(gdk_backend).starts_with("x11")};
  }
  if (!set(display)) return BackendChoice{};
  if (set(wayland_display)) {
    const auto socket = local_socket(display);
    if (socket && !file_exists(*socket)) return BackendChoice{};
  }
  return BackendChoice{"x11", true};
}

}  // namespace ivlora::shell::gtk
