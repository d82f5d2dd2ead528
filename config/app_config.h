// The application configuration the program starts from: identity, the main
// window's record, the content security policy, the updater settings. Fixed
// at build time.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace ivlora::config {

inline constexpr std::string_view kProductName = "Ivlora";
inline constexpr std::string_view kPackageName = "ivlora";
inline constexpr std::string_view kVersion = "1.1.0";
inline constexpr std::string_view kIdentifier = "app.ivlora.reminders";
inline constexpr std::string_view kDescription =
    "Ivlora, a calm desktop companion for wellness and personal reminders";

// Where the user reaches the developer: the contact address, the support
// page, and the hosts of the two web-mail services whose compose pages the
// contact command can open.
inline constexpr std::string_view kContactAddress = "hello@ivlora.app";
inline constexpr std::string_view kSupportPage = "https://ivlora.app/support";
inline constexpr std::string_view kGmailHost = "mail.google.com";
inline constexpr std::string_view kOutlookHost = "outlook.live.com";

// The main page's canvas colours in its light and dark themes: the main
// window shows them until the page has painted.
inline constexpr shell::Rgba kLightCanvas{0xf1, 0xef, 0xea, 255};
inline constexpr shell::Rgba kDarkCanvas{0x0b, 0x0b, 0x0d, 255};

// The main window as created at start and re-created after a close. Its
// background follows the desktop, as the page does under the default theme
// setting.
inline shell::WindowSpec main_window_spec() {
  shell::WindowSpec w;
  w.label = "main";
  w.page = "index.html";
  w.title = "Ivlora";
  w.width = 1120;
  w.height = 740;
  w.min_width = 880;
  w.min_height = 600;
  w.center = true;
  w.visible = false;
  w.background = kLightCanvas;
  w.background_dark = kDarkCanvas;
  w.zoom_hotkeys = true;
  return w;
}

}  // namespace ivlora::config
