#include "shell/gtk/program_path.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace ivlora::shell::gtk {

namespace {

namespace fs = std::filesystem;

// The path without "." and ".." steps or a trailing "/".
fs::path tidy(const fs::path& p) {
  fs::path out = p.lexically_normal();
  if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) {
    out = out.parent_path();
  }
  return out;
}

// Whether `inner` names something inside the folder `outer`, by whole
// path components ("/tmp/.mount_ab" does not hold "/tmp/.mount_abc/x").
bool lies_in(const fs::path& inner, const fs::path& outer) {
  const fs::path in = inner.lexically_normal();
  const fs::path out = tidy(outer);
  if (!in.is_absolute() || !out.is_absolute()) return false;
  auto i = in.begin();
  for (auto o = out.begin(); o != out.end(); ++o, ++i) {
    if (i == in.end() || *i != *o) return false;
  }
  return i != in.end();
}

// A mount point as mountinfo writes it: space, tab, line break and
// backslash as three octal digits after a backslash.
std::string unescape(std::string_view s) {
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) &&
        octal(s[i + 3])) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The mount points of FUSE file systems ("fuse" or "fuse.<kind>"), as the
// lines "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE
// SOURCE SUPEROPTIONS" name them.
std::vector<fs::path> fuse_mount_points(std::string_view mountinfo) {
  std::vector<fs::path> out;
  std::istringstream lines{std::string(mountinfo)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    if (f.size() < 7) continue;
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 1 >= f.size()) continue;
    const std::string& type = f[dash + 1];
    if (type == "fuse" || type.starts_with("fuse.")) out.push_back(tidy(unescape(f[4])));
  }
  return out;
}

bool is_fuse_mount_point(const fs::path& dir, std::string_view mountinfo) {
  for (const auto& m : fuse_mount_points(mountinfo)) {
    if (m == dir) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> choose_program_path(const std::optional<std::string>& exe,
                                               const char* appimage, const char* appdir,
                                               std::string_view mountinfo) {
  if (!exe || !appimage || !*appimage || !appdir || !*appdir) return exe;
  const fs::path dir = tidy(appdir);
  if (!dir.is_absolute() || dir == "/" || dir == "/usr") return exe;
  // The executable's path and the mount points are resolved; the folder
  // may be named through a link.
  std::error_code ec;
  const fs::path resolved = tidy(fs::weakly_canonical(dir, ec));
  const bool holds_exe = lies_in(*exe, dir) || (!ec && lies_in(*exe, resolved));
  const bool mounted =
      is_fuse_mount_point(dir, mountinfo) || (!ec && is_fuse_mount_point(resolved, mountinfo));
  if (!holds_exe || !mounted || resolved == "/" || resolved == "/usr") return exe;
  const fs::path file(appimage);
  std::error_code file_ec;
  if (!file.is_absolute() || !fs::is_regular_file(file, file_ec)) return exe;
  return std::string(appimage);
}

std::string read_mountinfo() {
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace ivlora::shell::gtk
