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
//
// Neither the manifest nor its URL is signed, so the signature itself has to
// say which release it is for: its trusted comment must be exactly
// signed_release_comment(version, platform), e.g. "ivlora 1.2.0
// linux-x86_64". A file signed for another platform or as another version
// is refused like a broken signature.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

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

// A finished download: a temporary file, removed when this goes, and the
// descriptor it was written through. The install reads that descriptor,
// never the path, so that what is checked is what was downloaded.
class Download {
 public:
  Download(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~Download();
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;
  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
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
  // Puts the download in place of the program file once its hashed
  // signature verifies with the configured key, its trusted comment names
  // `r` for this platform, and `r` is newer than the running version (the
  // check alone would not stop a release put in place by other means). A
  // signature failure's text contains "signature", and so does a signed
  // release that is not newer.
  virtual Status install(const Release& r, Download& file) = 0;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;             // Base64 of the minisign public-key file
  std::string current_version;    // the running version
  std::filesystem::path program;  // the file an install replaces
  // A PEM CA file to trust instead of the system's store (tests only; the
  // certificate and host name checks stay on).
  std::string ca_file;
  std::string platform;  // empty: this machine's, e.g. "linux-x86_64"
  // A transfer slower than this many bytes a second for this long fails
  // as "timed out" (a server that trickles would otherwise hold
  // "downloading" until the install's deadline).
  long low_speed_bytes = 1024;
  std::chrono::seconds low_speed_time{30};
};

// The trusted comment a release's signature must carry:
// "ivlora <version> <platform>".
std::string signed_release_comment(const std::string& version, const std::string& platform);

// This machine's platform key in the manifest.
std::string platform_key();

// The HTTPS updater. Fails when the key cannot be read.
Result<std::unique_ptr<Updater>> make_https_updater(UpdaterSettings s);

// Reads a manifest; none when it offers nothing for `platform` or nothing
// newer than the running version (is_newer_release).
Result<std::optional<Release>> read_manifest(const std::string& text, const UpdaterSettings& s);

// Given the BLAKE2b-512 hash of exactly the bytes about to be put in place;
// a failure keeps them out.
using ContentCheck = std::function<Status(const std::array<uint8_t, 64>& hash)>;

// Writes what `src_fd` holds (from its start) in place of `target` without
// ever leaving a half-written program behind: a temporary file in the
// target's folder, mode 0755, synced, checked by `check` (when given),
// renamed over the target. Temporary files an interrupted install left in
// that folder go first. A folder that cannot be written to is a failure and
// the target stays as it was.
Status replace_program(int src_fd, const std::filesystem::path& target,
                       const ContentCheck& check = {});

}  // namespace ivlora::update
