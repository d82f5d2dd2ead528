/*
 * Checks how a window's rectangle becomes an anchor, which is one edge and one margin for each
 * axis, and how the anchor becomes a position again. A window that lies wholly on its monitor must
 * survive the round trip unchanged.
 */
#include "shell/gtk/layer_shell_geometry.h"

#include <gtest/gtest.h>

namespace ivlora::shell::gtk {
namespace {

TEST(LayerShellGeometry, AWindowKeepsToTheCornerItLiesNearest) {
  struct Case {
    const char* what;
    Box monitor;
    int x, y, width, height;
    LayerAnchor anchor;
  };
  const Box full_hd{0, 0, 1920, 1080};
  // A second monitor to the right of the first, lower down.
  const Box second{1920, 200, 1280, 1024};
  // An anchor reads left, top, horizontal margin, vertical margin. The first card has 1562 free on
  // its left and 1920 - 1562 - 356 = 2 on its right, so it takes the right edge with margin 2. The
  // centred timer has 844 on both sides, and the tie goes to the left. A negative margin becomes
  // 0, as for the window at -100.
  const Case cases[] = {
      {"a card at the top right", full_hd, 1562, 2, 356, 200, {false, true, 2, 2}},
      {"a card at the bottom left", full_hd, 2, 878, 356, 200, {true, false, 2, 2}},
      {"a card at the bottom right, margins 40", full_hd, 1524, 818, 356, 240,
       {false, false, 40, 22}},
      {"the timer at the top centre", full_hd, 844, 14, 232, 60, {true, true, 844, 14}},
      {"the timer dragged low and right", full_hd, 1500, 900, 232, 60, {false, false, 188, 120}},
      {"on the second monitor", second, 3200 - 356 - 2, 202, 356, 80, {false, true, 2, 2}},
      {"half off the left edge", full_hd, -100, 500, 232, 60, {true, true, 0, 500}},
      {"beyond the bottom edge", full_hd, 600, 1070, 232, 60, {true, false, 600, 0}},
  };
  for (const auto& c : cases) {
    const LayerAnchor got = anchor_near(c.monitor, c.x, c.y, c.width, c.height);
    EXPECT_EQ(got, c.anchor) << c.what;
    const auto [x, y] = anchored_position(c.monitor, got, c.width, c.height);
    // On the monitor, the window stays where it was asked to be.
    if (c.x >= c.monitor.x && c.y >= c.monitor.y && c.x + c.width <= c.monitor.x + c.monitor.width &&
        c.y + c.height <= c.monitor.y + c.monitor.height) {
      EXPECT_EQ(x, c.x) << c.what;
      EXPECT_EQ(y, c.y) << c.what;
    }
  }
}

TEST(LayerShellGeometry, AWindowAnchoredLowGrowsUpwards) {
  const Box full_hd{0, 0, 1920, 1080};
  const LayerAnchor a = anchor_near(full_hd, 1562, 878, 356, 200);
  // The bottom margin is 1080 - 878 - 200 = 2. At height 400 the top moves to 1080 - 2 - 400 =
  // 678, and the lower edge stays at 1078.
  EXPECT_EQ(anchored_position(full_hd, a, 356, 200), std::make_pair(1562, 878));
  EXPECT_EQ(anchored_position(full_hd, a, 356, 400), std::make_pair(1562, 678));
}

}  // namespace
}  // namespace ivlora::shell::gtk
