// The signature check of a downloaded release, for sizes up to the largest
// a release may be, and the whole install step (the check taken while the
// release is copied beside the program, synced and renamed): the time
// between "installing" and the restart is mostly this.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "update/minisign.h"
#include "update/updater.h"

namespace {

// The encoded length counts the closing NUL that libsodium writes, so the buffer is made with it
// and the last byte dropped: 42 bytes give 57, then 56 characters.
std::string b64(const std::vector<uint8_t>& v) {
  std::string out(sodium_base64_ENCODED_LEN(v.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), v.data(), v.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// The key is already parsed and the signature is still text, so the measured loops include reading
// the signature but not the key.
struct Signed {
  ivlora::update::MinisignKey key;
  std::string signature;
};

// A key pair and a hashed ("ED") signature of `data` in minisign's format.
Signed sign(const std::vector<uint8_t>& data) {
  if (sodium_init() < 0) std::abort();
  uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  // The same eight bytes go into the key line and the signature line, since minisign pairs the two
  // by this id; their value is arbitrary.
  std::vector<uint8_t> key_id(8, 7);
  std::vector<uint8_t> key_line{'E', 'd'};
  key_line.insert(key_line.end(), key_id.begin(), key_id.end());
  // The line is now 2 + 8 + 32 = 42 bytes: algorithm, key id, public key.
  key_line.insert(key_line.end(), pk, pk + sizeof pk);
  const std::string pub = "untrusted comment: bench key\n" + b64(key_line) + "\n";

  uint8_t sig[crypto_sign_BYTES];
  uint8_t hash[crypto_generichash_BYTES_MAX];
  // An "ED" signature covers the 64-byte BLAKE2b hash of the data, not the data itself, so the
  // signing below takes this hash.
  crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
  crypto_sign_detached(sig, nullptr, hash, sizeof hash, sk);
  std::vector<uint8_t> sig_line{'E', 'D'};
  sig_line.insert(sig_line.end(), key_id.begin(), key_id.end());
  sig_line.insert(sig_line.end(), sig, sig + sizeof sig);
  const std::string trusted = "ivlora 1.2.0 linux-x86_64";
  // The second signature covers the first signature's bytes followed by the trusted comment, which
  // ties that comment to this release.
  std::vector<uint8_t> global_msg(sig, sig + sizeof sig);
  global_msg.insert(global_msg.end(), trusted.begin(), trusted.end());
  std::vector<uint8_t> global(crypto_sign_BYTES);
  crypto_sign_detached(global.data(), nullptr, global_msg.data(), global_msg.size(), sk);

  Signed s;
  // Encoded twice: the key line inside the key file, then the whole two-line file, the form the
  // updater's configured key has.
  s.key = ivlora::update::parse_minisign_key(b64({pub.begin(), pub.end()})).value();
  s.signature = "untrusted comment: bench\n" + b64(sig_line) + "\ntrusted comment: " + trusted +
                "\n" + b64(global) + "\n";
  return s;
}

void BM_VerifyRelease(benchmark::State& state) {
  // The argument is in MiB: 16 << 20 is 16,777,216 bytes. Filling and signing happen before the
  // loop and are not timed.
  const std::vector<uint8_t> data(static_cast<size_t>(state.range(0)) << 20, 0x5a);
  const Signed s = sign(data);
  for (auto _ : state) {
    if (!ivlora::update::verify_minisign(s.key, s.signature, data).ok()) {
      state.SkipWithError("the signature did not verify");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
}
// MiB
BENCHMARK(BM_VerifyRelease)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_InstallRelease(benchmark::State& state) {
  namespace fs = std::filesystem;
  const std::vector<uint8_t> data(static_cast<size_t>(state.range(0)) << 20, 0x5a);
  const Signed s = sign(data);
  std::string tmpl = (fs::temp_directory_path() / "ivlora-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so `dir` can be taken from `tmpl` only
  // afterwards.
  if (!::mkdtemp(tmpl.data())) std::abort();
  const fs::path dir = tmpl;
  {
    // The block closes the stream, which flushes the file before it is opened for reading.
    std::ofstream out(dir / "download", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  const int fd = ::open((dir / "download").c_str(), O_RDONLY | O_CLOEXEC);
  for (auto _ : state) {
    const auto done = ivlora::update::replace_program(
        fd, dir / "ivlora", [&](const ivlora::update::MinisignHash& hash) -> ivlora::Status {
          // Checks the hash handed to the callback, so the release is not read a second time for
          // the signature.
          auto r = ivlora::update::verify_minisign_hash(s.key, s.signature, hash);
          if (!r.ok()) return std::move(r).take_err();
          return ivlora::ok_status();
        });
    if (!done.ok()) {
      state.SkipWithError("the install failed");
      break;
    }
  }
  ::close(fd);
  // A failed install leaves the loop by `break`, so the directory is removed on that path too.
  fs::remove_all(dir);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_InstallRelease)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
