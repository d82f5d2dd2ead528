#include "notify/dnd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/app_fixture.h"
#include "support/fake_shell.h"

namespace ivlora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeShell;
using testing::read_file;
using testing::write_file;

const std::string kSetOff = "set org.gnome.desktop.notifications show-banners false";
const std::string kSetOn = "set org.gnome.desktop.notifications show-banners true";

// A stand-in "gsettings", first on PATH. It logs its arguments, fails while
// the file "fail" exists, keeps the banner setting in the file "banners",
// and, while the FIFO "gate" exists, holds a switch-off until the test lets
// it go.
const char* kFakeGsettings = R"sh(d="$(dirname "$0")"
echo "$*" >> "$d/log"
if [ "$1" = set ] && [ "$4" = false ] && [ -p "$d/gate" ]; then cat "$d/gate" > /dev/null; fi
if [ -e "$d/fail" ]; then exit 1; fi
case "$1" in
  set) printf %s "$4" > "$d/banners" ;;
  get) if [ -e "$d/get_output" ]; then cat "$d/get_output"; else cat "$d/banners"; fi ;;
esac
exit 0
)sh";

class DndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gsettings_.install(kFakeGsettings, /*alone=*/false));

    // A known start: the banners on, and nothing asked for.
    ASSERT_TRUE(set_banners(false).ok());
    fs::remove(dir_ / "log");

    st_ = std::make_unique<AppState>(dir_, db::Connection{}, Settings{}, shell_, clock_);
  }

  void TearDown() override {
    fs::remove(dir_ / "gate");
    EXPECT_TRUE(wait_banner_threads());
    fail_from_now(false);
    gsettings_.uninstall();
    st_.reset();
  }

  void set_focus(bool focus_dnd, const std::string& phase, bool running = true) {
    st_->settings.lock()->focusDnd = focus_dnd;
    auto f = st_->focus.lock();
    f->phase = testing::phase_of(phase);
    f->running = running;
  }

  // Arguments of every run of the fake, in order.
  std::vector<std::string> log() const { return gsettings_.log(); }

  // The desktop's "show-banners" as the fake keeps it.
  std::string desktop_banners() const { return read_file(dir_ / "banners"); }

  void fail_from_now(bool fail) {
    if (fail) {
      write_file(dir_ / "fail", "");
    } else {
      fs::remove(dir_ / "fail");
    }
  }

  // Makes the next switch-off wait inside "gsettings"; returns once it
  // waits there (holding its place in the order of writes).
  void close_gate() { ASSERT_EQ(::mkfifo((dir_ / "gate").c_str(), 0600), 0); }
  int wait_for_held_switch() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      // Succeeds only once the fake has opened the FIFO for reading.
      const int fd = ::open((dir_ / "gate").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) return fd;
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(1ms);
    }
  }
  void open_gate(int fd) {
    fs::remove(dir_ / "gate");
    ::close(fd);
  }
  // A focus phase whose switch-off then waits inside "gsettings"; the gate
  // to open, or -1 when the switch never got there.
  int start_held_switch_off() {
    close_gate();
    set_focus(true, "focus");
    sync_focus_dnd(*st_);
    return wait_for_held_switch();
  }

  testing::GsettingsStandIn gsettings_{"dnd"};
  const fs::path& dir_ = gsettings_.dir();
  FakeShell shell_;
  ManualClock clock_;
  std::unique_ptr<AppState> st_;
};

// ---- following the focus phase ----

struct WantCase {
  const char* name;
  bool focus_dnd;
  const char* phase;
  bool running;
  bool off;
};

class DndWantTest : public DndTest, public ::testing::WithParamInterface<WantCase> {};

TEST_P(DndWantTest, BannersOffOnlyInAFocusPhaseWithFocusDnd) {
  const auto& c = GetParam();
  set_focus(c.focus_dnd, c.phase, c.running);

  sync_focus_dnd(*st_);
  ASSERT_TRUE(wait_banner_threads());

  EXPECT_EQ(banners_off.load(), c.off);
  EXPECT_EQ(desktop_banners(), c.off ? "false" : "true");
  EXPECT_EQ(log(), c.off ? std::vector<std::string>{kSetOff} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, DndWantTest,
                         ::testing::Values(WantCase{"focus", true, "focus", true, true},
                                           WantCase{"paused_focus", true, "focus", false, true},
                                           WantCase{"short_break", true, "short_break", true,
                                                    false},
                                           WantCase{"long_break", true, "long_break", true, false},
                                           WantCase{"idle", true, "idle", false, false},
                                           WantCase{"setting_off", false, "focus", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DndTest, PhaseEndAndSettingOffSwitchBannersBackOn) {
  set_focus(true, "focus");
  sync_focus_dnd(*st_);
  ASSERT_TRUE(wait_banner_threads());
  ASSERT_EQ(desktop_banners(), "false");

  // A pause keeps them off and runs nothing.
  set_focus(true, "focus", false);
  sync_focus_dnd(*st_);
  ASSERT_TRUE(wait_banner_threads());
  EXPECT_EQ(log(), std::vector<std::string>{kSetOff});

  set_focus(true, "idle", false);
  sync_focus_dnd(*st_);
  ASSERT_TRUE(wait_banner_threads());
  EXPECT_EQ(desktop_banners(), "true");
  EXPECT_FALSE(banners_off.load());

  set_focus(true, "focus");
  sync_focus_dnd(*st_);
  set_focus(false, "focus");
  sync_focus_dnd(*st_);
  ASSERT_TRUE(wait_banner_threads());
  EXPECT_EQ(desktop_banners(), "true");
  EXPECT_FALSE(banners_off.load());
}

// ---- order of switches ----

TEST_F(DndTest, StartedAndResetAtOnceEndsWithBannersOn) {
  set_focus(true, "focus");
  sync_focus_dnd(*st_);
  set_focus(true, "idle", false);
  sync_focus_dnd(*st_);
  ASSERT_TRUE(wait_banner_threads());

  EXPECT_FALSE(banners_off.load());
  EXPECT_EQ(desktop_banners(), "true");
  const auto l = log();
  if (!l.empty()) {
    EXPECT_EQ(l.back(), kSetOn);
  }
  EXPECT_TRUE(shell_.events_named(kEventDndFailed).empty());
}

// A switch thread that gets its turn after the wanted state changed again
// leaves the write to the newer request's thread, whichever order the two
// threads reach the lock in.
TEST_F(DndTest, AStaleSwitchGivesWayToTheNewerOne) {
  banners_off.store(false);  // an "off" was asked for, then an "on"
  apply_banners(*st_, true);
  EXPECT_EQ(desktop_banners(), "true");
  EXPECT_TRUE(log().empty());

  set_focus(true, "focus");
  sync_focus_dnd(*st_);
  ASSERT_TRUE(wait_banner_threads());
  ASSERT_EQ(desktop_banners(), "false");
  apply_banners(*st_, false);  // an "on" overtaken by a newer "off"
  EXPECT_EQ(desktop_banners(), "false");
  EXPECT_EQ(log(), std::vector<std::string>{kSetOff});
  EXPECT_TRUE(shell_.events_named(kEventDndFailed).empty());
}

TEST_F(DndTest, AnOnAskedForDuringASlowOffLandsAfterIt) {
  const int gate = start_held_switch_off();
  ASSERT_GE(gate, 0);

  set_focus(true, "idle", false);
  sync_focus_dnd(*st_);
  open_gate(gate);
  ASSERT_TRUE(wait_banner_threads());

  EXPECT_EQ(log(), (std::vector<std::string>{kSetOff, kSetOn}));
  EXPECT_EQ(desktop_banners(), "true");
}

TEST_F(DndTest, ExitWaitsForASwitchInProgressAndLeavesBannersOn) {
  const int gate = start_held_switch_off();
  ASSERT_GE(gate, 0);

  std::thread exiting([] { restore_banners(); });
  open_gate(gate);
  exiting.join();
  ASSERT_TRUE(wait_banner_threads());

  EXPECT_EQ(desktop_banners(), "true");
  EXPECT_EQ(log().back(), kSetOn);
  EXPECT_FALSE(banners_off.load());
}

// ---- failures ----

TEST_F(DndTest, FailedSwitchOffEmitsOnceAndTheNextChangeTriesAgain) {
  fail_from_now(true);
  set_focus(true, "focus");
  sync_focus_dnd(*st_);
  ASSERT_TRUE(wait_banner_threads());

  auto failed = shell_.events_named(kEventDndFailed);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].target, "");
  EXPECT_EQ(failed[0].payload, "\"Couldn't change notifications. This works on GNOME desktops.\"");
  EXPECT_FALSE(banners_off.load());

  fail_from_now(false);
  sync_focus_dnd(*st_);  // still in the focus phase
  ASSERT_TRUE(wait_banner_threads());
  EXPECT_TRUE(banners_off.load());
  EXPECT_EQ(desktop_banners(), "false");
  EXPECT_EQ(log(), (std::vector<std::string>{kSetOff, kSetOff}));
  EXPECT_EQ(shell_.events_named(kEventDndFailed).size(), 1u);
}

TEST_F(DndTest, FailedSwitchBackOnIsQuiet) {
  set_focus(true, "focus");
  sync_focus_dnd(*st_);
  ASSERT_TRUE(wait_banner_threads());

  fail_from_now(true);
  set_focus(true, "idle", false);
  sync_focus_dnd(*st_);
  ASSERT_TRUE(wait_banner_threads());

  EXPECT_FALSE(banners_off.load());
  EXPECT_TRUE(shell_.events_named(kEventDndFailed).empty());
}

// ---- exit and the test switch ----

TEST_F(DndTest, RestoreAtExitRunsOnlyWhenIvloraSwitchedThemOff) {
  restore_banners();
  EXPECT_TRUE(log().empty());

  banners_off.store(true);
  restore_banners();
  EXPECT_EQ(log(), std::vector<std::string>{kSetOn});
  EXPECT_FALSE(banners_off.load());
}

// Quitting within five seconds of the test switch: its delayed switch-back
// dies with the process, so the exit must do it.
TEST_F(DndTest, ExitRightAfterTheTestSwitchLeavesBannersOn) {
  ASSERT_TRUE(set_banners(true).ok());  // what the test command does
  restore_banners();
  EXPECT_EQ(desktop_banners(), "true");
  EXPECT_EQ(log(), (std::vector<std::string>{kSetOff, kSetOn}));

  // Once they are back on, a later exit has nothing to do.
  restore_banners();
  EXPECT_EQ(log(), (std::vector<std::string>{kSetOff, kSetOn}));
}

// A phase reset just before quitting: the flag already says on, but the
// switch that puts the banners back on is still queued behind a slow
// switch-off. The exit must not return before they are on.
TEST_F(DndTest, ExitRightAfterAResetWaitsForTheBannersToComeBackOn) {
  const int gate = start_held_switch_off();
  ASSERT_GE(gate, 0);
  set_focus(true, "idle", false);
  sync_focus_dnd(*st_);
  ASSERT_FALSE(banners_off.load());

  std::thread exiting([] { restore_banners(); });
  open_gate(gate);
  exiting.join();
  // Checked before waiting for the switch threads: the process may end now.
  EXPECT_EQ(desktop_banners(), "true");
  EXPECT_EQ(log(), (std::vector<std::string>{kSetOff, kSetOn}));

  ASSERT_TRUE(wait_banner_threads());
  EXPECT_EQ(log(), (std::vector<std::string>{kSetOff, kSetOn}));
}

TEST_F(DndTest, AfterTheTestSwitchBannersComeBackUnlessAFocusPhaseHoldsThem) {
  ASSERT_TRUE(set_banners(true).ok());  // what the test command does
  ASSERT_EQ(desktop_banners(), "false");

  banners_off.store(true);
  restore_banners_after_test(0ms);
  EXPECT_EQ(desktop_banners(), "false");
  EXPECT_EQ(log(), std::vector<std::string>{kSetOff});

  banners_off.store(false);
  spawn_restore_banners_after_test(0ms);
  ASSERT_TRUE(wait_banner_threads());
  EXPECT_EQ(desktop_banners(), "true");
}

// ---- the program itself ----

TEST_F(DndTest, GsettingsOutputAndFailures) {
  write_file(dir_ / "get_output", "tr\xFFue\n");
  EXPECT_EQ(run_gsettings({"get", "org.gnome.desktop.notifications", "show-banners"}),
            std::optional<std::string>("tr\xEF\xBF\xBDue\n"));

  fail_from_now(true);
  EXPECT_EQ(run_gsettings({"get", "x", "y"}), std::nullopt);
  auto r = set_banners(true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kDndFailedText);
}

TEST_F(DndTest, MissingGsettingsFailsWithTheSameText) {
  ::setenv("PATH", (dir_ / "empty").c_str(), 1);
  EXPECT_EQ(run_gsettings({"get", "org.gnome.desktop.notifications", "show-banners"}),
            std::nullopt);
  auto r = set_banners(true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Couldn't change notifications. This works on GNOME desktops.");
}

}  // namespace
}  // namespace ivlora
