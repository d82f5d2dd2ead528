/*
 * Checks the choice between X11 and Wayland, made from three environment values and a probe for
 * the X server's socket. Each case expects two answers: what GDK_BACKEND is to be set to, and
 * whether X11 will be in use.
 */
#include "shell/gtk/display_backend.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ivlora::shell::gtk {
namespace {

TEST(DisplayBackend, AnXDisplayBesideWaylandIsPreferredUnlessTheUserChose) {
  struct Case {
    const char* what;
    const char* gdk_backend;
    const char* display;
    const char* wayland_display;
    const char* set;  // what GDK_BACKEND gets ("" leaves it)
    bool x11;
  };
  // The sockets of the X servers that run here.
  const std::set<std::string> sockets{"/tmp/.X11-unix/X0", "/tmp/.X11-unix/X12"};
  // Beside a Wayland display, a local X display counts only if its socket is there: :12.0 leads to
  // X12, which is in the set, while :5 leads to X5, which is not, so X11 is passed over. Without a
  // Wayland display the same :5 is taken unprobed, and localhost:10.0 needs no local socket at
  // all.
  const Case cases[] = {
      {"a Wayland session with Xwayland", nullptr, ":0", "wayland-0", "x11", true},
      {"the display with a screen number", nullptr, ":12.0", "wayland-1", "x11", true},
      {"the display named with unix:", nullptr, "unix:0", "wayland-0", "x11", true},
      {"an X session", nullptr, ":0", nullptr, "x11", true},
      {"an X session whose socket this process cannot see", nullptr, ":5", nullptr, "x11", true},
      {"a Wayland session without Xwayland", nullptr, nullptr, "wayland-0", "", false},
      {"DISPLAY empty", nullptr, "", "wayland-0", "", false},
      {"DISPLAY left over from a session that is gone", nullptr, ":5", "wayland-0", "", false},
      {"an X display over the network", nullptr, "localhost:10.0", "wayland-0", "x11", true},
      {"the user asked for Wayland", "wayland", ":0", "wayland-0", "", false},
      {"the user asked for X11", "x11", ":0", "wayland-0", "", true},
      {"the user gave a list, X11 first", "x11,wayland", ":0", "wayland-0", "", true},
      {"GDK_BACKEND empty counts as unset", "", ":0", "wayland-0", "x11", true},
      {"no display at all", nullptr, nullptr, nullptr, "", false},
  };
  for (const auto& c : cases) {
    // A null pointer stands for an unset variable. The probe looks in the set above, so the X
    // servers of the machine running the test do not matter.
    const BackendChoice got =
        choose_display_backend(c.gdk_backend, c.display, c.wayland_display,
                               [&](const std::string& path) { return sockets.contains(path); });
    EXPECT_EQ(got.set, c.set) << c.what;
    EXPECT_EQ(got.x11, c.x11) << c.what;
  }
}

}  // namespace
}  // namespace ivlora::shell::gtk
