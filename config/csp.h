// The content security policy the shell sends with every page it serves.
// The build adds the hash of every embedded script to script-src; nothing
// else changes at run time.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ivlora::config {

struct CspDirective {
  std::string_view name;
  std::string_view sources;
};

// In the order they are sent. The pages reach the back end through a script
// message handler, not over the network, and fetch nothing, so connect-src
// admits nothing.
inline constexpr std::array<CspDirective, 12> kCsp = {{
    {"default-src", "'self'"},
    {"script-src", "'self'"},
    {"style-src", "'self' 'unsafe-inline'"},
    {"img-src", "'self' data:"},
    {"font-src", "'self' data:"},
    {"media-src", "'self' data:"},
    {"connect-src", "'none'"},
    {"object-src", "'none'"},
    {"base-uri", "'none'"},
    {"form-action", "'none'"},
    {"frame-src", "'none'"},
    {"frame-ancestors", "'none'"},
}};

// The policy text with `script_hashes` (each "'sha256-...'") appended to
// script-src only, directives joined by "; ".
inline std::string content_security_policy(const std::vector<std::string>& script_hashes) {
  std::string out;
  for (const auto& d : kCsp) {
    if (!out.empty()) out += "; ";
    out += d.name;
    out += ' ';
    out += d.sources;
    if (d.name == "script-src") {
      for (const auto& h : script_hashes) {
        out += ' ';
        out += h;
      }
    }
  }
  return out;
}

}  // namespace ivlora::config
