// The tray icon through libayatana-appindicator3 (else libappindicator3),
// opened at run time: the program runs on without it, and without a tray
// host. GUI thread only, except has() and known().
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace ivlora::shell::gtk {

class TrayHost {
 public:
  TrayHost();
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  // `icon_dir`: where the decoded picture is written for the indicator,
  // which takes a file rather than pixels.
  Status build(TraySpec spec, const std::string& icon_dir);
  Status set_title(std::string_view id, const std::optional<std::string>& title);
  Status set_item_text(std::string_view item_id, const std::string& text);

  // Any thread.
  bool has(std::string_view id);
  bool has_item(std::string_view item_id);

  struct Impl;

 private:
  Impl* impl_;
};

}  // namespace ivlora::shell::gtk
