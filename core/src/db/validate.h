// Reminder validation and saving, and the small readers other code shares:
// repeat types and the forms of icon and gradient ids (times of day and
// calendar dates are read by base/time_text.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "db/model.h"
#include "db/sqlite.h"
#include "base/text.h"
#include "base/time_text.h"

namespace ivlora {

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
