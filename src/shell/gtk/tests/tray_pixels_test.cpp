#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/gtk/tray_gtk.h"

using ivlora::shell::gtk::argb_pixels;

// Hosts read the icon as ARGB bytes; a swapped channel shows a wrongly
// coloured or invisible icon, and a row's padding must not shift the rows.
TEST(TrayPixels, RgbaRowsWithPaddingBecomeArgb) {
  // 2 x 2, RGBA, each row padded to 12 bytes.
  const std::vector<uint8_t> rgba = {
      1, 2, 3, 4,     5, 6, 7, 8,     0xEE, 0xEE, 0xEE, 0xEE,  //
      9, 10, 11, 12,  13, 14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE,
  };
  const std::vector<uint8_t> want = {4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, 16, 13, 14, 15};
  EXPECT_EQ(argb_pixels(rgba.data(), 2, 2, 12, true), want);
}

TEST(TrayPixels, RgbIsOpaque) {
  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 0, 0};  // 2 x 1, row padded to 8
  const std::vector<uint8_t> want = {255, 1, 2, 3, 255, 4, 5, 6};
  EXPECT_EQ(argb_pixels(rgb.data(), 2, 1, 8, false), want);
}

TEST(TrayPixels, EmptyPictureGivesNoPixels) {
  const uint8_t none[1] = {0};
  EXPECT_TRUE(argb_pixels(none, 0, 5, 0, true).empty());
}
