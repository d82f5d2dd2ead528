// First-run seeding: seven built-in categories, eight starter reminders (all
// off) and the welcome and onboarding flags cleared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/model.h"
#include "db/sqlite.h"

namespace ivlora {

// Seeds when the categories table is empty, all in one transaction (or
// inside the caller's, when one is open).
Status seed_defaults(db::Connection& c, int64_t now);

// The id of the first category with exactly this name; "Query returned no
// rows" when there is none.
Result<int64_t> category_id_by_name(db::Connection& c, std::string_view name);

// One starter: a new, disabled reminder without date, window, gradient,
// icon or snooze length of its own.
ReminderInput starter_reminder(std::string_view title, std::string_view description,
                               int64_t category_id, std::string_view recurrence_type,
                               std::vector<std::string> times, std::vector<uint8_t> days,
                               std::optional<int64_t> interval_minutes);

}  // namespace ivlora
