// What the shell starts from besides the window records: the embedded pages
// with their script hashes, the per-page inline hashes and the content
// security policy built from them. Fixed at build time; assembled once at
// start on the context thread.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/asset_table.h"

namespace ivlora::shell::gtk {

struct AppContext {
  std::span<const assets::EmbeddedAsset> assets;
  std::vector<std::string> script_hashes;
  // Page path -> hashes of its inline scripts and styles (none in our pages).
  std::map<std::string, std::vector<std::string>> page_hashes;
  std::string csp;
};

AppContext build_app_context(std::span<const assets::EmbeddedAsset> assets,
                             std::span<const std::string_view> script_hashes);

}  // namespace ivlora::shell::gtk
