// The updater's settings: the release manifest address and the minisign
// public key its releases are checked with. Both are build settings
// (-DIVLORA_UPDATER_ENDPOINT=... -DIVLORA_UPDATER_PUBKEY=...). Until a
// real key exists the key stays empty, which switches updates off: a fresh
// build never reaches out. A build made with -DIVLORA_UPDATES=OFF (the
// Debian package, whose file the package manager owns) has neither, whatever
// was configured.
#pragma once

#include <string>
#include <vector>

#ifndef IVLORA_UPDATER_ENDPOINT
#define IVLORA_UPDATER_ENDPOINT \
  "https://updates.ivlora.app/OWNER/REPO/releases/latest/download/latest.json"
#endif
#ifndef IVLORA_UPDATER_PUBKEY
#define IVLORA_UPDATER_PUBKEY ""
#endif

namespace ivlora::config {

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;                    // Base64 of a minisign public-key file
  std::string install_mode = "passive";  // an installer option of another platform
};

inline UpdaterConfig updater_config() {
  UpdaterConfig c;
#ifndef IVLORA_UPDATES_OFF
  std::string endpoint = IVLORA_UPDATER_ENDPOINT;
  if (!endpoint.empty()) c.endpoints.push_back(std::move(endpoint));
  c.pubkey = IVLORA_UPDATER_PUBKEY;
#endif
  return c;
}

// Updates stay off while the key is empty or still holds "REPLACE", while
// there is no address, or while any value still holds "OWNER/REPO".
inline bool updater_configured(const UpdaterConfig& c) {
  auto has = [](const std::string& s, const char* what) {
    return s.find(what) != std::string::npos;
  };
  if (c.pubkey.empty() || has(c.pubkey, "REPLACE") || has(c.pubkey, "OWNER/REPO")) return false;
  if (c.endpoints.empty()) return false;
  for (const auto& e : c.endpoints) {
    if (has(e, "OWNER/REPO")) return false;
  }
  return true;
}

}  // namespace ivlora::config
