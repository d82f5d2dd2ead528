// The front end as the build embedded it: every file of the front-end build,
// Brotli-compressed, under its URL path, and the hashes of its scripts. The
// definitions are generated at build time (tools/pack_assets.cpp).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace ivlora::assets {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/main-AbCd1234.js", ...
  const unsigned char* data;
  std::size_t size;        // compressed
  std::size_t plain_size;  // decompressed
};

// Sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// One "'sha256-<base64>'" source per script file, of its plain bytes.
std::span<const std::string_view> embedded_script_hashes();

}  // namespace ivlora::assets
