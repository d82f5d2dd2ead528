#include "base/time_text.h"

#include "base/text.h"

namespace ivlora {

namespace {

// Reads 1..max_digits decimal digits at `pos`; advances `pos`.
std::optional<int64_t> read_digits(std::string_view s, size_t& pos, size_t min_digits,
                                   size_t max_digits) {
  size_t n = 0;
  int64_t v = 0;
  while (pos < s.size() && n < max_digits && s[pos] >= '0' && s[pos] <= '9') {
    v = v * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  if (n < min_digits) return std::nullopt;
  return v;
}

}  // namespace

// Hours and minutes take one or two digits each, so "7:30" and "07:5" read
// as the people who typed them meant; anything after the minutes (seconds,
// "am") is refused.
std::optional<TimeOfDay> parse_hhmm(std::string_view text) {
  const std::string_view s = trim_unicode(text);
  size_t i = 0;
  const auto h = read_digits(s, i, 1, 2);
  if (!h || i >= s.size() || s[i] != ':') return std::nullopt;
  ++i;
  const auto m = read_digits(s, i, 1, 2);
  if (!m || i != s.size()) return std::nullopt;
  if (*h > 23 || *m > 59) return std::nullopt;
  return TimeOfDay{static_cast<int>(*h), static_cast<int>(*m)};
}

std::optional<DateFields> read_date_fields(std::string_view s, size_t max_year_digits) {
  size_t pos = 0;
  const auto y = read_digits(s, pos, 4, max_year_digits);
  if (!y || pos >= s.size() || s[pos] != '-') return std::nullopt;
  ++pos;
  const auto m = read_digits(s, pos, 1, 2);
  if (!m || pos >= s.size() || s[pos] != '-') return std::nullopt;
  ++pos;
  const auto d = read_digits(s, pos, 1, 2);
  if (!d || pos != s.size()) return std::nullopt;
  return DateFields{*y, static_cast<unsigned>(*m), static_cast<unsigned>(*d)};
}

// Dates are what the editor's date field sends: "2026-11-20". Month and day
// may drop their leading zero; the year has four digits. The calendar check
// refuses days that do not exist (2026-02-30, 2025-02-29).
std::optional<std::chrono::year_month_day> parse_ymd(std::string_view s) {
  const auto f = read_date_fields(s, 4);
  if (!f) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{static_cast<int>(f->year)},
                                        std::chrono::month{f->month}, std::chrono::day{f->day}};
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

}  // namespace ivlora
