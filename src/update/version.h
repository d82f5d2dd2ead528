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

// -1, 0 or 1 as `a` comes before, level with or after `b` in release order:
// major, minor and patch numbers, then a pre-release before its release,
// pre-release identifiers compared one by one (numbers by value and before
// words, words in ASCII order, a longer list after its own beginning).
// Build metadata plays no part.
int compare_versions(const SemVer& a, const SemVer& b);

// True only when the offered release comes after the running one, and, if
// it is a pre-release, the running build is a pre-release too. An older or
// equal release would take back what later ones fixed; a text that is not
// a version is never an update.
bool is_newer_release(std::string_view running, std::string_view offered);

}  // namespace ivlora::update
