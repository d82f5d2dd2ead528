/*
 * Fetches a release manifest and a release over HTTPS with libcurl, then swaps the downloaded file
 * in for the program on disk. HttpsUpdater ties the steps together: check reads the manifest
 * through https_get and read_manifest, download streams the release into a temporary file, and
 * install passes that file's descriptor to replace_program with a callback that judges the hash.
 * Nothing is verified during the download; the signature, the release name and the version are
 * tested after the copy beside the target is written and before it is renamed.
 */
#include "update/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sys/https.h"
#include "update/minisign.h"
#include "update/version.h"

namespace ivlora::update {

namespace {

namespace fs = std::filesystem;

std::string os_error(int err) { return std::strerror(err); }

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
// interrupted by a signal is repeated.
Status write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return make_err(os_error(errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return ok_status();
}

// One HTTPS GET. Every chunk goes to `sink`; the body may not pass `cap`
// bytes. A reply outside 2xx fails with the status.
struct Get {
  std::string url;
  std::string ca_file;
  // The largest body accepted, in bytes. The error text shows it in whole MiB.
  uint64_t cap = 0;
  std::chrono::milliseconds limit{0};  // zero: none
  long low_speed_bytes = 0;            // zero: no low-speed limit
  std::chrono::seconds low_speed_time{0};
  std::function<bool(const char*, size_t, std::optional<uint64_t>)> sink;
  // Asked before a chunk is stored and from the progress callback. A text ends the transfer and
  // becomes its error; none lets it go on.
  std::function<std::optional<std::string>()> stop;
};

// Shared by the two libcurl callbacks and https_get, on whose stack it lives for the length of one
// transfer.
struct GetState {
  const Get* get = nullptr;
  CURL* h = nullptr;
  uint64_t received = 0;
  std::optional<std::string> failure;  // set when we stopped the transfer
};

std::optional<uint64_t> announced_length(CURL* h) {
  curl_off_t len = -1;
  // libcurl reports -1 when the server gave no length. Zero is treated the same way, so a total
  // handed to the sink is above zero.
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) != CURLE_OK || len <= 0) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(len);
}

// The libcurl write callback. A return value other than the chunk's length aborts the transfer,
// and libcurl then knows only that writing failed, so the real reason is put in failure first.
size_t on_body(char* data, size_t size, size_t nmemb, void* user) {
  auto* s = static_cast<GetState*>(user);
  const size_t n = size * nmemb;
  long code = 0;
  curl_easy_getinfo(s->h, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200 || code > 299) {
    // A reply outside 2xx ends the transfer here instead of being read to
    // its end. (The body of a redirect being followed never comes here.)
    s->failure = "Download request failed with status: " + std::to_string(code);
    return CURL_WRITEFUNC_ERROR;
  }
  const auto total = announced_length(s->h);
  // An announced length over the cap is refused before anything is stored; the running count
  // catches replies that announce none. With a cap of 1048576, 1048000 bytes received and a chunk
  // of 1000, the sum of 1049000 ends the transfer.
  if ((total && *total > s->get->cap) || s->received + n > s->get->cap) {
    s->failure = "the reply is larger than " + std::to_string(s->get->cap >> 20) + " MiB";
    return CURL_WRITEFUNC_ERROR;
  }
  if (s->get->stop) {
    if (auto why = s->get->stop()) {
      s->failure = std::move(*why);
      return CURL_WRITEFUNC_ERROR;
    }
  }
  s->received += n;
  if (!s->get->sink(data, n, total)) {
    // Used for a sink that returns false without leaving a reason here. download keeps its own
    // write error and prefers it to this text.
    if (!s->failure) s->failure = "the download could not be stored";
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// libcurl calls this also while no data arrives, so a stalled transfer can still be stopped;
// on_body alone would ask only when a chunk comes in. A nonzero return aborts.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* s = static_cast<GetState*>(user);
  if (!s->get->stop) return 0;
  if (auto why = s->get->stop()) {
    s->failure = std::move(*why);
    return 1;
  }
  return 0;
}

Status https_get(const Get& g) {
  if (!is_https_url(g.url)) return make_err("only https addresses are allowed: " + g.url);
  CURL* h = https_handle(g.url, g.ca_file);
  if (!h) return make_err("the network library could not start");
  GetState s{&g, h, 0, std::nullopt};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &s);
  // libcurl leaves the progress callback uncalled unless this option is switched off.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &s);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
  if (g.limit.count() > 0)
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(g.limit.count()));
  if (g.low_speed_bytes > 0 && g.low_speed_time.count() > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, g.low_speed_bytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(g.low_speed_time.count()));
  }
  const CURLcode rc = curl_easy_perform(h);
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_cleanup(h);
  // Our own reason goes first, because libcurl's code for the same abort would only say that a
  // callback failed.
  if (s.failure) return make_err(*s.failure);
  // The connect limit, the whole-transfer limit and the low-speed limit all end in this one code.
  if (rc == CURLE_OPERATION_TIMEDOUT) return make_err("timed out");
  if (rc != CURLE_OK) return make_err(curl_easy_strerror(rc));
  // A reply without a body never reaches on_body, so its status has to be tested here as well.
  if (code < 200 || code > 299) {
    return make_err("Download request failed with status: " + std::to_string(code));
  }
  return ok_status();
}

class HttpsUpdater final : public Updater {
 public:
  HttpsUpdater(UpdaterSettings s, MinisignKey key) : s_(std::move(s)), key_(key) {}

  Result<std::optional<Release>> check(std::chrono::milliseconds limit) override {
    using clock = std::chrono::steady_clock;
    // One deadline for the whole list: each endpoint gets only the time the earlier ones left.
    // With a limit of 10 s and a first endpoint that fails after 4 s, the second has about 6 s.
    const auto until = clock::now() + limit;
    std::string last = "no update endpoint is configured";
    for (const auto& endpoint : s_.endpoints) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now());
      if (left.count() <= 0) return make_err("timed out");
      // A new buffer for each endpoint, so that part of a failed reply is not put in front of the
      // next one.
      std::string body;
      Get g;
      g.url = endpoint;
      g.ca_file = s_.ca_file;
      g.cap = kMaxManifestBytes;
      g.limit = left;
      g.low_speed_bytes = s_.low_speed_bytes;
      g.low_speed_time = s_.low_speed_time;
      g.sink = [&body](const char* p, size_t n, std::optional<uint64_t>) {
        body.append(p, n);
        return true;
      };
      if (auto got = https_get(g); !got.ok()) {
        last = got.error();
        continue;
      }
      auto release = read_manifest(body, s_);
      // A readable manifest ends the search even when it offers no update. Only a failed request
      // or a manifest that cannot be read moves on to the next endpoint, and the last such failure
      // is the one returned.
      if (release.ok()) return release;
      last = release.error();
    }
    return make_err(last);
  }

  // Sets no limit on the total time; a caller that wants a deadline gives it through stop. The
  // low-speed limit applies regardless.
  Result<std::unique_ptr<Download>> download(
      const Release& r, const ChunkFn& on_chunk,
      const std::function<std::optional<std::string>()>& stop) override {
    std::string tmpl = (fs::temp_directory_path() / "ivlora-download-XXXXXX").string();
    // mkostemp writes the chosen name into tmpl, so the path is read from it only afterwards.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return make_err("cannot store the download: " + os_error(errno));
    // From here the Download owns the descriptor and the path: each failing return below closes
    // the one and removes the other.
    auto file = std::make_unique<Download>(tmpl, fd);
    std::optional<std::string> write_failure;
    Get g;
    g.url = r.url;
    g.ca_file = s_.ca_file;
    g.cap = kMaxDownloadBytes;
    g.low_speed_bytes = s_.low_speed_bytes;
    g.low_speed_time = s_.low_speed_time;
    g.stop = stop;
    g.sink = [&](const char* p, size_t n, std::optional<uint64_t> total) {
      if (auto w = write_all(fd, p, n); !w.ok()) {
        write_failure = "cannot store the download: " + w.error();
        return false;
      }
      return on_chunk(n, total);
    };
    auto got = https_get(g);
    // A failed write also makes https_get fail, but with its general text, so the more exact one
    // is returned first.
    if (write_failure) return make_err(*write_failure);
    if (!got.ok()) return std::move(got).take_err();
    return file;
  }

  Status install(const Release& r, Download& file) override {
    const std::string expected =
        signed_release_comment(r.version, s_.platform.empty() ? platform_key() : s_.platform);
    // The callback runs inside replace_program once the copy is written. An error from it removes
    // the copy and leaves the program untouched.
    return replace_program(file.fd(), s_.program, [&](const MinisignHash& hash) -> Status {
      IVL_ASSIGN_OR_RETURN(const std::string comment,
                           verify_minisign_hash(key_, r.signature, hash));
      // The expected text uses the version the manifest claims. If a manifest says 1.3.0 but
      // points to the signed file of 1.2.0, "ivlora 1.3.0 linux-x86_64" is compared with "ivlora
      // 1.2.0 linux-x86_64" and the install is refused.
      if (comment != expected) {
        return make_err("The update's signature is for another release than \"" + expected +
                        "\".");
      }
      // Genuinely signed, but an older (or the same) release would bring
      // back what the later ones fixed.
      if (!is_newer_release(s_.current_version, r.version)) {
        return make_err("The update's signature is for " + r.version +
                        ", which is not newer than the running " + s_.current_version + ".");
      }
      return ok_status();
    });
  }

 private:
  UpdaterSettings s_;
  MinisignKey key_;
};

}  // namespace

Download::~Download() {
  if (fd_ >= 0) ::close(fd_);
  if (path_.empty()) return;
  // With an error code remove does not throw, which a destructor must not do; a file that is
  // already gone is no problem.
  std::error_code ec;
  fs::remove(path_, ec);
}

std::string platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

Result<std::optional<Release>> read_manifest(const std::string& text, const UpdaterSettings& s) {
  // With exceptions off, broken JSON gives a discarded value, which the object test below turns
  // away.
  const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return make_err("the release manifest is not a JSON object");
  const auto version = j.find("version");
  if (version == j.end() || !version->is_string()) {
    return make_err("the release manifest has no version");
  }
  const std::string v = version->get<std::string>();
  if (!parse_semver(v)) return make_err("the release manifest's version is not a version: " + v);
  const auto platforms = j.find("platforms");
  if (platforms == j.end() || !platforms->is_object()) return std::optional<Release>{};
  const std::string key = s.platform.empty() ? platform_key() : s.platform;
  const auto entry = platforms->find(key);
  if (entry == platforms->end()) return std::optional<Release>{};
  // Tested before the entry's fields, so an incomplete entry for a release that is not newer
  // counts as no update rather than as a failure.
  if (!is_newer_release(s.current_version, v)) return std::optional<Release>{};
  const auto url = entry->find("url");
  const auto sig = entry->find("signature");
  // find on a JSON value that is not an object gives end(), so the two lookups above are valid
  // whatever type the entry has.
  if (!entry->is_object() || url == entry->end() || !url->is_string() || sig == entry->end() ||
      !sig->is_string()) {
    return make_err("the release manifest's entry for " + key + " lacks its url or signature");
  }
  Release r;
  r.version = v;
  r.url = url->get<std::string>();
  if (!is_https_url(r.url)) return make_err("only https addresses are allowed: " + r.url);
  r.signature = sig->get<std::string>();
  // Notes are optional, and notes of another type are passed over without failing the manifest.
  if (const auto notes = j.find("notes"); notes != j.end() && notes->is_string()) {
    r.notes = notes->get<std::string>();
  }
  return std::optional<Release>{std::move(r)};
}

std::string signed_release_comment(const std::string& version, const std::string& platform) {
  return "ivlora " + version + " " + platform;
}

namespace {

constexpr std::string_view kUpdateTempPrefix = ".ivlora-update-";

// What an install killed during its copy left behind (about the size of
// the program each). Only our own names, and only plain files.
void remove_stale_updates(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // mkostemp replaces the six X's with six characters, so a name of ours is the 15-character
    // prefix plus 6, or 21 in all.
    if (name.size() != kUpdateTempPrefix.size() + 6 || !name.starts_with(kUpdateTempPrefix)) {
      continue;
    }
    std::error_code type_ec;
    // symlink_status looks at the entry itself, so a symbolic link with a matching name is left
    // alone.
    if (it->symlink_status(type_ec).type() == fs::file_type::regular) {
      ::unlink(it->path().c_str());
    }
  }
}

}  // namespace

Status replace_program(int src_fd, const fs::path& target, const ContentCheck& check) {
  // A bare file name has no parent path and means the current folder. The temporary file has to be
  // in the target's own folder, since rename cannot cross file systems.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // The download was written through this same descriptor, which leaves its offset at the end;
  // without the seek the copy would be empty.
  if (::lseek(src_fd, 0, SEEK_SET) != 0) {
    return make_err("cannot read the download: " + os_error(errno));
  }
  // Has to come before mkostemp below, as it would otherwise delete the new temporary file too.
  remove_stale_updates(folder);
  std::string tmpl = (folder / (std::string(kUpdateTempPrefix) + "XXXXXX")).string();
  Fd out{::mkostemp(tmpl.data(), O_CLOEXEC)};
  if (out.fd < 0) {
    return make_err("cannot write to the folder " + folder.string() + ": " + os_error(errno));
  }
  // Callers build the text, errno included, before this runs, so the unlink cannot change the
  // reported error.
  auto fail = [&](std::string why) -> Status {
    ::unlink(tmpl.c_str());
    return make_err(std::move(why));
  };
  // The hash is taken of the very bytes written, in the same pass: nothing
  // can change between the check and the copy.
  MinisignHasher hasher;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(src_fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read the download: " + os_error(errno));
    if (n == 0) break;
    hasher.update(buf.data(), static_cast<size_t>(n));
    if (auto w = write_all(out.fd, buf.data(), static_cast<size_t>(n)); !w.ok()) {
      return fail("cannot write the new program: " + w.error());
    }
  }
  // mkostemp creates the file readable and writable by its owner only, so it needs the execute
  // bits. The sync comes before the rename so that a crash cannot leave the target's name on data
  // that never reached the disk.
  if (::fchmod(out.fd, 0755) != 0 || ::fsync(out.fd) != 0) {
    return fail("cannot write the new program: " + os_error(errno));
  }
  if (check) {
    if (auto ok = check(hasher.finish()); !ok.ok()) return fail(ok.error());
  }
  // rename replaces the target in one step: whoever opens the path gets the old program or the new
  // one, and a process still running the old file keeps it.
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    return fail("cannot put the new program in place: " + os_error(errno));
  }
  // The rename itself is durable only once the folder is synced.
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  // The new program is already in place here, so a failed folder sync is not reported as a failed
  // install.
  if (dir.fd >= 0) (void)::fsync(dir.fd);
  return ok_status();
}

Result<std::unique_ptr<Updater>> make_https_updater(UpdaterSettings s) {
  // The key is parsed up front, so a bad one fails here and not after a release has been
  // downloaded.
  auto key = parse_minisign_key(s.pubkey);
  if (!key.ok()) return std::move(key).take_err();
  std::unique_ptr<Updater> u = std::make_unique<HttpsUpdater>(std::move(s), key.value());
  return u;
}

}  // namespace ivlora::update
