// The checks and fixed texts of the reminder and category commands, apart
// from the handlers so that they can be tested on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/model.h"

namespace ivlora::commands {

inline constexpr const char* kPastTimeText =
    "That time has already passed. Pick a time in the future.";
// A one-time reminder set for the current minute is still accepted this
// long after its instant: the page may take a moment to send it.
inline constexpr int64_t kPastTimeGraceSeconds = 30;

// The instant a one-time reminder is judged by: its date at the latest of
// its times that read as a time of day. None when the rule does not apply
// (another repeat type, switched off, no readable date or time); the
// validation then decides.
std::optional<int64_t> once_reminder_instant(const ReminderInput& in);

inline constexpr const char* kCategoryNameText = "Category names need 1 to 40 characters.";
inline constexpr const char* kCategoryFormText = "Invalid icon or gradient.";
inline constexpr const char* kCategoryBuiltinText =
    "Built-in categories can be renamed but not deleted.";
inline constexpr std::size_t kCategoryNameMax = 40;

// The name as stored (trimmed), or none when it is empty or longer than 40
// characters, counted in code points.
std::optional<std::string> category_name(std::string_view raw);

}  // namespace ivlora::commands
