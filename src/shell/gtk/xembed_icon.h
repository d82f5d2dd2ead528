// The tray icon for desktops without a StatusNotifier host: an XEmbed icon
// in the system-tray area. Such a tray draws the picture and nothing else,
// so the icon opens the menu itself and shows the label in its tooltip.
// GUI thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/tray_menu.h"

namespace ivlora::shell::gtk {

class XEmbedIcon {
 public:
  XEmbedIcon(GdkPixbuf* picture, std::string tooltip, TrayMenu& menu,
             std::function<void()> on_left_click);
  ~XEmbedIcon();
  XEmbedIcon(const XEmbedIcon&) = delete;
  XEmbedIcon& operator=(const XEmbedIcon&) = delete;

  void set_visible(bool visible);
  // The text beside the icon where a host would draw one; empty for none.
  void set_label(const std::string& label);

 private:
  static gboolean on_press(GtkStatusIcon*, GdkEventButton* ev, gpointer);
  static gboolean on_release(GtkStatusIcon*, GdkEventButton* ev, gpointer data);
  static void on_activate(GtkStatusIcon*, gpointer data);
  static void on_popup(GtkStatusIcon*, guint, guint, gpointer data);

  std::string tooltip_;
  TrayMenu& menu_;
  std::function<void()> on_left_click_;
  GObjectPtr<GtkStatusIcon> icon_;
};

}  // namespace ivlora::shell::gtk
