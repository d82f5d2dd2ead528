#include "shell/gtk/user_dirs.h"

#include <system_error>

namespace ivlora::shell::gtk {

std::optional<std::filesystem::path> pick_download_dir(const char* named,
                                                       const std::filesystem::path& home) {
  if (named && *named) return std::filesystem::path(named);
  // Without an XDG user-dirs entry the desktop names nothing, yet the
  // folder people know as their downloads is usually right there.
  if (home.empty()) return std::nullopt;
  std::filesystem::path downloads = home / "Downloads";
  std::error_code ec;
  if (std::filesystem::is_directory(downloads, ec)) return downloads;
  return std::nullopt;
}

}  // namespace ivlora::shell::gtk
