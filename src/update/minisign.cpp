/*
 * Verifies a detached minisign signature with libsodium and hands back the trusted comment it
 * carries. A caller decodes the key once with parse_minisign_key, then either feeds a file in
 * pieces to MinisignHasher and passes the result to verify_minisign_hash, or gives the whole
 * content to verify_minisign, which does both. The hash is verified first and the trusted comment
 * second, and the comment is returned only after both have passed.
 */
#include "update/minisign.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace ivlora::update {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init answers 0 the first time, 1 when the library was already set up and -1 on failure,
// hence the test for >= 0. The static keeps the first answer, and its initialisation is
// thread-safe.
bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
  std::vector<uint8_t> out(text.size());
  size_t len = 0;
  const char* end = nullptr;
  // The output buffer is as long as the text, which is always enough because four Base64
  // characters give three bytes. No characters are set to be ignored, so a stray space or line
  // break makes the decoding fail.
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
    // Without a further line break nl is npos, and substr then takes the whole rest as the last
    // line.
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

// Base64 is undone twice: first for the whole file, then for the key line found in it, which is
// the first line that is neither empty nor the untrusted comment.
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
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, so the copies below start at offsets 2
  // and 10.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    return make_err("the update signature key is not a minisign public key");
  }
  MinisignKey k;
  std::copy_n(raw->begin() + 2, 8, k.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, k.key.begin());
  return k;
}

MinisignHasher::MinisignHasher() {
  (void)sodium_ready();
  // The hash length becomes part of the BLAKE2b state here and has to equal the length finish asks
  // for.
  crypto_generichash_init(&state_, nullptr, 0, kMinisignHashBytes);
}

void MinisignHasher::update(const void* data, size_t n) {
  crypto_generichash_update(&state_, static_cast<const unsigned char*>(data), n);
}

// Ends the state, so one hasher serves one file.
MinisignHash MinisignHasher::finish() {
  MinisignHash out{};
  crypto_generichash_final(&state_, out.data(), out.size());
  return out;
}

Result<std::string> verify_minisign_hash(const MinisignKey& key, std::string_view signature_text,
                                         const MinisignHash& hash) {
  if (!sodium_ready()) return bad("could not be checked: the signature library could not start");
  const auto lines = lines_of(signature_text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return bad("is not in minisign's format");
  }
  const auto sig = from_base64(lines[1]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature. The older "Ed" form passes this
  // test only to get its own message below.
  if (!sig || sig->size() != 74 || (*sig)[0] != 'E' || ((*sig)[1] != 'D' && (*sig)[1] != 'd')) {
    return bad("is not in minisign's format");
  }
  if ((*sig)[1] != 'D') {
    return bad("is of the older kind that signs the file itself; only hashed signatures count");
  }
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig->begin() + 2)) {
    return bad("was made with another key");
  }
  const uint8_t* signature = sig->data() + 10;
  if (crypto_sign_verify_detached(signature, hash.data(), hash.size(), key.key.data()) != 0) {
    return bad("does not match the file");
  }

  const auto global = from_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return bad("is not in minisign's format");
  const std::string_view trusted = lines[2].substr(kTrusted.size());
  // The second signature covers the 64 raw signature bytes followed by the comment text without
  // its "trusted comment: " prefix. Changing either one breaks it.
  std::vector<uint8_t> signed_part(signature, signature + crypto_sign_BYTES);
  signed_part.insert(signed_part.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_part.data(), signed_part.size(),
                                  key.key.data()) != 0) {
    return bad("does not match its trusted comment");
  }
  return std::string(trusted);
}

Result<std::string> verify_minisign(const MinisignKey& key, std::string_view signature_text,
                                    std::span<const uint8_t> data) {
  MinisignHasher h;
  h.update(data.data(), data.size());
  return verify_minisign_hash(key, signature_text, h.finish());
}

}  // namespace ivlora::update
