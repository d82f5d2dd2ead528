// The data section's commands: backup export and import, clearing the
// history, resetting everything, and the crash notes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "commands/args.h"
#include "commands/dispatcher.h"
#include "crash/crash_notes.h"
#include "db/backup.h"
#include "db/reset.h"
#include "db/schema.h"
#include "db/store.h"
#include "notify/cards.h"
#include "notify/pause.h"
#include "schedule/localtime.h"
#include "schedule/recurrence.h"
#include "sys/files.h"
#include "sys/process.h"
#include "usage/usage.h"

namespace ivlora::commands {

namespace {

// ---- export ----

std::filesystem::path backup_file_name(int64_t unix_seconds) {
  const LocalInstant t = local_or_utc(unix_seconds);
  const CivilDate d = civil_from_date(t.date);
  char name[64];
  std::snprintf(name, sizeof name, "ivlora-backup-%04lld%02u%02u-%02d%02d.json",
                static_cast<long long>(d.year), d.month, d.day, t.hour(), t.minute());
  return name;
}

// The download folder, else the documents folder, else the data folder. A
// folder the desktop names but that does not exist counts as none: writing
// there could only fail.
std::filesystem::path backup_folder(AppState& st) {
  for (auto dir : {st.shell.download_dir(), st.shell.document_dir()}) {
    std::error_code ec;
    if (dir.ok() && !dir->empty() && std::filesystem::is_directory(*dir, ec)) return *dir;
  }
  return st.data_dir;
}

void export_data(Call& c, AppState& st) {
  const int64_t exported_at = now_unix(st);
  const std::filesystem::path path = backup_folder(st) / backup_file_name(exported_at);
  // Read through a connection of its own, inside one read transaction: the
  // document is one consistent picture of the store, and the program's own
  // connection stays free for the scheduler and the cards meanwhile.
  Status written = write_private_file(path, [&](const ByteSink& sink) -> Status {
    IVL_ASSIGN_OR_RETURN(auto reader, open_store_reader(st.data_dir));
    IVL_ASSIGN_OR_RETURN(auto tx, db::Transaction::begin(reader));
    return write_backup_document(reader, exported_at, sink);
  });
  if (!written.ok()) return c.reject(written.error());
  reply_string(c, utf8_lossy(path.native()));
}

// ---- import ----

void import_data(Call& c, AppState& st, const std::string* text) {
  std::size_t count = 0;
  Result<Settings> stored = Err{};
  Settings before;
  {
    // Checked and taken apart before the store is locked: a large file
    // costs the scheduler no wait until the writing starts.
    Result<BackupContent> content = read_backup_document(*text);
    if (!content.ok()) return c.reject(content.error());
    count = content->reminders.size();
    const int64_t now = now_unix(st);
    before = settings_snapshot(st);
    Status replaced = with_db(st, [&](db::Connection& db) -> Status {
      IVL_ASSIGN_OR_RETURN(const Settings current, load_settings(db));
      const Settings to_store = settings_for_import(content->settings, current);
      IVL_TRY(replace_with_backup(db, *content, to_store, now));
      stored = load_settings(db);
      if (stored.ok()) *st.settings.lock() = stored.value();
      return {};
    });
    if (!replaced.ok()) return c.reject(replaced.error());
  }
  // The history was replaced: cards that name its rows name nothing, or
  // someone else's occurrence.
  drop_occurrence_cards(st);
  if (!stored.ok()) return c.reject(stored.error());
  const Settings snapshot = settings_snapshot(st);
  Status planned = with_db(st, [&](db::Connection& db) {
    return reschedule_all(db, snapshot, local_or_utc(now_unix(st)));
  });
  if (!planned.ok()) {
    // The imported data stay, unplanned: the scheduler's next pass plans
    // what is still open. No event, as after any failed import.
    wake_scheduler(st);
    return c.reject(planned.error());
  }
  // Only now, with the import whole: the windows, the tray's pause item, the
  // banner switch and the pages follow the backup's settings.
  apply_settings_change(st, before, snapshot);
  notify_data_changed(st);
  c.resolve(std::to_string(count));
}

// ---- clearing and reset ----

void clear_history(Call& c, AppState& st) {
  Status r = with_db(st, clear_finished_history);
  if (r.ok()) notify_data_changed(st);
  reply_null(c, r);
}

void reset_all(Call& c, AppState& st) {
  Result<Settings> stored = Err{};
  const Settings before = settings_snapshot(st);
  Status r = with_db(st, [&](db::Connection& db) -> Status {
    IVL_TRY(reset_to_first_run(db, now_unix(st)));
    stored = load_settings(db);
    if (stored.ok()) *st.settings.lock() = stored.value();
    return {};
  });
  if (!r.ok()) return c.reject(r.error());
  // As after an import: the occurrences the cards name are gone.
  drop_occurrence_cards(st);
  if (!stored.ok()) return c.reject(stored.error());
  const Settings snapshot = settings_snapshot(st);
  sync_usage_state(st);
  apply_settings_change(st, before, snapshot);
  notify_data_changed(st);
  reply_settings(c, snapshot);
}

// ---- crash notes ----

void crash_notes(Call& c, AppState& st) {
  auto text = read_whole_file(st.data_dir / crash::kCrashNotesFile);
  if (!text || !db::is_valid_utf8(*text)) text = std::string();
  reply_string(c, *text);
}

void crash_notes_clear(Call& c, AppState& st) {
  std::error_code ec;
  std::filesystem::remove(st.data_dir / crash::kCrashNotesFile, ec);
  reply_null(c, {});
}

}  // namespace

void register_data_commands(CommandTable& t) {
  add_command(t, "export_data", export_data);
  add_command(t, "import_data", import_data, arg::string_ref("json"));
  add_command(t, "clear_history", clear_history);
  add_command(t, "reset_all", reset_all);
  add_command(t, "crash_notes", crash_notes);
  add_command(t, "crash_notes_clear", crash_notes_clear);
}

}  // namespace ivlora::commands
