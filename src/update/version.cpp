/*
 * Turns version texts into comparable parts and decides whether an offered release may replace the
 * running one. is_newer_release parses both texts, applies the pre-release rule and leaves the
 * ordering to compare_versions. The comparison relies on the parser having refused leading zeros,
 * so a SemVer filled in by hand must keep to that too. All functions work on their arguments alone
 * and share no state.
 */
#include "update/version.h"

#include <charconv>
#include <utility>

namespace ivlora::update {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// "0" passes, while "" and "01" are refused. from_chars takes no sign or space for an unsigned
// type and reports a value above 64 bits as an error; the check of `end` refuses trailing
// characters, as in "1x".
std::optional<uint64_t> number(std::string_view s) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre_release) {
  std::vector<std::string> out;
  for (;;) {
    const size_t dot = s.find('.');
    const std::string_view id = s.substr(0, dot);
    if (id.empty()) return std::nullopt;
    bool numeric = true;
    for (char c : id) {
      if (!is_ident_char(c)) return std::nullopt;
      numeric = numeric && is_digit(c);
    }
    if (pre_release && numeric && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // The build part is cut off first because it may contain "-" itself: in "1.0.0+a-b" the dash
  // must not start a pre-release.
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    text = text.substr(0, plus);
  }
  if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto n = number(text.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return v;
}

namespace {

template <class T>
int order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool all_digits(const std::string& s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Numeric identifiers carry no leading zeros (the parser refuses them), so
// the longer is the larger, at any length.
int compare_identifiers(const std::string& a, const std::string& b) {
  const bool na = all_digits(a);
  const bool nb = all_digits(b);
  if (na && nb) return a.size() != b.size() ? order(a.size(), b.size()) : order(a, b);
  if (na != nb) return na ? -1 : 1;
  return order(a, b);
}

}  // namespace

int compare_versions(const SemVer& a, const SemVer& b) {
  for (const auto& [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor},
                             std::pair{a.patch, b.patch}}) {
    if (x != y) return order(x, y);
  }
  // With one list empty, true orders after false, so 1.2.0 comes after 1.2.0-beta; with both empty
  // the result is 0.
  if (a.pre.empty() || b.pre.empty()) return order(a.pre.empty(), b.pre.empty());
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    if (const int c = compare_identifiers(a.pre[i], b.pre[i]); c != 0) return c;
  }
  return order(a.pre.size(), b.pre.size());
}

bool is_newer_release(std::string_view running, std::string_view offered) {
  const auto a = parse_semver(running);
  const auto b = parse_semver(offered);
  if (!a || !b) return false;
  if (!b->pre.empty() && a->pre.empty()) return false;
  return compare_versions(*b, *a) > 0;
}

}  // namespace ivlora::update
