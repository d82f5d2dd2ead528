// The tray icon and its menu: the program's home while no window is open.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/shell.h"
#include "state/state.h"

namespace ivlora {

inline constexpr const char* kTrayTooltip = "Ivlora";

// The tray picture: a 64 x 64 RGBA PNG, a one-colour line drawing of a bell.
std::span<const uint8_t> tray_icon_png();

// The icon, its tooltip, its menu and the handlers, wired to `st`.
shell::TraySpec tray_spec(AppState& st);

// Builds the tray icon once; the shell's error is passed on.
Status build_tray(AppState& st);

// A menu item was chosen. Unknown ids do nothing; nothing here reports a
// failure.
void handle_tray_menu(AppState& st, std::string_view id);

// A left click on the icon, reported when the button is released.
void handle_tray_left_click(AppState& st);

}  // namespace ivlora
