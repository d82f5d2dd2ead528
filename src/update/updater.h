// The updater component: reads the release manifest, downloads the release,
// checks its minisign signature and puts it in place of the program file.
// The update logic around it (src/update/updates.h) sees only the
// interface, so tests can replace it.
//
// The manifest, fetched from each endpoint in turn until one answers:
//   {"version": "1.2.0", "notes": "...", "pub_date": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...",
//                                   "signature": "<minisign signature file>"}}}
// A manifest without this machine's platform offers no update.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/result.h"

namespace ivlora::update {

inline constexpr uint64_t kMaxManifestBytes = 1ull << 20;    // 1 MiB
inline constexpr uint64_t kMaxDownloadBytes = 256ull << 20;  // 256 MiB

// One release the manifest offers for this platform.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // the minisign signature file's text
};

// A finished download: a temporary file, removed when this goes.
class Download {
 public:
  explicit Download(std::filesystem::path path) : path_(std::move(path)) {}
  ~Download();
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Called for every received chunk with its length and, when the server gave
// one, the whole length. Returning false stops the download.
using ChunkFn = std::function<bool(uint64_t chunk, std::optional<uint64_t> total)>;

class Updater {
 public:
  virtual ~Updater() = default;
  // No update, an update, or a failure text. Gives up after `limit` with
  // "timed out".
  virtual Result<std::optional<Release>> check(std::chrono::milliseconds limit) = 0;
  // `stop` is asked between chunks and while waiting; when it answers a
  // text the download fails with it.
  virtual Result<std::unique_ptr<Download>> download(
      const Release& r, const ChunkFn& on_chunk,
      const std::function<std::optional<std::string>()>& stop) = 0;
  // Verifies the download against the configured key, then puts it in place
  // of the program file. A signature failure's text contains "signature".
  virtual Status install(const Release& r, Download& file) = 0;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;             // Base64 of the minisign public-key file
  std::string current_version;    // the running version
  std::filesystem::path program;  // the file an install replaces
  // The comparison that decides whether a release counts as an update;
  // none: version_differs.
  std::function<bool(const std::string& running, const std::string& offered)> differs;
  // A PEM CA file to trust instead of the system's store (tests only; the
  // certificate and host name checks stay on).
  std::string ca_file;
  std::string platform;  // empty: this machine's, e.g. "linux-x86_64"
};

// This machine's platform key in the manifest.
std::string platform_key();

// The HTTPS updater. Fails when the key cannot be read.
Result<std::unique_ptr<Updater>> make_https_updater(UpdaterSettings s);

// Reads a manifest; none when it offers nothing for `platform` or nothing
// that `differs` from the running version.
Result<std::optional<Release>> read_manifest(const std::string& text, const UpdaterSettings& s);

// Writes `src` in place of `target` without ever leaving a half-written
// program behind: a temporary file in the target's folder, mode 0755,
// synced, renamed over the target. A folder that cannot be written to is a
// failure and the target stays as it was.
Status replace_program(const std::filesystem::path& src, const std::filesystem::path& target);

}  // namespace ivlora::update
