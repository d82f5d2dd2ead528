// A minisign key pair made at test time with Debian's "minisign" program,
// and signatures made with it, so that the updater's check meets real
// signatures rather than ones it made itself.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/process.h"
#include "support/files.h"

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
    std::vector<std::string> argv{"minisign", "-S", "-s", sec().string(), "-m", file.string(),
                                  "-x", sig.string(), "-t", trusted};
    if (legacy) argv.push_back("-l");
    const auto r = run_process(argv, StdoutMode::Discard);
    EXPECT_TRUE(r.ok() && r->exit_code == 0) << "minisign -S failed";
    return read_file(sig);
  }

 private:
  std::filesystem::path pub() const { return tmp_.path() / "key.pub"; }
  std::filesystem::path sec() const { return tmp_.path() / "key.sec"; }
  TempDir tmp_;
};

}  // namespace ivlora::testing
