// The shared test fixture itself: what its teardown must wait for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "support/app_fixture.h"

namespace ivlora {
namespace {

// The fixture driven by hand, as a test's own SetUp and TearDown drive it.
class HandDriven : public testing::AppFixture {
 public:
  void TestBody() override {}
  void start() { start_at(1748851200); }
  void finish() { TearDown(); }
  void spawn(std::function<void()> fn) { sh.spawn(std::move(fn)); }
  bool idle() { return sh.wait_idle(); }
};

// A task the fake shell still runs (a usage post on its way) uses the shell
// and the state: the teardown that frees them waits for it to end.
TEST(AppFixtureTest, TeardownWaitsForTheShellsTasks) {
  HandDriven f;
  ASSERT_NO_FATAL_FAILURE(f.start());
  std::atomic<bool> ended{false};
  f.spawn([&ended] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ended = true;
  });
  f.finish();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(f.idle());
}

}  // namespace
}  // namespace ivlora
