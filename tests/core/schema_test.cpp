// Opening the database: creation, pragmas, migration from older files, and
// files this release must not touch.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "db/schema.h"
#include "db/store.h"
#include "store_fixture.h"

namespace ivlora {
namespace {

using testing::must_exec;
using testing::query_int;
using testing::query_text;
using testing::StoreTest;
using testing::TempDir;

// A file as the first release left it: step 1 only.
constexpr const char* kVersion1Schema = R"sql(
CREATE TABLE categories (id INTEGER PRIMARY KEY, name TEXT NOT NULL, icon TEXT NOT NULL,
  gradient_id TEXT NOT NULL, builtin INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE TABLE reminders (id INTEGER PRIMARY KEY, title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  category_id INTEGER REFERENCES categories(id) ON DELETE SET NULL,
  recurrence_type TEXT NOT NULL CHECK (recurrence_type IN ('once','daily','weekly','interval')),
  scheduled_date TEXT, scheduled_times TEXT NOT NULL DEFAULT '[]',
  recurrence_days TEXT NOT NULL DEFAULT '[]', interval_minutes INTEGER, window_start TEXT,
  window_end TEXT, gradient_id TEXT, enabled INTEGER NOT NULL DEFAULT 1,
  snooze_duration INTEGER, next_fire_at INTEGER, last_fired_at INTEGER,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE INDEX idx_reminders_next ON reminders(enabled, next_fire_at);
CREATE TABLE reminder_history (id INTEGER PRIMARY KEY,
  reminder_id INTEGER REFERENCES reminders(id) ON DELETE SET NULL, category_id INTEGER,
  title TEXT NOT NULL, scheduled_at INTEGER NOT NULL, displayed_at INTEGER, acted_at INTEGER,
  snoozed_until INTEGER, snooze_count INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL);
CREATE UNIQUE INDEX idx_history_occurrence ON reminder_history(reminder_id, scheduled_at);
CREATE INDEX idx_history_time ON reminder_history(scheduled_at);
CREATE INDEX idx_history_status ON reminder_history(status);
CREATE TABLE focus_sessions (id INTEGER PRIMARY KEY, kind TEXT NOT NULL,
  started_at INTEGER NOT NULL, ended_at INTEGER NOT NULL, planned_minutes INTEGER NOT NULL,
  completed INTEGER NOT NULL);
CREATE INDEX idx_focus_time ON focus_sessions(ended_at);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

db::Connection raw_open(const std::filesystem::path& dir) {
  auto c = db::Connection::open((dir / kDatabaseFileName).string(),
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(c.ok()) << c.error();
  return std::move(c).value();
}

std::vector<std::string> column_names(db::Connection& c, const std::string& table) {
  std::vector<std::string> out;
  auto st = c.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
  EXPECT_TRUE(st.ok());
  EXPECT_TRUE(st->bind(1, table).ok());
  while (st->step().value()) out.push_back(st->get_text(0).value());
  return out;
}

// Names starting with sqlite_ are left out because SQLite makes such objects itself, for example
// the automatic index behind the text primary key of settings. Sorting by name makes the result
// independent of creation order.
std::vector<std::string> schema_objects(db::Connection& c, const std::string& type) {
  std::vector<std::string> out;
  auto st = c.prepare(
      "SELECT name FROM sqlite_schema WHERE type = ?1 AND name NOT LIKE 'sqlite_%' ORDER BY name");
  EXPECT_TRUE(st.ok());
  EXPECT_TRUE(st->bind(1, type).ok());
  while (st->step().value()) out.push_back(st->get_text(0).value());
  return out;
}

using Names = std::vector<std::string>;

// Checks the file the fixture opened against the full schema. icon and ring_in_quiet stand last in
// reminders, after updated_at, which is also where an upgraded file has them, so new and old files
// end with the same column order.
TEST_F(StoreTest, NewFileGetsEveryStep) {
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "ivlora.db"));
  EXPECT_EQ(query_int(db_, "PRAGMA user_version"), 3);
  EXPECT_EQ(schema_objects(db_, "table"),
            (Names{"categories", "focus_sessions", "reminder_history", "reminders", "settings"}));
  EXPECT_EQ(schema_objects(db_, "index"),
            (Names{"idx_focus_time", "idx_history_occurrence", "idx_history_status",
                   "idx_history_time", "idx_reminders_next"}));
  EXPECT_EQ(column_names(db_, "categories"),
            (Names{"id", "name", "icon", "gradient_id", "builtin", "sort_order", "created_at"}));
  EXPECT_EQ(column_names(db_, "reminders"), (Names{"id",
                                                   "title",
                                                   "description",
                                                   "category_id",
                                                   "recurrence_type",
                                                   "scheduled_date",
                                                   "scheduled_times",
                                                   "recurrence_days",
                                                   "interval_minutes",
                                                   "window_start",
                                                   "window_end",
                                                   "gradient_id",
                                                   "enabled",
                                                   "snooze_duration",
                                                   "next_fire_at",
                                                   "last_fired_at",
                                                   "created_at",
                                                   "updated_at",
                                                   "icon",
                                                   "ring_in_quiet"}));
  EXPECT_EQ(column_names(db_, "reminder_history"),
            (Names{"id", "reminder_id", "category_id", "title", "scheduled_at", "displayed_at",
                   "acted_at", "snoozed_until", "snooze_count", "status"}));
  EXPECT_EQ(column_names(db_, "focus_sessions"),
            (Names{"id", "kind", "started_at", "ended_at", "planned_minutes", "completed"}));
  EXPECT_EQ(column_names(db_, "settings"), (Names{"key", "value"}));
  // The column name is quoted because UNIQUE is an SQL keyword. The list of names above cannot
  // tell a unique index from a plain one, so this is checked apart.
  EXPECT_EQ(query_int(db_,
                      "SELECT \"unique\" FROM pragma_index_list('reminder_history') WHERE "
                      "name = 'idx_history_occurrence'"),
            1);
}

// The second round matters because WAL mode is stored in the file, while foreign_keys and
// busy_timeout belong to a connection and have to be set on each open. It also shows that an
// up-to-date file opens without its steps being run again. The connection closes at the end of
// each round, so the second is a true reopen.
TEST(OpenStore, PragmasApplyOnEveryOpen) {
  TempDir dir;
  for (int i = 0; i < 2; ++i) {
    auto c = open_store(dir.path());
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_EQ(query_text(*c, "PRAGMA journal_mode"), "wal") << "open " << i;
    EXPECT_EQ(query_int(*c, "PRAGMA foreign_keys"), 1) << "open " << i;
    EXPECT_EQ(query_int(*c, "PRAGMA busy_timeout"), 3000) << "open " << i;
    EXPECT_EQ(query_int(*c, "PRAGMA user_version"), 3);
  }
}

// Plants a version 1 file with a row in it and checks that the upgrade adds the later columns
// without losing data. The inner block closes the raw connection before the real open.
TEST(OpenStore, UpgradesAVersionOneFile) {
  TempDir dir;
  {
    auto c = raw_open(dir.path());
    must_exec(c, kVersion1Schema);
    // The version has to be set by hand. Left at 0, the file would count as new, and the first
    // step would fail on tables that already exist.
    must_exec(c,
              "INSERT INTO reminders (title, recurrence_type, scheduled_times, created_at, "
              "updated_at) VALUES ('Old one', 'daily', '[\"09:00\"]', 10, 20);"
              "PRAGMA user_version = 1;");
  }
  auto c = open_store(dir.path());
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(query_int(*c, "PRAGMA user_version"), 3);
  const auto cols = column_names(*c, "reminders");
  // Stops the test before the index below: with fewer than two columns, size() - 2 would wrap
  // round to a huge number.
  ASSERT_GE(cols.size(), 2u);
  EXPECT_EQ(cols[cols.size() - 2], "icon");
  EXPECT_EQ(cols.back(), "ring_in_quiet");
  // Reads the old row through the store's own query, which shows that the added columns hold
  // usable values for rows written before them: no icon, and ringInQuiet false.
  auto all = fetch_reminders(*c);
  ASSERT_TRUE(all.ok()) << all.error();
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].title, "Old one");
  EXPECT_FALSE((*all)[0].icon);
  EXPECT_FALSE((*all)[0].ringInQuiet);
  EXPECT_EQ((*all)[0].scheduledTimes, std::vector<std::string>{"09:00"});
}

// Version 5 is above the 3 this code writes. The open succeeds, yet no step runs: the version is
// not lowered and none of the usual tables appear beside the foreign one.
TEST(OpenStore, NewerFileIsLeftAlone) {
  TempDir dir;
  {
    auto c = raw_open(dir.path());
    must_exec(c, "CREATE TABLE future (x INTEGER); PRAGMA user_version = 5;");
  }
  auto c = open_store(dir.path());
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(query_int(*c, "PRAGMA user_version"), 5);
  EXPECT_EQ(schema_objects(*c, "table"), Names{"future"});
}

// Goes through a failed upgrade, a look at what it left, and a second try once the obstacle is
// gone. A failed step must leave the version at the last one completed, since that number decides
// where the next open starts.
TEST(OpenStore, FailedStepRollsBackAndResumesLater) {
  TempDir dir;
  {
    auto c = raw_open(dir.path());
    must_exec(c, kVersion1Schema);
    // Step 2 will meet a column it means to add.
    must_exec(c, "ALTER TABLE reminders ADD COLUMN icon TEXT; PRAGMA user_version = 1;");
  }
  {
    auto c = open_store(dir.path());
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error(), "duplicate column name: icon");
  }
  {
    auto c = raw_open(dir.path());
    // The raw connection is needed for this look, because open_store would try the upgrade again.
    EXPECT_EQ(query_int(c, "PRAGMA user_version"), 1);
    // Takes away the column that was in the way, so the file is a plain version 1 file again.
    must_exec(c, "ALTER TABLE reminders DROP COLUMN icon;");
  }
  auto c = open_store(dir.path());
  ASSERT_TRUE(c.ok()) << c.error();
  // Going from 1 to 3 shows that the steps still due ran in this one open.
  EXPECT_EQ(query_int(*c, "PRAGMA user_version"), 3);
}

// Three files that cannot be opened, each in its own directory so that none affects the next. The
// failure carries SQLite's own message in each case.
TEST(OpenStore, RefusesFilesItCannotUse) {
  {
    TempDir dir;
    {
      auto c = raw_open(dir.path());
      // The version stays 0, so the first step runs and meets a table that is already there.
      must_exec(c, "CREATE TABLE categories (x INTEGER);");
    }
    auto c = open_store(dir.path());
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error(), "table categories already exists");
  }
  {
    TempDir dir;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the store opens the file. The content lacks the header SQLite looks for.
    std::ofstream(dir.path() / "ivlora.db") << std::string(4096, 'x');
    auto c = open_store(dir.path());
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error(), "file is not a database");
    // Not replaced or repaired.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "ivlora.db"), 4096u);
  }
  {
    TempDir dir;
    // SQLite can create a missing file but not a missing directory.
    auto c = open_store(dir.path() / "missing-subdir");
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error(), "unable to open database file");
  }
}

// Deletes parents in turn and checks what is left of their children. This depends on foreign_keys
// being on, as SQLite otherwise ignores the references. The category has to go first, while the
// reminder that points to it still exists.
TEST_F(StoreTest, ConstraintsAndReferences) {
  must_exec(db_,
            "INSERT INTO categories (id, name, icon, gradient_id, created_at) VALUES "
            "(1, 'C', 'leaf', 'mint', 0);"
            "INSERT INTO reminders (id, title, category_id, recurrence_type, created_at, "
            "updated_at) VALUES (1, 'R', 1, 'daily', 0, 0);"
            "INSERT INTO reminder_history (reminder_id, category_id, title, scheduled_at, "
            "status) VALUES (1, 1, 'R', 100, 'done');");

  must_exec(db_, "DELETE FROM categories WHERE id = 1");
  EXPECT_EQ(query_text(db_, "SELECT category_id FROM reminders WHERE id = 1"), "<null>");

  must_exec(db_, "DELETE FROM reminders WHERE id = 1");
  EXPECT_EQ(query_text(db_, "SELECT reminder_id FROM reminder_history"), "<null>");
  // History declares no reference for category_id, so the number stays although the category is
  // gone. The title is a copy and outlives the reminder in the same way.
  EXPECT_EQ(query_int(db_, "SELECT category_id FROM reminder_history"), 1);
  EXPECT_EQ(query_text(db_, "SELECT title FROM reminder_history"), "R");

  // NULL reminder ids do not collide in the unique index.
  must_exec(db_,
            "INSERT INTO reminder_history (reminder_id, title, scheduled_at, status) VALUES "
            "(NULL, 'R', 100, 'done')");
  // The two rows are the first one, whose reminder id became NULL above, and the one just added.
  // SQLite treats NULLs in a unique index as different from each other, so history of deleted
  // reminders can share a time.
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM reminder_history WHERE scheduled_at = 100"), 2);

  // Calls exec directly because the failure is the expected result. Only part of the message is
  // compared, as SQLite adds which constraint failed.
  auto bad = db_.exec(
      "INSERT INTO reminders (title, recurrence_type, created_at, updated_at) VALUES "
      "('R', 'monthly', 0, 0)");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("CHECK constraint failed"), std::string::npos) << bad.error();
}

// The connection stays open throughout: closing the last one would normally remove the log, and
// its size could not be read. After the checkpoint the log must be cut to 0 bytes, not merely
// copied into the database.
TEST(OpenStore, WalFilesLiveBesideTheDatabase) {
  TempDir dir;
  auto c = open_store(dir.path());
  ASSERT_TRUE(c.ok());
  // Settings hold JSON text, so the quotes are part of the stored value.
  must_exec(*c, "INSERT INTO settings (key, value) VALUES ('theme', '\"dark\"')");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "ivlora.db-wal"));
  checkpoint_wal(*c);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "ivlora.db-wal"), 0u);
  // A second connection (another process would do the same) sees the row.
  auto other = raw_open(dir.path());
  EXPECT_EQ(query_text(other, "SELECT value FROM settings WHERE key = 'theme'"), "\"dark\"");
}

// The checkpoint runs as the program quits: a reader on another connection
// must not hold it in the busy handler (up to the busy timeout).
TEST(OpenStore, CheckpointDoesNotWaitForAReader) {
  TempDir dir;
  auto c = open_store(dir.path());
  ASSERT_TRUE(c.ok());
  must_exec(*c, "INSERT INTO settings (key, value) VALUES ('theme', '\"dark\"')");
  auto reader = raw_open(dir.path());
  // BEGIN alone takes no lock. The SELECT starts the read snapshot, which then lasts until the
  // COMMIT at the end of the test.
  must_exec(reader, "BEGIN; SELECT COUNT(*) FROM settings;");
  // Written after the reader took its snapshot, so the log now holds a change the reader has not
  // seen and the checkpoint has a reason to wait for it.
  must_exec(*c, "INSERT INTO settings (key, value) VALUES ('gradientId', '\"mint\"')");
  int waits = 0;
  // A connection has one busy handler, so this replaces the one behind the busy timeout. It counts
  // each call and returns 0, which tells SQLite to give up at once, so a wrong checkpoint fails
  // the count below without making the test wait.
  sqlite3_busy_handler(
      c->raw(),
      [](void* n, int) {
        ++*static_cast<int*>(n);
        return 0;
      },
      &waits);
  checkpoint_wal(*c);
  EXPECT_EQ(waits, 0);
  must_exec(reader, "COMMIT");
}

}  // namespace
}  // namespace ivlora
