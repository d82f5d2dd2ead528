// Reminder validation and saving, and the small readers other code shares:
// times of day, calendar dates, repeat types and the forms of icon and
// gradient ids.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "db/model.h"
#include "db/sqlite.h"
#include "db/text.h"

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
// white space is skipped.
std::optional<std::chrono::year_month_day> parse_ymd(std::string_view text);

// "once" 0, "daily" 1, "weekly" 2, "interval" 3; anything else (other case
// included) none.
std::optional<int> parse_recurrence_type(std::string_view text);

// 1 to 40 bytes of a-z and "-".
bool is_gradient_id(std::string_view s);
// Only a-z and "-"; the empty text passes (callers check the length).
bool is_icon_id(std::string_view s);
// 1 to 40 bytes of a-z, 0-9 and "-".
bool is_slug(std::string_view s);

// Tidies the input in place, checks it in a fixed order and inserts a new
// reminder (no id) or rewrites the stored one. Answers the reminder's id or
// the first problem's sentence; nothing is written when a check fails.
Result<int64_t> store_reminder(db::Connection& c, ReminderInput& input, int64_t now);

}  // namespace ivlora
