#include "state/state.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "support/fake_shell.h"

namespace ivlora {
namespace {

using testing::FakeShell;
using Wait = WakeChannel::WaitResult;

// Long enough never to run out in a passing test; a broken channel shows as
// a test that hangs this long instead of one that fails at once.
constexpr int64_t kLongWaitMs = 60'000;

class StateTest : public ::testing::Test {
 protected:
  FakeShell shell_;
  ManualClock clock_{1'750'000'000'000};
  AppState st_{"/nonexistent", db::Connection{}, default_settings(), shell_, clock_};

  // What start_scheduler does with the sending end: replaces what is there.
  std::shared_ptr<WakeChannel> install_channel() {
    auto ch = std::make_shared<WakeChannel>();
    auto g = st_.scheduler_wake.lock();
    *g = std::make_unique<WakeSender>(ch);
    return ch;
  }
};

TEST_F(StateTest, WakeBeforeTheSchedulerExistsDoesNothing) {
  wake_scheduler(st_);
  wake_scheduler(st_);
  EXPECT_FALSE(holds_state_lock());
  // A channel installed afterwards has no wake waiting from before.
  auto ch = install_channel();
  EXPECT_FALSE(ch->take_pending());
  EXPECT_EQ(ch->wait_for(0), Wait::Timeout);
}

TEST_F(StateTest, SeveralWakesBeforeAWaitAreOnePass) {
  auto ch = install_channel();
  for (int i = 0; i < 5; ++i) wake_scheduler(st_);
  EXPECT_EQ(ch->wait_for(kLongWaitMs), Wait::Woken);
  EXPECT_EQ(ch->wait_for(0), Wait::Timeout);
  EXPECT_FALSE(ch->take_pending());
}

// A wake sent from another thread ends a wait that is under way. (How many
// of several such wakes one pass takes depends on when the receiver gets to
// them; those already waiting when it does are one pass, as above.)
TEST_F(StateTest, AWakeEndsAWaitUnderWay) {
  auto ch = install_channel();
  std::thread scheduler([&] { EXPECT_EQ(ch->wait_for(kLongWaitMs), Wait::Woken); });
  wake_scheduler(st_);
  scheduler.join();
}

TEST_F(StateTest, DroppingTheSenderEndsTheReceiver) {
  auto ch = install_channel();
  std::thread scheduler([&] { EXPECT_EQ(ch->wait_for(kLongWaitMs), Wait::Closed); });
  {
    auto g = st_.scheduler_wake.lock();
    g->reset();
  }
  scheduler.join();
  EXPECT_EQ(ch->wait_for(kLongWaitMs), Wait::Closed);  // and stays closed
}

TEST_F(StateTest, ReplacingTheSenderEndsTheOldReceiverOnly) {
  auto old_ch = install_channel();
  wake_scheduler(st_);  // still waiting to be taken when the sender goes
  auto new_ch = install_channel();
  // The old receiver takes what was sent to it, then learns it has ended.
  EXPECT_EQ(old_ch->wait_for(kLongWaitMs), Wait::Woken);
  EXPECT_EQ(old_ch->wait_for(kLongWaitMs), Wait::Closed);
  // Wakes now reach the new one.
  EXPECT_EQ(new_ch->wait_for(0), Wait::Timeout);
  wake_scheduler(st_);
  EXPECT_EQ(new_ch->wait_for(kLongWaitMs), Wait::Woken);
  EXPECT_FALSE(old_ch->take_pending());
}

TEST_F(StateTest, SettingsSnapshotIsNeverAMixture) {
  Settings a = default_settings();
  Settings b = default_settings();
  b.theme = "a much longer theme name than the default one, so a torn copy would show";
  b.quietStart = "23:15";
  b.quietEnd = "06:45";
  b.snoozeOptions = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  b.workingDays = {5, 6};
  b.pausedUntil = 1'800'000'000;
  b.soundVolume = 0.25;

  constexpr int kRounds = 20000;
  std::thread writer([&] {
    for (int i = 0; i < kRounds; ++i) {
      auto g = st_.settings.lock();
      *g = (i % 2 == 0) ? b : a;
    }
  });
  int mixtures = 0;
  for (int i = 0; i < kRounds; ++i) {
    const Settings s = settings_snapshot(st_);
    if (!(s == a) && !(s == b)) ++mixtures;
  }
  writer.join();
  EXPECT_EQ(mixtures, 0);
  EXPECT_FALSE(holds_state_lock());
}

TEST_F(StateTest, LockBookkeeping) {
  EXPECT_FALSE(holds_state_lock());
  {
    auto g = st_.settings.lock();
    EXPECT_TRUE(holds_state_lock());
    auto moved = std::move(g);  // counted once, released once
    EXPECT_TRUE(holds_state_lock());
  }
  EXPECT_FALSE(holds_state_lock());
  // Another thread's lock is not this thread's.
  auto g = st_.focus.lock();
  bool other_holds = true;
  std::thread([&] { other_holds = holds_state_lock(); }).join();
  EXPECT_FALSE(other_holds);
}

}  // namespace
}  // namespace ivlora
