// The backup document: everything the store holds in one JSON file, written
// with sorted keys and two-space indentation, and read back with a fixed
// cascade of checks whose first failure is the one the user sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/model.h"
#include "db/records_json.h"
#include "db/settings.h"
#include "db/sqlite.h"

namespace ivlora {

inline constexpr int64_t kBackupSchemaVersion = 3;
inline constexpr std::size_t kMaxBackupBytes = 67108864;
inline constexpr std::size_t kMaxBackupRecords = 500000;
// Our own documents nest four levels deep. Anything far deeper is not one of
// them, and is refused before it costs stack or memory further on.
inline constexpr int kMaxBackupDepth = 64;

inline constexpr const char* kBackupTooBig = "This file is too big to be an Ivlora backup.";
inline constexpr const char* kBackupUnreadable = "This file couldn't be read as an Ivlora backup.";
inline constexpr const char* kBackupNotOurs = "This doesn't look like an Ivlora backup.";
inline constexpr const char* kBackupNewer =
    "This backup was made by a newer version of Ivlora. Update Ivlora, then try again.";
// kBackupDamaged ("This backup looks damaged, so nothing was changed.") is
// the records readers' text, in records_json.h.

// Receives the document text piece by piece; a failure ends the writing.
using TextSink = std::function<Status(std::string_view)>;

// Writes the whole document for the store as it is: settings as stored,
// categories, reminders, the history and focus sessions from 1970 on. Rows
// are read and written one at a time, so the history never sits in memory
// whole. Run it inside one read transaction to get a consistent picture.
Status write_backup_document(db::Connection& c, int64_t exported_at, const TextSink& out);

// One backup's records, as read and checked.
struct BackupContent {
  std::vector<Category> categories;
  std::vector<Reminder> reminders;
  std::vector<HistoryEntry> history;
  std::vector<FocusSession> focusSessions;
  Settings settings;
};

// Reads a backup's text and checks it, answering the first failure's text:
// too big, not JSON (or nested too deep), not ours, damaged, newer. The
// record lists are taken apart while the text is parsed, so the parsed tree
// of a large history never exists at once. Volume and timer display are
// brought into range; nothing else is changed.
Result<BackupContent> read_backup_document(std::string_view text);

// What an import stores as settings: the backup's, except the timer
// window's place, the start with the session, the close hint and the usage
// choice, which stay as they are, and no pause, onboarding and welcome done.
Settings settings_for_import(const Settings& from_backup, const Settings& current);

// Replaces every category, reminder, history row, focus session and setting
// with the backup's in one transaction; on any failure the store is as it
// was. Links to records the backup does not hold are dropped, open
// occurrences are stored as missed, next firing times are left empty.
Status replace_with_backup(db::Connection& c, const BackupContent& b, const Settings& to_store,
                           int64_t now);

}  // namespace ivlora
