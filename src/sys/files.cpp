#include "sys/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace ivlora {

std::optional<std::string> read_whole_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
}

namespace {

Err os_error(int e) { return make_err(std::strerror(e)); }

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// The temporary file's descriptor and name; removes the file unless kept.
struct TempFile {
  int fd = -1;
  std::string path;
  bool keep = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

Status write_private_file(const std::filesystem::path& target,
                          const std::function<Status(const ByteSink&)>& produce) {
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  std::string name = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> tmpl(name.begin(), name.end());
  tmpl.push_back('\0');

  TempFile tmp;
  // mkostemp creates the file 0600 and exclusively: never an existing file,
  // never a moment with wider access.
  tmp.fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (tmp.fd < 0) return os_error(errno);
  tmp.path = tmpl.data();
  if (::fchmod(tmp.fd, S_IRUSR | S_IWUSR) != 0) return os_error(errno);

  IVL_TRY(produce([&](std::string_view bytes) { return write_all(tmp.fd, bytes); }));
  if (::fsync(tmp.fd) != 0) return os_error(errno);
  const int fd = tmp.fd;
  tmp.fd = -1;
  if (::close(fd) != 0) return os_error(errno);
  if (::rename(tmp.path.c_str(), target.c_str()) != 0) return os_error(errno);
  tmp.keep = true;

  // The new name itself reaches the disk with the folder; a failure here
  // leaves a complete file in place and is not worth an error.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace ivlora
