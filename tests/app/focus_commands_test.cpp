// The focus and do-not-disturb commands as the pages call them: replies,
// argument errors and broadcasts, with a hand-moved clock and a stand-in
// "gsettings" first on PATH.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "db/schema.h"
#include "notify/dnd.h"
#include "notify/focus.h"
#include "support/app_fixture.h"
#include "support/fake_shell.h"

namespace ivlora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using commands::CommandTable;
using testing::FakeShell;
using testing::RecordingResponder;
using testing::write_file;

// Start of the hand-moved wall clock, in milliseconds. Expected start and end times below are
// written as kNow plus offsets, so a test that moves the clock must carry the same offset into
// what it expects.
constexpr int64_t kNow = 1'700'000'000'000;
constexpr int64_t kMin = 60000;

// Every command here is known and answers exactly once.
std::shared_ptr<RecordingResponder> send(const CommandTable& t, AppState* st,
                                         const std::string& command,
                                         nlohmann::json args = nlohmann::json::object()) {
  // Both checks are EXPECTs, so a failing command still hands its responder back and the caller
  // can go on to show the reply. The count is read as soon as the send returns, so a command that
  // answers later than that fails here.
  const testing::Sent s = testing::send(t, st, command, std::move(args));
  EXPECT_TRUE(s.handled) << command;
  EXPECT_EQ(s.r->calls, 1) << command;
  return s.r;
}

// Builds the expected reply by filling a FocusState and passing it through write_focus_state, so
// one string comparison covers the whole timer. An absent `ends` or `started` becomes a JSON null.
// The JSON text itself is spelled out in the broadcast test of focus_test.cpp, not here.
std::string timer_json(const std::string& phase, bool running, std::optional<int64_t> ends,
                       int64_t remaining, int64_t duration, std::optional<int64_t> started,
                       int64_t done, const std::string& next) {
  FocusState f;
  f.phase = testing::phase_of(phase);
  f.running = running;
  f.endsAt = ends;
  f.remainingMs = remaining;
  f.durationMs = duration;
  f.startedAt = started;
  f.completedInCycle = done;
  f.nextPhase = testing::phase_of(next);
  return write_focus_state(f);
}

// Runs the commands on a state opened in a temporary folder, with default settings, a fake shell
// and a clock that moves when a test advances it. Time therefore stands still between two calls
// unless the test says otherwise.
class FocusCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st_ = testing::open_state(dir_.path(), shell_, clock_, Settings{});
    ASSERT_TRUE(st_);
  }

  std::shared_ptr<RecordingResponder> call(const std::string& command,
                                           nlohmann::json args = nlohmann::json::object()) {
    return send(commands::command_table(), st_.get(), command, std::move(args));
  }
  // Returns a copy and lets go of the lock on return, so a test can compare the timer and then
  // send another command that needs the same lock.
  FocusState stored() {
    auto g = st_->focus.lock();
    return *g;
  }

  testing::TempDir dir_{"focuscmd"};
  FakeShell shell_;
  ManualClock clock_{kNow, 0};
  // Declared last so that it is destroyed first: the state is opened on the folder, the shell and
  // the clock above and must not outlive them.
  std::unique_ptr<AppState> st_;
};

// Walks one timer through get, start, pause, resume, a switch to a break, and reset. Each step
// starts from what the step before left, so the order of the rows matters and a row can't be moved
// or dropped without working out the times after it again.
TEST_F(FocusCommandsTest, ASessionThroughTheCommands) {
  {
    // The guard ends with this block, so the settings lock is free again before a command needs
    // it.
    auto g = st_->settings.lock();
    g->focusMinutes = 30;
    g->shortBreakMinutes = 4;
  }
  struct Step {
    const char* command;
    nlohmann::json args;
    int64_t advance_ms;  // before the call
    std::string want;
    size_t want_broadcasts;
  };
  // The advances add up: the start is at kNow + 1 s, the first pause 10 min later leaves 20 of 30
  // min, and the second pause a minute on changes nothing. The resume at kNow + 1 s + 12 min
  // therefore ends 20 min after that. The get 5 s later still shows 20 min remaining, because
  // remainingMs is the value stored at the resume and not a live countdown. The break then starts
  // at kNow + 6 s + 12 min and takes its 4 min from the settings, since a null `minutes` counts as
  // not given.
  const Step steps[] = {
      {"focus_get", nlohmann::json::object(), 0,
       timer_json("idle", false, std::nullopt, 30 * kMin, 30 * kMin, std::nullopt, 0, "focus"), 0},
      {"focus_start",
       {{"phase", "focus"}},
       1000,
       timer_json("focus", true, kNow + 1000 + 30 * kMin, 30 * kMin, 30 * kMin, kNow + 1000, 0,
                  "focus"),
       1},
      {"focus_pause", nlohmann::json::object(), 10 * kMin,
       timer_json("focus", false, std::nullopt, 20 * kMin, 30 * kMin, kNow + 1000, 0, "focus"), 1},
      {"focus_pause", nlohmann::json::object(), kMin,
       timer_json("focus", false, std::nullopt, 20 * kMin, 30 * kMin, kNow + 1000, 0, "focus"), 1},
      {"focus_resume", nlohmann::json::object(), kMin,
       timer_json("focus", true, kNow + 1000 + 12 * kMin + 20 * kMin, 20 * kMin, 30 * kMin,
                  kNow + 1000, 0, "focus"),
       1},
      {"focus_get", nlohmann::json::object(), 5000,
       timer_json("focus", true, kNow + 1000 + 12 * kMin + 20 * kMin, 20 * kMin, 30 * kMin,
                  kNow + 1000, 0, "focus"),
       0},
      {"focus_start",
       {{"phase", "short_break"}, {"minutes", nullptr}},
       0,
       timer_json("short_break", true, kNow + 6000 + 16 * kMin, 4 * kMin, 4 * kMin,
                  kNow + 6000 + 12 * kMin, 0, "focus"),
       1},
      {"focus_reset", nlohmann::json::object(), 0,
       timer_json("idle", false, std::nullopt, 30 * kMin, 30 * kMin, std::nullopt, 0, "focus"), 1},
      {"focus_resume", nlohmann::json::object(), 0,
       timer_json("idle", false, std::nullopt, 30 * kMin, 30 * kMin, std::nullopt, 0, "focus"), 1},
  };
  int i = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(i++) + " " + s.command);
    clock_.advance_ms(s.advance_ms);
    // Cleared after the clock moves and before the call, so the broadcasts counted below belong to
    // this command alone.
    shell_.clear_events();
    auto r = call(s.command, s.args);
    ASSERT_TRUE(r->resolved) << r->rejected.value_or("");
    EXPECT_EQ(*r->resolved, s.want);
    // The two focus_get rows expect no broadcast. The other commands send one even when the timer
    // stays as it was, as in the second pause and the resume while idle.
    const auto ev = shell_.events_named(kEventFocusChanged);
    EXPECT_EQ(ev.size(), s.want_broadcasts);
    // The broadcast is the stored timer; the reply may show an idle timer's
    // next length instead.
    for (const auto& e : ev) EXPECT_EQ(e.payload, write_focus_state(stored()));
  }
}

// Unknown phase text runs as focus, and minutes outside 1 to 240 are pulled to the nearer end: 500
// becomes 240, while 0 and -9 become 1. Without minutes the default settings give 25 for focus and
// 15 for a long break.
TEST_F(FocusCommandsTest, StartTakesAnyPhaseTextAndClampsTheMinutes) {
  struct Case {
    nlohmann::json args;
    const char* want_phase;
    int64_t want_minutes;
  };
  const Case cases[] = {
      {{{"phase", "pomodoro"}}, "focus", 25},
      {{{"phase", "long_break"}}, "long_break", 15},
      {{{"phase", "focus"}, {"minutes", 0}}, "focus", 1},
      {{{"phase", "focus"}, {"minutes", 500}}, "focus", 240},
      {{{"phase", "short_break"}, {"minutes", -9}}, "short_break", 1},
      {{{"phase", "short_break"}, {"minutes", 12}}, "short_break", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto r = call("focus_start", c.args);
    ASSERT_TRUE(r->resolved) << r->rejected.value_or("");
    const auto j = nlohmann::json::parse(*r->resolved);
    EXPECT_EQ(j["phase"], c.want_phase);
    EXPECT_EQ(j["durationMs"], c.want_minutes * kMin);
    // The clock isn't moved in this test, so each start counts from kNow although a phase from the
    // row before is still running.
    EXPECT_EQ(j["endsAt"], kNow + c.want_minutes * kMin);
  }
}

// An argument of the wrong type is refused, not converted, unlike a whole number out of range,
// which is clamped. The refusal has to come before the timer is touched or anything is broadcast.
TEST_F(FocusCommandsTest, BadArgumentsChangeNothing) {
  struct Case {
    nlohmann::json args;
    std::string want_prefix;
  };
  const std::string phase_err = "invalid args `phase` for command `focus_start`: ";
  const std::string minutes_err = "invalid args `minutes` for command `focus_start`: ";
  // A missing phase is reported even when minutes are valid. For minutes, text, a fraction and
  // 9223372036854775808 are refused; the last is 2^63, one more than int64_t can hold, so it must
  // not wrap to a negative number and end up clamped to 1.
  const Case cases[] = {
      {nlohmann::json::object(), phase_err + "command focus_start missing required key phase"},
      {{{"minutes", 5}}, phase_err + "command focus_start missing required key phase"},
      {{{"phase", nullptr}}, phase_err},
      {{{"phase", 3}}, phase_err},
      {{{"phase", "focus"}, {"minutes", "5"}}, minutes_err},
      {{{"phase", "focus"}, {"minutes", 15.5}}, minutes_err},
      {{{"phase", "focus"}, {"minutes", 9223372036854775808ull}}, minutes_err},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    shell_.clear_events();
    auto r = call("focus_start", c.args);
    ASSERT_TRUE(r->rejected);
    // Just the start of the text is compared, which leaves the wording after the prefix free for
    // wrong types. substr copes with a reply shorter than the prefix: it returns what there is and
    // the comparison fails.
    EXPECT_EQ(r->rejected->substr(0, c.want_prefix.size()), c.want_prefix);
    EXPECT_EQ(stored(), focus_state_default());
    EXPECT_TRUE(shell_.events().empty());
  }
}

// A reset ends the break but not the cycle: the count of 3 stays, the next phase goes back to
// focus, and the reply shows the focus length from the settings, 50 min.
TEST_F(FocusCommandsTest, ResetDuringALongBreakKeepsTheCycle) {
  {
    auto g = st_->settings.lock();
    g->focusMinutes = 50;
  }
  {
    // Seeds the count and the offered phase directly, which spares the test running the earlier
    // phases. The start that follows leaves the count alone, so the 3 must still be there after
    // the reset.
    auto g = st_->focus.lock();
    g->completedInCycle = 3;
    g->nextPhase = FocusPhase::LongBreak;
  }
  ASSERT_TRUE(call("focus_start", {{"phase", "long_break"}})->resolved);
  clock_.advance_ms(3 * kMin);
  auto r = call("focus_reset");
  ASSERT_TRUE(r->resolved);
  EXPECT_EQ(*r->resolved, timer_json("idle", false, std::nullopt, 50 * kMin, 50 * kMin,
                                     std::nullopt, 3, "focus"));
}

// A 1 min phase paused 63 s after its start would have -3 s left; the pause stores 0 instead.
// Resuming adds that 0 to the current time, so the phase is running again with its end at this
// very moment.
TEST_F(FocusCommandsTest, PausingAfterTheEndStoresZeroAndResumeEndsAtOnce) {
  ASSERT_TRUE(call("focus_start", {{"phase", "focus"}, {"minutes", 1}})->resolved);
  clock_.advance_ms(kMin + 3000);
  // The responder returned by call is a temporary that lives to the end of this statement, so its
  // text has to be parsed here and not kept by reference.
  auto paused = nlohmann::json::parse(*call("focus_pause")->resolved);
  EXPECT_EQ(paused["remainingMs"], 0);
  EXPECT_EQ(paused["running"], false);
  clock_.advance_ms(kMin);
  auto resumed = nlohmann::json::parse(*call("focus_resume")->resolved);
  EXPECT_EQ(resumed["endsAt"], clock_.wall_ms());
}

// Without a state the focus commands reject with a text that names the command. The phase argument
// goes to all five so that focus_start can't be refused for a missing key instead. dnd_open_setup
// needs no state and still resolves.
TEST_F(FocusCommandsTest, BeforeSetupTheFocusCommandsAreRefused) {
  for (const char* name :
       {"focus_get", "focus_start", "focus_pause", "focus_resume", "focus_reset"}) {
    auto r = send(commands::command_table(), nullptr, name, {{"phase", "focus"}});
    ASSERT_TRUE(r->rejected) << name;
    EXPECT_EQ(*r->rejected, commands::missing_state_text(name));
  }
  auto r = send(commands::command_table(), nullptr, "dnd_open_setup");
  EXPECT_EQ(r->resolved, "null");
}

TEST_F(FocusCommandsTest, OpenSetupDoesNothing) {
  auto r = call("dnd_open_setup");
  EXPECT_EQ(r->resolved, "null");
  EXPECT_TRUE(shell_.events().empty());
  EXPECT_EQ(stored(), focus_state_default());
}

// ---- do-not-disturb, against a stand-in gsettings ----

// Logs its arguments; exits with the status in the file "rc" (0 without
// it) and prints the file "out" when there is one.
const char* kFakeGsettings = R"sh(d="$(dirname "$0")"
echo "$*" >> "$d/log"
if [ -e "$d/out" ]; then cat "$d/out"; fi
if [ -e "$d/rc" ]; then exit "$(cat "$d/rc")"; fi
exit 0
)sh";

const std::string kGet = "get org.gnome.desktop.notifications show-banners";
const std::string kSetOff = "set org.gnome.desktop.notifications show-banners false";
const std::string kSetOn = "set org.gnome.desktop.notifications show-banners true";

// PATH holds only the stand-in's folder while these tests run.
class DndCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gsettings_.install(kFakeGsettings, /*alone=*/true));
    commands::register_focus_commands(table_, 0ms);
  }
  void TearDown() override {
    EXPECT_TRUE(wait_banner_threads());
    fs::remove(bin_ / "rc");
    gsettings_.uninstall();
  }

  std::vector<std::string> log() const { return gsettings_.log(); }

  testing::GsettingsStandIn gsettings_{"dndcmd"};
  // A reference to what gsettings_ returns, so gsettings_ has to be declared, and thus built,
  // before it.
  const fs::path& bin_ = gsettings_.dir();
  CommandTable table_;
};

// Readiness follows from the exit status and not from what is printed: "true", "false" and no
// output are ready alike, while exit status 1 or a missing program gives the unsupported message.
TEST_F(DndCommandsTest, StatusSaysWhetherTheSwitchCanBeReached) {
  struct Case {
    const char* name;
    std::optional<std::string> rc;
    std::optional<std::string> out;
    bool installed;
    bool ready;
  };
  const Case cases[] = {
      {"answers true", std::nullopt, "true\n", true, true},
      {"answers false", std::nullopt, "false\n", true, true},
      {"answers nothing", std::nullopt, std::nullopt, true, true},
      {"no such schema", "1", "No such schema\n", true, false},
      {"not installed", std::nullopt, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(bin_ / "rc");
    fs::remove(bin_ / "out");
    fs::remove(bin_ / "log");
    if (c.rc) write_file(bin_ / "rc", *c.rc);
    if (c.out) write_file(bin_ / "out", *c.out);
    ::setenv("PATH", (c.installed ? bin_ : bin_ / "nowhere").c_str(), 1);

    auto r = send(table_, nullptr, "dnd_status");
    ASSERT_TRUE(r->resolved);
    EXPECT_EQ(*r->resolved,
              c.ready ? "{\"state\":\"ready\",\"message\":\"Ivlora hides notification banners "
                        "while you focus.\"}"
                      : "{\"state\":\"unsupported\",\"message\":\"Available on GNOME desktops. "
                        "Turn on Do Not Disturb from your desktop's menu.\"}");
    // With PATH pointing to a folder without the program nothing can run, so there is no log to
    // read in that row.
    if (c.installed) {
      EXPECT_EQ(log(), std::vector<std::string>{kGet});
    }
  }
}

TEST_F(DndCommandsTest, TestSwitchesOffThenBackOn) {
  auto r = send(table_, nullptr, "dnd_test");
  EXPECT_EQ(r->resolved, "null");
  // The reply can come before the banners are switched back on, which happens on a banner thread.
  // Reading the log without this wait could miss the second line.
  ASSERT_TRUE(wait_banner_threads());
  EXPECT_EQ(log(), (std::vector<std::string>{kSetOff, kSetOn}));
}

TEST_F(DndCommandsTest, TestLeavesTheBannersOffWhileAFocusPhaseHoldsThem) {
  // Set by hand to stand for a focus phase that holds the banners off. The test still switches
  // them off, but the restore finds the flag set and leaves them so.
  banners_off.store(true);
  auto r = send(table_, nullptr, "dnd_test");
  EXPECT_EQ(r->resolved, "null");
  ASSERT_TRUE(wait_banner_threads());
  EXPECT_EQ(log(), std::vector<std::string>{kSetOff});
}

// The focus commands carry the banners with them when focusDnd is on: off for
// a focus phase, paused or not; on again for a break, a reset, or when
// focusDnd is off.
TEST_F(DndCommandsTest, FocusCommandsSwitchTheBannersWithTheFocusPhase) {
  FakeShell shell;
  ManualClock clock{kNow, 0};
  // The shell and the clock are declared before the state that uses them, so they are still there
  // when it is destroyed.
  AppState st(bin_, db::Connection{}, Settings{}, shell, clock);
  st.settings.lock()->focusDnd = true;
  struct Step {
    const char* command;
    nlohmann::json args;
    std::vector<std::string> want_runs;  // "gsettings" runs this step caused
  };
  // gsettings runs on a change and not on every command. Pause, resume and a second focus start
  // find the banners off already and cause no run; the break turns them on, and the long break
  // after the reset finds them on and causes none.
  const Step steps[] = {
      {"focus_start", {{"phase", "focus"}}, {kSetOff}},
      {"focus_pause", nlohmann::json::object(), {}},
      {"focus_resume", nlohmann::json::object(), {}},
      {"focus_start", {{"phase", "focus"}, {"minutes", 5}}, {}},
      {"focus_start", {{"phase", "short_break"}}, {kSetOn}},
      {"focus_start", {{"phase", "pomodoro"}}, {kSetOff}},
      {"focus_reset", nlohmann::json::object(), {kSetOn}},
      {"focus_start", {{"phase", "long_break"}}, {}},
  };
  std::vector<std::string> want;
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.command) + " " + s.args.dump());
    ASSERT_TRUE(send(commands::command_table(), &st, s.command, s.args)->resolved);
    ASSERT_TRUE(wait_banner_threads());
    // The log isn't cleared between steps, so the expectation grows with it. This also shows a run
    // that came late or twice, in whichever step it turns up.
    want.insert(want.end(), s.want_runs.begin(), s.want_runs.end());
    EXPECT_EQ(log(), want);
  }

  // With focusDnd off a focus phase leaves the banners alone.
  st.settings.lock()->focusDnd = false;
  // The steps end in a long break with the banners on, so a focus start would switch them off if
  // focusDnd were still set. The log must stay as it was.
  ASSERT_TRUE(send(commands::command_table(), &st, "focus_start", {{"phase", "focus"}})->resolved);
  ASSERT_TRUE(wait_banner_threads());
  EXPECT_EQ(log(), want);
  EXPECT_FALSE(banners_off.load());
  EXPECT_TRUE(shell.events_named(kEventDndFailed).empty());
}

TEST_F(DndCommandsTest, AFailingTestAnswersTheErrorAndStartsNoRestore) {
  write_file(bin_ / "rc", "1");
  auto r = send(table_, nullptr, "dnd_test");
  EXPECT_EQ(r->rejected, kDndFailedText);
  ASSERT_TRUE(wait_banner_threads());
  EXPECT_EQ(log(), std::vector<std::string>{kSetOff});

  ::setenv("PATH", (bin_ / "nowhere").c_str(), 1);
  // With no program to be found the reply is the same text as for a program that fails.
  r = send(table_, nullptr, "dnd_test");
  EXPECT_EQ(r->rejected, kDndFailedText);
}

}  // namespace
}  // namespace ivlora
