#include "shell/gtk/program_path.h"

#include <filesystem>

namespace ivlora::shell::gtk {

namespace {

namespace fs = std::filesystem;

// Whether `inner` names something inside the folder `outer`, by whole
// path components ("/tmp/.mount_ab" does not hold "/tmp/.mount_abc/x").
bool lies_in(const fs::path& inner, const fs::path& outer) {
  const fs::path in = inner.lexically_normal();
  fs::path out = outer.lexically_normal();
  if (!out.has_filename()) out = out.parent_path();  // a trailing "/"
  if (!in.is_absolute() || !out.is_absolute()) return false;
  auto i = in.begin();
  for (auto o = out.begin(); o != out.end(); ++o, ++i) {
    if (i == in.end() || *i != *o) return false;
  }
  return i != in.end();
}

}  // namespace

std::optional<std::string> choose_program_path(const std::optional<std::string>& exe,
                                               const char* appimage, const char* appdir) {
  if (!exe || !appimage || !*appimage || !appdir || !*appdir) return exe;
  // The executable's path is resolved; the folder may be named through a
  // link.
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(appdir, ec);
  if (lies_in(*exe, appdir) || (!ec && lies_in(*exe, resolved))) return std::string(appimage);
  return exe;
}

}  // namespace ivlora::shell::gtk
