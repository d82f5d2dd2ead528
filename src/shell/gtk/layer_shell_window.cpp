// A small window on a desktop layer: where the display is a Wayland
// compositor that offers layers (layer-shell), a window kept above the
// others becomes a surface on its top layer, anchored to a corner of its
// monitor. A Wayland window of its own has no place the program can set,
// is stacked among the others and takes the focus when it appears; on a
// layer it floats where it is put and takes no keys unless it accepts the
// focus.
#include <gtk-layer-shell/gtk-layer-shell.h>

#include "shell/gtk/gtk_window.h"
#include "shell/gtk/x_background.h"

namespace ivlora::shell::gtk {

bool GtkShell::Impl::layer_shell_supported() {
  if (!layer_shell) layer_shell = gtk_layer_is_supported() != FALSE;
  return *layer_shell;
}

bool GtkShell::Impl::places_windows() {
  return is_x11(gdk_display_get_default()) || layer_shell_supported();
}

// Before the window is realized: the surface is made a layer surface when
// it is first mapped.
void GtkWin::put_on_layer() {
  GtkWindow* gw = GTK_WINDOW(win_);
  gtk_layer_init_for_window(gw);
  gtk_layer_set_namespace(gw, shell_->options.app_id.c_str());
  // Above ordinary windows, as a window kept above them is on X, yet below
  // a window in full screen (a film, a presentation, a game), which the top
  // layer leaves uncovered and the overlay layer would not: a reminder
  // waits there, as it does on X, and no notification of the desktop's own
  // covers such a window either.
  gtk_layer_set_layer(gw, GTK_LAYER_SHELL_LAYER_TOP);
  gtk_layer_set_keyboard_mode(gw, spec_.accepts_focus ? GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND
                                                      : GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  // Other surfaces' reserved edges (panels) are kept clear of, and none is
  // reserved for this one.
  gtk_layer_set_exclusive_zone(gw, 0);
  on_layer_ = true;
  anchor_on_layer(LayerAnchor{});
}

void GtkWin::anchor_on_layer(const LayerAnchor& a) {
  GtkWindow* gw = GTK_WINDOW(win_);
  gtk_layer_set_anchor(gw, GTK_LAYER_SHELL_EDGE_LEFT, a.left);
  gtk_layer_set_anchor(gw, GTK_LAYER_SHELL_EDGE_RIGHT, !a.left);
  gtk_layer_set_anchor(gw, GTK_LAYER_SHELL_EDGE_TOP, a.top);
  gtk_layer_set_anchor(gw, GTK_LAYER_SHELL_EDGE_BOTTOM, !a.top);
  gtk_layer_set_margin(gw, a.left ? GTK_LAYER_SHELL_EDGE_LEFT : GTK_LAYER_SHELL_EDGE_RIGHT,
                       a.margin_x);
  gtk_layer_set_margin(gw, a.left ? GTK_LAYER_SHELL_EDGE_RIGHT : GTK_LAYER_SHELL_EDGE_LEFT, 0);
  gtk_layer_set_margin(gw, a.top ? GTK_LAYER_SHELL_EDGE_TOP : GTK_LAYER_SHELL_EDGE_BOTTOM,
                       a.margin_y);
  gtk_layer_set_margin(gw, a.top ? GTK_LAYER_SHELL_EDGE_BOTTOM : GTK_LAYER_SHELL_EDGE_TOP, 0);
  anchor_ = a;
  tell_page_place();
}

void GtkWin::tell_page_place() {
  const auto at = layer_position();
  if (!at) return;
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "x", "i", at->first);
  g_variant_dict_insert(&dict, "y", "i", at->second);
  webkit_web_view_call_async_javascript_function(
      view_, "const s = window.__IVLORA_SHELL__; if (s) s.__place(x, y);", -1,
      g_variant_dict_end(&dict), nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The place (x, y) becomes the nearest corner of the monitor there and the
// distances from it: the compositor measures them from the part of the
// monitor its panels leave free.
void GtkWin::place_on_layer(int x, int y) {
  GdkMonitor* m = gdk_display_get_monitor_at_point(gtk_widget_get_display(win_), x, y);
  if (!m) return;
  GdkRectangle g{};
  gdk_monitor_get_geometry(m, &g);
  // Another monitor remaps the surface: only when it changes.
  if (gtk_layer_get_monitor(GTK_WINDOW(win_)) != m) gtk_layer_set_monitor(GTK_WINDOW(win_), m);
  anchor_on_layer(anchor_near(Box{g.x, g.y, g.width, g.height}, x, y, size_.first, size_.second));
}

std::optional<std::pair<int, int>> GtkWin::layer_position() const {
  if (!on_layer_) return std::nullopt;
  GdkMonitor* m = gtk_layer_get_monitor(GTK_WINDOW(win_));
  if (!m) return std::nullopt;
  GdkRectangle g{};
  gdk_monitor_get_geometry(m, &g);
  return anchored_position(Box{g.x, g.y, g.width, g.height}, anchor_, size_.first, size_.second);
}

}  // namespace ivlora::shell::gtk
