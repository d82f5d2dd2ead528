// Semantic versions ("1.2.0-beta.1+build.5") as releases are numbered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ivlora::update {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build metadata identifiers
  bool operator==(const SemVer&) const = default;
};

// None unless the whole text is MAJOR.MINOR.PATCH with optional
// "-pre.release" and "+build.meta" parts: numbers without leading zeros,
// identifiers of ASCII letters, digits and "-", never empty, numeric
// pre-release identifiers without leading zeros.
std::optional<SemVer> parse_semver(std::string_view text);

// True when the offered release differs from the running one in any of the
// five parts; an older release counts as different and is offered too. A
// text that is not a version differs from everything.
bool version_differs(std::string_view running, std::string_view offered);

}  // namespace ivlora::update
