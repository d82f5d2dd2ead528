// The focus timer against a fake shell and a hand-moved clock: the phase
// state machine, the broadcast, the timer window's visibility and place, the
// tray countdown and the remembered window position.
#include "notify/focus.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/schema.h"
#include "db/store.h"
#include "lib/hooks.h"
#include "lib/tray.h"
#include "support/app_fixture.h"
#include "support/fake_shell.h"
#include "support/https_server.h"
#include "support/network_guard.h"
#include "usage/usage.h"

namespace ivlora {
namespace {

using testing::FakeShell;
using testing::FakeWindow;

constexpr int64_t kNow = 1'700'000'000'000;  // 2023-11-14, a Tuesday
constexpr int64_t kMin = 60000;

// Counts the tray lookups too, so an idle countdown can be shown to leave the
// shell alone.
class CountingShell : public FakeShell {
 public:
  // Counts before passing the question on, so a lookup is noted whether or not there is a tray
  // icon.
  bool has_tray(std::string_view id) override {
    ++tray_lookups;
    return FakeShell::has_tray(id);
  }
  // Atomic because one test runs the countdown loop on a thread of its own.
  std::atomic<int> tray_lookups{0};
};

// Holds a state opened in a temporary folder, so settings can be saved to and loaded from a real
// database. The functions under test are called directly, without the command layer.
class FocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st_ = testing::open_state(dir_.path(), shell_, clock_, Settings{});
    ASSERT_TRUE(st_);
  }

  AppState& st() { return *st_; }

  // Runs the change under the settings lock, so the function passed in must not call anything that
  // takes that lock again.
  void set(const std::function<void(Settings&)>& f) {
    auto g = st_->settings.lock();
    f(*g);
  }
  FocusState stored() {
    auto g = st_->focus.lock();
    return *g;
  }
  // Overwrites the stored timer with no broadcast and no window update, so a test can begin from a
  // state that the commands would take several steps to reach.
  void put(const FocusState& f) {
    auto g = st_->focus.lock();
    *g = f;
  }

  // Builds the window through the shell, then looks up the fake behind it so that a test can read
  // its calls and make it fail. Tests that loop call this once per row and count on a window with
  // an empty call record.
  std::shared_ptr<FakeWindow> make_timer_window(bool visible = false) {
    shell::WindowSpec spec;
    spec.label = kTimerWindowLabel;
    spec.page = "timer.html";
    spec.visible = visible;
    auto w = shell_.build_window(spec);
    EXPECT_TRUE(w.ok());
    return shell_.fake_window(kTimerWindowLabel);
  }

  // Returns void because ASSERT_TRUE needs it. A failed assertion leaves this helper but doesn't
  // stop the calling test.
  void make_tray() {
    shell::TraySpec t;
    t.id = kTrayId;
    ASSERT_TRUE(shell_.build_tray(std::move(t)).ok());
  }

  // Copies the list under the shell's mutex, since a countdown thread may write titles. An empty
  // optional in it stands for a title that was cleared.
  std::vector<std::optional<std::string>> titles() {
    std::lock_guard<std::mutex> g(shell_.m);
    return shell_.tray_titles;
  }

  testing::TempDir dir_{"focus"};
  CountingShell shell_;
  ManualClock clock_{kNow, 5000};
  // Declared after the folder, shell and clock it is opened on, so it is destroyed before them.
  std::unique_ptr<AppState> st_;
};

// ---- lengths ----

TEST_F(FocusTest, PhaseLengthsComeFromTheSettingsClamped) {
  // The text is matched exactly, so "Long_Break" counts as unknown and gets the focus length, 50.
  // The setting is then held between 1 and 240: 0 and -3 give 1, while 999 and 241 give 240.
  struct Case {
    const char* phase;
    int64_t focus, shortb, longb;
    int64_t want;
  };
  const Case cases[] = {
      {"focus", 25, 5, 15, 25},
      {"short_break", 25, 5, 15, 5},
      {"long_break", 25, 5, 15, 15},
      {"pomodoro", 50, 5, 15, 50},
      {"", 50, 5, 15, 50},
      {"Long_Break", 50, 5, 15, 50},
      {"focus", 0, 5, 15, 1},
      {"focus", 999, 5, 15, 240},
      {"short_break", 25, -3, 15, 1},
      {"long_break", 25, 5, 241, 240},
  };
  for (const auto& c : cases) {
    set([&](Settings& s) {
      s.focusMinutes = c.focus;
      s.shortBreakMinutes = c.shortb;
      s.longBreakMinutes = c.longb;
    });
    EXPECT_EQ(focus_minutes(st(), phase_to_start(c.phase)), c.want) << c.phase << " " << c.focus;
  }
}

// ---- starting ----

TEST_F(FocusTest, StartRunsTheNamedPhaseOrFocusForAnyOtherText) {
  // A different case, a leading space, an empty text and even "idle" start a focus phase. Minutes
  // passed in win over the settings whatever the text was, as "FOCUS" with 7 shows, and are held
  // to 1 to 240: 0 and -20 give 1, 999 gives 240.
  struct Case {
    const char* phase;
    std::optional<int64_t> minutes;
    const char* want_phase;
    int64_t want_minutes;
  };
  const Case cases[] = {
      {"focus", std::nullopt, "focus", 30},
      {"short_break", std::nullopt, "short_break", 5},
      {"long_break", std::nullopt, "long_break", 15},
      {"pomodoro", std::nullopt, "focus", 30},
      {"", std::nullopt, "focus", 30},
      {"idle", std::nullopt, "focus", 30},
      {"FOCUS", 7, "focus", 7},
      {" short_break", std::nullopt, "focus", 30},
      {"focus", 0, "focus", 1},
      {"long_break", 999, "long_break", 240},
      {"short_break", -20, "short_break", 1},
      {"focus", 240, "focus", 240},
  };
  set([](Settings& s) { s.focusMinutes = 30; });
  for (const auto& c : cases) {
    // nextPhase and the cycle count belong to the scheduler; a start keeps them.
    FocusState before = focus_state_default();
    before.completedInCycle = 2;
    before.nextPhase = FocusPhase::LongBreak;
    put(before);
    // Moves the clock in each round, so a start time left over from the row before can't pass for
    // the new one.
    clock_.advance_ms(1234);
    const int64_t now = clock_.wall_ms();

    start_focus(st(), c.phase, c.minutes);

    const FocusState f = stored();
    SCOPED_TRACE(std::string("phase '") + c.phase + "'");
    EXPECT_EQ(f.phase, testing::phase_of(c.want_phase));
    EXPECT_TRUE(f.running);
    EXPECT_EQ(f.durationMs, c.want_minutes * kMin);
    EXPECT_EQ(f.remainingMs, c.want_minutes * kMin);
    EXPECT_EQ(f.startedAt, now);
    EXPECT_EQ(f.endsAt, now + c.want_minutes * kMin);
    EXPECT_EQ(f.completedInCycle, 2);
    EXPECT_EQ(f.nextPhase, FocusPhase::LongBreak);
  }
}

// The start comes 11 min after kNow, 10 running and 1 paused. The new break takes nothing over
// from the paused phase: it begins at kNow + 11 min and, being 3 min long, ends at kNow + 14 min.
TEST_F(FocusTest, StartReplacesARunningOrPausedPhase) {
  start_focus(st(), "focus", 25);
  clock_.advance_ms(10 * kMin);
  pause_focus(st());
  clock_.advance_ms(kMin);
  start_focus(st(), "short_break", 3);
  const FocusState f = stored();
  EXPECT_EQ(f.phase, FocusPhase::ShortBreak);
  EXPECT_TRUE(f.running);
  EXPECT_EQ(f.startedAt, kNow + 11 * kMin);
  EXPECT_EQ(f.endsAt, kNow + 14 * kMin);
  EXPECT_EQ(f.remainingMs, 3 * kMin);
}

// ---- pause, resume, reset ----

// "focus_started" counts focus phases only: breaks, and the pause, resume
// and reset of a focus phase, count nothing.
TEST_F(FocusTest, OnlyAFocusPhaseCountsAsStarted) {
  testing::HttpsServer server(dir_.path());
  set_usage_test_overrides({server.url("/v1/event"), server.ca_file().string(), {}});
  // Runs spawned tasks within the call, so each usage post is finished when start_focus returns
  // and the server's list is complete and in order without waiting.
  shell_.spawn_inline = true;
  set([](Settings& s) { s.usageChoice = "on"; });
  save_usage_state(st(), UsageState{std::string(32, 'b'), "", "1.1.0", false});

  start_focus(st(), "short_break", std::nullopt);
  start_focus(st(), "long_break", 5);
  start_focus(st(), "focus", std::nullopt);
  pause_focus(st());
  resume_focus(st());
  reset_focus(st());
  start_focus(st(), "pomodoro", std::nullopt);  // runs as focus, so counts

  std::vector<std::string> got;
  // The two breaks, the pause, the resume and the reset must leave no body behind. Of the seven
  // calls above, just the two that run a focus phase are to be seen.
  for (const auto& b : server.bodies()) {
    const auto j = nlohmann::json::parse(b);
    got.push_back(j["event"]);
    EXPECT_EQ(j["detail"], "");
  }
  EXPECT_EQ(got, (std::vector<std::string>{"focus_started", "focus_started"}));
  // The override outlives this test's server, so the endpoints are set back before the next test.
  // The checks above are EXPECTs, which don't leave the test early and skip this.
  testing::use_local_endpoints();
}

// Each row gives the timer before, the operation and the change expected. The expected timer is
// the old one with that change applied, so a field the row doesn't mention must come out as it
// went in.
TEST_F(FocusTest, PauseResumeResetFollowTheStateTable) {
  // The base row: a 25 min phase that began 5 min ago, so 20 min are left. The states below are
  // copies of it with a few fields changed, apart from the idle one.
  FocusState running = focus_state_default();
  running.phase = FocusPhase::Focus;
  running.running = true;
  running.durationMs = running.remainingMs = 25 * kMin;
  running.startedAt = kNow - 5 * kMin;
  running.endsAt = kNow + 20 * kMin;
  running.completedInCycle = 1;
  running.nextPhase = FocusPhase::ShortBreak;

  // Its end passed 3 s ago while it still counts as running, so a plain subtraction on pause would
  // give -3000.
  FocusState overdue = running;
  overdue.endsAt = kNow - 3000;

  // Marked as running but without an end, so there is nothing to work out the time left from. A
  // pause must leave it as it is.
  FocusState endless = running;
  endless.endsAt.reset();

  FocusState paused = running;
  paused.phase = FocusPhase::LongBreak;
  paused.running = false;
  paused.endsAt.reset();
  paused.remainingMs = 90000;

  FocusState idle_after_three = focus_state_default();
  idle_after_three.completedInCycle = 3;
  idle_after_three.nextPhase = FocusPhase::LongBreak;

  FocusState long_break_running = running;
  long_break_running.phase = FocusPhase::LongBreak;
  long_break_running.completedInCycle = 3;
  long_break_running.nextPhase = FocusPhase::Focus;

  enum Op { Pause, Resume, Reset };
  struct Case {
    const char* name;
    FocusState before;
    Op op;
    std::function<void(FocusState&)> change;  // applied to `before`
  };
  const Case cases[] = {
      {"pause running keeps the time left", running, Pause,
       [](FocusState& f) {
         f.running = false;
         f.endsAt.reset();
         f.remainingMs = 20 * kMin;
       }},
      {"pause after the end stores 0", overdue, Pause,
       [](FocusState& f) {
         f.running = false;
         f.endsAt.reset();
         f.remainingMs = 0;
       }},
      {"pause while paused changes nothing", paused, Pause, [](FocusState&) {}},
      {"pause without an end changes nothing", endless, Pause, [](FocusState&) {}},
      {"pause while idle changes nothing", idle_after_three, Pause, [](FocusState&) {}},
      {"resume paused runs on from now", paused, Resume,
       [](FocusState& f) {
         // The end is now plus the 90 s kept by the pause. The start time and remainingMs stay as
         // they were.
         f.running = true;
         f.endsAt = kNow + 90000;
       }},
      {"resume while idle changes nothing", idle_after_three, Resume, [](FocusState&) {}},
      {"resume while running changes nothing", running, Resume, [](FocusState&) {}},
      {"reset keeps the cycle count", long_break_running, Reset,
       [](FocusState& f) {
         // A reset goes back to the default timer, which also turns the offered phase back to
         // focus. The cycle count is carried over, and both lengths are stored from the focus
         // setting, 40 min.
         f = focus_state_default();
         f.completedInCycle = 3;
         f.durationMs = f.remainingMs = 40 * kMin;
       }},
      {"reset while idle shows the focus length", idle_after_three, Reset,
       [](FocusState& f) {
         f = focus_state_default();
         f.completedInCycle = 3;
         f.durationMs = f.remainingMs = 40 * kMin;
       }},
  };
  set([](Settings& s) { s.focusMinutes = 40; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows hold absolute times worked out from kNow, so the clock must stand there for each of
    // them.
    clock_.set_wall_ms(kNow);
    put(c.before);
    shell_.clear_events();
    switch (c.op) {
      case Pause:
        pause_focus(st());
        break;
      case Resume:
        resume_focus(st());
        break;
      case Reset:
        reset_focus(st());
        break;
    }
    // The expectation is made from a copy, so the table row keeps its starting value and later
    // prints and compares stay right.
    FocusState want = c.before;
    c.change(want);
    EXPECT_EQ(stored(), want);
    // Every command broadcasts, whether or not it changed anything.
    const auto ev = shell_.events_named(kEventFocusChanged);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload, write_focus_state(want));
  }
}

// The pause comes 500 ms after the end and stores 0, not -500. However long the pause lasts, the
// resume adds nothing to the current time, so the end is now. The resume itself leaves the phase
// running and doesn't move on to the next one.
TEST_F(FocusTest, APhasePausedPastItsEndRunsOutAtOnceOnResume) {
  start_focus(st(), "focus", 1);
  clock_.advance_ms(kMin + 500);
  pause_focus(st());
  clock_.advance_ms(10 * kMin);
  resume_focus(st());
  const FocusState f = stored();
  EXPECT_TRUE(f.running);
  EXPECT_EQ(f.endsAt, clock_.wall_ms());
}

// ---- snapshot and broadcast ----

TEST_F(FocusTest, AnIdleSnapshotShowsTheLengthOfTheOfferedPhase) {
  set([](Settings& s) {
    s.focusMinutes = 50;
    s.shortBreakMinutes = 8;
    s.longBreakMinutes = 20;
  });
  // The offered phase picks the setting: with nextPhase at short_break the idle snapshot shows 8
  // min, not the 50 of a focus phase. Both lengths change, and the cycle count passes through
  // untouched.
  struct Case {
    const char* next;
    int64_t want;
  };
  const Case cases[] = {{"focus", 50}, {"short_break", 8}, {"long_break", 20}};
  for (const auto& c : cases) {
    FocusState f = focus_state_default();
    f.nextPhase = testing::phase_of(c.next);
    f.completedInCycle = 1;
    put(f);
    const FocusState snap = focus_snapshot(st());
    EXPECT_EQ(snap.remainingMs, c.want * kMin) << c.next;
    EXPECT_EQ(snap.durationMs, c.want * kMin) << c.next;
    EXPECT_EQ(snap.completedInCycle, 1);
    // The stored timer itself is not rewritten.
    EXPECT_EQ(stored().durationMs, 1500000);
  }
}

// Checked on a paused phase: once a phase is active its own times stand and the settings don't
// replace them. Pausing after 1 of 3 min stores 2 min, and the snapshot gives the same value.
TEST_F(FocusTest, ARunningSnapshotIsTheStoredTimer) {
  start_focus(st(), "short_break", 3);
  clock_.advance_ms(kMin);
  pause_focus(st());
  EXPECT_EQ(focus_snapshot(st()), stored());
  EXPECT_EQ(focus_snapshot(st()).remainingMs, 2 * kMin);
}

TEST_F(FocusTest, TheBroadcastCarriesTheStoredValuesAndWakesTheScheduler) {
  // The test shares the channel with the sender it puts into the state, so it can look afterwards
  // whether a wake is pending.
  auto ch = std::make_shared<WakeChannel>();
  {
    auto g = st().scheduler_wake.lock();
    *g = std::make_unique<WakeSender>(ch);
  }
  set([](Settings& s) { s.focusMinutes = 45; });
  // Called on its own, without a timer change, to show that the broadcast and the wake come from
  // this function. The 1500000 ms in the payload is the stored default of 25 min although the
  // setting says 45.
  focus_changed(st());
  const auto ev = shell_.events_named(kEventFocusChanged);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].target, "");  // every window
  // Not the snapshot's 45 minutes: the pages ask focus_get for that.
  EXPECT_EQ(ev[0].payload,
            "{\"phase\":\"idle\",\"running\":false,\"endsAt\":null,\"remainingMs\":1500000,"
            "\"durationMs\":1500000,\"startedAt\":null,\"completedInCycle\":0,"
            "\"nextPhase\":\"focus\"}");
  EXPECT_TRUE(ch->take_pending());
}

// One event for one start, and it is sent after the new timer is stored: its payload equals what
// is stored once the call returns.
TEST_F(FocusTest, StartingBroadcastsOnceWithTheNewTimer) {
  start_focus(st(), "long_break", std::nullopt);
  const auto ev = shell_.events_named(kEventFocusChanged);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].payload, write_focus_state(stored()));
}

// ---- the timer window ----

TEST_F(FocusTest, TheWindowShowsOnlyForAnActivePhaseWithTheWidgetChosen) {
  struct Case {
    const char* display;
    bool active;
    bool visible_before;
    bool visibility_fails;
    bool want_visible;
    std::vector<std::string> want_calls;
  };
  // The order matters: the window is placed and put above the others while still hidden, so it
  // doesn't appear in the wrong spot and then jump.
  const std::vector<std::string> shown = {"logical-position", "above", "show"};
  const Case cases[] = {
      {"widget", true, false, false, true, shown},
      {"both", true, false, false, true, shown},
      {"menubar", true, false, false, false, {}},
      {"off", true, false, false, false, {}},
      {"menubar", true, true, false, false, {"hide"}},
      {"widget", false, true, false, false, {"hide"}},
      {"widget", false, false, false, false, {}},
      // Already up: left where the user put it.
      {"widget", true, true, false, true, {}},
      // A window that cannot say whether it is visible is shown when wanted
      // and otherwise left alone.
      {"widget", true, false, true, true, shown},
      {"off", true, true, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.display) + (c.active ? " active" : " idle"));
    auto w = make_timer_window(c.visible_before);
    w->fail_visibility = c.visibility_fails;
    set([&](Settings& s) { s.timerDisplay = c.display; });
    // Back to idle for each row. The active phase is then written straight into the state and not
    // started, so the sync below is the one call that can touch the window.
    put(focus_state_default());
    if (c.active) {
      auto g = st().focus.lock();
      g->phase = FocusPhase::Focus;
      g->running = true;
      g->endsAt = kNow + kMin;
    }
    sync_timer_window(st());
    EXPECT_EQ(w->visible, c.want_visible);
    EXPECT_EQ(w->calls(), c.want_calls);
    // A window that has just been shown lies on top but doesn't take the focus, so it can't pull
    // the keyboard away from what the user is typing in.
    if (c.want_visible && !c.want_calls.empty()) {
      EXPECT_TRUE(w->always_on_top);
      EXPECT_FALSE(w->focused);
    }
  }
}

// A start and a reset without the timer window must still broadcast, one event each; a missing
// window can't stop the timer.
TEST_F(FocusTest, NoTimerWindowIsNoProblem) {
  start_focus(st(), "focus", std::nullopt);
  reset_focus(st());
  EXPECT_EQ(shell_.events_named(kEventFocusChanged).size(), 2u);
}

// Builds a monitor from its position, size and scale. `work` is x, y, width and height; without it
// the work area is the whole monitor.
shell::Monitor monitor(int x, int y, unsigned w, unsigned h, double scale,
                       std::optional<std::array<int, 4>> work = std::nullopt) {
  shell::Monitor m;
  m.position = {x, y};
  m.size = {w, h};
  if (work) {
    m.work_position = {(*work)[0], (*work)[1]};
    m.work_size = {static_cast<uint32_t>((*work)[2]), static_cast<uint32_t>((*work)[3])};
  } else {
    m.work_position = m.position;
    m.work_size = m.size;
  }
  m.scale = scale;
  return m;
}

// A saved place is used when both coordinates are there and it lies well enough within a monitor;
// otherwise the window goes to the top centre of the primary one. With several monitors a place on
// the second is good as long as that monitor is connected.
TEST_F(FocusTest, TheWindowGoesToItsSavedPlaceOrTheTopCentre) {
  struct Case {
    const char* name;
    std::vector<shell::Monitor> monitors;  // the first is the primary one
    std::optional<double> x, y;
    std::optional<std::pair<double, double>> want;  // none: not placed
  };
  const auto laptop = monitor(0, 0, 1920, 1080, 1.0, std::array<int, 4>{0, 32, 1920, 1048});
  const auto right = monitor(1920, 0, 2560, 1440, 1.0);
  // Twice the pixels of the laptop at scale 2, so in logical pixels both are the same: 1920 wide
  // with a work area that begins at 32. That is why both expect the top centre at (844, 46).
  const auto hidpi = monitor(0, 0, 3840, 2160, 2.0, std::array<int, 4>{0, 64, 3840, 2096});
  // Reports a work area of size zero, so the monitor's own position and size must stand in for it.
  const auto no_work_area = [] {
    auto m = monitor(100, 50, 1600, 900, 1.0);
    m.work_size = {0, 0};
    m.work_position = {0, 0};
    return m;
  }();
  // The margins are exclusive: 40 sideways and 20 up and down. On a 1920 x 1080 monitor x must be
  // above -40 and below 1880, so -39 and 1879 are kept while -40 and 1880 are not; y = 1060 and y
  // = -20 fail likewise. The top centre leaves 844 on either side of a 232 wide window and 14
  // below the work area's top, 32 + 14 = 46. For the monitor at (100, 50), 1600 wide, that gives
  // 100 + 684 = 784 and 50 + 14 = 64.
  const Case cases[] = {
      {"nothing saved", {laptop}, std::nullopt, std::nullopt, std::pair{844.0, 46.0}},
      {"only x saved", {laptop}, 300.0, std::nullopt, std::pair{844.0, 46.0}},
      {"saved on the primary", {laptop}, 100.0, 200.0, std::pair{100.0, 200.0}},
      {"saved on the second monitor", {laptop, right}, 2500.0, 300.0, std::pair{2500.0, 300.0}},
      {"second monitor unplugged", {laptop}, 2500.0, 300.0, std::pair{844.0, 46.0}},
      {"just inside the left margin", {laptop}, -39.0, 10.0, std::pair{-39.0, 10.0}},
      {"on the left margin", {laptop}, -40.0, 10.0, std::pair{844.0, 46.0}},
      {"just inside the right margin", {laptop}, 1879.0, 10.0, std::pair{1879.0, 10.0}},
      {"on the right margin", {laptop}, 1880.0, 10.0, std::pair{844.0, 46.0}},
      {"on the bottom margin", {laptop}, 10.0, 1060.0, std::pair{844.0, 46.0}},
      {"on the top margin", {laptop}, 10.0, -20.0, std::pair{844.0, 46.0}},
      // A scaled monitor is judged in its logical size: 1920 x 1080.
      {"hidpi inside", {hidpi}, 1800.0, 900.0, std::pair{1800.0, 900.0}},
      {"hidpi beyond its logical width", {hidpi}, 1900.0, 900.0, std::pair{844.0, 46.0}},
      {"hidpi top centre", {hidpi}, std::nullopt, std::nullopt, std::pair{844.0, 46.0}},
      {"no work area reported", {no_work_area}, std::nullopt, std::nullopt, std::pair{784.0, 64.0}},
      {"no monitor at all", {}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> g(shell_.m);
      shell_.monitors = c.monitors;
    }
    auto w = make_timer_window();
    set([&](Settings& s) {
      s.timerX = c.x;
      s.timerY = c.y;
    });
    // Clears the phase that the row before left running, so each start places a fresh window from
    // an idle timer.
    put(focus_state_default());
    start_focus(st(), "focus", std::nullopt);
    EXPECT_TRUE(w->visible);
    EXPECT_EQ(w->logical_position, c.want);
    // The saved place is never forgotten, used or not.
    const Settings s = settings_snapshot(st());
    EXPECT_EQ(s.timerX, c.x);
    EXPECT_EQ(s.timerY, c.y);
  }
}

// When the shell can't name the primary monitor there is nothing to centre on. The window is still
// shown, just without being placed, so the timer doesn't stay out of sight.
TEST_F(FocusTest, AFailingPrimaryMonitorLeavesThePositionAlone) {
  {
    std::lock_guard<std::mutex> g(shell_.m);
    shell_.fail_primary = true;
  }
  auto w = make_timer_window();
  start_focus(st(), "focus", std::nullopt);
  EXPECT_TRUE(w->visible);
  EXPECT_FALSE(w->logical_position.has_value());
}

TEST_F(FocusTest, TheWindowFollowsTheTimerThroughAWholePhase) {
  auto w = make_timer_window();
  start_focus(st(), "focus", std::nullopt);
  EXPECT_TRUE(w->visible);
  pause_focus(st());
  EXPECT_TRUE(w->visible);
  resume_focus(st());
  reset_focus(st());
  EXPECT_FALSE(w->visible);
  // One placing and one show for the whole phase: pause and resume find the window up and leave it
  // alone, so a user who has moved it doesn't see it jump back.
  EXPECT_EQ(w->calls(), (std::vector<std::string>{"logical-position", "above", "show", "hide"}));
}

// ---- the tray countdown ----

TEST(TrayCountdownTitle, FormsOfTheTitle) {
  struct Case {
    const char* name;
    const char* phase;
    bool running;
    std::optional<int64_t> ends_in;  // relative to now
    int64_t remaining;
    std::optional<std::string> want;
  };
  // Time left is rounded up to whole seconds, so 59.2 s past 24 min reads 25:00 and 1.001 s reads
  // 00:02, and 00:00 appears only when nothing is left. A running phase counts from its end and
  // ignores remainingMs, which is why one without an end reads 00:00 despite its 9 min. A paused
  // phase uses remainingMs: 14 min and 1 ms read 14:01. Minutes don't turn into hours, and an idle
  // timer has no title.
  const Case cases[] = {
      {"a fresh phase", "focus", true, 25 * kMin, 25 * kMin, "\u25CF 25:00"},
      {"24 min 59.2 s left", "focus", true, 24 * kMin + 59200, 0, "\u25CF 25:00"},
      {"24 min 59 s left", "focus", true, 24 * kMin + 59000, 0, "\u25CF 24:59"},
      {"0.4 s left", "focus", true, 400, 0, "\u25CF 00:01"},
      {"exactly 1 s left", "focus", true, 1000, 0, "\u25CF 00:01"},
      {"1.001 s left", "focus", true, 1001, 0, "\u25CF 00:02"},
      {"59.5 s left", "short_break", true, 59500, 0, "\u2615 01:00"},
      {"the end itself", "focus", true, 0, 0, "\u25CF 00:00"},
      {"past the end", "long_break", true, -4000, 0, "\u2615 00:00"},
      {"running without an end", "focus", true, std::nullopt, 9 * kMin, "\u25CF 00:00"},
      {"125 minutes are not wrapped", "focus", true, 125 * kMin, 0, "\u25CF 125:00"},
      {"paused in a short break", "short_break", false, std::nullopt, 90000, "\u2615 01:30 \u23F8"},
      {"paused long break", "long_break", false, std::nullopt, 14 * kMin + 1,
       "\u2615 14:01 \u23F8"},
      {"paused at zero", "focus", false, std::nullopt, 0, "\u25CF 00:00 \u23F8"},
      {"idle", "idle", false, std::nullopt, 25 * kMin, std::nullopt},
  };
  for (const auto& c : cases) {
    FocusState f = focus_state_default();
    f.phase = testing::phase_of(c.phase);
    f.running = c.running;
    if (c.ends_in) f.endsAt = kNow + *c.ends_in;
    f.remainingMs = c.remaining;
    EXPECT_EQ(tray_countdown_title(f, kNow), c.want) << c.name;
  }
}

TEST_F(FocusTest, TheTrayShowsTheCountdownOnlyForMenubarOrBoth) {
  struct Case {
    const char* display;
    bool want_title;
  };
  const Case cases[] = {{"menubar", true}, {"both", true}, {"widget", false}, {"off", false}};
  make_tray();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    set([&](Settings& s) { s.timerDisplay = c.display; });
    start_focus(st(), "focus", 25);
    {
      std::lock_guard<std::mutex> g(shell_.m);
      // Emptied after the start, so what is listed below comes from the tick.
      shell_.tray_titles.clear();
    }
    shell_.tray_lookups = 0;
    // A fresh tick state for each row. One carried over would remember the title from "both" and
    // make the "widget" row clear it.
    TickState ts;
    tray_countdown_tick(st(), ts);
    if (c.want_title) {
      EXPECT_EQ(titles(), (std::vector<std::optional<std::string>>{"\u25CF 25:00"}));
    } else {
      EXPECT_TRUE(titles().empty());
      // When there is nothing to show and nothing to clear, the tick returns before it even asks
      // the shell for the icon.
      EXPECT_EQ(shell_.tray_lookups, 0);
    }
  }
}

// One TickState goes through all the ticks, since it remembers whether a title is up. That memory
// is what makes the tick after the reset clear the title and the ones after that do nothing.
TEST_F(FocusTest, TheCountdownRewritesEverySecondAndClearsOnceAtTheEnd) {
  make_tray();
  set([](Settings& s) { s.timerDisplay = "both"; });
  TickState ts;

  tray_countdown_tick(st(), ts);  // idle: nothing at all
  EXPECT_EQ(shell_.tray_lookups, 0);

  start_focus(st(), "focus", 25);
  tray_countdown_tick(st(), ts);
  clock_.advance_ms(1000);
  tray_countdown_tick(st(), ts);
  clock_.advance_ms(1000);
  pause_focus(st());
  tray_countdown_tick(st(), ts);
  tray_countdown_tick(st(), ts);  // paused: still written every second
  reset_focus(st());
  tray_countdown_tick(st(), ts);  // cleared once
  tray_countdown_tick(st(), ts);
  tray_countdown_tick(st(), ts);

  const std::vector<std::optional<std::string>> want = {
      "\u25CF 25:00", "\u25CF 24:59", "\u25CF 24:58 \u23F8", "\u25CF 24:58 \u23F8", std::nullopt};
  EXPECT_EQ(titles(), want);
  // Two ticks while running, two while paused and one to clear make 5. The idle tick at the start
  // and the last two add none.
  EXPECT_EQ(shell_.tray_lookups, 5);
}

TEST_F(FocusTest, SwitchingTheTrayCountdownOffClearsTheTitle) {
  make_tray();
  set([](Settings& s) { s.timerDisplay = "menubar"; });
  start_focus(st(), "short_break", 5);
  TickState ts;
  tray_countdown_tick(st(), ts);
  set([](Settings& s) { s.timerDisplay = "widget"; });
  // The phase is still running, but the tray no longer shows it. The title left from the tick
  // before must be cleared, once, and the next tick has nothing more to do.
  tray_countdown_tick(st(), ts);
  tray_countdown_tick(st(), ts);
  EXPECT_EQ(titles(), (std::vector<std::optional<std::string>>{"\u2615 05:00", std::nullopt}));
}

TEST_F(FocusTest, WithoutTheTrayIconTheCountdownWaitsForIt) {
  set([](Settings& s) { s.timerDisplay = "menubar"; });
  start_focus(st(), "focus", 25);
  TickState ts;
  tray_countdown_tick(st(), ts);
  // Without an icon the title isn't remembered as written. Otherwise the tick state would claim
  // something that no tray shows.
  EXPECT_FALSE(ts.previous.has_value());
  make_tray();
  clock_.advance_ms(1000);
  // The same tick state picks the icon up as soon as it exists, and the title follows the clock,
  // 24:59 after a second, and not the moment of the missed tick.
  tray_countdown_tick(st(), ts);
  EXPECT_EQ(titles(), (std::vector<std::optional<std::string>>{"\u25CF 24:59"}));
}

TEST_F(FocusTest, TheLoopTicksOnceAfterEverySleep) {
  make_tray();
  set([](Settings& s) { s.timerDisplay = "menubar"; });
  // Started before the loop, so there is a title to show from the outset and the loop doesn't park
  // on its real wait, which nothing here would end.
  start_focus(st(), "focus", 1);
  int sleeps = 0;
  tray_countdown_loop(st(), [&] {
    // Grants three seconds and ends the loop on the fourth request. The sleep comes before the
    // tick, so the first title is 00:59 and not 01:00, and a false return leaves without another
    // tick.
    if (sleeps++ == 3) return false;
    clock_.advance_ms(1000);
    return true;
  });
  EXPECT_EQ(titles(), (std::vector<std::optional<std::string>>{"\u25CF 00:59", "\u25CF 00:58",
                                                               "\u25CF 00:57"}));
}

// What one run of the loop did: its seconds, its waits for a wake, and how
// many seconds had passed each time it parked.
struct LoopRun {
  int sleeps = 0;
  int waits = 0;
  std::vector<int> parked_after_sleeps;
};

TEST_F(FocusTest, AnIdleCountdownParksInsteadOfTickingEverySecond) {
  struct Case {
    const char* name;
    const char* display;
    bool start;
  };
  // Nothing to show: an idle timer, or a running phase the settings keep
  // out of the tray.
  const Case cases[] = {
      {"idle, menubar", "menubar", false},
      {"idle, both", "both", false},
      {"running, widget", "widget", true},
      {"running, off", "off", true},
  };
  make_tray();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set([&](Settings& s) { s.timerDisplay = c.display; });
    if (c.start) start_focus(st(), "focus", 25);
    shell_.tray_lookups = 0;
    LoopRun run;
    tray_countdown_loop(
        st(),
        [&] {
          // The bound of 100 keeps a loop that wrongly ticks while idle from running for ever; the
          // count of 0 below would then show the mistake.
          ++run.sleeps;
          return run.sleeps < 100;
        },
        [&](uint64_t) {
          // Returning false ends the loop at its first park, so one wait and no sleep means that
          // it parked straight away.
          ++run.waits;
          return false;
        });
    EXPECT_EQ(run.sleeps, 0);
    EXPECT_EQ(run.waits, 1);
    EXPECT_EQ(shell_.tray_lookups, 0);
    // The two later rows leave a phase running, so the timer goes back to idle before the next
    // display setting is tried.
    reset_focus(st());
  }
  EXPECT_TRUE(titles().empty());
}

TEST_F(FocusTest, AWokenCountdownTicksUntilTheTitleIsClearedThenParksAgain) {
  make_tray();
  set([](Settings& s) { s.timerDisplay = "menubar"; });
  LoopRun run;
  tray_countdown_loop(
      st(),
      [&] {
        ++run.sleeps;
        clock_.advance_ms(1000);
        // Resets within the third second, after two titles have been written. The tick that
        // follows this sleep finds an idle timer with a title still up and clears it.
        if (run.sleeps == 3) reset_focus(st());
        return true;
      },
      [&](uint64_t) {
        run.parked_after_sleeps.push_back(run.sleeps);
        // The first park starts a phase and reports a wake; the second ends the loop. The parks
        // are noted at 0 and 3 sleeps, so the loop took no further second after the clearing tick.
        if (++run.waits == 1) {
          start_focus(st(), "focus", 1);
          return true;
        }
        return false;
      });
  // Woken by the start; one second later the first title, and after the
  // reset one clearing tick before it parks again.
  const std::vector<std::optional<std::string>> want = {"\u25CF 00:59", "\u25CF 00:58",
                                                        std::nullopt};
  EXPECT_EQ(titles(), want);
  EXPECT_EQ(run.parked_after_sleeps, (std::vector<int>{0, 3}));
}

TEST_F(FocusTest, AWakeThatChangesNothingParksAgainWithoutATick) {
  make_tray();
  set([](Settings& s) { s.timerDisplay = "widget"; });
  LoopRun run;
  tray_countdown_loop(
      st(),
      [&] {
        ++run.sleeps;
        return true;
      },
      [&](uint64_t) {
        // A focus phase shown only in the widget, then paused: still nothing
        // for the tray.
        if (++run.waits == 1) start_focus(st(), "focus", 25);
        if (run.waits == 2) pause_focus(st());
        // Two wakes, one with the start and one with the pause, then the end at the third park. No
        // sleep in between shows that after a wake the loop checks whether there is something to
        // show before it waits a second.
        return run.waits < 3;
      });
  EXPECT_EQ(run.waits, 3);
  EXPECT_EQ(run.sleeps, 0);
  EXPECT_TRUE(titles().empty());
}

// The clock runs on for 3 s, but a paused phase keeps its 05:00. The loop goes on writing that
// title every second and doesn't park as it would with nothing to show.
TEST_F(FocusTest, APausedCountdownKeepsItsSecondsWhileTheTitleShows) {
  make_tray();
  set([](Settings& s) { s.timerDisplay = "both"; });
  start_focus(st(), "short_break", 5);
  pause_focus(st());
  LoopRun run;
  tray_countdown_loop(
      st(),
      [&] {
        clock_.advance_ms(1000);
        return ++run.sleeps <= 3;
      },
      [&](uint64_t) {
        ++run.waits;
        return false;
      });
  EXPECT_EQ(run.waits, 0);
  EXPECT_EQ(titles(), (std::vector<std::optional<std::string>>(3, "\u2615 05:00 \u23F8")));
}

TEST_F(FocusTest, EveryTimerChangeWakesTheCountdown) {
  // The first four go through the timer functions, while the last two call the broadcast and the
  // wake directly. The rows run in this order on one timer, so the pause finds a running phase and
  // the resume a paused one.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"start", [&] { start_focus(st(), "focus", 25); }},
      {"pause", [&] { pause_focus(st()); }},
      {"resume", [&] { resume_focus(st()); }},
      {"reset", [&] { reset_focus(st()); }},
      {"broadcast", [&] { focus_changed(st()); }},
      {"settings", [] { wake_tray_countdown(); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    const uint64_t before = tray_countdown_wakes();
    change();
    // Asks for a changed count and not for exactly one more, since a change may wake the countdown
    // more than once.
    EXPECT_NE(tray_countdown_wakes(), before);
  }
}

TEST_F(FocusTest, TheRealWaitReturnsForAWakeBeforeOrDuringIt) {
  // A wake that came between reading the count and waiting is not lost.
  const uint64_t seen = tray_countdown_wakes();
  // The count has moved on from `seen`, so the wait must return at once. If it looked just for
  // wakes that come after it begins, the test would hang on the next line.
  wake_tray_countdown();
  wait_tray_countdown_wake(seen);

  // A waiting thread is released by a wake from another; the bounded wait on
  // the result only keeps a broken wake from hanging the suite.
  const uint64_t now_seen = tray_countdown_wakes();
  // The count is read before the thread starts, so it doesn't matter whether the wake comes before
  // the thread waits or while it does.
  auto waiter = std::async(std::launch::async, [now_seen] {
    wait_tray_countdown_wake(now_seen);
    return true;
  });
  wake_tray_countdown();
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
}

TEST_F(FocusTest, ACountdownThreadOnTheRealWaitTicksAfterAStart) {
  make_tray();
  set([](Settings& s) { s.timerDisplay = "menubar"; });
  // The seconds are handed out one by one from here, so the thread ticks
  // only when told; it must first park on the real wait, then be woken by
  // the start and tick.
  std::mutex m;
  // Both counters and `stop` are guarded by m. The loop takes a second when granted exceeds taken,
  // and notifies so that the test knows it was taken.
  std::condition_variable cv;
  int granted = 0;
  int taken = 0;
  bool stop = false;
  std::thread loop([&] {
    tray_countdown_loop(st(), [&] {
      std::unique_lock lk(m);
      cv.wait(lk, [&] { return stop || granted > taken; });
      if (stop) return false;
      ++taken;
      cv.notify_all();
      return true;
    });
  });
  // The thread may not have reached its wait yet. The count of wakes covers both orders: it either
  // sees the running phase at once or is woken by this start.
  start_focus(st(), "focus", 25);
  {
    std::unique_lock lk(m);
    granted = 1;
    cv.notify_all();
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(30), [&] { return taken == 1; }));
  }
  // The tick after the granted second has run once the thread asks for the
  // next one; stop it there.
  {
    std::lock_guard lk(m);
    // Set under the mutex, so the thread can't test the condition, miss the change and then go to
    // sleep after the notify.
    stop = true;
  }
  cv.notify_all();
  // Joined before the titles are read, so the tick is complete. The clock was not moved, hence
  // 25:00, and there is one title because one second was granted.
  loop.join();
  EXPECT_EQ(titles(), (std::vector<std::optional<std::string>>{"\u25CF 25:00"}));
}

// ---- remembering where the widget was dragged ----

TEST_F(FocusTest, AMoveOfTheVisibleWidgetIsRememberedInLogicalPixels) {
  struct Case {
    const char* name;
    bool window;
    bool visible;
    bool visibility_fails;
    double scale;
    shell::WindowEventKind kind;
    std::optional<std::pair<double, double>> want;
  };
  using K = shell::WindowEventKind;
  // The event brings physical pixels, (1500, 21), which are divided by the window's scale: at 1.25
  // that is (1200, 16.8), at 2 it is (750, 10.5). A move is remembered if the window exists and
  // says that it is visible; if it is hidden or can't tell, nothing is stored.
  const Case cases[] = {
      {"moved, scale 1", true, true, false, 1.0, K::Moved, std::pair{1500.0, 21.0}},
      {"moved, scale 2", true, true, false, 2.0, K::Moved, std::pair{750.0, 10.5}},
      {"moved, scale 1.25", true, true, false, 1.25, K::Moved, std::pair{1200.0, 16.8}},
      {"moved while hidden", true, false, false, 1.0, K::Moved, std::nullopt},
      {"visibility unknown", true, true, true, 1.0, K::Moved, std::nullopt},
      {"no window", false, false, false, 1.0, K::Moved, std::nullopt},
      {"close request", true, true, false, 1.0, K::CloseRequested, std::nullopt},
      {"other event", true, true, false, 1.0, K::Other, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set([](Settings& s) {
      s.timerX.reset();
      s.timerY.reset();
    });
    {
      auto db = st().db.lock();
      // The saved settings are cleared as well as those in memory, so a position from the row
      // before can't be mistaken for one written now.
      ASSERT_TRUE(save_settings(*db, Settings{}).ok());
    }
    if (c.window) {
      auto w = make_timer_window(c.visible);
      w->scale = c.scale;
      w->fail_visibility = c.visibility_fails;
    } else {
      // The row before left a window under this label, so it has to be closed to make "no window"
      // true.
      auto w = shell_.fake_window(kTimerWindowLabel);
      if (w) {
        ASSERT_TRUE(w->close().ok());
      }
    }
    shell_.clear_events();
    handle_timer_window_event(st(), shell::WindowEvent{c.kind, {1500, 21}});

    // Memory and database are checked apart, since the position must reach both. The database lock
    // is taken after the handler has returned, as the handler needs it to save.
    const Settings mem = settings_snapshot(st());
    Settings disk;
    {
      auto db = st().db.lock();
      auto loaded = load_settings(*db);
      ASSERT_TRUE(loaded.ok());
      disk = *loaded;
    }
    if (c.want) {
      // Compared with a tolerance because 21 / 1.25 has no exact binary form. A missing value
      // falls back to -1, which matches no row, so the check fails instead of reading an empty
      // optional.
      EXPECT_DOUBLE_EQ(mem.timerX.value_or(-1), c.want->first);
      EXPECT_DOUBLE_EQ(mem.timerY.value_or(-1), c.want->second);
      EXPECT_EQ(disk.timerX, mem.timerX);
      EXPECT_EQ(disk.timerY, mem.timerY);
    } else {
      EXPECT_FALSE(mem.timerX || mem.timerY);
      EXPECT_FALSE(disk.timerX || disk.timerY);
    }
    // Dragging the widget saves quietly; no window is told about it.
    EXPECT_TRUE(shell_.events().empty());
  }
}

TEST_F(FocusTest, AMoveIsKeptInMemoryWhenTheDatabaseRefusesIt) {
  auto w = make_timer_window(true);
  {
    auto db = st().db.lock();
    // With its table gone the save must fail. The block gives the lock back before the handler
    // tries to use the database.
    ASSERT_TRUE(db->exec("DROP TABLE settings").ok());
  }
  handle_timer_window_event(st(), shell::WindowEvent{shell::WindowEventKind::Moved, {40, 60}});
  const Settings s = settings_snapshot(st());
  // The position is kept for this run even though it couldn't be saved, so the failed save doesn't
  // undo the user's move.
  EXPECT_EQ(s.timerX, 40.0);
  EXPECT_EQ(s.timerY, 60.0);
}

// ---- where the program hands over to the timer ----

TEST_F(FocusTest, TheTrayItemStartsAFocusPhaseOfTheSetLength) {
  set([](Settings& s) { s.focusMinutes = 35; });
  auto w = make_timer_window();
  // The menu item passes no length, so the phase takes the 35 min from the settings. It broadcasts
  // once and shows the window, just like a start from a page.
  handle_tray_menu(st(), "focus");
  const FocusState f = stored();
  EXPECT_EQ(f.phase, FocusPhase::Focus);
  EXPECT_TRUE(f.running);
  EXPECT_EQ(f.endsAt, kNow + 35 * kMin);
  EXPECT_EQ(shell_.events_named(kEventFocusChanged).size(), 1u);
  EXPECT_TRUE(w->visible);
}

TEST_F(FocusTest, TheWindowEventHookPassesOnlyTheTimersMovesOn) {
  make_timer_window(true);
  shell::WindowEvent moved{shell::WindowEventKind::Moved, {300, 40}};
  // The same move is sent for two other windows first. If the label were ignored, dragging one of
  // those would overwrite the widget's saved place.
  handle_window_event(&st(), "main", moved);
  handle_window_event(&st(), "notify", moved);
  EXPECT_FALSE(settings_snapshot(st()).timerX.has_value());
  handle_window_event(&st(), kTimerWindowLabel, moved);
  EXPECT_EQ(settings_snapshot(st()).timerX, 300.0);
  EXPECT_EQ(settings_snapshot(st()).timerY, 40.0);
}

}  // namespace
}  // namespace ivlora
