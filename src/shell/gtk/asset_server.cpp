/*
 * Answers a path from a sorted table of Brotli-compressed assets. A lookup finds the entry,
 * decompression must reproduce its recorded size, and the response then gets a content type and,
 * for pages, the policy text. The server views the table without owning it, and serve changes no
 * member.
 */
#include "shell/gtk/asset_server.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace ivlora::shell::gtk {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".webp", "image/webp"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
      {".wav", "audio/wav"},
  }};
  // Suffixes include the dot, so "a.mjs" does not match ".js". The comparison is case-sensitive,
  // and "A.PNG" falls through to the generic type.
  for (const auto& [ext, type] : kTypes) {
    if (path.ends_with(ext)) return type;
  }
  return "application/octet-stream";
}

Result<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                      std::size_t plain_size) {
  std::string out(plain_size, '\0');
  std::size_t out_size = plain_size;
  // The buffer is exactly the recorded size: a longer stream asks for more
  // output and fails, a shorter one leaves out_size short.
  const auto r =
      BrotliDecoderDecompress(size, data, &out_size, reinterpret_cast<uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != plain_size) {
    return make_err("embedded asset does not decompress");
  }
  return out;
}

AssetServer::AssetServer(std::span<const assets::EmbeddedAsset> assets, std::string csp)
    : assets_(assets), csp_(std::move(csp)) {}

std::optional<Result<AssetResponse>> AssetServer::serve(std::string_view path) const {
  // The binary search relies on the table being sorted by the same string_view order as this
  // comparison.
  auto it = std::lower_bound(
      assets_.begin(), assets_.end(), path,
      [](const assets::EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  // lower_bound gives the first path not less than the one asked for, which may be a different
  // one.
  if (it == assets_.end() || it->path != path) return std::nullopt;
  auto body = brotli_decompress(it->data, it->size, it->plain_size);
  // An engaged optional holding an error tells a broken entry from an unknown path.
  if (!body) return Result<AssetResponse>(std::move(body).take_err());
  AssetResponse r;
  r.content_type = std::string(content_type_for(path));
  r.body = std::move(body).value();
  if (path.ends_with(".html")) r.csp = csp_;
  return Result<AssetResponse>(std::move(r));
}

}  // namespace ivlora::shell::gtk
