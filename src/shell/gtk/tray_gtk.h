// The tray icon, in the two forms desktops understand: a StatusNotifierItem
// on the session bus with its menu exported over dbusmenu (where a
// StatusNotifier host runs, the host draws icon, label and menu, and tells
// a left click apart from a right one), else an XEmbed icon in the
// system-tray area. The host here keeps each icon's menu and picks its
// form: it switches when a StatusNotifier host comes or goes. GUI thread
// only, except has() and has_item().
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace ivlora::shell::gtk {

// A picture's pixels as a StatusNotifierItem carries them: 32-bit ARGB,
// each pixel's bytes in the order alpha, red, green, blue. `pixels` holds
// `height` rows of `rowstride` bytes, 3 (RGB) or 4 (RGBA) bytes a pixel.
std::vector<uint8_t> argb_pixels(const uint8_t* pixels, int width, int height, int rowstride,
                                 bool has_alpha);

class TrayHost {
 public:
  TrayHost();
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  Status build(TraySpec spec);
  Status set_title(std::string_view id, const std::optional<std::string>& title);
  Status set_item_text(std::string_view item_id, const std::string& text);

  // Any thread.
  bool has(std::string_view id);
  bool has_item(std::string_view item_id);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ivlora::shell::gtk
