// A minisign key pair made at test time with Debian's "minisign" program,
// and signatures made with it, so that the updater's check meets real
// signatures rather than ones it made itself.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "sys/process.h"
#include "update/updater.h"

namespace ivlora::testing {

class MinisignKeys {
 public:
  explicit MinisignKeys(std::string_view tag = "keys") : tmp_(tag) {
    const auto r = run_process({"minisign", "-G", "-W", "-p", pub().string(), "-s", sec().string()},
                               StdoutMode::Discard);
    EXPECT_TRUE(r.ok() && r->exit_code == 0) << "minisign -G failed";
  }

  // The public key as the application configuration holds it: the Base64
  // of the whole public-key file.
  std::string config_pubkey() const {
    const std::string file = read_file(pub());
    std::string out(sodium_base64_ENCODED_LEN(file.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(file.data()),
                      file.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
  }

  // The signature file's text for `data`; `legacy` signs the file itself
  // instead of its hash.
  std::string sign(const std::string& data, bool legacy = false,
                   const std::string& trusted = "timestamp:1767258000\tfile:ivlora") const {
    const auto file = tmp_.path() / "payload";
    const auto sig = tmp_.path() / "payload.minisig";
    write_file(file, data);
    std::vector<std::string> argv{"minisign",    "-S", "-s",         sec().string(), "-m",
                                  file.string(), "-x", sig.string(), "-t",           trusted};
    if (legacy) argv.push_back("-l");
    const auto r = run_process(argv, StdoutMode::Discard);
    EXPECT_TRUE(r.ok() && r->exit_code == 0) << "minisign -S failed";
    return read_file(sig);
  }

  // A release as it is published: hashed, the trusted comment naming the
  // version and the platform it is for.
  std::string sign_release(const std::string& data, const std::string& version,
                           const std::string& platform) const {
    return sign(data, false, "ivlora " + version + " " + platform);
  }

 private:
  std::filesystem::path pub() const { return tmp_.path() / "key.pub"; }
  std::filesystem::path sec() const { return tmp_.path() / "key.sec"; }
  TempDir tmp_;
};

// Key pairs made once per test program: the one releases are signed with,
// and another one whose signatures must not pass.
inline const MinisignKeys& release_keys() {
  static const MinisignKeys keys("release-keys");
  return keys;
}
inline const MinisignKeys& other_keys() {
  static const MinisignKeys keys("other-keys");
  return keys;
}

// A genuine hashed signature with its algorithm bytes changed from "ED"
// (hashed) to "Ed" (the older form that signs the file itself). Neither
// signature covers those bytes.
inline std::string relabelled_as_legacy(const std::string& signature) {
  auto lines = split_lines(signature);
  std::vector<unsigned char> raw(lines.at(1).size());
  size_t len = 0;
  EXPECT_EQ(sodium_base642bin(raw.data(), raw.size(), lines[1].data(), lines[1].size(), nullptr,
                              &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  EXPECT_EQ(len, 74u);
  EXPECT_EQ(raw[1], 'D');
  raw[1] = 'd';
  std::string line(sodium_base64_ENCODED_LEN(len, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(line.data(), line.size(), raw.data(), len, sodium_base64_VARIANT_ORIGINAL);
  line.resize(line.size() - 1);  // the terminating zero
  lines[1] = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The file such a relabelled signature passes for: the 64 bytes of the
// release's BLAKE2b-512 hash.
inline std::string blake2b512(const std::string& data) {
  std::string out(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), out.size(),
                     reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  return out;
}

// A release and a signature that must not pass together.
struct Tampered {
  std::string what;
  std::string data;
  std::string signature;
};

// Good signatures of `data` (not empty) as release `version` for this
// machine, spoiled the ways a forger or a broken transfer would spoil them.
inline std::vector<Tampered> tampered_signatures(const std::string& data,
                                                 const std::string& version = "1.2.0") {
  const std::string platform = update::platform_key();
  const std::string good = release_keys().sign_release(data, version, platform);
  std::string flipped = data;
  flipped[flipped.size() / 2] ^= 0x01;
  auto with_line = [&](size_t index, const std::string& line) {
    auto lines = split_lines(good);
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  };
  const auto lines = split_lines(good);
  return {
      {"a flipped byte in the file", flipped, good},
      {"a flipped byte, legacy signature", flipped,
       release_keys().sign(data, /*legacy=*/true, "ivlora " + version + " " + platform)},
      {"an edited trusted comment", data, with_line(2, lines[2] + " edited")},
      {"another key's signature", data, other_keys().sign_release(data, version, platform)},
      {"a truncated signature", data, good.substr(0, good.size() - 30)},
      {"a signature line cut short", data, with_line(1, lines[1].substr(0, 40))},
      {"no signature at all", data, ""},
      {"a second signature that is not Base64", data, with_line(3, "!!!")},
      {"a hashed signature relabelled as legacy, the hash as the file", blake2b512(data),
       relabelled_as_legacy(good)},
  };
}

}  // namespace ivlora::testing
