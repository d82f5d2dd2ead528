#include "update/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <algorithm>
#include <optional>
#include <vector>

namespace ivlora::update {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
  std::vector<uint8_t> out(text.size());
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// The lines of a small text file, "\r\n" or "\n", a last empty line dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

Err bad(std::string why) { return make_err("The update's signature " + why + "."); }

}  // namespace

Result<MinisignKey> parse_minisign_key(std::string_view config_text) {
  if (!sodium_ready()) return make_err("the signature library could not start");
  const auto file = from_base64(config_text);
  if (!file) return make_err("the update signature key is not Base64");
  const std::string text(file->begin(), file->end());
  std::optional<std::vector<uint8_t>> raw;
  for (const auto line : lines_of(text)) {
    if (line.empty() || line.starts_with(kUntrusted)) continue;
    raw = from_base64(line);
    break;
  }
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    return make_err("the update signature key is not a minisign public key");
  }
  MinisignKey k;
  std::copy_n(raw->begin() + 2, 8, k.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, k.key.begin());
  return k;
}

namespace {

// Checks everything but the file itself; `file_verifies` is given the
// 64-byte signature and whether it signs the file's BLAKE2b-512 hash.
Status verify_with(
    const MinisignKey& key, std::string_view signature_text,
    const std::function<bool(const uint8_t* signature, bool hashed)>& file_verifies) {
  if (!sodium_ready()) return bad("could not be checked: the signature library could not start");
  const auto lines = lines_of(signature_text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return bad("is not in minisign's format");
  }
  const auto sig = from_base64(lines[1]);
  if (!sig || sig->size() != 74 || (*sig)[0] != 'E' || ((*sig)[1] != 'D' && (*sig)[1] != 'd')) {
    return bad("is not in minisign's format");
  }
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig->begin() + 2)) {
    return bad("was made with another key");
  }
  const uint8_t* signature = sig->data() + 10;
  if (!file_verifies(signature, (*sig)[1] == 'D')) return bad("does not match the file");

  const auto global = from_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return bad("is not in minisign's format");
  const std::string_view trusted = lines[2].substr(kTrusted.size());
  std::vector<uint8_t> signed_part(signature, signature + crypto_sign_BYTES);
  signed_part.insert(signed_part.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_part.data(), signed_part.size(),
                                  key.key.data()) != 0) {
    return bad("does not match its trusted comment");
  }
  return ok_status();
}

bool hash_verifies(const MinisignKey& key, const uint8_t* signature, crypto_generichash_state& st) {
  uint8_t hash[crypto_generichash_BYTES_MAX];
  crypto_generichash_final(&st, hash, sizeof hash);
  return crypto_sign_verify_detached(signature, hash, sizeof hash, key.key.data()) == 0;
}

}  // namespace

Status verify_minisign(const MinisignKey& key, std::string_view signature_text,
                       std::span<const uint8_t> data) {
  return verify_with(key, signature_text, [&](const uint8_t* signature, bool hashed) {
    if (!hashed) {
      return crypto_sign_verify_detached(signature, data.data(), data.size(), key.key.data()) == 0;
    }
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, crypto_generichash_BYTES_MAX);
    crypto_generichash_update(&st, data.data(), data.size());
    return hash_verifies(key, signature, st);
  });
}

Status verify_minisign_file(const MinisignKey& key, std::string_view signature_text,
                            const std::filesystem::path& file) {
  std::optional<std::string> read_failure;
  const Status s = verify_with(key, signature_text, [&](const uint8_t* signature, bool hashed) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat sb {};
    if (fd < 0 || ::fstat(fd, &sb) != 0) {
      read_failure = "cannot read the download: " + std::string(std::strerror(errno));
      if (fd >= 0) ::close(fd);
      return false;
    }
    bool ok = false;
    if (hashed) {
      // In pieces: the download never has to fit in memory.
      crypto_generichash_state st;
      crypto_generichash_init(&st, nullptr, 0, crypto_generichash_BYTES_MAX);
      std::vector<uint8_t> buf(1 << 16);
      for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          read_failure = "cannot read the download: " + std::string(std::strerror(errno));
          break;
        }
        if (n == 0) {
          ok = hash_verifies(key, signature, st);
          break;
        }
        crypto_generichash_update(&st, buf.data(), static_cast<size_t>(n));
      }
    } else {
      // The older form signs the file itself, which takes it whole.
      const size_t size = static_cast<size_t>(sb.st_size);
      void* map = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
      if (size && map == MAP_FAILED) {
        read_failure = "cannot read the download: " + std::string(std::strerror(errno));
      } else {
        ok = crypto_sign_verify_detached(signature, static_cast<const uint8_t*>(map), size,
                                         key.key.data()) == 0;
        if (size) ::munmap(map, size);
      }
    }
    ::close(fd);
    return ok;
  });
  if (read_failure) return make_err(*read_failure);
  return s;
}

}  // namespace ivlora::update
