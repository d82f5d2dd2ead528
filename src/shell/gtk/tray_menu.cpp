/*
 * Builds a dbusmenu tree and a GTK menu from the same item list and keeps their labels in step.
 * Both builders walk the list recursively and hook each choosable item to a slot found by its id,
 * so a choice in either form ends in the one callback. The slots also remember the item's object
 * in each form, which is how a new text reaches a menu that is already built. Handlers hold plain
 * pointers to slots, so they must come off before the slots go.
 */
#include "shell/gtk/tray_menu.h"

#include <utility>

namespace ivlora::shell::gtk {

namespace {

// Sets the text of the entry `id` in a menu or its submenus.
bool rename(std::vector<TrayMenuItem>& entries, std::string_view id, const std::string& text) {
  // Searches depth first and stops at the first match; a submenu's own heading never matches,
  // since its kind is not Item.
  for (auto& e : entries) {
    if (e.kind == TrayMenuItem::Kind::Item && e.id == id) {
      e.text = text;
      return true;
    }
    if (rename(e.children, id, text)) return true;
  }
  return false;
}

}  // namespace

TrayMenu::TrayMenu(std::vector<TrayMenuItem> items, Activate on_activate)
    : items_(std::move(items)), on_activate_(std::move(on_activate)) {}

TrayMenu::~TrayMenu() {
  // The references in connected_ keep these objects valid here even if their menu has already
  // dropped them.
  for (auto& c : connected_) g_signal_handler_disconnect(c.object.get(), c.handler);
  if (widgets_) gtk_widget_destroy(widgets_.get());
}

void TrayMenu::connect(gpointer object, const char* signal, GCallback handler,
                       const std::string& id) {
  // The second form to be built finds the slot the first one made, so an item "quit" has one slot
  // with both its dbus_item and its widget. Items without an id share the slot "".
  Slot& slot = slots_.try_emplace(id, Slot{this, id}).first->second;
  const gulong handler_id = g_signal_connect(object, signal, handler, &slot);
  // For a new widget this extra reference leaves the floating one alone; the menu shell takes that
  // over when the item is appended.
  connected_.push_back({GObjectPtr<GObject>(G_OBJECT(g_object_ref(object))), handler_id});
}

void TrayMenu::fill_dbus(DbusmenuMenuitem* parent, const std::vector<TrayMenuItem>& items) {
  for (const auto& e : items) {
    DbusmenuMenuitem* mi = dbusmenu_menuitem_new();
    switch (e.kind) {
      case TrayMenuItem::Kind::Separator:
        dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_TYPE,
                                       DBUSMENU_CLIENT_TYPES_SEPARATOR);
        break;
      case TrayMenuItem::Kind::Submenu:
        dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, e.text.c_str());
        dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                       DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
        fill_dbus(mi, e.children);
        break;
      case TrayMenuItem::Kind::Item:
        dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, e.text.c_str());
        connect(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                G_CALLBACK(+[](DbusmenuMenuitem*, guint, gpointer d) {
                  static_cast<Slot*>(d)->activate();
                }),
                e.id);
        // connect() has just made sure the slot exists, so the lookup cannot miss. The shared slot
        // "" gets no object, as it could not stand for several items.
        if (!e.id.empty()) slots_.find(e.id)->second.dbus_item = mi;
        break;
    }
    dbusmenu_menuitem_child_append(parent, mi);
    // The parent holds its own reference after the append, so ours from the constructor is given
    // up.
    g_object_unref(mi);
  }
}

GtkWidget* TrayMenu::fill_widgets(const std::vector<TrayMenuItem>& items) {
  GtkWidget* m = gtk_menu_new();
  for (const auto& e : items) {
    GtkWidget* w = nullptr;
    switch (e.kind) {
      case TrayMenuItem::Kind::Separator:
        w = gtk_separator_menu_item_new();
        break;
      case TrayMenuItem::Kind::Submenu:
        w = gtk_menu_item_new_with_label(e.text.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), fill_widgets(e.children));
        break;
      case TrayMenuItem::Kind::Item:
        w = gtk_menu_item_new_with_label(e.text.c_str());
        connect(w, "activate",
                G_CALLBACK(+[](GtkMenuItem*, gpointer d) { static_cast<Slot*>(d)->activate(); }),
                e.id);
        if (!e.id.empty()) slots_.find(e.id)->second.widget = w;
        break;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(m), w);
  }
  // New GTK 3 widgets start hidden. On a GtkMenu this shows the items, while the menu itself stays
  // closed until popup.
  gtk_widget_show_all(m);
  return m;
}

void TrayMenu::export_at(const std::string& path) {
  GObjectPtr<DbusmenuMenuitem> root(dbusmenu_menuitem_new());
  // The tree is filled before the server gets its root, so a host never reads a half-built menu.
  fill_dbus(root.get(), items_);
  server_.reset(dbusmenu_server_new(path.c_str()));
  dbusmenu_server_set_root(server_.get(), root.get());
}

void TrayMenu::build_widgets() {
  // A new menu's reference is floating; sinking it makes it ours, so the menu outlives each
  // closing and can be opened again.
  if (!widgets_) widgets_.reset(GTK_WIDGET(g_object_ref_sink(fill_widgets(items_))));
}

// The menu is measured again at every opening and kept inside the monitor,
// so a label that grew since the last opening cannot push it off the
// screen's edge.
void TrayMenu::popup() {
  build_widgets();
  GtkMenu* menu = GTK_MENU(widgets_.get());
  gtk_widget_queue_resize(widgets_.get());
  // This is a copy of the event GTK is handling, hence the free; it is null when the call comes
  // from outside event handling.
  if (GdkEvent* trigger = gtk_get_current_event()) {
    gtk_menu_popup_at_pointer(menu, trigger);
    gdk_event_free(trigger);
    return;
  }
  // Asked over the bus, with no click of our own: at the pointer, where
  // the host saw the click, as if the click had been ours.
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
  // Freeing the event also releases its window, so it must be given a reference of its own. GTK
  // works out the menu's position from this window and the pointer device set below.
  click->button.window = GDK_WINDOW(g_object_ref(gdk_get_default_root_window()));
  click->button.time = GDK_CURRENT_TIME;
  click->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(click, pointer);
  gtk_menu_popup_at_pointer(menu, click);
  gdk_event_free(click);
}

bool TrayMenu::set_text(std::string_view id, const std::string& text) {
  // A form built later is made from the list: it keeps the text.
  bool found = rename(items_, id, text);
  // Before a form is built its pointer here is null, and the changed list alone counts as success.
  if (auto it = slots_.find(id); it != slots_.end()) {
    if (it->second.dbus_item) {
      dbusmenu_menuitem_property_set(it->second.dbus_item, DBUSMENU_MENUITEM_PROP_LABEL,
                                     text.c_str());
      found = true;
    }
    if (it->second.widget) {
      gtk_menu_item_set_label(GTK_MENU_ITEM(it->second.widget), text.c_str());
      gtk_widget_queue_resize(widgets_.get());
      found = true;
    }
  }
  return found;
}

}  // namespace ivlora::shell::gtk
