#include "shell/gtk/tray_gtk.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "shell/gtk/guard.h"
#include "shell/gtk/pixbuf.h"

namespace ivlora::shell::gtk {

std::vector<uint8_t> argb_pixels(const uint8_t* pixels, int width, int height, int rowstride,
                                 bool has_alpha) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0) return out;
  out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  const int step = has_alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * rowstride;
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + static_cast<ptrdiff_t>(x) * step;
      out.push_back(has_alpha ? p[3] : 0xff);
      out.push_back(p[0]);
      out.push_back(p[1]);
      out.push_back(p[2]);
    }
  }
  return out;
}

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

// The item as hosts read it. Besides the standard properties, the label
// (the focus countdown) is carried in the Ayatana extension that hosts
// showing a text beside the icon read.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
    <signal name="XAyatanaNewLabel">
      <arg name="label" type="s"/>
      <arg name="guide" type="s"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface_info() {
  static GDBusNodeInfo* node = [] {
    GError* err = nullptr;
    GDBusNodeInfo* n = g_dbus_node_info_new_for_xml(kItemXml, &err);
    if (!n) {
      std::fprintf(stderr, "[pavix] tray: %s\n", err ? err->message : "bad interface description");
      g_clear_error(&err);
    }
    return n;
  }();
  return node ? g_dbus_node_info_lookup_interface(node, kItemInterface) : nullptr;
}

// Sets the text of the entry `id` in a menu or its submenus.
bool rename(std::vector<TrayMenuItem>& entries, std::string_view id, const std::string& text) {
  for (auto& e : entries) {
    if (e.kind == TrayMenuItem::Kind::Item && e.id == id) {
      e.text = text;
      return true;
    }
    if (rename(e.children, id, text)) return true;
  }
  return false;
}

struct Tray;

struct ItemRef {
  Tray* tray;
  std::string id;
};

struct Tray {
  TraySpec spec;
  int index = 0;
  std::string title;  // the label beside the icon; empty for none
  GdkPixbuf* pixbuf = nullptr;
  std::vector<uint8_t> argb;
  int icon_width = 0;
  int icon_height = 0;

  // The menu over dbusmenu, for StatusNotifier hosts.
  DbusmenuServer* menu_server = nullptr;
  std::map<std::string, DbusmenuMenuitem*, std::less<>> menu_items;
  // The same menu as widgets, for the XEmbed icon.
  GtkWidget* menu = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> menu_widgets;

  GDBusConnection* bus = nullptr;
  std::string bus_name;  // the name the item is registered under
  std::string path;
  guint object_id = 0;
  guint watch_id = 0;
  guint host_signal_id = 0;
  bool watcher_present = false;
  bool hosted = false;  // a StatusNotifier host shows the item

  GtkStatusIcon* status_icon = nullptr;

  std::string menu_path() const { return path + "/Menu"; }

  void activate_item(const std::string& id) {
    if (spec.on_menu) guarded("a tray menu item", [&] { spec.on_menu(id); });
  }

  void left_click() {
    if (spec.on_left_click) guarded("a tray click", [&] { spec.on_left_click(); });
  }

  // ---- the menu in both forms ----

  void build_dbus_menu(DbusmenuMenuitem* parent, const std::vector<TrayMenuItem>& entries) {
    for (const auto& e : entries) {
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
          build_dbus_menu(mi, e.children);
          break;
        case TrayMenuItem::Kind::Item: {
          dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, e.text.c_str());
          auto* ref = new ItemRef{this, e.id};
          g_signal_connect_data(
              mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
              G_CALLBACK(+[](DbusmenuMenuitem*, guint, gpointer d) {
                auto* r = static_cast<ItemRef*>(d);
                r->tray->activate_item(r->id);
              }),
              ref, [](gpointer d, GClosure*) { delete static_cast<ItemRef*>(d); },
              GConnectFlags(0));
          if (!e.id.empty()) menu_items[e.id] = mi;
          break;
        }
      }
      dbusmenu_menuitem_child_append(parent, mi);
      g_object_unref(mi);
    }
  }

  GtkWidget* build_gtk_menu(const std::vector<TrayMenuItem>& entries) {
    GtkWidget* m = gtk_menu_new();
    for (const auto& e : entries) {
      GtkWidget* w = nullptr;
      switch (e.kind) {
        case TrayMenuItem::Kind::Separator:
          w = gtk_separator_menu_item_new();
          break;
        case TrayMenuItem::Kind::Submenu:
          w = gtk_menu_item_new_with_label(e.text.c_str());
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), build_gtk_menu(e.children));
          break;
        case TrayMenuItem::Kind::Item: {
          w = gtk_menu_item_new_with_label(e.text.c_str());
          auto* ref = new ItemRef{this, e.id};
          g_signal_connect_data(
              w, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer d) {
                auto* r = static_cast<ItemRef*>(d);
                r->tray->activate_item(r->id);
              }),
              ref, [](gpointer d, GClosure*) { delete static_cast<ItemRef*>(d); },
              GConnectFlags(0));
          if (!e.id.empty()) menu_widgets[e.id] = w;
          break;
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(m), w);
    }
    gtk_widget_show_all(m);
    return m;
  }

  // Opens the widget menu at the pointer. The menu is measured again at
  // every opening and kept inside the monitor, so a label that grew since
  // the last opening cannot push it off the screen's edge.
  void popup_menu() {
    if (!menu) return;
    gtk_widget_queue_resize(menu);
    if (GdkEvent* trigger = gtk_get_current_event()) {
      gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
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
    click->button.window = GDK_WINDOW(g_object_ref(gdk_get_default_root_window()));
    click->button.time = GDK_CURRENT_TIME;
    click->button.button = GDK_BUTTON_SECONDARY;
    gdk_event_set_device(click, pointer);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), click);
    gdk_event_free(click);
  }

  // ---- the XEmbed icon ----

  static gboolean on_status_press(GtkStatusIcon*, GdkEventButton* ev, gpointer) {
    // The left button acts on its release (below); its press and double
    // press do nothing. Other buttons go on to the icon's own handling.
    return ev->button == GDK_BUTTON_PRIMARY;
  }

  static gboolean on_status_release(GtkStatusIcon*, GdkEventButton* ev, gpointer data) {
    if (ev->button != GDK_BUTTON_PRIMARY) return FALSE;
    static_cast<Tray*>(data)->left_click();
    return TRUE;
  }

  static void on_status_activate(GtkStatusIcon*, gpointer data) {
    // Reached only from the keyboard: the left button's press is taken
    // above.
    static_cast<Tray*>(data)->left_click();
  }

  static void on_status_popup(GtkStatusIcon*, guint, guint, gpointer data) {
    static_cast<Tray*>(data)->popup_menu();
  }

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  void show_status_icon(bool show) {
    if (!show) {
      if (status_icon) gtk_status_icon_set_visible(status_icon, FALSE);
      return;
    }
    if (!status_icon) {
      if (!menu) menu = g_object_ref_sink(build_gtk_menu(spec.menu));
      // No name: naming a realized icon rebuilds its window, which docks
      // it twice and trips a toolkit assertion.
      status_icon = gtk_status_icon_new_from_pixbuf(pixbuf);
      gtk_status_icon_set_title(status_icon, spec.tooltip.c_str());
      g_signal_connect(status_icon, "button-press-event", G_CALLBACK(&Tray::on_status_press),
                       this);
      g_signal_connect(status_icon, "button-release-event", G_CALLBACK(&Tray::on_status_release),
                       this);
      g_signal_connect(status_icon, "activate", G_CALLBACK(&Tray::on_status_activate), this);
      g_signal_connect(status_icon, "popup-menu", G_CALLBACK(&Tray::on_status_popup), this);
      update_status_tooltip();
    }
    gtk_status_icon_set_visible(status_icon, TRUE);
  }

  // An XEmbed icon has no label of its own: the countdown goes into its
  // tooltip.
  void update_status_tooltip() {
    if (!status_icon) return;
    const std::string text = title.empty() ? spec.tooltip : spec.tooltip + " " + title;
    gtk_status_icon_set_tooltip_text(status_icon, text.c_str());
  }
  G_GNUC_END_IGNORE_DEPRECATIONS

  // ---- the StatusNotifierItem ----

  GVariant* pixmaps() const {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
    if (!argb.empty()) {
      GVariant* bytes =
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
      g_variant_builder_add(&b, "(ii@ay)", icon_width, icon_height, bytes);
    }
    return g_variant_builder_end(&b);
  }

  GVariant* property(const char* name) const {
    const std::string_view n = name;
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(spec.id.c_str());
    if (n == "Title") return g_variant_new_string(spec.tooltip.c_str());
    if (n == "Status") return g_variant_new_string("Active");
    if (n == "WindowId") return g_variant_new_int32(0);
    if (n == "IconPixmap") return pixmaps();
    if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") {
      return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    }
    if (n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName" ||
        n == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    if (n == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "",
                           g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           spec.tooltip.c_str(), "");
    }
    if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (n == "Menu") return g_variant_new_object_path(menu_path().c_str());
    if (n == "XAyatanaLabel" || n == "XAyatanaLabelGuide") {
      return g_variant_new_string(title.c_str());
    }
    return nullptr;
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant*, GDBusMethodInvocation* inv,
                        gpointer data) {
    auto* t = static_cast<Tray*>(data);
    const std::string_view m = method;
    // Answered first: the click's work may take a moment (building the
    // main window), and the host need not wait for it.
    g_dbus_method_invocation_return_value(inv, nullptr);
    if (m == "Activate") {
      t->left_click();
    } else if (m == "ContextMenu") {
      // Hosts that do not read the exported menu ask the item to open one.
      if (!t->menu) t->menu = g_object_ref_sink(t->build_gtk_menu(t->spec.menu));
      t->popup_menu();
    }
    // SecondaryActivate (a middle click) and Scroll do nothing.
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError** error, gpointer data) {
    GVariant* v = static_cast<Tray*>(data)->property(name);
    if (!v) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    }
    return v;
  }

  void emit(const char* signal, GVariant* args) {
    if (!bus || !object_id) {
      if (args) g_variant_unref(g_variant_ref_sink(args));
      return;
    }
    g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), kItemInterface, signal, args,
                                  nullptr);
  }

  void set_hosted(bool on) {
    hosted = on;
    show_status_icon(!on);
  }

  void check_host() {
    g_dbus_connection_call(
        bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        +[](GObject* src, GAsyncResult* res, gpointer data) {
          auto* t = static_cast<Tray*>(data);
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
          bool host = false;
          if (reply) {
            GVariant* inner = nullptr;
            g_variant_get(reply, "(v)", &inner);
            host = inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN) &&
                   g_variant_get_boolean(inner);
            if (inner) g_variant_unref(inner);
            g_variant_unref(reply);
          }
          if (t->watcher_present) t->set_hosted(host);
        },
        this);
  }

  void register_with_watcher() {
    g_dbus_connection_call(
        bus, kWatcherName, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem",
        g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        +[](GObject* src, GAsyncResult* res, gpointer data) {
          auto* t = static_cast<Tray*>(data);
          GError* err = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
          if (!reply) {
            std::fprintf(stderr, "[pavix] tray: the StatusNotifier watcher refused the icon: %s\n",
                         err ? err->message : "unknown error");
            g_clear_error(&err);
            if (t->watcher_present) t->set_hosted(false);
            return;
          }
          g_variant_unref(reply);
          t->check_host();
        },
        this);
  }

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* t = static_cast<Tray*>(data);
    t->watcher_present = true;
    t->register_with_watcher();
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* t = static_cast<Tray*>(data);
    t->watcher_present = false;
    t->set_hosted(false);
  }

  static void on_host_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant*, gpointer data) {
    auto* t = static_cast<Tray*>(data);
    if (t->watcher_present) t->check_host();
  }

  // Exports the item and its menu and follows the watcher. False when
  // there is no session bus to do it on.
  bool start_item() {
    GError* err = nullptr;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!bus) {
      std::fprintf(stderr, "[pavix] tray: no session bus (%s); using the system-tray icon\n",
                   err ? err->message : "unknown error");
      g_clear_error(&err);
      return false;
    }
    GDBusInterfaceInfo* info = item_interface_info();
    if (!info) return false;
    path = index == 0 ? "/StatusNotifierItem" : "/StatusNotifierItem" + std::to_string(index);
    static const GDBusInterfaceVTable vtable = {&Tray::on_method, &Tray::on_get_property, nullptr,
                                                {}};
    object_id =
        g_dbus_connection_register_object(bus, path.c_str(), info, &vtable, this, nullptr, &err);
    if (!object_id) {
      std::fprintf(stderr, "[pavix] tray: cannot export the icon: %s\n",
                   err ? err->message : "unknown error");
      g_clear_error(&err);
      return false;
    }

    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    build_dbus_menu(root, spec.menu);
    menu_server = dbusmenu_server_new(menu_path().c_str());
    dbusmenu_server_set_root(menu_server, root);
    g_object_unref(root);

    // The name hosts know the item by; owned before the watcher hears of it,
    // since a watcher checks that the name it is given has an owner.
    bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
               std::to_string(index + 1);
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", bus_name.c_str(), 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
    guint32 answer = 0;
    if (owned) {
      g_variant_get(owned, "(u)", &answer);
      g_variant_unref(owned);
    } else {
      g_clear_error(&err);
    }
    // 1: now the owner. Otherwise the connection's own name serves.
    if (answer != 1) bus_name = g_dbus_connection_get_unique_name(bus);

    host_signal_id = g_dbus_connection_signal_subscribe(
        bus, kWatcherName, kWatcherInterface, nullptr, kWatcherPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &Tray::on_host_changed, this, nullptr);
    watch_id = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                              &Tray::on_watcher_appeared,
                                              &Tray::on_watcher_vanished, this, nullptr);
    return true;
  }

  void set_title(const std::string& text) {
    if (text == title) return;
    title = text;
    emit("XAyatanaNewLabel", g_variant_new("(ss)", title.c_str(), title.c_str()));
    update_status_tooltip();
  }

  bool set_item_text(std::string_view id, const std::string& text) {
    // The widget menu may be built later, from the spec: it keeps the text.
    bool found = rename(spec.menu, id, text);
    if (auto it = menu_items.find(id); it != menu_items.end()) {
      dbusmenu_menuitem_property_set(it->second, DBUSMENU_MENUITEM_PROP_LABEL, text.c_str());
      found = true;
    }
    if (auto it = menu_widgets.find(id); it != menu_widgets.end()) {
      gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), text.c_str());
      if (menu) gtk_widget_queue_resize(menu);
      found = true;
    }
    return found;
  }
};

// Every id of a menu and its submenus.
void collect_ids(const std::vector<TrayMenuItem>& entries, std::set<std::string, std::less<>>& out) {
  for (const auto& e : entries) {
    if (e.kind == TrayMenuItem::Kind::Item && !e.id.empty()) out.insert(e.id);
    collect_ids(e.children, out);
  }
}

}  // namespace

struct TrayHost::Impl {
  std::mutex m;
  std::set<std::string, std::less<>> ids;
  std::set<std::string, std::less<>> item_ids;
  // GUI thread only. The trays stay until the process ends: the bus and
  // the toolkit hold pointers to them.
  std::map<std::string, Tray*, std::less<>> trays;
};

TrayHost::TrayHost() : impl_(new Impl) {}
TrayHost::~TrayHost() { delete impl_; }

Status TrayHost::build(TraySpec spec) {
  Impl& d = *impl_;
  if (d.trays.count(spec.id)) return make_err("a tray icon with the id " + spec.id + " exists");

  auto decoded = decode_png(spec.png);
  if (!decoded) return make_err("tray icon: " + decoded.error());

  auto tray = std::make_unique<Tray>();
  Tray* t = tray.get();
  t->spec = std::move(spec);
  t->index = static_cast<int>(d.trays.size());
  t->pixbuf = decoded.value();
  t->icon_width = gdk_pixbuf_get_width(t->pixbuf);
  t->icon_height = gdk_pixbuf_get_height(t->pixbuf);
  if (gdk_pixbuf_get_colorspace(t->pixbuf) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(t->pixbuf) == 8) {
    t->argb = argb_pixels(gdk_pixbuf_read_pixels(t->pixbuf), t->icon_width, t->icon_height,
                          gdk_pixbuf_get_rowstride(t->pixbuf), gdk_pixbuf_get_has_alpha(t->pixbuf));
  }

  // Without a bus the XEmbed icon is the only form; with one, it waits
  // until the watcher's answer says no host shows the item.
  if (!t->start_item()) t->show_status_icon(true);

  {
    std::lock_guard lk(d.m);
    d.ids.insert(t->spec.id);
    collect_ids(t->spec.menu, d.item_ids);
  }
  d.trays[t->spec.id] = tray.release();
  return ok_status();
}

Status TrayHost::set_title(std::string_view id, const std::optional<std::string>& title) {
  Impl& d = *impl_;
  auto it = d.trays.find(id);
  if (it == d.trays.end()) return make_err("no tray icon with the id " + std::string(id));
  it->second->set_title(title.value_or(""));
  return ok_status();
}

Status TrayHost::set_item_text(std::string_view item_id, const std::string& text) {
  for (auto& [id, t] : impl_->trays) {
    if (t->set_item_text(item_id, text)) return ok_status();
  }
  return make_err("no menu item with the id " + std::string(item_id));
}

bool TrayHost::has(std::string_view id) {
  std::lock_guard lk(impl_->m);
  return impl_->ids.count(id) > 0;
}

bool TrayHost::has_item(std::string_view item_id) {
  std::lock_guard lk(impl_->m);
  return impl_->item_ids.count(item_id) > 0;
}

}  // namespace ivlora::shell::gtk
