#include "shell/gtk/tray_gtk.h"

#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "shell/gtk/guard.h"
#include "shell/gtk/pixbuf.h"

namespace ivlora::shell::gtk {

namespace {

// The few entry points we use, with the library's own enum values.
struct IndicatorApi {
  void* lib = nullptr;
  GObject* (*indicator_new)(const char* id, const char* icon, int category) = nullptr;
  void (*set_status)(GObject*, int) = nullptr;
  void (*set_menu)(GObject*, GtkMenu*) = nullptr;
  void (*set_label)(GObject*, const char* label, const char* guide) = nullptr;
  void (*set_title)(GObject*, const char* title) = nullptr;
  void (*set_icon_full)(GObject*, const char* icon, const char* desc) = nullptr;
  void (*set_secondary_target)(GObject*, GtkWidget*) = nullptr;

  static constexpr int kCategoryApplicationStatus = 0;
  static constexpr int kStatusActive = 1;

  bool load() {
    for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
      lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (lib) break;
    }
    if (!lib) return false;
    auto sym = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      return fn != nullptr;
    };
    bool ok = sym(indicator_new, "app_indicator_new") &&
              sym(set_status, "app_indicator_set_status") &&
              sym(set_menu, "app_indicator_set_menu") && sym(set_label, "app_indicator_set_label");
    // Optional ones.
    sym(set_title, "app_indicator_set_title");
    sym(set_icon_full, "app_indicator_set_icon_full");
    sym(set_secondary_target, "app_indicator_set_secondary_activate_target");
    if (!ok) {
      dlclose(lib);
      lib = nullptr;
    }
    return ok;
  }
};

struct Tray {
  TraySpec spec;
  GtkWidget* menu = nullptr;
  GObject* indicator = nullptr;
};

struct ItemRef {
  Tray* tray;
  std::string id;
};

}  // namespace

struct TrayHost::Impl {
  std::mutex m;
  std::set<std::string, std::less<>> ids;
  std::set<std::string, std::less<>> item_ids;
  // GUI thread only from here on.
  bool tried_library = false;
  IndicatorApi api;
  bool have_api = false;
  std::map<std::string, std::unique_ptr<Tray>, std::less<>> trays;
  std::map<std::string, GtkWidget*, std::less<>> items;

  static void on_activate(GtkMenuItem*, gpointer data) {
    auto* ref = static_cast<ItemRef*>(data);
    if (ref->tray->spec.on_menu) {
      guarded("a tray menu item", [&] { ref->tray->spec.on_menu(ref->id); });
    }
  }

  GtkWidget* build_menu(Tray* tray, const std::vector<TrayMenuItem>& entries,
                        GtkWidget** first_item) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& e : entries) {
      GtkWidget* w = nullptr;
      switch (e.kind) {
        case TrayMenuItem::Kind::Separator:
          w = gtk_separator_menu_item_new();
          break;
        case TrayMenuItem::Kind::Submenu:
          w = gtk_menu_item_new_with_label(e.text.c_str());
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), build_menu(tray, e.children, nullptr));
          break;
        case TrayMenuItem::Kind::Item: {
          w = gtk_menu_item_new_with_label(e.text.c_str());
          auto* ref = new ItemRef{tray, e.id};
          g_signal_connect_data(
              w, "activate", G_CALLBACK(on_activate), ref,
              [](gpointer d, GClosure*) { delete static_cast<ItemRef*>(d); }, GConnectFlags(0));
          if (!e.id.empty()) items[e.id] = w;
          if (first_item && !*first_item) *first_item = w;
          break;
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    }
    gtk_widget_show_all(menu);
    return menu;
  }
};

TrayHost::TrayHost() : impl_(new Impl) {}
// The widgets and the indicator stay until the process ends.
TrayHost::~TrayHost() { delete impl_; }

Status TrayHost::build(TraySpec spec, const std::string& icon_dir) {
  Impl& d = *impl_;
  if (d.trays.count(spec.id)) return make_err("a tray icon with the id " + spec.id + " exists");

  // Decode the picture first: a broken picture is a build failure whether
  // or not an indicator library is there.
  auto decoded = decode_png(spec.png);
  if (!decoded) return make_err("tray icon: " + decoded.error());
  GdkPixbuf* pixbuf = decoded.value();
  GError* err = nullptr;

  auto tray = std::make_unique<Tray>();
  tray->spec = std::move(spec);
  Tray* t = tray.get();
  GtkWidget* first_item = nullptr;
  t->menu = d.build_menu(t, t->spec.menu, &first_item);
  g_object_ref_sink(t->menu);

  if (!d.tried_library) {
    d.tried_library = true;
    d.have_api = d.api.load();
    if (!d.have_api) {
      std::fprintf(stderr, "[pavix] tray: no appindicator library; running without a tray icon\n");
    }
  }
  if (d.have_api) {
    std::string icon_path;
    if (g_mkdir_with_parents(icon_dir.c_str(), 0700) == 0) {
      icon_path = icon_dir + "/" + t->spec.id + ".png";
      if (!gdk_pixbuf_save(pixbuf, icon_path.c_str(), "png", &err, nullptr)) {
        std::fprintf(stderr, "[pavix] tray: cannot write the icon: %s\n",
                     err ? err->message : "unknown error");
        g_clear_error(&err);
        icon_path.clear();
      }
    }
    t->indicator =
        d.api.indicator_new(t->spec.id.c_str(), icon_path.empty() ? "" : icon_path.c_str(),
                            IndicatorApi::kCategoryApplicationStatus);
    if (!t->indicator) {
      g_object_unref(pixbuf);
      return make_err("tray icon: the indicator could not be created");
    }
    if (d.api.set_icon_full && !icon_path.empty()) {
      d.api.set_icon_full(t->indicator, icon_path.c_str(), t->spec.tooltip.c_str());
    }
    if (d.api.set_title) d.api.set_title(t->indicator, t->spec.tooltip.c_str());
    d.api.set_menu(t->indicator, GTK_MENU(t->menu));
    // Indicators open the menu on a left click and report no click of their
    // own; a middle click activates the first item instead.
    if (d.api.set_secondary_target && first_item)
      d.api.set_secondary_target(t->indicator, first_item);
    d.api.set_status(t->indicator, IndicatorApi::kStatusActive);
  }
  g_object_unref(pixbuf);

  {
    std::lock_guard lk(d.m);
    d.ids.insert(t->spec.id);
    for (const auto& [id, w] : d.items) d.item_ids.insert(id);
  }
  d.trays[t->spec.id] = std::move(tray);
  return ok_status();
}

Status TrayHost::set_title(std::string_view id, const std::optional<std::string>& title) {
  Impl& d = *impl_;
  auto it = d.trays.find(id);
  if (it == d.trays.end()) return make_err("no tray icon with the id " + std::string(id));
  if (it->second->indicator) {
    const char* text = title ? title->c_str() : "";
    d.api.set_label(it->second->indicator, text, text);
  }
  return ok_status();
}

Status TrayHost::set_item_text(std::string_view item_id, const std::string& text) {
  Impl& d = *impl_;
  auto it = d.items.find(item_id);
  if (it == d.items.end()) return make_err("no menu item with the id " + std::string(item_id));
  gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), text.c_str());
  return ok_status();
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
