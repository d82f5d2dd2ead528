// The tray's menu, kept as one list of items from which both of its forms
// are made: the dbusmenu tree a StatusNotifier host draws, and the widget
// menu the program opens itself (for the XEmbed icon, and for hosts that
// ask the item to open one). A text set on an item reaches the forms that
// exist, and a form built later starts with it. GUI thread only.
#pragma once

#include <gtk/gtk.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace ivlora::shell::gtk {

class TrayMenu {
 public:
  // Called with the id of the item chosen, in either form.
  using Activate = std::function<void(const std::string& id)>;

  TrayMenu(std::vector<TrayMenuItem> items, Activate on_activate);
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  // Puts the dbusmenu form on the session bus at `path`.
  void export_at(const std::string& path);
  // Builds the widget form, once.
  void build_widgets();
  // Opens the widget form at the pointer.
  void popup();
  // False when no item has the id.
  bool set_text(std::string_view id, const std::string& text);

 private:
  // An item's id as the forms' activation handlers see it, and the item in
  // each form. A std::map keeps it in place while the handlers point at it.
  struct Slot {
    TrayMenu* menu;
    std::string id;
    DbusmenuMenuitem* dbus_item = nullptr;  // in server_'s tree
    GtkWidget* widget = nullptr;            // in widgets_

    void activate() const { menu->on_activate_(id); }
  };

  void connect(gpointer object, const char* signal, GCallback handler, const std::string& id);
  void fill_dbus(DbusmenuMenuitem* parent, const std::vector<TrayMenuItem>& items);
  GtkWidget* fill_widgets(const std::vector<TrayMenuItem>& items);

  std::vector<TrayMenuItem> items_;
  Activate on_activate_;
  std::map<std::string, Slot, std::less<>> slots_;
  // Every handler pointing at a slot, with its object held, so that it is
  // taken off before the slots go, whoever else still holds the object.
  struct Connection {
    GObjectPtr<GObject> object;
    gulong handler;
  };
  std::vector<Connection> connected_;
  GObjectPtr<DbusmenuServer> server_;
  GObjectPtr<GtkWidget> widgets_;
};

}  // namespace ivlora::shell::gtk
