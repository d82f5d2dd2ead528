// The tray icon as a StatusNotifierItem: the object a StatusNotifier host
// reads and calls on the session bus, the name hosts know it by, and the
// following of the watcher, whose answers say whether a host shows the
// item at all (else the XEmbed icon has to). Everything it put on the bus
// goes with it. GUI thread only.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/tray_menu.h"
#include "shell/shell.h"

namespace ivlora::shell::gtk {

class StatusNotifierItem {
 public:
  // The icon's picture as ARGB bytes (see argb_pixels); empty for none.
  struct Pixmap {
    std::vector<uint8_t> argb;
    int width = 0;
    int height = 0;
  };

  // `index` tells the program's icons apart on the bus. `on_hosted` hears
  // whether a host shows the item now.
  StatusNotifierItem(const TraySpec& spec, int index, Pixmap pixmap, TrayMenu& menu,
                     std::function<void()> on_activate, std::function<void(bool)> on_hosted);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Exports the item and its menu and follows the watcher. False when
  // there is no session bus to do it on.
  bool start();
  // The text beside the icon; empty for none.
  void set_label(const std::string& label);

 private:
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant*, GDBusMethodInvocation* inv, gpointer data);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError** error, gpointer data);
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data);
  static void on_host_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant*, gpointer data);

  std::string menu_path() const { return path_ + "/Menu"; }
  GVariant* pixmaps() const;
  GVariant* property(const char* name) const;
  void emit(const char* signal, GVariant* args);
  void check_host();
  void register_with_watcher();

  std::string id_;
  std::string tooltip_;
  int index_;
  Pixmap pixmap_;
  TrayMenu& menu_;
  std::function<void()> on_activate_;
  std::function<void(bool)> on_hosted_;
  std::string label_;

  GObjectPtr<GDBusConnection> bus_;
  // Cancelled when the item goes: the answers to its calls on the watcher
  // then no longer reach it.
  GObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
  std::string bus_name_;  // the name the item is registered under
  bool owns_bus_name_ = false;
  std::string path_;
  guint object_id_ = 0;
  guint watch_id_ = 0;
  guint host_signal_id_ = 0;
  bool watcher_present_ = false;
};

}  // namespace ivlora::shell::gtk
