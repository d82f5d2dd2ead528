// Checking a release file against its minisign signature with libsodium.
//
// A public key is a comment line and a key line, the key line the Base64 of
// "Ed", an 8-byte key id and the 32-byte Ed25519 key. A signature file has
// four lines: an untrusted comment; the Base64 of the algorithm, the key id
// and the 64-byte signature; "trusted comment: " and its text; the Base64 of
// a second signature over the first one followed by that text.
//
// Only the hashed algorithm ("ED": the file's BLAKE2b-512 hash is signed) is
// accepted. The algorithm bytes are covered by neither signature, so a
// hashed signature relabelled as the older form ("Ed", the file itself is
// signed) would pass for the 64 bytes of the hash as a file of its own.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ivlora::update {

struct MinisignKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

inline constexpr size_t kMinisignHashBytes = 64;  // BLAKE2b-512
using MinisignHash = std::array<uint8_t, kMinisignHashBytes>;

// The key as the application configuration holds it: the Base64 of the
// whole public-key file.
Result<MinisignKey> parse_minisign_key(std::string_view config_text);

// Checks a file by its BLAKE2b-512 hash. Succeeds with the trusted comment
// only when both signatures verify with `key`, the key ids match and the
// signature is a hashed one; every failure text contains "signature".
Result<std::string> verify_minisign_hash(const MinisignKey& key, std::string_view signature_text,
                                         const MinisignHash& hash);
// The same for bytes in memory.
Result<std::string> verify_minisign(const MinisignKey& key, std::string_view signature_text,
                                    std::span<const uint8_t> data);

// Hashes a file in pieces, as the signature check wants it.
class MinisignHasher {
 public:
  MinisignHasher();
  void update(const void* data, size_t n);
  MinisignHash finish();

 private:
  crypto_generichash_state state_;
};

}  // namespace ivlora::update
