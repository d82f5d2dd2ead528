// save_reminder, delete_reminder and set_reminder_enabled.
#include <algorithm>
#include <optional>

#include "commands/args.h"
#include "commands/dispatcher.h"
#include "commands/rules.h"
#include "db/records_json.h"
#include "db/store.h"
#include "db/validate.h"
#include "notify/cards.h"
#include "schedule/localtime.h"
#include "schedule/recurrence.h"
#include "schedule/saturate.h"
#include "usage/usage.h"

namespace ivlora::commands {

std::optional<int64_t> once_reminder_instant(const ReminderInput& in) {
  // Each none returned here makes save_reminder skip its past-time check and go on to
  // store_reminder.
  if (!is_once(in.recurrenceType) || !in.enabled || !in.scheduledDate) return std::nullopt;
  const auto ymd = parse_ymd(*in.scheduledDate);
  if (!ymd) return std::nullopt;
  std::optional<TimeOfDay> latest;
  for (const auto& t : in.scheduledTimes) {
    // A time that does not parse is skipped and does not spoil the others: "08:00", "x" and
    // "17:30" give 17:30. Judging by the latest lets a reminder through while one of its times is
    // still ahead.
    if (auto parsed = parse_hhmm(t); parsed && (!latest || *parsed > *latest)) latest = parsed;
  }
  if (!latest) return std::nullopt;
  return resolve_local_time(LocalDate{*ymd}, *latest).unix;
}

namespace {

// Next firing times of what was stored, then the reminder as it is now.
Result<Reminder> plan_and_read(AppState& st, db::Connection& db, int64_t id, int64_t now,
                               const char* not_found) {
  const Settings s = settings_snapshot(st);
  // Planning has to come before the fetch, or the answer would carry the firing times from before
  // this change.
  IVL_TRY(fill_next_fire(db, s, local_or_utc(now)));
  IVL_ASSIGN_OR_RETURN(auto r, fetch_reminder(db, id));
  // An id without a row is no error of the fetch itself, so it is turned into one here, with the
  // text the caller chose.
  if (!r) return make_err(not_found);
  return std::move(*r);
}

void save_reminder(Call& c, AppState& st, ReminderInput input) {
  const bool is_new = !input.id;
  // One reading of the clock serves the past-time check, the store and the planning, so all three
  // agree on the moment.
  const int64_t now = now_unix(st);
  if (const auto at = once_reminder_instant(input);
      at && *at < sat_sub(now, kPastTimeGraceSeconds)) {
    return c.reject(kPastTimeText);
  }
  Result<Reminder> saved = with_db(st, [&](db::Connection& db) -> Result<Reminder> {
    IVL_ASSIGN_OR_RETURN(const int64_t id, store_reminder(db, input, now));
    return plan_and_read(st, db, id, now, "Reminder not found after saving.");
  });
  // A failure to store or to plan ends here, before anything is counted or announced.
  if (!saved.ok()) return c.reject(saved.error());
  if (is_new) {
    track_usage(st, "reminder_created", saved->recurrenceType);
    note_first_reminder(st);
  }
  notify_data_changed(st);
  reply_with(c, saved, write_reminder_json);
}

void delete_reminder(Call& c, AppState& st, int64_t id) {
  Status r = with_db(st, [&](db::Connection& db) { return delete_reminder_row(db, id); });
  if (!r.ok()) return c.reject(r.error());
  // Cards go only once the row is deleted, so a failed delete leaves them in place.
  drop_reminder_cards(st, id);
  notify_data_changed(st);
  c.resolve("null");
}

void set_reminder_enabled(Call& c, AppState& st, int64_t id, bool enabled) {
  const int64_t now = now_unix(st);
  Result<Reminder> r = with_db(st, [&](db::Connection& db) -> Result<Reminder> {
    IVL_TRY(store_reminder_enabled(db, id, enabled, now));
    return plan_and_read(st, db, id, now, "Reminder not found.");
  });
  if (!r.ok()) return c.reject(r.error());
  // Switching on leaves existing cards alone; only switching off drops them.
  if (!enabled) drop_reminder_cards(st, id);
  notify_data_changed(st);
  reply_with(c, r, write_reminder_json);
}

}  // namespace

void register_reminder_commands(CommandTable& t) {
  add_command(t, "save_reminder", save_reminder, arg::reminder_input("input"));
  add_command(t, "delete_reminder", delete_reminder, arg::i64("id"));
  add_command(t, "set_reminder_enabled", set_reminder_enabled, arg::i64("id"),
              arg::boolean("enabled"));
}

}  // namespace ivlora::commands
