// Which file is "the program": the one an update replaces, a restart starts
// and the autostart entry names. No GTK.
#pragma once

#include <optional>
#include <string>

namespace ivlora::shell::gtk {

// `exe` is the running executable (/proc/self/exe, read at start);
// `appimage` and `appdir` are $APPIMAGE and $APPDIR, null when unset. An
// AppImage runs its executable from inside its mounted folder ($APPDIR),
// and then the AppImage file is the program. Everything started from an
// AppImage inherits both variables, so they count only when `exe` really
// lies in that folder; otherwise the executable is the program.
std::optional<std::string> choose_program_path(const std::optional<std::string>& exe,
                                               const char* appimage, const char* appdir);

}  // namespace ivlora::shell::gtk
