// The read-only views: agenda_today, agenda_range, recent_history,
// get_stats and journey.
#include <algorithm>

#include "commands/args.h"
#include "commands/dispatcher.h"
#include "db/history.h"
#include "db/records_json.h"
#include "engine/agenda.h"
#include "engine/journey.h"
#include "engine/stats.h"
#include "schedule/localtime.h"
#include "schedule/saturate.h"

namespace ivlora::commands {

namespace {

constexpr int64_t kMaxAgendaDays = 62;
constexpr int64_t kHistoryDefaultLimit = 30;
constexpr int64_t kHistoryMaxLimit = 200;
// Seven days, 604800 seconds, back from now.
constexpr int64_t kHistoryWindowSeconds = 7 * 86400;

void agenda_today(Call& c, AppState& st) {
  const Settings s = settings_snapshot(st);
  auto items = with_db(st, [&](db::Connection& db) {
    // The clock is read once, so the date and the moment handed to the agenda cannot fall on
    // different sides of midnight.
    const int64_t now = now_unix(st);
    return build_day_agenda(db, s, local_date_of(now), now);
  });
  reply_with(c, items, write_agenda_items_json);
}

void agenda_range(Call& c, AppState& st, std::string start, int64_t days) {
  const auto first = parse_ymd(start);
  if (!first) return c.reject("Date must look like 2026-11-20.");
  // An unreadable date is rejected, but a day count out of range is pulled in: 0 or -5 becomes 1
  // and 400 becomes 62.
  days = std::clamp<int64_t>(days, 1, kMaxAgendaDays);
  const Settings s = settings_snapshot(st);
  auto range = with_db(st, [&](db::Connection& db) {
    return collect_range_agenda(db, s, LocalDate{*first}, days, now_unix(st));
  });
  reply_with(c, range, write_agenda_days_json);
}

void recent_history(Call& c, AppState& st, std::optional<int64_t> limit) {
  // No limit means 30, 0 becomes 1 and 1000 becomes 200. Clamping comes before the cast, because a
  // negative number cast to size_t would become a huge one.
  const auto keep = static_cast<std::size_t>(
      std::clamp<int64_t>(limit.value_or(kHistoryDefaultLimit), 1, kHistoryMaxLimit));
  const int64_t now = now_unix(st);
  auto rows = with_db(st, [&](db::Connection& db) {
    return history_between(db, sat_sub(now, kHistoryWindowSeconds), sat_add(now, 1));
  });
  if (!rows.ok()) return c.reject(rows.error());
  std::vector<HistoryEntry> out;
  // Goes from the last row to the first and stops once enough are kept. Skipped rows do not use up
  // the limit: with a limit of 2 and a queued last row, the search goes on until two other rows
  // are found or none are left.
  for (auto it = rows->rbegin(); it != rows->rend() && out.size() < keep; ++it) {
    const auto status = history_status_from_text(it->status);
    if (status == HistoryStatus::Queued || status == HistoryStatus::Suppressed) continue;
    // Moving empties the entry inside rows, which is fine because each is visited once and rows is
    // not read afterwards.
    out.push_back(std::move(*it));
  }
  c.resolve(write_history_json(out));
}

void get_stats(Call& c, AppState& st, std::optional<int64_t> days) {
  const Settings s = settings_snapshot(st);
  auto r =
      with_db(st, [&](db::Connection& db) { return compute_stats(db, s, days, now_unix(st)); });
  // The day count goes to compute_stats as it came, none included; no default or clamp is applied
  // here.
  reply_with(c, r, write_stats_json);
}

void journey(Call& c, AppState& st) {
  const Settings s = settings_snapshot(st);
  auto r = with_db(st, [&](db::Connection& db) { return compute_journey(db, s, now_unix(st)); });
  reply_with(c, r, write_journey_json);
}

}  // namespace

void register_view_commands(CommandTable& t) {
  add_command(t, "agenda_today", agenda_today);
  // The arguments are listed in the order of the handler's parameters after the state.
  add_command(t, "agenda_range", agenda_range, arg::string("start"), arg::i64("days"));
  add_command(t, "recent_history", recent_history, arg::opt_i64("limit"));
  add_command(t, "get_stats", get_stats, arg::opt_i64("days"));
  add_command(t, "journey", journey);
}

}  // namespace ivlora::commands
