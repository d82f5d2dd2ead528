#include "shell/gtk/tray_gtk.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/guard.h"
#include "shell/gtk/pixbuf.h"
#include "shell/gtk/status_notifier_item.h"
#include "shell/gtk/tray_menu.h"
#include "shell/gtk/xembed_icon.h"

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

// One tray icon: its menu, and the forms that show it.
struct Tray {
  Tray(TraySpec s, int index, GObjectPtr<GdkPixbuf> pic, StatusNotifierItem::Pixmap pixmap)
      : spec(std::move(s)),
        picture(std::move(pic)),
        menu(std::move(spec.menu), [this](const std::string& id) { activate_item(id); }),
        item(std::make_unique<StatusNotifierItem>(
            spec, index, std::move(pixmap), menu, [this] { left_click(); },
            [this](bool hosted) { show_xembed(!hosted); })) {}

  TraySpec spec;      // its menu moved into `menu`
  std::string title;  // the label beside the icon; empty for none
  GObjectPtr<GdkPixbuf> picture;
  // Before the forms, which use it.
  TrayMenu menu;
  // None where it could not be put on the session bus.
  std::unique_ptr<StatusNotifierItem> item;
  // Made the first time no StatusNotifier host shows the item.
  std::unique_ptr<XEmbedIcon> xembed;

  void activate_item(const std::string& id) {
    if (spec.on_menu) guarded("a tray menu item", [&] { spec.on_menu(id); });
  }

  void left_click() {
    if (spec.on_left_click) guarded("a tray click", [&] { spec.on_left_click(); });
  }

  void show_xembed(bool show) {
    if (!show) {
      if (xembed) xembed->set_visible(false);
      return;
    }
    if (!xembed) {
      xembed =
          std::make_unique<XEmbedIcon>(picture.get(), spec.tooltip, menu, [this] { left_click(); });
      xembed->set_label(title);
    }
    xembed->set_visible(true);
  }

  void set_title(const std::string& text) {
    if (text == title) return;
    title = text;
    if (item) item->set_label(title);
    if (xembed) xembed->set_label(title);
  }
};

// Every id of a menu and its submenus.
void collect_ids(const std::vector<TrayMenuItem>& entries,
                 std::set<std::string, std::less<>>& out) {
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
  // GUI thread only. In the program the host, and so every tray, lasts
  // until the process ends.
  std::map<std::string, std::unique_ptr<Tray>, std::less<>> trays;
};

TrayHost::TrayHost() : impl_(std::make_unique<Impl>()) {}
TrayHost::~TrayHost() = default;

Status TrayHost::build(TraySpec spec) {
  Impl& d = *impl_;
  if (d.trays.count(spec.id)) return make_err("a tray icon with the id " + spec.id + " exists");

  auto decoded = decode_png(spec.png);
  if (!decoded) return make_err("tray icon: " + decoded.error());
  GObjectPtr<GdkPixbuf> picture(decoded.value());

  StatusNotifierItem::Pixmap pixmap;
  pixmap.width = gdk_pixbuf_get_width(picture.get());
  pixmap.height = gdk_pixbuf_get_height(picture.get());
  if (gdk_pixbuf_get_colorspace(picture.get()) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(picture.get()) == 8) {
    pixmap.argb = argb_pixels(gdk_pixbuf_read_pixels(picture.get()), pixmap.width, pixmap.height,
                              gdk_pixbuf_get_rowstride(picture.get()),
                              gdk_pixbuf_get_has_alpha(picture.get()));
  }

  std::set<std::string, std::less<>> item_ids;
  collect_ids(spec.menu, item_ids);
  const int index = static_cast<int>(d.trays.size());
  auto tray = std::make_unique<Tray>(std::move(spec), index, std::move(picture), std::move(pixmap));
  Tray* t = tray.get();

  // Without a bus the XEmbed icon is the only form; with one, it waits
  // until the watcher's answer says no host shows the item.
  if (!t->item->start()) {
    t->item.reset();
    t->show_xembed(true);
  }

  {
    std::lock_guard lk(d.m);
    d.ids.insert(t->spec.id);
    d.item_ids.merge(item_ids);
  }
  d.trays.emplace(t->spec.id, std::move(tray));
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
    if (t->menu.set_text(item_id, text)) return ok_status();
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
