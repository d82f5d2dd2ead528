/*
 * Gathers what the shell serves at start: script hashes are copied, but assets are only viewed, so
 * the table's storage must outlive the context.
 */
#include "shell/gtk/app_context.h"

#include "csp.h"

namespace ivlora::shell::gtk {

AppContext build_app_context(std::span<const assets::EmbeddedAsset> assets,
                             std::span<const std::string_view> script_hashes) {
  AppContext ctx;
  ctx.assets = assets;
  for (auto h : script_hashes) ctx.script_hashes.emplace_back(h);
  for (const auto& a : assets) {
    if (a.path.ends_with(".html")) ctx.page_hashes[std::string(a.path)] = {};
  }
  ctx.csp = config::content_security_policy(ctx.script_hashes);
  return ctx;
}

}  // namespace ivlora::shell::gtk
