// Clearing the history and returning the store to its first-run content.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "db/sqlite.h"

namespace ivlora {

// Open occurrences (queued, shown, snoozed) stay: cards on screen and running
// snoozes still point at their rows.
inline constexpr std::string_view kClearHistorySql =
    "DELETE FROM reminder_history WHERE status NOT IN ('queued','shown','snoozed'); DELETE FROM "
    "focus_sessions;";

// Everything, in an order the foreign keys accept.
inline constexpr std::string_view kResetBatchSql =
    "DELETE FROM reminder_history; DELETE FROM focus_sessions; DELETE FROM reminders; DELETE FROM "
    "categories; DELETE FROM settings;";

// Forgets finished occurrences and every focus session.
Status clear_finished_history(db::Connection& c);

// Empties the store, seeds the first-run content and stores the settings
// with the welcome already seen, all in one transaction: a failure anywhere
// leaves the store as it was, never emptied or half seeded.
Status reset_to_first_run(db::Connection& c, int64_t now);

}  // namespace ivlora
