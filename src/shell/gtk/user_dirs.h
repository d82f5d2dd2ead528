// Which folder stands for the user's downloads, from what the desktop names
// and the home folder. No GTK, so it can be tested without a display.
#pragma once

#include <filesystem>
#include <optional>

namespace ivlora::shell::gtk {

// The folder the desktop names for downloads (`named`, null or empty when it
// names none); else "Downloads" in `home` when that folder exists; else none.
std::optional<std::filesystem::path> pick_download_dir(const char* named,
                                                       const std::filesystem::path& home);

}  // namespace ivlora::shell::gtk
