// JSON forms of the records: compact replies in declaration order, sorted
// objects for the backup, and the readers of page inputs and backups.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "db/model.h"

namespace ivlora {

// ---- writers (compact, keys in declaration order; never fail) ----

std::string write_reminder_json(const Reminder& r);
std::string write_reminders_json(const std::vector<Reminder>& rs);
std::string write_categories_json(const std::vector<Category>& cs);
std::string write_history_entry_json(const HistoryEntry& h);
std::string write_history_json(const std::vector<HistoryEntry>& hs);

// ---- backup values (keys sorted by name) ----

nlohmann::json reminder_to_sorted_json(const Reminder& r);
nlohmann::json category_to_sorted_json(const Category& c);
nlohmann::json history_entry_to_sorted_json(const HistoryEntry& h);
nlohmann::json focus_session_to_sorted_json(const FocusSession& f);

// ---- readers ----

// Text every backup reader failure turns into.
inline constexpr const char* kBackupDamaged = "This backup looks damaged, so nothing was changed.";

// The `input` argument of save_reminder / save_category.
Result<ReminderInput> read_reminder_input(const nlohmann::json& v);
Result<CategoryInput> read_category_input(const nlohmann::json& v);
// A backup's "categories" / "reminders" value; the failure is the reader's
// own text.
Result<std::vector<Category>> decode_categories(const nlohmann::json& v);
Result<std::vector<Reminder>> decode_reminders(const nlohmann::json& v);
// One element of those lists, read exactly as the list readers read each
// one, for readers that take a backup apart while it is being parsed.
Result<Category> decode_category(const nlohmann::json& v);
Result<Reminder> decode_reminder(const nlohmann::json& v);
Result<HistoryEntry> decode_history_entry(const nlohmann::json& v);
Result<FocusSession> decode_focus_session(const nlohmann::json& v);
// The optional "history" / "focusSessions" lists of a whole backup object:
// absent means empty; any failure is kBackupDamaged.
Result<std::vector<HistoryEntry>> read_backup_history(const nlohmann::json& backup);
Result<std::vector<FocusSession>> read_backup_focus_sessions(const nlohmann::json& backup);

}  // namespace ivlora
