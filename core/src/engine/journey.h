// The long-term summary: since when the program has been used, whether a
// milestone letter is due, and what was done over all that time. Reads only;
// the caller takes the settings copy (for lastLetter), then holds the
// database lock around the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "db/settings.h"
#include "db/sqlite.h"

namespace ivlora {

struct JourneyReply {
  std::string firstDay;  // "%Y-%m-%d"
  int64_t daysTogether = 0;
  std::optional<int64_t> letter;
  int64_t remindersDone = 0;
  int64_t daysShowedUp = 0;
  int64_t bestStreak = 0;
  int64_t focusMinutes = 0;
  int64_t focusSessions = 0;
  std::optional<std::string> topReminder;
  int64_t topReminderCount = 0;

  bool operator==(const JourneyReply&) const = default;
};

// The milestone (in days) reached after `days_together` days: the largest of
// 1, 3, 7, 14, 30, 60, 100, 180, 365 not above it, and from a year on the
// whole years in days; none on the first day.
std::optional<int64_t> reached_milestone(int64_t days_together);

// `now` is Unix seconds.
Result<JourneyReply> compute_journey(db::Connection& c, const Settings& s, int64_t now);

// Compact JSON, keys in the record order.
std::string write_journey_json(const JourneyReply& r);

}  // namespace ivlora
