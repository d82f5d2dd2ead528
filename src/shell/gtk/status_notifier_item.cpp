/*
 * Puts a tray icon on the session bus as a StatusNotifierItem. start() exports the object and its
 * menu, takes a bus name and then watches for the watcher; from there the work runs in callbacks.
 * When the watcher appears the item registers with it, then asks whether a host is there to show
 * icons, and on_hosted_ carries the answer to the owner. Hosts read the icon through property()
 * and send clicks to on_method(). The pending calls hold a bare pointer to the item, so
 * cancellable_ has to be cancelled before the item goes.
 */
#include "shell/gtk/status_notifier_item.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <utility>

#include "shell/gtk/status_notifier_interface.h"

namespace ivlora::shell::gtk {

namespace {

using namespace sni;

// Parsed once and kept for the life of the program, because the interface returned is borrowed
// from the node. A failed parse is kept too, so later calls return null again without another
// attempt.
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

// A null error counts as not cancelled, so callbacks can ask before they know whether the call
// succeeded.
bool cancelled(const GError* err) { return g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

// Nothing touches the bus here; that waits for start().
StatusNotifierItem::StatusNotifierItem(const TraySpec& spec, int index, Pixmap pixmap,
                                       TrayMenu& menu, std::function<void()> on_activate,
                                       std::function<void(bool)> on_hosted)
    : id_(spec.id),
      tooltip_(spec.tooltip),
      index_(index),
      pixmap_(std::move(pixmap)),
      menu_(menu),
      on_activate_(std::move(on_activate)),
      on_hosted_(std::move(on_hosted)) {}

// Also undoes a start() that stopped half way, since each step is taken back only if its id or
// flag was set. Cancelling comes first: a reply still on its way then ends as cancelled, and its
// callback returns without touching the deleted item.
StatusNotifierItem::~StatusNotifierItem() {
  g_cancellable_cancel(cancellable_.get());
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (!bus_) return;
  if (host_signal_id_) g_dbus_connection_signal_unsubscribe(bus_.get(), host_signal_id_);
  if (object_id_) g_dbus_connection_unregister_object(bus_.get(), object_id_);
  if (owns_bus_name_) {
    // Sent without a callback, so nothing refers to the item afterwards. When the name was not
    // won, bus_name_ holds the connection's unique name, which cannot be released.
    g_dbus_connection_call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ReleaseName",
                           g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr, nullptr, nullptr);
  }
}

// The icon as a list of (width, height, bytes) with one entry, or an empty list when there are no
// pixels.
GVariant* StatusNotifierItem::pixmaps() const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  if (!pixmap_.argb.empty()) {
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap_.argb.data(), pixmap_.argb.size(), 1);
    g_variant_builder_add(&b, "(ii@ay)", pixmap_.width, pixmap_.height, bytes);
  }
  return g_variant_builder_end(&b);
}

// Each value's type has to match the one kItemXml declares for that name. An unknown name gives
// null, which on_get_property() turns into a D-Bus error.
GVariant* StatusNotifierItem::property(const char* name) const {
  const std::string_view n = name;
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(id_.c_str());
  if (n == "Title") return g_variant_new_string(tooltip_.c_str());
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
    // The fields are icon name, icon pixmaps, title and text; the tooltip goes in as the title.
    return g_variant_new("(s@a(iiay)ss)", "",
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         tooltip_.c_str(), "");
  }
  // False tells hosts that a plain click should come as Activate rather than open the menu.
  if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (n == "Menu") return g_variant_new_object_path(menu_path().c_str());
  if (n == "XAyatanaLabel" || n == "XAyatanaLabelGuide") {
    return g_variant_new_string(label_.c_str());
  }
  return nullptr;
}

void StatusNotifierItem::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* method, GVariant*, GDBusMethodInvocation* inv,
                                   gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  const std::string_view m = method;
  // Answered first: the click's work may take a moment (building the
  // main window), and the host need not wait for it.
  g_dbus_method_invocation_return_value(inv, nullptr);
  if (m == "Activate") {
    item->on_activate_();
  } else if (m == "ContextMenu") {
    // Hosts that do not read the exported menu ask the item to open one.
    item->menu_.build_widgets();
    item->menu_.popup();
  }
  // SecondaryActivate (a middle click) and Scroll do nothing.
}

// GDBus needs the error set whenever null is returned.
GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                              const gchar*, const gchar* name, GError** error,
                                              gpointer data) {
  GVariant* v = static_cast<StatusNotifierItem*>(data)->property(name);
  if (!v) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  }
  return v;
}

// Takes over a floating `args` in both cases: when nothing is exported yet it is sunk and released
// here, otherwise the emit call consumes it.
void StatusNotifierItem::emit(const char* signal, GVariant* args) {
  if (!bus_ || !object_id_) {
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return;
  }
  g_dbus_connection_emit_signal(bus_.get(), nullptr, path_.c_str(), kItemInterface, signal, args,
                                nullptr);
}

// Asks the watcher for its host property. A failed call or a value that is not a boolean counts as
// no host.
void StatusNotifierItem::check_host() {
  g_dbus_connection_call(
      bus_.get(), kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
      +[](GObject* src, GAsyncResult* res, gpointer data) {
        GError* err = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
        // Read before the error is cleared; once cancelled, `data` may point to a deleted item.
        const bool gone = cancelled(err);
        g_clear_error(&err);
        if (gone) return;
        auto* item = static_cast<StatusNotifierItem*>(data);
        bool host = false;
        if (reply) {
          GVariant* inner = nullptr;
          g_variant_get(reply, "(v)", &inner);
          host = inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN) &&
                 g_variant_get_boolean(inner);
          if (inner) g_variant_unref(inner);
          g_variant_unref(reply);
        }
        // The watcher may have vanished while the call was under way. That was already reported as
        // not hosted, and a late answer must not overturn it.
        if (item->watcher_present_) item->on_hosted_(host);
      },
      this);
}

void StatusNotifierItem::register_with_watcher() {
  g_dbus_connection_call(
      bus_.get(), kWatcherName, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
      cancellable_.get(),
      +[](GObject* src, GAsyncResult* res, gpointer data) {
        GError* err = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
        if (cancelled(err)) {
          g_clear_error(&err);
          return;
        }
        auto* item = static_cast<StatusNotifierItem*>(data);
        if (!reply) {
          std::fprintf(stderr, "[pavix] tray: the StatusNotifier watcher refused the icon: %s\n",
                       err ? err->message : "unknown error");
          g_clear_error(&err);
          if (item->watcher_present_) item->on_hosted_(false);
          return;
        }
        g_variant_unref(reply);
        // Being accepted by the watcher does not mean that a host shows the icon, so that is asked
        // separately.
        item->check_host();
      },
      this);
}

// Runs also for a watcher already there when the watch begins, and again after a watcher restarts,
// which needs a new registration.
void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*,
                                             gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  item->watcher_present_ = true;
  item->register_with_watcher();
}

// Runs also when the watch begins and no watcher is there, so the owner hears "not hosted" in that
// case too.
void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  item->watcher_present_ = false;
  item->on_hosted_(false);
}

// The subscription names no signal, so any signal of the watcher's interface lands here; the state
// is asked afresh instead of being read from the signal.
void StatusNotifierItem::on_host_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar*, GVariant*, gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  if (item->watcher_present_) item->check_host();
}

// False means the icon could not be exported at all. True does not yet mean it is shown: that
// comes later through on_hosted_, from the main loop.
bool StatusNotifierItem::start() {
  GError* err = nullptr;
  bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err));
  if (!bus_) {
    std::fprintf(stderr, "[pavix] tray: no session bus (%s); using the system-tray icon\n",
                 err ? err->message : "unknown error");
    g_clear_error(&err);
    return false;
  }
  GDBusInterfaceInfo* info = item_interface_info();
  if (!info) return false;
  // Index 0 gives "/StatusNotifierItem", index 2 gives "/StatusNotifierItem2".
  path_ = index_ == 0 ? "/StatusNotifierItem" : "/StatusNotifierItem" + std::to_string(index_);
  static const GDBusInterfaceVTable vtable = {
      &StatusNotifierItem::on_method, &StatusNotifierItem::on_get_property, nullptr, {}};
  object_id_ = g_dbus_connection_register_object(bus_.get(), path_.c_str(), info, &vtable, this,
                                                 nullptr, &err);
  if (!object_id_) {
    std::fprintf(stderr, "[pavix] tray: cannot export the icon: %s\n",
                 err ? err->message : "unknown error");
    g_clear_error(&err);
    return false;
  }

  // Exported before the item is registered, so that a host reading the Menu property finds the
  // menu at that path.
  menu_.export_at(menu_path());

  // The name hosts know the item by; owned before the watcher hears of it,
  // since a watcher checks that the name it is given has an owner.
  bus_name_ =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(index_ + 1);
  // For process 1234 and index 0 the name asked for is "org.kde.StatusNotifierItem-1234-1". The
  // call blocks, so the outcome is settled before the watch below can lead to a registration.
  GVariant* owned = g_dbus_connection_call_sync(
      bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", bus_name_.c_str(), 4u /* do not queue */),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
  // Stays 0 when the call fails, which then counts as not owning the name; start() goes on either
  // way.
  guint32 answer = 0;
  if (owned) {
    g_variant_get(owned, "(u)", &answer);
    g_variant_unref(owned);
  } else {
    g_clear_error(&err);
  }
  // 1: now the owner. Otherwise the connection's own name serves.
  owns_bus_name_ = answer == 1;
  if (!owns_bus_name_) bus_name_ = g_dbus_connection_get_unique_name(bus_.get());

  host_signal_id_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kWatcherName, kWatcherInterface, nullptr, kWatcherPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &StatusNotifierItem::on_host_changed, this, nullptr);
  watch_id_ =
      g_bus_watch_name_on_connection(bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     &StatusNotifierItem::on_watcher_appeared,
                                     &StatusNotifierItem::on_watcher_vanished, this, nullptr);
  return true;
}

// Stored before the signal goes out, so a host that reads the property in response gets the new
// text. Before start() it is only stored.
void StatusNotifierItem::set_label(const std::string& label) {
  label_ = label;
  emit("XAyatanaNewLabel", g_variant_new("(ss)", label_.c_str(), label_.c_str()));
}

}  // namespace ivlora::shell::gtk
