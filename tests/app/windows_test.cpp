/*
 * Checks how the app builds, shows and reuses its windows and what it does when it is asked to
 * exit, with fake shells that record windows, calls and broadcasts. The small windows are built
 * once and kept, while the main window is built on demand, reused while open and built again after
 * a close. The fixture supplies a state on a temporary folder with a fixed clock. The exit tests
 * also depend on process-wide values, the crash data folder and the banner flag, so they set these
 * before the event and reset the folder at the end.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_config.h"
#include "crash/crash_notes.h"
#include "db/schema.h"
#include "db/settings.h"
#include "lib/hooks.h"
#include "lib/windows.h"
#include "notify/dnd.h"
#include "notify/notify_window.h"
#include "support/app_fixture.h"
#include "support/fake_shell.h"

namespace fs = std::filesystem;
using namespace ivlora;
using ivlora::testing::FakeShell;
using ivlora::testing::FakeWindow;
using ivlora::testing::NoWindowsShell;
using ivlora::testing::open_state;
using ivlora::testing::TempDir;

namespace {

// Threads of this process, as the kernel lists them.
std::size_t thread_count() {
  // The folder has one entry per thread, and the directory iterator leaves out the dot entries, so
  // counting steps counts threads.
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { st_ = make_state(shell_); }

  // Uses the fixture's folder and clock but the caller's shell, so a test can swap in one that
  // cannot build windows.
  std::unique_ptr<AppState> make_state(FakeShell& sh) {
    return open_state(dir_.path(), sh, clock_);
  }

  TempDir dir_{"win"};
  FakeShell shell_;
  // In milliseconds: midnight UTC on 1 January 2026. The card test below uses the same moment in
  // seconds, 1767225600.
  ManualClock clock_{1767225600000};
  // Declared after the folder, shell and clock it is opened with, so it is destroyed before them.
  std::unique_ptr<AppState> st_;
  // Delayed steps (the close hint's) are kept, not run on a thread that
  // would outlive the state.
  DelayedStepQueue delays_;
};

}  // namespace

// ---- the small windows ----

TEST(WindowSpecs, SmallWindowsFloatHiddenAndUnfocused) {
  struct Case {
    shell::WindowSpec spec;
    const char* label;
    const char* page;
    const char* title;
    double width, height;
    shell::WindowType type;
  } cases[] = {
      {notify_window_spec(), "notify", "notify.html", "Ivlora reminder", 356, 80,
       shell::WindowType::Notification},
      {timer_window_spec(), "timer", "timer.html", "Ivlora focus timer", 232, 60,
       shell::WindowType::Utility},
  };
  // The table holds what differs between the two windows; the flags below have to be the same for
  // both.
  for (const auto& c : cases) {
    const auto& w = c.spec;
    SCOPED_TRACE(c.label);
    EXPECT_EQ(w.label, c.label);
    EXPECT_EQ(w.page, c.page);
    EXPECT_EQ(w.title, c.title);
    EXPECT_EQ(w.width, c.width);
    EXPECT_EQ(w.height, c.height);
    EXPECT_FALSE(w.visible);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.transparent);
    EXPECT_TRUE(w.always_on_top);
    EXPECT_TRUE(w.all_workspaces);
    EXPECT_TRUE(w.skip_taskbar);
    // A window that neither starts focused nor accepts focus leaves the keyboard with the program
    // the user is working in.
    EXPECT_FALSE(w.focused);
    EXPECT_FALSE(w.accepts_focus);
    EXPECT_EQ(w.type, c.type);
    EXPECT_FALSE(w.resizable);
    EXPECT_FALSE(w.minimizable);
    EXPECT_FALSE(w.maximizable);
    EXPECT_TRUE(w.background_throttling_disabled);
    EXPECT_FALSE(w.center);
    EXPECT_FALSE(w.min_width.has_value());
  }
}

TEST_F(WindowsTest, SmallWindowsAreBuiltOnce) {
  // The windows live as long as the process, so the state they are given is
  // never destroyed here.
  auto* sh = new FakeShell;
  auto* clock = new ManualClock(1767225600000);
  AppState* st = open_state(dir_.path(), *sh, *clock).release();
  ASSERT_TRUE(st);
  // The static pointer keeps the state reachable after the test, so a leak checker does not count
  // it as lost.
  static auto* kept = new std::vector<AppState*>;
  kept->push_back(st);
  ASSERT_TRUE(create_notify_window(*st).ok());
  ASSERT_TRUE(create_timer_window(*st).ok());
  auto notify = sh->fake_window("notify");
  auto timer = sh->fake_window("timer");
  ASSERT_TRUE(notify && timer);
  EXPECT_FALSE(notify->visible);
  EXPECT_FALSE(timer->visible);

  // The second call starts no thread (the tray countdown is setup's).
  // Threads of earlier tests may end meanwhile, never start: the count can
  // only stay or drop.
  const std::size_t threads_before = thread_count();
  ASSERT_TRUE(create_notify_window(*st).ok());
  ASSERT_TRUE(create_timer_window(*st).ok());
  EXPECT_LE(thread_count(), threads_before);
  // The shell still holds the same window objects, so the second pair of calls built no
  // replacements.
  EXPECT_EQ(sh->fake_window("notify"), notify);
  EXPECT_EQ(sh->fake_window("timer"), timer);
}

TEST_F(WindowsTest, BuildFailuresComeBackUnchanged) {
  NoWindowsShell sh;
  auto st = make_state(sh);
  const Status n = create_notify_window(*st);
  ASSERT_FALSE(n.ok());
  // The shell's message comes back word for word, with no text added around it.
  EXPECT_EQ(n.error(), "cannot open display");
  const Status t = create_timer_window(*st);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(), "cannot open display");
}

// ---- the main window ----

TEST(MainWindow, ShowRecreatesFromTheConfiguration) {
  FakeShell sh;
  // With no main window open, the call builds one from the configured spec and then brings it up.
  show_main_window(sh);
  auto w = sh.fake_window("main");
  ASSERT_TRUE(w);
  const auto& spec = w->spec();
  EXPECT_EQ(spec.page, "index.html");
  EXPECT_EQ(spec.title, "Ivlora");
  EXPECT_EQ(spec.width, 1120);
  EXPECT_EQ(spec.height, 740);
  EXPECT_EQ(spec.min_width, 880);
  EXPECT_EQ(spec.min_height, 600);
  EXPECT_TRUE(spec.center);
  EXPECT_FALSE(spec.visible);  // built hidden, then shown
  EXPECT_EQ(w->calls(), (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_TRUE(w->visible);

  // The user closes it; bringing it up again builds a new one.
  ASSERT_TRUE(w->close().ok());
  // A closed window is no longer found under its label, so the next call has to build instead of
  // reusing w.
  EXPECT_FALSE(sh.fake_window("main"));
  show_main_window(sh);
  auto again = sh.fake_window("main");
  ASSERT_TRUE(again);
  EXPECT_NE(again, w);
  EXPECT_TRUE(again->visible);
}

TEST(MainWindow, ShowReusesAnOpenWindow) {
  FakeShell sh;
  auto built = sh.build_window(config::main_window_spec());
  ASSERT_TRUE(built.ok());
  auto w = sh.fake_window("main");
  show_main_window(sh);
  EXPECT_EQ(sh.fake_window("main"), w);
  // The test built this window itself, so its list holds just what showing it added.
  EXPECT_EQ(w->calls(), (std::vector<std::string>{"unminimize", "show", "focus"}));
}

// A re-created window shows the canvas of the page's theme until the page
// has painted; "system" leaves the choice to the shell, which knows the
// desktop's preference.
TEST_F(WindowsTest, RecreatedMainWindowShowsTheCanvasOfTheTheme) {
  struct Case {
    const char* theme;
    shell::Rgba background;
    std::optional<shell::Rgba> dark;
  };
  const shell::Rgba light{0xf1, 0xef, 0xea, 255};
  const shell::Rgba dark{0x0b, 0x0b, 0x0d, 255};
  const auto same = [](const shell::Rgba& a, const shell::Rgba& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
  };
  // With "system" the spec carries both canvases, light as the normal one and dark beside it. A
  // fixed theme leaves the second one empty.
  for (const Case& c : {Case{"light", light, std::nullopt}, Case{"dark", dark, std::nullopt},
                        Case{"system", light, dark}}) {
    SCOPED_TRACE(c.theme);
    // The lock ends with this statement, before the call below needs the theme.
    st_->settings.lock()->theme = c.theme;
    show_main_window(*st_);
    auto w = shell_.fake_window("main");
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->spec().background);
    EXPECT_TRUE(same(*w->spec().background, c.background));
    EXPECT_EQ(w->spec().background_dark.has_value(), c.dark.has_value());
    if (c.dark && w->spec().background_dark) {
      EXPECT_TRUE(same(*w->spec().background_dark, *c.dark));
    }
    // An open window would be reused with its old canvas, so it has to be closed before the next
    // theme is tried.
    ASSERT_TRUE(w->close().ok());
  }
}

TEST(MainWindow, ShowSwallowsBuildFailures) {
  NoWindowsShell sh;
  // The call returns nothing, so a failed build ends there, after one attempt and with no retry.
  show_main_window(sh);
  EXPECT_EQ(sh.attempts, 1);
}

TEST_F(WindowsTest, SecondStartShowsTheMainWindowAndIgnoresItsArguments) {
  // The arguments ask for a minimised start, yet the window is shown and focused and the settings
  // stay at their defaults.
  on_second_instance(st_.get(), shell_, {"/usr/bin/ivlora", "--minimized"}, "/home/u");
  auto w = shell_.fake_window("main");
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->visible);
  EXPECT_TRUE(w->focused);
  EXPECT_EQ(settings_snapshot(*st_), default_settings());
}

// ---- close of the main window ----

TEST(CloseHint, CardContent) {
  // The card belongs to no reminder or history entry, and with snooze and dismiss off it is left
  // with its primary button. The time passed in becomes scheduledAt unchanged, in seconds.
  const NotifyCard c = close_hint_card(1767225600);
  EXPECT_EQ(c.key, "close-hint");
  EXPECT_EQ(c.kind, "info");
  EXPECT_FALSE(c.historyId || c.reminderId || c.nextAt);
  EXPECT_EQ(c.title, "Ivlora is still running");
  EXPECT_EQ(c.body,
            "Your reminders will keep coming. To quit, right-click Ivlora in the system tray.");
  EXPECT_EQ(c.icon, "bell");
  EXPECT_EQ(c.categoryName, "Ivlora");
  EXPECT_EQ(c.gradientId, "cloud");
  EXPECT_EQ(c.scheduledAt, 1767225600);
  EXPECT_EQ(c.snoozeMinutes, 0);
  EXPECT_EQ(c.snoozeCount, 0);
  EXPECT_FALSE(c.late || c.canSnooze || c.canDismiss || c.ringInQuiet);
  ASSERT_TRUE(c.primary.has_value());
  EXPECT_EQ(c.primary->label, "Got it");
  EXPECT_EQ(c.primary->action, "done");
}

// The hint is recognised by its key in either list, so the card with key h12 does not count. In
// the last step the hint stands second in shown, behind h12, so a search that looked at the first
// card alone would miss it.
TEST_F(WindowsTest, CloseHintQueuedLooksAtShownAndPending) {
  EXPECT_FALSE(close_hint_queued(*st_));
  NotifyCard other;
  other.key = "h12";
  st_->notify.lock()->shown.push_back(other);
  EXPECT_FALSE(close_hint_queued(*st_));
  st_->notify.lock()->pending.push_back(close_hint_card(1));
  EXPECT_TRUE(close_hint_queued(*st_));
  st_->notify.lock()->pending.clear();
  st_->notify.lock()->shown.push_back(close_hint_card(1));
  EXPECT_TRUE(close_hint_queued(*st_));
}

TEST_F(WindowsTest, WindowEventsLeaveTheCloseToTheShell) {
  show_main_window(shell_);
  const shell::WindowEvent close{shell::WindowEventKind::CloseRequested, {}};
  // The state may be null and the label may be that of a small window; the handler leaves the
  // request alone in both cases.
  handle_window_event(st_.get(), "main", close);
  handle_window_event(st_.get(), "notify", close);
  handle_window_event(nullptr, "main", close);
  // No window was touched and nothing was broadcast.
  EXPECT_EQ(shell_.fake_window("main")->calls(),
            (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_TRUE(shell_.events().empty());
}

// ---- run events ----

TEST_F(WindowsTest, ExitRequestsWithoutACodeAreRefused) {
  struct Case {
    shell::RunEvent ev;
    bool prevent;
  } cases[] = {
      {{shell::RunEventKind::ExitRequested, std::nullopt}, true},
      {{shell::RunEventKind::ExitRequested, 0}, false},
      {{shell::RunEventKind::ExitRequested, 1}, false},
      {{shell::RunEventKind::Other, std::nullopt}, false},
  };
  // A request without an exit code is held back, so the app stays up. A code lets the exit
  // through, and 0 counts as a code, so a test for a non-zero value would be wrong. The answer is
  // the same with no state.
  for (const auto& c : cases) {
    EXPECT_EQ(on_run_event(st_.get(), shell_, c.ev), c.prevent);
    EXPECT_EQ(on_run_event(nullptr, shell_, c.ev), c.prevent);
  }
}

TEST_F(WindowsTest, ExitDeletesTheMarkerAndTruncatesTheLog) {
  banners_off = false;  // nothing of ours to switch back on
  // The crash folder is shared by the whole process, so a value left by an earlier test is cleared
  // before this one is set.
  crash::reset_data_dir_for_testing();
  crash::set_data_dir(dir_.path());
  const fs::path marker = dir_.path() / "running.marker";
  std::ofstream(marker) << "Ivlora 1.1.0, started 2026-01-01 01:00:00";
  {
    // The 100000 random bytes are committed but still stand in the write-ahead log, which gives
    // the exit something to move. The block ends the lock before the exit event, which needs the
    // database.
    auto db = st_->db.lock();
    ASSERT_TRUE(db->exec("CREATE TABLE t(x); INSERT INTO t VALUES (randomblob(100000));").ok());
  }
  const fs::path wal = dir_.path() / "ivlora.db-wal";
  ASSERT_GT(fs::file_size(wal), 0u);

  EXPECT_FALSE(on_run_event(st_.get(), shell_, {shell::RunEventKind::Exit, std::nullopt}));
  EXPECT_FALSE(fs::exists(marker));
  // The log is emptied, not deleted: its content goes into the database file and its length is cut
  // to 0 while the connection stays open.
  EXPECT_EQ(fs::file_size(wal), 0u);
  // The data survived the checkpoint.
  auto db = st_->db.lock();
  auto q = db->prepare("SELECT length(x) FROM t");
  ASSERT_TRUE(q.ok());
  ASSERT_TRUE(q->step().value());
  EXPECT_EQ(q->get_int(0).value(), 100000);
  // Clears the shared folder again, so that later tests do not work on this temporary one.
  crash::reset_data_dir_for_testing();
}

TEST_F(WindowsTest, ExitWithoutStateOrDataDirDoesNothing) {
  banners_off = false;
  crash::reset_data_dir_for_testing();
  const fs::path marker = dir_.path() / "running.marker";
  std::ofstream(marker) << "x";
  // With no data folder set, the exit has no path to this marker, so the file must still be there
  // afterwards.
  EXPECT_FALSE(on_run_event(nullptr, shell_, {shell::RunEventKind::Exit, std::nullopt}));
  EXPECT_TRUE(fs::exists(marker));

  // A marker already gone is no failure.
  crash::set_data_dir(dir_.path() / "elsewhere");
  // The folder "elsewhere" is not created here, so there is no marker to delete; the event still
  // returns false, as an exit does when nothing goes wrong.
  EXPECT_FALSE(on_run_event(st_.get(), shell_, {shell::RunEventKind::Exit, std::nullopt}));
  crash::reset_data_dir_for_testing();
}
