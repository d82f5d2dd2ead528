// A reminder's recurrence turned into instants: its occurrences on one local
// day, the first occurrence after an instant, the stored next firing times,
// and whether quiet hours or a pause are in force. No state of its own;
// nothing here reads the clock (callers pass "now").
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/result.h"
#include "db/model.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "schedule/localtime.h"

namespace ivlora {

// A reminder's recurrence prepared for computation; built on every use from
// the reminder and the working-hours settings, never stored.
struct ScheduleRule {
  std::vector<TimeOfDay> times;  // parsed scheduledTimes, stored order, bad ones left out
  std::vector<uint8_t> days;     // weekdays 0 = Monday; the working days for some interval rules
  TimeOfDay windowStart{8, 0};
  TimeOfDay windowEnd{20, 0};
  std::optional<LocalDate> date;
  uint32_t intervalMinutes = 60;
  int type = 0;  // RecurrenceType code
};

// None when the recurrence type is not one of the four.
std::optional<ScheduleRule> rule_from_reminder(const Reminder& r, const Settings& s);

// The rule's local instants on `date`, ascending, no two equal.
std::vector<LocalInstant> times_on_day(const ScheduleRule& rule, LocalDate date,
                                       ZoneCache* cache = nullptr);

// times_on_day in parts, for callers that look at many days of one rule:
// whether the rule fires on a date at all; the times of day it fires at on
// such a date (ascending, no repeats; the same for every date); and those
// times on one date as instants (ascending, two that land on the same
// instant kept once), written into `out`.
bool rule_fires_on(const ScheduleRule& rule, LocalDate date);
std::vector<TimeOfDay> rule_day_times(const ScheduleRule& rule);
void resolve_day_times(const std::vector<TimeOfDay>& times, LocalDate date, ZoneCache* cache,
                       std::vector<LocalInstant>& out);

// The first occurrence strictly later than `after`, looking at most 401 days
// from the day before `after`'s date.
std::optional<int64_t> next_occurrence(const ScheduleRule& rule, const LocalInstant& after,
                                       ZoneCache* cache = nullptr);
std::optional<int64_t> next_occurrence(const Reminder& r, const Settings& s,
                                       const LocalInstant& after, ZoneCache* cache = nullptr);

// Where fill_next_fire starts looking for a reminder: now for recurring
// ones; for a one-time reminder the moment it last fired (so only a later
// time of the same date is found), or else the midnight starting the day
// before its date (so a time already passed on that date is still planned).
LocalInstant next_fire_base(const Reminder& r, const std::optional<ScheduleRule>& rule,
                            const LocalInstant& now, ZoneCache* cache = nullptr);

// Plans every enabled reminder whose next_fire_at is NULL. The caller holds
// the database lock and passes a settings copy.
Status fill_next_fire(db::Connection& c, const Settings& s, const LocalInstant& now);

// Forgets every next_fire_at, then plans them all afresh.
Status reschedule_all(db::Connection& c, const Settings& s, const LocalInstant& now);

// (quiet, until): true during quiet hours and during a pause alike; `until`
// is when that ends and means nothing when quiet is false. Callers that must
// tell a pause from quiet hours look at pausedUntil themselves.
std::pair<bool, int64_t> quiet_window(const Settings& s, const LocalInstant& now);

}  // namespace ivlora
