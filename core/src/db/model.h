// The records the store keeps and the pages see. Plain values; records refer
// to each other only by id. Instants are Unix seconds, dates "%Y-%m-%d",
// times of day "%H:%M", weekdays 0 = Monday .. 6 = Sunday.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_text.h"

namespace ivlora {

struct Reminder {
  int64_t id = 0;
  std::string title;
  std::string description;
  std::optional<int64_t> categoryId;
  std::string recurrenceType;
  std::optional<std::string> scheduledDate;
  std::vector<std::string> scheduledTimes;
  std::vector<uint8_t> recurrenceDays;
  std::optional<int64_t> intervalMinutes;
  std::optional<std::string> windowStart;
  std::optional<std::string> windowEnd;
  std::optional<std::string> gradientId;
  bool enabled = true;
  std::optional<int64_t> snoozeDuration;
  std::optional<int64_t> nextFireAt;
  std::optional<int64_t> lastFiredAt;
  // Derived from the history when read; there is no column for it.
  std::optional<int64_t> snoozedUntil;
  std::optional<std::string> icon;
  bool ringInQuiet = false;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;

  bool operator==(const Reminder&) const = default;
};

struct ReminderInput {
  std::optional<int64_t> id;
  std::string title;
  std::string description;
  std::optional<int64_t> categoryId;
  std::string recurrenceType;
  std::optional<std::string> scheduledDate;
  std::vector<std::string> scheduledTimes;
  std::vector<uint8_t> recurrenceDays;
  std::optional<int64_t> intervalMinutes;
  std::optional<std::string> windowStart;
  std::optional<std::string> windowEnd;
  std::optional<std::string> gradientId;
  bool enabled = true;
  std::optional<int64_t> snoozeDuration;
  std::optional<std::string> icon;
  bool ringInQuiet = false;

  bool operator==(const ReminderInput&) const = default;
};

struct Category {
  int64_t id = 0;
  std::string name;
  std::string icon;
  std::string gradientId;
  bool builtin = false;
  int64_t sortOrder = 0;

  bool operator==(const Category&) const = default;
};

struct CategoryInput {
  std::optional<int64_t> id;
  std::string name;
  std::string icon;
  std::string gradientId;

  bool operator==(const CategoryInput&) const = default;
};

struct HistoryEntry {
  int64_t id = 0;
  std::optional<int64_t> reminderId;
  std::string title;
  int64_t scheduledAt = 0;
  std::optional<int64_t> displayedAt;
  std::optional<int64_t> actedAt;
  std::optional<int64_t> snoozedUntil;
  int64_t snoozeCount = 0;
  std::string status;

  bool operator==(const HistoryEntry&) const = default;
};

struct FocusSession {
  int64_t id = 0;
  std::string kind;  // "focus", "short_break" or "long_break"
  int64_t startedAt = 0;
  int64_t endedAt = 0;
  int64_t plannedMinutes = 0;
  bool completed = false;

  bool operator==(const FocusSession&) const = default;
};

// Outcome of an occurrence; stored and sent as its text.
enum class HistoryStatus : int {
  Queued = 0,
  Shown = 1,
  Done = 2,
  Dismissed = 3,
  Snoozed = 4,
  Missed = 5,
  Suppressed = 6,
};

inline constexpr EnumTexts<HistoryStatus, 7> kHistoryStatusTexts{{{
    {HistoryStatus::Queued, "queued"},
    {HistoryStatus::Shown, "shown"},
    {HistoryStatus::Done, "done"},
    {HistoryStatus::Dismissed, "dismissed"},
    {HistoryStatus::Snoozed, "snoozed"},
    {HistoryStatus::Missed, "missed"},
    {HistoryStatus::Suppressed, "suppressed"},
}}};

inline constexpr std::string_view history_status_text(HistoryStatus s) {
  return kHistoryStatusTexts.text(s);
}

inline std::optional<HistoryStatus> history_status_from_text(std::string_view t) {
  return kHistoryStatusTexts.from_text(t);
}

// Repeat kinds by code: once 0, daily 1, weekly 2, interval 3. Stored and
// sent as their text; a stored text may be none of them.
enum class RecurrenceType : int { Once = 0, Daily = 1, Weekly = 2, Interval = 3 };

inline constexpr EnumTexts<RecurrenceType, 4> kRecurrenceTypeTexts{{{
    {RecurrenceType::Once, "once"},
    {RecurrenceType::Daily, "daily"},
    {RecurrenceType::Weekly, "weekly"},
    {RecurrenceType::Interval, "interval"},
}}};

inline constexpr std::string_view recurrence_type_text(RecurrenceType t) {
  return kRecurrenceTypeTexts.text(t);
}

// Exact, case-sensitive; anything else none.
inline std::optional<RecurrenceType> recurrence_type_from_text(std::string_view t) {
  return kRecurrenceTypeTexts.from_text(t);
}

// Whether a stored or sent repeat type is the one-time kind.
inline bool is_once(std::string_view recurrence_type) {
  return recurrence_type_from_text(recurrence_type) == RecurrenceType::Once;
}

}  // namespace ivlora
