/*
 * Turns a reminder as entered into a row of the reminders table. store_reminder first runs
 * check_reminder, which rewrites the caller's input as it goes and stops at the first problem,
 * before any SQL is prepared. The tidied fields are then bound to one of two statements, chosen by
 * whether the input carries an id. Because the order of the checks decides which sentence the user
 * sees, moving one changes behaviour.
 */
#include "db/validate.h"

#include <algorithm>
#include <string>

#include "db/store.h"

namespace ivlora {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_lower_or_dash(char c) { return (c >= 'a' && c <= 'z') || c == '-'; }

}  // namespace

// The number is the enum's own value, so check_reminder can cast it back to RecurrenceType for its
// switch.
std::optional<int> parse_recurrence_type(std::string_view text) {
  const auto t = recurrence_type_from_text(text);
  if (!t) return std::nullopt;
  return static_cast<int>(*t);
}

bool is_gradient_id(std::string_view s) {
  return !s.empty() && s.size() <= 40 && std::all_of(s.begin(), s.end(), is_lower_or_dash);
}

bool is_icon_id(std::string_view s) { return std::all_of(s.begin(), s.end(), is_lower_or_dash); }

bool is_slug(std::string_view s) {
  return !s.empty() && s.size() <= 40 &&
         std::all_of(s.begin(), s.end(), [](char c) { return is_lower_or_dash(c) || is_digit(c); });
}

namespace {

// The checks, in their fixed order, tidying the input on the way.
Status check_reminder(ReminderInput& in) {
  // Trimming comes before measuring, so a title of blanks counts as empty and outer spaces don't
  // use up the limit.
  in.title = std::string(trim_unicode(in.title));
  in.description = std::string(trim_unicode(in.description));
  if (in.title.empty()) return Err{"Give the reminder a title."};
  if (utf8_length(in.title) > 120) return Err{"Keep the title under 120 characters."};
  if (utf8_length(in.description) > 500) {
    return Err{"Keep the description under 500 characters."};
  }
  const auto kind = parse_recurrence_type(in.recurrenceType);
  if (!kind) return Err{"Unknown repeat type."};

  if (in.scheduledDate) {
    // A blank date counts as no date: harmless for a daily reminder, but a one-time reminder is
    // then refused in the switch below.
    if (trim_unicode(*in.scheduledDate).empty()) {
      in.scheduledDate.reset();
    } else if (!parse_ymd(*in.scheduledDate)) {
      return Err{"Date must look like 2026-11-20."};
    }
  }

  for (const auto& t : in.scheduledTimes) {
    if (!parse_hhmm(t)) return Err{"\"" + excerpt(t) + "\" is not a valid time."};
  }
  // std::unique drops only neighbouring repeats, so the list must be sorted first.
  std::sort(in.scheduledTimes.begin(), in.scheduledTimes.end());
  in.scheduledTimes.erase(std::unique(in.scheduledTimes.begin(), in.scheduledTimes.end()),
                          in.scheduledTimes.end());

  // Days above 6 are dropped without an error: 5, 9, 1, 5 becomes 1, 5. A weekly reminder given
  // only day 7 ends up with no days and is refused below.
  std::erase_if(in.recurrenceDays, [](uint8_t d) { return d > 6; });
  std::sort(in.recurrenceDays.begin(), in.recurrenceDays.end());
  in.recurrenceDays.erase(std::unique(in.recurrenceDays.begin(), in.recurrenceDays.end()),
                          in.recurrenceDays.end());

  // Used by the kinds that don't repeat by minutes, so that leftover interval fields are neither
  // checked nor stored.
  auto clear_interval = [&in] {
    in.intervalMinutes.reset();
    in.windowStart.reset();
    in.windowEnd.reset();
  };
  switch (static_cast<RecurrenceType>(*kind)) {
    case RecurrenceType::Once:
      if (!in.scheduledDate) return Err{"Pick a date for a one-time reminder."};
      if (in.scheduledTimes.empty()) return Err{"Add at least one time."};
      clear_interval();
      break;
    case RecurrenceType::Daily:
      if (in.scheduledTimes.empty()) return Err{"Add at least one time."};
      clear_interval();
      break;
    case RecurrenceType::Weekly:
      if (in.scheduledTimes.empty()) return Err{"Add at least one time."};
      if (in.recurrenceDays.empty()) return Err{"Pick at least one day of the week."};
      clear_interval();
      break;
    case RecurrenceType::Interval: {
      if (!in.intervalMinutes || *in.intervalMinutes < 5 || *in.intervalMinutes > 720) {
        return Err{"Repeat every 5 to 720 minutes."};
      }
      if (in.windowStart.has_value() != in.windowEnd.has_value()) {
        return Err{"Set both the start and end of the active window."};
      }
      // The check above ensures that windowEnd is set whenever windowStart is. A window can't be
      // empty or cross midnight: 22:00 to 06:00 is refused, and so is 09:00 to 09:00.
      if (in.windowStart) {
        const auto start = parse_hhmm(*in.windowStart);
        if (!start) return Err{"Invalid start time."};
        const auto end = parse_hhmm(*in.windowEnd);
        if (!end) return Err{"Invalid end time."};
        if (!(*start < *end)) return Err{"The active window must end after it starts."};
      }
      break;
    }
  }

  // An empty gradient becomes none, whereas an empty icon below is an error.
  if (in.gradientId) {
    if (in.gradientId->empty()) {
      in.gradientId.reset();
    } else if (!is_gradient_id(*in.gradientId)) {
      return Err{"Unknown gradient."};
    }
  }
  if (in.icon && (in.icon->empty() || in.icon->size() > 40 || !is_icon_id(*in.icon))) {
    return Err{"That icon isn't available."};
  }
  if (in.snoozeDuration && (*in.snoozeDuration < 1 || *in.snoozeDuration > 240)) {
    return Err{"Snooze must be between 1 and 240 minutes."};
  }
  return {};
}

// Parameter 14 fills both created_at and updated_at, so a new row starts with the two equal.
constexpr std::string_view kInsertReminder =
    "INSERT INTO reminders (title, description, category_id, recurrence_type, scheduled_date, "
    "scheduled_times, recurrence_days, interval_minutes, window_start, window_end, gradient_id, "
    "enabled, snooze_duration, created_at, updated_at, icon, ring_in_quiet) VALUES "
    "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?14,?15,?16)";

// Saving clears both firing times, since the old ones may not fit the new rule; created_at is left
// alone. The id takes parameter 15, which moves icon and ring_in_quiet one place up from their
// numbers in the insert.
constexpr std::string_view kUpdateReminder =
    "UPDATE reminders SET title=?1, description=?2, category_id=?3, recurrence_type=?4, "
    "scheduled_date=?5, scheduled_times=?6, recurrence_days=?7, interval_minutes=?8, "
    "window_start=?9, window_end=?10, gradient_id=?11, enabled=?12, snooze_duration=?13, "
    "next_fire_at=NULL, last_fired_at=NULL, updated_at=?14, icon=?16, ring_in_quiet=?17 WHERE "
    "id=?15";

}  // namespace

// When a check fails, the input may already be partly tidied.
Result<int64_t> store_reminder(db::Connection& c, ReminderInput& in, int64_t now) {
  IVL_TRY(check_reminder(in));

  const std::string times_json = times_column_text(in.scheduledTimes);
  const std::string days_json = days_column_text(in.recurrenceDays);

  const bool update = in.id.has_value();
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare(update ? kUpdateReminder : kInsertReminder));
  IVL_TRY(st.bind(1, in.title));
  IVL_TRY(st.bind(2, in.description));
  IVL_TRY(st.bind(3, in.categoryId));
  IVL_TRY(st.bind(4, in.recurrenceType));
  IVL_TRY(st.bind(5, in.scheduledDate));
  IVL_TRY(st.bind(6, times_json));
  IVL_TRY(st.bind(7, days_json));
  IVL_TRY(st.bind(8, in.intervalMinutes));
  IVL_TRY(st.bind(9, in.windowStart));
  IVL_TRY(st.bind(10, in.windowEnd));
  IVL_TRY(st.bind(11, in.gradientId));
  IVL_TRY(st.bind(12, int64_t{in.enabled ? 1 : 0}));
  IVL_TRY(st.bind(13, in.snoozeDuration));
  IVL_TRY(st.bind(14, now));
  // Parameters 1 to 14 mean the same in both statements; from 15 on the numbering differs.
  if (update) {
    IVL_TRY(st.bind(15, *in.id));
    IVL_TRY(st.bind(16, in.icon));
    IVL_TRY(st.bind(17, int64_t{in.ringInQuiet ? 1 : 0}));
  } else {
    IVL_TRY(st.bind(15, in.icon));
    IVL_TRY(st.bind(16, int64_t{in.ringInQuiet ? 1 : 0}));
  }
  IVL_TRY(st.run());
  if (update) {
    // SQLite counts matched rows even when their values stay the same, so zero means that no row
    // has this id.
    if (c.changes() == 0) return Err{"That reminder no longer exists."};
    return *in.id;
  }
  return c.last_insert_rowid();
}

}  // namespace ivlora
