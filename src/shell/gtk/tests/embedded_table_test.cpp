// The table the build generated from the front end: every entry comes back
// whole, lookups work on it, and every script has its hash.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <string>

#include "shell/gtk/asset_server.h"
#include "shell/gtk/asset_table.h"

namespace ivlora::shell::gtk {
namespace {

// Gives the hash in the form a script-src directive takes: the SHA-256 digest in padded base64,
// within single quotes.
std::string hash_of(const std::string& plain) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  // The length includes the closing zero byte, 44 characters and one more for a 32-byte digest, so
  // the buffer can be appended as a C string.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

TEST(EmbeddedTable, IsSortedDecompressesAndHashesEveryScript) {
  auto table = assets::embedded_assets();
  if (table.empty()) GTEST_SKIP() << "built without a front end";
  // sodium_init returns 1 when the library was already set up, so only a negative result is a
  // failure.
  ASSERT_EQ(sodium_init() >= 0, true);
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const auto& a, const auto& b) { return a.path < b.path; }));
  auto hashes = assets::embedded_script_hashes();
  AssetServer server(table, "policy");
  size_t scripts = 0;
  for (const auto& a : table) {
    auto served = server.serve(a.path);
    ASSERT_TRUE(served && served->ok()) << a.path;
    EXPECT_EQ(served->value().body.size(), a.plain_size) << a.path;
    if (a.path.ends_with(".js")) {
      ++scripts;
      // The hash is taken over the unpacked text, because that is what the web view hashes before
      // it runs a script.
      const std::string h = hash_of(served->value().body);
      EXPECT_NE(std::find(hashes.begin(), hashes.end(), h), hashes.end()) << a.path;
    }
  }
  // Every script's hash was found above, so equal counts also rule out a hash that belongs to no
  // script, as long as no two scripts have the same content.
  EXPECT_EQ(hashes.size(), scripts);
  for (const char* page : {"/index.html", "/notify.html", "/timer.html"}) {
    EXPECT_TRUE(server.serve(page).has_value()) << page;
  }
}

}  // namespace
}  // namespace ivlora::shell::gtk
