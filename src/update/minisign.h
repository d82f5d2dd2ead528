// Checking a release file against its minisign signature with libsodium.
//
// A public key is a comment line and a key line, the key line the Base64 of
// "Ed", an 8-byte key id and the 32-byte Ed25519 key. A signature file has
// four lines: an untrusted comment; the Base64 of the algorithm ("ED": the
// file's BLAKE2b-512 hash is signed; "Ed": the file itself, the older form),
// the key id and the 64-byte signature; "trusted comment: " and its text;
// the Base64 of a second signature over the first one followed by that text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "db/result.h"

namespace ivlora::update {

struct MinisignKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// The key as the application configuration holds it: the Base64 of the
// whole public-key file.
Result<MinisignKey> parse_minisign_key(std::string_view config_text);

// Succeeds only when both signatures verify with `key` and the key ids
// match; every failure text contains "signature".
Status verify_minisign(const MinisignKey& key, std::string_view signature_text,
                       std::span<const uint8_t> data);
// The same for a file, read in pieces where the signature allows it. A file
// that cannot be read fails with a text of its own.
Status verify_minisign_file(const MinisignKey& key, std::string_view signature_text,
                            const std::filesystem::path& file);

}  // namespace ivlora::update
