// Which of the toolkit's display backends the program talks to, chosen
// before the toolkit opens its display. No GTK.
#pragma once

#include <functional>
#include <string>

namespace ivlora::shell::gtk {

struct BackendChoice {
  // The value GDK_BACKEND is to get; empty: the environment stays as it is.
  std::string set;
  // The toolkit will open an X display.
  bool x11 = false;
};

// `gdk_backend`, `display` and `wayland_display` are $GDK_BACKEND, $DISPLAY
// and $WAYLAND_DISPLAY, null when unset; `file_exists` answers for a local
// X server's socket.
//
// A Wayland session's compositor lets an X client keep its windows above
// the others, on every workspace, out of the focus and where it puts them;
// a Wayland client can ask for none of that. So where the session also
// runs an X server (Xwayland, as GNOME and KDE do), the program is an X
// client. A backend the user chose stays, and so does the toolkit's own
// choice where the X display named is a local one whose socket is missing
// (a value left over from another session).
BackendChoice choose_display_backend(const char* gdk_backend, const char* display,
                                     const char* wayland_display,
                                     const std::function<bool(const std::string&)>& file_exists);

}  // namespace ivlora::shell::gtk
