// The texts of an enumeration that is stored and sent as text: one table of
// value and text per enumeration, read both ways.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace ivlora {

template <typename E, std::size_t N>
class EnumTexts {
 public:
  constexpr explicit EnumTexts(std::array<std::pair<E, std::string_view>, N> table)
      : table_(table) {}

  // A value outside the table (a cast from a bad number) reads as the
  // first entry's text.
  constexpr std::string_view text(E value) const {
    for (const auto& [v, t] : table_) {
      if (v == value) return t;
    }
    return table_[0].second;
  }

  // Exact and case-sensitive; any other text is none.
  constexpr std::optional<E> from_text(std::string_view text) const {
    for (const auto& [v, t] : table_) {
      if (t == text) return v;
    }
    return std::nullopt;
  }

 private:
  std::array<std::pair<E, std::string_view>, N> table_;
};

}  // namespace ivlora
