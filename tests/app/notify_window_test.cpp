/*
 * Checks where the card window goes and when it is shown, raised or hidden, without a real
 * desktop. A table feeds monitors, corners, margins and heights straight to notify_window_geometry
 * and compares exact pixels. The fixture works one level up: it builds an AppState on a fake
 * shell, calls the window functions and compares the requests the fake window recorded, in order.
 * Delayed steps wait in a queue, so a test can change state between scheduling and running; one
 * test uses the real thread instead.
 */
#include "notify/notify_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <stdexcept>

#include "support/app_fixture.h"
#include "support/fake_shell.h"

namespace ivlora {
namespace {

using shell::Monitor;
using testing::FakeShell;
using testing::FakeWindow;

// Leaving out the last two arguments gives a zero work area, which the geometry treats as none
// reported.
Monitor make_monitor(int32_t x, int32_t y, uint32_t w, uint32_t h, double scale,
                     shell::PhysicalPosition work_pos = {}, shell::PhysicalSize work = {}) {
  Monitor m;
  m.position = {x, y};
  m.size = {w, h};
  m.work_position = work_pos;
  m.work_size = work;
  m.scale = scale;
  return m;
}

// ---- pure geometry ----

struct GeometryCase {
  const char* name;
  Monitor mon;
  const char* position;
  int64_t margin_x;
  int64_t margin_y;
  // Height and margins are logical pixels, while want is physical: a height of 80 at scale 2 wants
  // 160.
  double height;
  NotifyGeometry want;
};

class NotifyGeometryTable : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(NotifyGeometryTable, PlacesWindow) {
  const auto& c = GetParam();
  EXPECT_EQ(notify_window_geometry(c.mon, c.position, c.margin_x, c.margin_y, c.height), c.want)
      << c.name;
}

// The wanted numbers rest on a logical width of 356 and on 18 being taken off each margin. A
// margin of 20 leaves 2, or 4 pixels at scale 2, so x is 3840 - 712 - 4 = 3124 and y is 27 + 4 =
// 31.
const Monitor kHiDpi = make_monitor(0, 0, 3840, 2160, 2.0, {0, 27}, {3840, 2133});
const Monitor kPlain = make_monitor(0, 0, 1920, 1080, 1.0, {0, 0}, {1920, 1080});
const Monitor kRightNoWork = make_monitor(1920, 0, 2560, 1440, 1.0);
// The height of 100 less two margins of 2 leaves 96, under the floor of 120. The window is then
// taller than the area, and a bottom corner gives y = 100 - 120 - 2 = -22.
const Monitor kShort = make_monitor(0, 0, 800, 100, 1.0, {0, 0}, {800, 100});
// Scale 1.01 brings out the rounding: 356 becomes 359.56 and so 360, and 120 becomes 121.2 and so
// 121.
const Monitor kShortOdd = make_monitor(0, 0, 800, 100, 1.01, {0, 0}, {800, 100});
const Monitor kQuarter = make_monitor(0, 0, 1920, 1080, 1.25, {0, 0}, {1920, 1080});

INSTANTIATE_TEST_SUITE_P(
    Cases, NotifyGeometryTable,
    ::testing::Values(
        // Scale 2 on a work area below a 27-pixel panel: 712 wide, 4-pixel margins.
        GeometryCase{"hidpi top-right", kHiDpi, "top-right", 20, 20, 80, {{712, 160}, {3124, 31}}},
        // Margins up to 18 put the window at the edge.
        GeometryCase{"margin 10 top-left", kPlain, "top-left", 10, 10, 200, {{356, 200}, {0, 0}}},
        // Margins beyond 400 count as 400.
        GeometryCase{"margin 500", kPlain, "top-right", 500, 500, 200, {{356, 200}, {1182, 382}}},
        GeometryCase{
            "negative margin", kPlain, "top-right", -30, -30, 200, {{356, 200}, {1564, 0}}},
        // Too tall for the area: the area less both margins.
        GeometryCase{
            "tall bottom-right", kPlain, "bottom-right", 20, 20, 2000, {{356, 1076}, {1562, 2}}},
        // Below 80 logical pixels asks for 80.
        GeometryCase{"short content", kPlain, "top-right", 20, 20, 10, {{356, 80}, {1562, 2}}},
        // No work area reported: the whole monitor.
        GeometryCase{
            "no work area", kRightNoWork, "bottom-left", 20, 20, 300, {{356, 300}, {1922, 1138}}},
        // A tiny area never caps below 120 logical pixels.
        GeometryCase{"tiny area", kShort, "bottom-right", 20, 20, 500, {{356, 120}, {442, -22}}},
        GeometryCase{
            "tiny area odd scale", kShortOdd, "top-left", 20, 20, 500, {{360, 121}, {2, 2}}},
        // Halves round away from zero: 2 x 1.25 = 2.5 gives 3.
        GeometryCase{
            "quarter scale", kQuarter, "top-right", 20, 20, 100, {{445, 125}, {1920 - 445 - 3, 3}}},
        // An unknown corner name counts as top and right.
        GeometryCase{"unknown corner", kPlain, "middle", 20, 20, 100, {{356, 100}, {1562, 2}}}),
    [](const auto& info) {
      // GoogleTest takes only letters, digits and underscores here, so "margin 10 top-left"
      // becomes "margin_10_top_left". Names must stay distinct after the replacement.
      std::string n = info.param.name;
      for (auto& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

TEST(NotifyGeometry, ExtremeValuesSaturate) {
  Monitor m = make_monitor(std::numeric_limits<int32_t>::max() - 10, 0, 4000000000u, 1080, 1.0);
  // The right edge lies far beyond int32_t, so x must stop at the maximum instead of wrapping. The
  // huge height is cut to 1080 - 2 - 2 = 1076, like that of any window too tall for its area.
  const auto g = notify_window_geometry(m, "top-right", 20, 20, 1e300);
  EXPECT_EQ(g.position.x, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(g.size.height, 1076u);
  const auto n = notify_window_geometry(kPlain, "top-right", 20, 20, std::nan(""));
  EXPECT_EQ(n.size.height, 80u);
}

// ---- window requests against a fake shell ----

class NotifyWindowTest : public ::testing::Test {
 protected:
  // Tests with a case table call this again for each case, besides the call GoogleTest makes, so
  // it also resets the failure flags and monitors that an earlier case may have changed.
  void SetUp() override {
    clock.set_unix(1750000000);
    sh.clear_events();
    sh.fail_cursor = false;
    sh.fail_primary = false;
    sh.monitors = {make_monitor(0, 0, 1920, 1080, 1.0, {0, 0}, {1920, 1080}),
                   make_monitor(1920, 0, 2560, 1440, 2.0, {1920, 0}, {2560, 1440})};
    st =
        std::make_unique<AppState>("/nonexistent", db::Connection{}, default_settings(), sh, clock);
    win = testing::build_hidden_window(sh, "notify");
    ASSERT_TRUE(win);
  }

  void set_settings(const std::function<void(Settings&)>& f) {
    auto g = st->settings.lock();
    f(*g);
  }

  // Puts cards straight into the shown list, without going through enqueue_cards. A height of 0
  // stands for a page that has reported none, and the window code then estimates one from the
  // number of cards.
  void show_cards(size_t n, double height = 0.0) {
    auto g = st->notify.lock();
    for (size_t i = 0; i < n; ++i) {
      NotifyCard c;
      c.key = "k" + std::to_string(i);
      c.kind = "info";
      g->shown.push_back(c);
    }
    g->layoutHeight = height;
  }

  FakeShell sh;
  ManualClock clock;
  std::unique_ptr<AppState> st;
  std::shared_ptr<FakeWindow> win;
};

TEST_F(NotifyWindowTest, MonitorChoice) {
  struct Case {
    const char* name;
    const char* monitor_setting;
    bool fail_cursor;
    bool fail_primary;
    bool window_has_monitor;
    std::vector<std::string> want_calls;
  };
  const Case cases[] = {
      {"primary", "primary", false, false, true, {"size 356x200", "position 1562,2"}},
      {"cursor on second", "cursor", false, false, true, {"size 712x400", "position 3764,4"}},
      {"cursor query fails", "cursor", true, false, true, {"size 356x200", "position 1562,2"}},
      {"primary fails: window's own",
       "primary",
       false,
       true,
       true,
       {"size 356x200", "position 1562,2"}},
      {"no monitor at all", "primary", false, true, false, {}},
  };
  for (const auto& c : cases) {
    SetUp();
    set_settings([&](Settings& s) { s.notificationMonitor = c.monitor_setting; });
    // This x lies on the second monitor, which starts at 1920. Its scale of 2 doubles the window
    // to 712 by 400, and x becomes 1920 + 2560 - 712 - 4 = 3764.
    sh.cursor = {2500, 100};
    sh.fail_cursor = c.fail_cursor;
    sh.fail_primary = c.fail_primary;
    if (!c.window_has_monitor) win->monitor.reset();
    place_notify_window(*st, 200);
    EXPECT_EQ(win->calls(), c.want_calls) << c.name;
  }
}

TEST_F(NotifyWindowTest, PlaceWithoutWindowDoesNothing) {
  (void)win->close();
  place_notify_window(*st, 200);  // must not crash or request anything
  EXPECT_EQ(win->calls(), std::vector<std::string>{"close"});
}

TEST_F(NotifyWindowTest, ShowLaterWaitsThenBringsUpTheWindow) {
  // Must exist before the step is scheduled, or the step would not land in this queue.
  DelayedStepQueue delays;
  show_cards(3);
  show_notify_later(*st);
  ASSERT_EQ(delays.delays(), std::vector<std::chrono::milliseconds>{kShowNotifyDelay});
  EXPECT_TRUE(win->calls().empty());
  delays.run_all();
  // Three cards and no reported height: 3 x 132 + 40.
  EXPECT_EQ(win->calls(),
            (std::vector<std::string>{"size 356x436", "position 1562,2", "above", "show"}));
  ASSERT_EQ(sh.events_named(kEventNotifyChanged).size(), 1u);
  EXPECT_EQ(sh.events_named(kEventNotifyChanged)[0].target, "notify");
}

// The fallback acts only when a card is shown and the window is not known to be visible. Without a
// reported height, one card gives 1 x 132 + 40 = 172.
TEST_F(NotifyWindowTest, ShowFallbackCases) {
  struct Case {
    const char* name;
    size_t cards;
    double height;
    bool visible;
    bool fail_visibility;
    std::vector<std::string> want_calls;
  };
  const Case cases[] = {
      {"reported height wins",
       2,
       300,
       false,
       false,
       {"size 356x300", "position 1562,2", "above", "show"}},
      {"page already showed it", 2, 300, true, false, {}},
      {"no card left", 0, 300, false, false, {}},
      {"visibility unknown counts as hidden",
       1,
       0,
       false,
       true,
       {"size 356x172", "position 1562,2", "above", "show"}},
  };
  for (const auto& c : cases) {
    SetUp();
    show_cards(c.cards, c.height);
    win->visible = c.visible;
    win->fail_visibility = c.fail_visibility;
    show_notify_fallback(*st);
    EXPECT_EQ(win->calls(), c.want_calls) << c.name;
    EXPECT_EQ(sh.events_named(kEventNotifyChanged).size(), c.want_calls.empty() ? 0u : 1u)
        << c.name;
  }
}

// Whether to hide is decided when the step runs, not when it is scheduled. Otherwise a card
// arriving during the delay would vanish with the window.
TEST_F(NotifyWindowTest, HideLaterKeepsWindowWhenACardArrived) {
  DelayedStepQueue delays;
  win->visible = true;
  hide_notify_later(*st);
  ASSERT_EQ(delays.delays(), std::vector<std::chrono::milliseconds>{kHideNotifyDelay});
  show_cards(1);  // arrives during the 200 ms
  delays.run_all();
  EXPECT_TRUE(win->calls().empty());

  {
    auto g = st->notify.lock();
    g->shown.clear();
  }
  hide_notify_later(*st);
  delays.run_all();
  EXPECT_EQ(win->calls(), std::vector<std::string>{"hide"});
}

// A delayed step runs on a detached thread of its own: a step that throws
// must end that step, not the program.
TEST(DelayedSteps, AThrowingStepDoesNotEndTheProgram) {
  // This style runs the test binary afresh for the child process, which suits a body that starts
  // threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An exception leaving the thread would call std::terminate and abort the child, so exit code 0
  // shows that it was caught. The pattern also requires "boom" on stderr, so the message must be
  // reported.
  EXPECT_EXIT(
      {
        set_delayed_runner(nullptr);  // the real thread
        std::promise<void> gone;
        auto done = gone.get_future();
        // Set when the thread lets go of the step, which it does only when
        // it was not stopped by the exception.
        struct Signal {
          std::promise<void>* p = nullptr;
          // Runs when the last shared pointer goes. The test therefore drops its own copy before
          // waiting; if it kept it, the wait would not return.
          ~Signal() {
            if (p) p->set_value();
          }
        };
        auto signal = std::make_shared<Signal>();
        signal->p = &gone;
        run_later(std::chrono::milliseconds(0), [signal] { throw std::runtime_error("boom"); });
        signal.reset();
        done.wait();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "boom");
}

// The list is complete, so raising makes no request beyond these two.
TEST_F(NotifyWindowTest, RaiseNeverFocuses) {
  raise_notify_window(*win);
  EXPECT_EQ(win->calls(), (std::vector<std::string>{"above", "show"}));
  EXPECT_FALSE(win->focused);
}

}  // namespace
}  // namespace ivlora
