/*
 * Runs the whole program setup against a fake shell, a manual clock and a temporary data
 * directory, then checks what is left on disk, in the state and among the windows. Tests that need
 * an earlier run first lay a marker or a database in the directory; start() then runs the setup
 * and returns either the state or the error. The failure tests pin the order of the steps:
 * directory, marker, database, seed, settings, small windows, tray, main window. The crash
 * module's data directory is shared by the whole process, so it is reset around the starts.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crash/crash_notes.h"
#include "crash/panic.h"
#include "db/schema.h"
#include "db/seed.h"
#include "db/settings.h"
#include "db/store.h"
#include "lib/hooks.h"
#include "notify/dnd.h"
#include "support/app_fixture.h"
#include "support/fake_shell.h"

namespace fs = std::filesystem;
using namespace ivlora;
using ivlora::testing::FakeShell;
using ivlora::testing::NoWindowsShell;
using ivlora::testing::read_file;
using ivlora::testing::TempDir;
using ivlora::testing::write_file;

namespace {

// The mask drops the file type but keeps the set-id and sticky bits, so a match with 0700 also
// rules those out. If stat fails, the zeroed struct gives 0 next to the recorded failure.
unsigned mode_of(const fs::path& p) {
  struct stat sb {};
  EXPECT_EQ(::stat(p.c_str(), &sb), 0);
  return sb.st_mode & 07777;
}

// A shell without a tray host.
class NoTrayShell : public FakeShell {
 public:
  // All else behaves as in FakeShell, so the setup gets as far as the tray and stops there.
  Status build_tray(shell::TraySpec) override { return make_err("no tray host"); }
};

// One start of the program. Setup starts threads that live as long as the
// process and use the state, the shell and the clock, so a start that
// succeeded is never taken apart.
struct Start {
  // Plain pointers that are never deleted. The shell and the clock are set for a failed start too.
  FakeShell* shell = nullptr;
  ManualClock* clock = nullptr;
  // Null when the setup failed; `error` is set in exactly that case.
  AppState* state = nullptr;
  std::optional<std::string> error;
};

// 2026-01-01 10:00:00 in Berlin (the tests' zone).
constexpr int64_t kNowMs = 1767258000000;

// Every start stays reachable until the process ends.
std::vector<Start>& kept_starts() {
  // The vector is made with new and never deleted, so no destructor runs at exit while the threads
  // still use what it points to.
  static auto* kept = new std::vector<Start>;
  return *kept;
}

// Takes over `sh` when one is given, else makes a FakeShell. Nothing is asserted here, so the
// failure tests can use it too.
Start start(const fs::path& data_dir, std::vector<std::string> argv = {"/usr/bin/ivlora"},
            FakeShell* sh = nullptr) {
  // Forgets the directory of an earlier start, so that a check of crash::data_dir() sees only what
  // this setup recorded.
  crash::reset_data_dir_for_testing();
  Start s;
  s.shell = sh ? sh : new FakeShell;
  s.shell->data_dir = data_dir;
  s.clock = new ManualClock(kNowMs);
  auto r = setup_app(*s.shell, *s.clock, argv);
  if (r.ok()) {
    // release() takes the state from its owner, which would otherwise destroy it at the end of
    // this function under the running threads.
    s.state = std::move(r).value().release();
  } else {
    s.error = r.error();
  }
  kept_starts().push_back(s);
  return s;
}

// A missing window counts as not shown, so false does not prove that the window was built.
bool main_window_shown(const Start& s) {
  auto w = s.shell->fake_window("main");
  return w && w->visible;
}

// A database that already holds settings, as a previous run leaves it.
void prepare_database(const fs::path& dir, bool start_minimized) {
  // The connection closes on return, before the setup opens the same file. A failed ASSERT leaves
  // only this helper, not the calling test.
  fs::create_directories(dir);
  auto c = open_store(dir);
  ASSERT_TRUE(c.ok()) << c.error();
  // Seeding takes seconds, while the clock takes milliseconds: 1767225600 is nine hours before
  // kNowMs.
  ASSERT_TRUE(seed_defaults(c.value(), 1767225600).ok());
  Settings s = default_settings();
  s.startMinimized = start_minimized;
  ASSERT_TRUE(save_settings(c.value(), s).ok());
}

// The reset in TearDown keeps the last start's directory, which is about to be deleted, from
// reaching the next test.
class SetupTest : public ::testing::Test {
 protected:
  void TearDown() override { crash::reset_data_dir_for_testing(); }
  TempDir tmp_;
};

}  // namespace

TEST_F(SetupTest, FirstStartOnANewAccount) {
  // Neither "share" nor the directory below it exists, so the setup has to create both levels.
  const fs::path dir = tmp_.path() / "share" / "app.ivlora.reminders";
  const Start s = start(dir);
  ASSERT_FALSE(s.error) << *s.error;

  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_FALSE(fs::exists(dir / "crash-notes.txt"));
  EXPECT_EQ(read_file(dir / "running.marker"), "Ivlora 1.1.0, started 2026-01-01 10:00:00");
  EXPECT_TRUE(fs::exists(dir / "ivlora.db"));
  EXPECT_EQ(s.state->data_dir, dir);
  EXPECT_EQ(crash::data_dir(), dir);
  EXPECT_TRUE(crash::panic_hook_installed());

  {
    // The braces give the database lock back before the next block takes it again.
    auto db = s.state->db.lock();
    auto cats = fetch_categories(*db);
    ASSERT_TRUE(cats.ok());
    EXPECT_EQ(cats->size(), 7u);
    auto rs = fetch_reminders(*db);
    ASSERT_TRUE(rs.ok());
    EXPECT_EQ(rs->size(), 8u);
  }
  // The state starts from the stored settings, an empty queue and an idle
  // timer.
  {
    auto db = s.state->db.lock();
    auto stored = load_settings(*db);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(settings_snapshot(*s.state), stored.value());
  }
  EXPECT_TRUE(s.state->notify.lock()->pending.empty());
  EXPECT_FALSE(s.state->notify.lock()->mounted);
  EXPECT_EQ(*s.state->focus.lock(), focus_state_default());

  EXPECT_TRUE(main_window_shown(s));
  auto notify = s.shell->fake_window("notify");
  auto timer = s.shell->fake_window("timer");
  // Both small windows are built at the start but stay hidden; only the main window is in view.
  ASSERT_TRUE(notify && timer);
  EXPECT_FALSE(notify->visible);
  EXPECT_FALSE(timer->visible);
  EXPECT_TRUE(s.shell->has_tray("pavix-tray"));
}

TEST_F(SetupTest, AfterAKillExactlyOneUncleanExitNote) {
  const fs::path dir = tmp_.path() / "data";
  fs::create_directories(dir);
  // The blanks, line breaks and tab around the text must be gone in the note, which quotes the
  // marker trimmed.
  write_file(dir / "running.marker", " \n Ivlora 1.0.9, started 2025-12-31 08:00:00\t\n");

  const Start s = start(dir);
  ASSERT_FALSE(s.error) << *s.error;
  // The file is compared whole, so a second note or any extra line fails the test.
  EXPECT_EQ(read_file(dir / "crash-notes.txt"),
            "== 2026-01-01 10:00:00 Ivlora did not close normally last time\n"
            "   Last run: Ivlora 1.0.9, started 2025-12-31 08:00:00\n"
            "   Now: Ivlora 1.1.0, Linux x86_64\n"
            "   (A crash, a force quit or a power cut all look like this.)\n");
  // The old marker had to be read before this run's text replaced it, or the note would name the
  // wrong run.
  EXPECT_EQ(read_file(dir / "running.marker"), "Ivlora 1.1.0, started 2026-01-01 10:00:00");
}

TEST_F(SetupTest, MarkerStatesThatWriteNoNote) {
  // No marker means that the last run ended normally. The bytes FF and FE never occur in UTF-8, so
  // that marker cannot be quoted; it is passed over without a note but still replaced.
  struct Case {
    const char* name;
    std::optional<std::string> marker;  // none: no marker file
  } cases[] = {
      {"after a normal quit", std::nullopt},
      {"marker not UTF-8", std::string("Ivlora \xFF\xFE")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    if (c.marker) write_file(t.path() / "running.marker", *c.marker);
    const Start s = start(t.path());
    ASSERT_FALSE(s.error) << *s.error;
    EXPECT_FALSE(fs::exists(t.path() / "crash-notes.txt"));
    EXPECT_EQ(read_file(t.path() / "running.marker"), "Ivlora 1.1.0, started 2026-01-01 10:00:00");
  }
}

TEST_F(SetupTest, ExistingDirectoryIsNarrowedToItsOwner) {
  const fs::path dir = tmp_.path() / "open";
  fs::create_directories(dir);
  // Set explicitly, because the mode that create_directories gives depends on the umask.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const Start s = start(dir);
  ASSERT_FALSE(s.error) << *s.error;
  EXPECT_EQ(mode_of(dir), 0700u);
}

// The window stays hidden if the stored setting says so or if any argument is exactly
// "--minimized". Case, a leading blank, a single dash or an added letter break the match:
// "--minimizedX" shows the window when the setting is off, and with the setting on it is the
// setting that hides it.
TEST_F(SetupTest, HiddenStartRules) {
  struct Case {
    bool start_minimized;
    std::vector<std::string> argv;
    bool shown;
  } cases[] = {
      {false, {"/usr/bin/ivlora"}, true},
      {true, {"/usr/bin/ivlora"}, false},
      {true, {"/usr/bin/ivlora", "--minimizedX"}, false},
      {false, {"/usr/bin/ivlora", "--minimized"}, false},
      {false, {"/usr/bin/ivlora", "--other", "--minimized"}, false},
      {false, {"--minimized"}, false},  // even in the program path's place
      {false, {"/usr/bin/ivlora", "--minimizedX"}, true},
      {false, {"/usr/bin/ivlora", "-minimized"}, true},
      {false, {"/usr/bin/ivlora", "--Minimized"}, true},
      {false, {"/usr/bin/ivlora", " --minimized"}, true},
      {false, {}, true},
  };
  for (const auto& c : cases) {
    std::string label = c.start_minimized ? "startMinimized" : "-";
    for (const auto& a : c.argv) label += " [" + a + "]";
    SCOPED_TRACE(label);
    TempDir t;
    // Each case gets its own directory, so neither a setting nor a marker carries over to the
    // next.
    prepare_database(t.path(), c.start_minimized);
    const Start s = start(t.path(), c.argv);
    ASSERT_FALSE(s.error) << *s.error;
    EXPECT_EQ(main_window_shown(s), c.shown);
    // The argument works for this start only and must not find its way into the settings.
    EXPECT_EQ(settings_snapshot(*s.state).startMinimized, c.start_minimized);
  }
}

TEST_F(SetupTest, UnopenableDatabaseEndsSetup) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*prepare)(const fs::path& dir);
  } cases[] = {
      {"a directory in the database's place",
       [](const fs::path& dir) { fs::create_directory(dir / "ivlora.db"); }},
      {"a file of garbage",
       [](const fs::path& dir) {
         // The content matters: SQLite would take an empty file for a new database, but refuses
         // one whose header is not its own.
         write_file(dir / "ivlora.db", std::string(8192, '\x5A') + "not a database");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    c.prepare(t.path());
    const Start s = start(t.path());
    ASSERT_TRUE(s.error.has_value());
    // rfind with position 0 looks only at the start of the text, so this asks whether the message
    // begins with the prefix.
    EXPECT_EQ(s.error->rfind("database: ", 0), 0u) << *s.error;
    // Something must follow the prefix, so the cause is not lost.
    EXPECT_GT(s.error->size(), std::string("database: ").size());
    // What came before the database stays: the marker, the hook, DATA_DIR.
    EXPECT_TRUE(fs::exists(t.path() / "running.marker"));
    EXPECT_EQ(crash::data_dir(), t.path());
    EXPECT_FALSE(s.shell->fake_window("notify"));
    EXPECT_FALSE(s.shell->has_tray("pavix-tray"));
  }
}

TEST_F(SetupTest, SeedAndSettingsFailuresCarryTheirPrefix) {
  // A database that opens and migrates, with one table gone behind the
  // migrations' back, fails at the step that needs that table.
  struct Case {
    const char* name;
    // Unseeded, the setup has to write reminders and fails there. Seeded, it gets past that step
    // and fails only when it reads the settings.
    bool seeded;
    const char* drop;
    const char* prefix;
  } cases[] = {
      {"seeding cannot write its reminders", false,
       "DROP TABLE reminder_history; DROP TABLE reminders", "seed: "},
      {"the settings cannot be read", true, "DROP TABLE settings", "settings: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    {
      // This connection closes at the end of the block, before the setup opens the file.
      auto conn = open_store(t.path());
      ASSERT_TRUE(conn.ok()) << conn.error();
      if (c.seeded) {
        ASSERT_TRUE(seed_defaults(conn.value(), 1767225600).ok());
      }
      ASSERT_TRUE(conn->exec(c.drop).ok()) << conn->errmsg();
    }
    const Start s = start(t.path());
    ASSERT_TRUE(s.error.has_value());
    EXPECT_EQ(s.error->rfind(c.prefix, 0), 0u) << *s.error;
    // The database's own message must follow the prefix.
    EXPECT_NE(s.error->find("no such table"), std::string::npos) << *s.error;
    EXPECT_FALSE(s.shell->fake_window("notify"));
  }
}

TEST_F(SetupTest, DirectoryFailuresEndSetup) {
  {
    // The shell knows no data directory: its own error.
    const Start s = start(fs::path());
    ASSERT_TRUE(s.error.has_value());
    // The empty path passed to start() is how the fake shell is told that it knows no directory.
    EXPECT_EQ(*s.error, "no data directory");
  }
  {
    // A file where a parent directory belongs.
    write_file(tmp_.path() / "file", "x");
    const Start s = start(tmp_.path() / "file" / "app.ivlora.reminders");
    ASSERT_TRUE(s.error.has_value());
    EXPECT_NE(s.error->find("os error"), std::string::npos) << *s.error;
    // The setup stopped before it recorded a directory; start() had cleared the earlier one, so
    // none is left.
    EXPECT_FALSE(crash::data_dir().has_value());
  }
  {
    // A file in the directory's own place.
    write_file(tmp_.path() / "taken", "x");
    const Start s = start(tmp_.path() / "taken");
    ASSERT_TRUE(s.error.has_value());
    // On Linux 17 is EEXIST: the name is taken, and by something that is not a directory.
    EXPECT_NE(s.error->find("os error 17"), std::string::npos) << *s.error;
  }
}

TEST_F(SetupTest, WindowFailureEndsSetupWithItsError) {
  const Start s = start(tmp_.path(), {"/usr/bin/ivlora"}, new NoWindowsShell);
  ASSERT_TRUE(s.error.has_value());
  // Passed on as the shell gave it, without a prefix such as the database errors carry.
  EXPECT_EQ(*s.error, "cannot open display");
  // The small windows come before the tray, so a failure there leaves no tray behind.
  EXPECT_FALSE(s.shell->has_tray("pavix-tray"));
}

TEST_F(SetupTest, TrayFailureLeavesWhatWasBuiltInPlace) {
  // The small windows exist when the tray fails; the state outlives the
  // failed setup (the program stops right after), so nothing is torn down:
  // the database stays open, its write-ahead log in place.
  const Start s = start(tmp_.path(), {"/usr/bin/ivlora"}, new NoTrayShell);
  ASSERT_TRUE(s.error.has_value());
  EXPECT_EQ(*s.error, "no tray host");
  EXPECT_TRUE(s.shell->fake_window("notify"));
  EXPECT_TRUE(s.shell->fake_window("timer"));
  // The main window is built after the tray, so it does not exist yet.
  EXPECT_FALSE(s.shell->fake_window("main"));
  // SQLite normally removes this log when the last connection closes, so the file shows that the
  // database is still open.
  EXPECT_TRUE(fs::exists(tmp_.path() / "ivlora.db-wal"));
  EXPECT_TRUE(fs::exists(tmp_.path() / "running.marker"));
}

TEST_F(SetupTest, SecondStartOfTheSameDirectoryAfterExit) {
  const fs::path dir = tmp_.path() / "data";
  Start first = start(dir);
  ASSERT_FALSE(first.error) << *first.error;
  // A normal quit: the exit path removes the marker.
  banners_off = false;  // nothing of ours to switch back on
  // A request without an exit code is answered with true, one with code 0 with false. The marker
  // is checked only after the final Exit event.
  EXPECT_TRUE(on_run_event(first.state, *first.shell, {shell::RunEventKind::ExitRequested, {}}));
  EXPECT_FALSE(on_run_event(first.state, *first.shell, {shell::RunEventKind::ExitRequested, 0}));
  EXPECT_FALSE(on_run_event(first.state, *first.shell, {shell::RunEventKind::Exit, {}}));
  EXPECT_FALSE(fs::exists(dir / "running.marker"));

  const Start second = start(dir);
  ASSERT_FALSE(second.error) << *second.error;
  // The counterpart of the start after a kill: with the marker gone, the second start has nothing
  // to report.
  EXPECT_FALSE(fs::exists(dir / "crash-notes.txt"));
  // Seeding does not run twice.
  auto db = second.state->db.lock();
  auto cats = fetch_categories(*db);
  ASSERT_TRUE(cats.ok());
  // Still seven; seeding a second time would have added to them.
  EXPECT_EQ(cats->size(), 7u);
}
