/*
 * Checks that Brotli-packed files come back by exact path, with a content security policy on the
 * HTML page but not on the script, and that the decompressor, the content type lookup and the
 * policy builder behave on their own. The fixture packs short texts at run time and builds the
 * table from them; a test that alters an entry does so before it constructs its server. A lookup
 * answers in two layers: an empty optional for an unknown path, and a failed result for a known
 * entry that cannot be unpacked.
 */
#include "shell/gtk/asset_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/gtk/app_context.h"

namespace ivlora::shell::gtk {
namespace {

std::vector<unsigned char> pack(const std::string& plain) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  // Goes in as the room available and comes out as the number of bytes written, so the buffer can
  // be cut to length only after the call.
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

class AssetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/assets/app-AAAA1111.js", "export const x = 1;\n");
    add("/index.html", "<!doctype html><div id=\"root\"></div>");
    add("/notify.html", "<!doctype html><p>n</p>");
    // Leaves /index.html at index 1 and /notify.html at index 2, which the test of the recorded
    // sizes relies on. A path added here that sorts before them shifts both.
    std::sort(table_.begin(), table_.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
  }

  void add(std::string path, std::string plain) {
    paths_.push_back(std::make_unique<std::string>(std::move(path)));
    blobs_.push_back(std::make_unique<std::vector<unsigned char>>(pack(plain)));
    // The entry holds a raw pointer to the packed bytes, so the blob has to live as long as the
    // table.
    table_.push_back({*paths_.back(), blobs_.back()->data(), blobs_.back()->size(), plain.size()});
  }

  // A short string keeps its characters inside the string object. Behind a unique_ptr that object
  // stays in place when the vector grows, and so does any view of it.
  std::vector<std::unique_ptr<std::string>> paths_;
  std::vector<std::unique_ptr<std::vector<unsigned char>>> blobs_;
  std::vector<assets::EmbeddedAsset> table_;
};

TEST_F(AssetServerTest, ServesPagesWithThePolicyAndOtherFilesWithout) {
  AssetServer server(table_, "default-src 'self'");
  auto page = server.serve("/index.html");
  ASSERT_TRUE(page && page->ok());
  EXPECT_EQ(page->value().body, "<!doctype html><div id=\"root\"></div>");
  EXPECT_EQ(page->value().content_type, "text/html");
  EXPECT_EQ(page->value().csp, "default-src 'self'");

  auto script = server.serve("/assets/app-AAAA1111.js");
  ASSERT_TRUE(script && script->ok());
  EXPECT_EQ(script->value().body, "export const x = 1;\n");
  EXPECT_EQ(script->value().content_type, "text/javascript");
  EXPECT_FALSE(script->value().csp.has_value());
}

TEST_F(AssetServerTest, GivesNothingForPathsNotInTheTable) {
  AssetServer server(table_, "p");
  // The empty path sorts before the whole table and /zzz after it, so both ends of the lookup are
  // tried as well as the near misses between.
  for (const char* path : {"", "/", "/index", "/index.html/", "index.html", "/INDEX.HTML",
                           "/assets/app-AAAA1112.js", "/zzz"}) {
    EXPECT_FALSE(server.serve(path).has_value()) << path;
  }
}

TEST_F(AssetServerTest, ReportsAnEntryThatDoesNotDecompressToItsRecordedSize) {
  // One byte either way is enough to fail. The path is still found, so the optional holds a value
  // and the failure shows in the result inside it.
  table_[1].plain_size += 1;  // "/index.html": recorded longer than it is
  table_[2].plain_size -= 1;  // "/notify.html": recorded shorter
  AssetServer server(table_, "p");
  auto longer = server.serve("/index.html");
  ASSERT_TRUE(longer.has_value());
  EXPECT_FALSE(longer->ok());
  auto shorter = server.serve("/notify.html");
  ASSERT_TRUE(shorter.has_value());
  EXPECT_FALSE(shorter->ok());
}

TEST(BrotliDecompress, RefusesDamagedData) {
  const unsigned char junk[] = {0xff, 0x00, 0x13, 0x37, 0x42};
  EXPECT_FALSE(brotli_decompress(junk, sizeof junk, 10).ok());
}

TEST(ContentType, FollowsTheExtension) {
  // The last extension decides: x.js.map.bak is not taken for a script, and a name without an
  // extension gets the general binary type.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/main-x.js", "text/javascript"},
      {"/assets/colors-x.css", "text/css"},
      {"/assets/inter-latin-x.woff2", "font/woff2"},
      {"/assets/all-done-x.webp", "image/webp"},
      {"/assets/readme", "application/octet-stream"},
      {"/assets/x.js.map.bak", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(AppContext, PutsEveryScriptHashIntoScriptSrcOnly) {
  const std::string_view hashes[] = {"'sha256-AAA='", "'sha256-BBB='"};
  AppContext ctx = build_app_context({}, hashes);
  // Both hashes follow 'self' in script-src, in the order given, and style-src gets neither. The
  // whole string is compared, so the order of the directives counts too.
  EXPECT_EQ(ctx.csp,
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; "
            "media-src 'self' data:; connect-src 'none'; object-src 'none'; "
            "base-uri 'none'; form-action 'none'; frame-src 'none'; frame-ancestors 'none'");
}

}  // namespace
}  // namespace ivlora::shell::gtk
