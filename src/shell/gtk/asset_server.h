// Serving the embedded front end: exact path lookup, Brotli decompression on
// each request (no second copy is kept), the content type by extension and,
// for pages, the content security policy. No GTK in here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/gtk/asset_table.h"

namespace ivlora::shell::gtk {

struct AssetResponse {
  std::string content_type;
  std::string body;
  std::optional<std::string> csp;  // pages only
};

// The content type for a path by its extension.
std::string_view content_type_for(std::string_view path);

// Decompresses one Brotli stream that must yield exactly `plain_size` bytes.
Result<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                      std::size_t plain_size);

class AssetServer {
 public:
  // `assets` sorted by path (as the build writes them); `csp` the policy text
  // sent with every page.
  AssetServer(std::span<const assets::EmbeddedAsset> assets, std::string csp);

  // Nothing for a path that is not in the table; an error when a stored
  // entry does not decompress.
  std::optional<Result<AssetResponse>> serve(std::string_view path) const;

 private:
  std::span<const assets::EmbeddedAsset> assets_;
  std::string csp_;
};

}  // namespace ivlora::shell::gtk
