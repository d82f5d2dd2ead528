/*
 * Opens the SQLite file of the store and brings its schema up to date. open_store sets up the
 * connection, reads user_version and runs the migration steps the file still lacks, each in its
 * own transaction. open_store_reader opens a second connection that neither creates nor migrates
 * the file, so open_store has to have run before it.
 */
#include "db/schema.h"

#include <array>
#include <string>
#include <string_view>

namespace ivlora {

namespace {

// Step 1 creates everything of the first release; plain CREATE statements,
// so a file that claims version 0 but already has tables fails loudly
// instead of being half-adopted.
constexpr std::string_view kStep1 = R"sql(
CREATE TABLE categories (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  icon TEXT NOT NULL,
  gradient_id TEXT NOT NULL,
  builtin INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE reminders (
  id INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  category_id INTEGER REFERENCES categories(id) ON DELETE SET NULL,
  recurrence_type TEXT NOT NULL CHECK (recurrence_type IN ('once', 'daily', 'weekly', 'interval')),
  scheduled_date TEXT,
  scheduled_times TEXT NOT NULL DEFAULT '[]',
  recurrence_days TEXT NOT NULL DEFAULT '[]',
  interval_minutes INTEGER,
  window_start TEXT,
  window_end TEXT,
  gradient_id TEXT,
  enabled INTEGER NOT NULL DEFAULT 1,
  snooze_duration INTEGER,
  next_fire_at INTEGER,
  last_fired_at INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX idx_reminders_next ON reminders(enabled, next_fire_at);
CREATE TABLE reminder_history (
  id INTEGER PRIMARY KEY,
  reminder_id INTEGER REFERENCES reminders(id) ON DELETE SET NULL,
  category_id INTEGER,
  title TEXT NOT NULL,
  scheduled_at INTEGER NOT NULL,
  displayed_at INTEGER,
  acted_at INTEGER,
  snoozed_until INTEGER,
  snooze_count INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL
);
CREATE UNIQUE INDEX idx_history_occurrence ON reminder_history(reminder_id, scheduled_at);
CREATE INDEX idx_history_time ON reminder_history(scheduled_at);
CREATE INDEX idx_history_status ON reminder_history(status);
CREATE TABLE focus_sessions (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  ended_at INTEGER NOT NULL,
  planned_minutes INTEGER NOT NULL,
  completed INTEGER NOT NULL
);
CREATE INDEX idx_focus_time ON focus_sessions(ended_at);
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

// Step n leaves user_version at n.
constexpr std::array<std::string_view, kSchemaVersion> kMigrations = {
    kStep1,
    "ALTER TABLE reminders ADD COLUMN icon TEXT;",
    "ALTER TABLE reminders ADD COLUMN ring_in_quiet INTEGER NOT NULL DEFAULT 0;",
};

Status apply_step(db::Connection& c, size_t i) {
  IVL_ASSIGN_OR_RETURN(auto tx, db::Transaction::begin(c));
  IVL_TRY(c.exec(kMigrations[i]));
  IVL_TRY(c.exec("PRAGMA user_version = " + std::to_string(i + 1)));
  return tx.commit();
}

}  // namespace

Result<db::Connection> open_store(const std::filesystem::path& data_dir) {
  // The connection runs without SQLite's own mutex and relies on the
  // database lock of the shared state; a library without any thread support
  // cannot be trusted with that.
  if (sqlite3_threadsafe() == 0) {
    return Err{"the SQLite library was built single-threaded"};
  }
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  bool exrescode_flag = false;
#ifdef SQLITE_OPEN_EXRESCODE
  // The headers may be newer than the library loaded at run time, so the flag is passed only when
  // that library knows it. With it, errors from the opening itself already carry extended codes;
  // otherwise they are switched on below, after opening.
  if (sqlite3_libversion_number() >= 3037000) {
    flags |= SQLITE_OPEN_EXRESCODE;
    exrescode_flag = true;
  }
#endif
  const std::filesystem::path file = data_dir / kDatabaseFileName;
  IVL_ASSIGN_OR_RETURN(auto conn, db::Connection::open(file.string(), flags));
  if (!exrescode_flag) sqlite3_extended_result_codes(conn.raw(), 1);
  sqlite3_busy_timeout(conn.raw(), 5000);

  IVL_TRY(conn.exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA busy_timeout=3000;"));

  int64_t version = 0;
  {
    IVL_ASSIGN_OR_RETURN(auto st, conn.prepare("PRAGMA user_version"));
    IVL_ASSIGN_OR_RETURN(const bool row, st.step());
    if (!row) return Err{"PRAGMA user_version returned no row"};
    IVL_ASSIGN_OR_RETURN(version, st.get_int(0));
  }
  for (size_t i = 0; i < kMigrations.size(); ++i) {
    // A new file has version 0 and runs all steps; version 1 skips i = 0 and runs i = 1 and 2;
    // version 3 or higher runs none.
    if (static_cast<int64_t>(i) < version) continue;
    IVL_TRY(apply_step(conn, i));
  }
  return conn;
}

Result<db::Connection> open_store_reader(const std::filesystem::path& data_dir) {
  const std::filesystem::path file = data_dir / kDatabaseFileName;
  // Without SQLITE_OPEN_CREATE a missing file is an error here, not a new empty database. The file
  // is opened read-write, and query_only is what makes writing statements fail.
  IVL_ASSIGN_OR_RETURN(auto conn, db::Connection::open(
                                      file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX));
  sqlite3_busy_timeout(conn.raw(), 5000);
  IVL_TRY(conn.exec("PRAGMA query_only=ON;"));
  return conn;
}

}  // namespace ivlora
