// Times of day and calendar dates as the pages and the store write them,
// read without any calendar of the local zone: the records' checks use them
// as well as the local-time code built on them.
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ivlora {

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  auto operator<=>(const TimeOfDay&) const = default;
  int minutes() const { return hour * 60 + minute; }
};

// A time of day "%H:%M": Unicode white space at both ends is ignored, each
// field has one or two digits ("7:30" is 07:30), hour 0..23, minute 0..59,
// nothing else before, between or after.
std::optional<TimeOfDay> parse_hhmm(std::string_view text);

// A calendar date "%Y-%m-%d": four-digit year, month and day of one or two
// digits ("2026-1-5" is 2026-01-05), a real date (2026-02-30 is refused). No
// white space is skipped. (The stored dates of the engine are read by
// parse_local_date in schedule/localtime.h.)
std::optional<std::chrono::year_month_day> parse_ymd(std::string_view text);

// The fields of "Y-M-D", a year of 4 to `max_year_digits` digits and month and
// day of one or two, nothing before or after; not checked against a calendar.
struct DateFields {
  int64_t year;
  unsigned month;
  unsigned day;
};
std::optional<DateFields> read_date_fields(std::string_view s, size_t max_year_digits);

}  // namespace ivlora
