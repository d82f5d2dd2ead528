#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "shell/gtk/whole_frame.h"

using ivlora::shell::gtk::WholeFrame;

namespace {

// A frame of `w` × `h` device pixels, opaque except the columns in
// `clear_columns`, at `scale` device pixels per logical one.
cairo_surface_t* frame_with(int w, int h, std::vector<int> clear_columns, double scale = 1) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(s);
  auto* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) row[x] = 0xff336699;
    for (int x : clear_columns) row[x] = 0;
  }
  cairo_surface_mark_dirty(s);
  cairo_surface_set_device_scale(s, scale, scale);
  return s;
}

bool opaque_under(const WholeFrame& f, cairo_rectangle_int_t r) {
  cairo_region_t* region = cairo_region_create_rectangle(&r);
  const bool opaque = f.opaque_under(region);
  cairo_region_destroy(region);
  return opaque;
}

uint32_t pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                      y * cairo_image_surface_get_stride(s));
  return row[x];
}

}  // namespace

// A change counts as opaque only when every pixel within two of it is: a
// transparent pixel there would be blended by the view, not replaced.
TEST(WholeFrame, ChangeIsOpaqueOnlyWithItsMarginInsideOpaquePixels) {
  const std::vector<std::tuple<const char*, cairo_rectangle_int_t, bool>> cases = {
      {"well inside", {2, 2, 3, 3}, true},
      {"margin reaches the last opaque column", {5, 2, 1, 1}, true},
      {"margin reaches the clear column", {6, 2, 1, 1}, false},
      {"on the clear column", {8, 2, 1, 1}, false},
      {"margin leaves the frame", {0, 2, 1, 1}, false},
      {"beyond the frame", {9, 9, 4, 4}, false},
  };
  WholeFrame f;
  f.keep(frame_with(10, 10, {8}));
  for (const auto& [what, r, want] : cases) EXPECT_EQ(opaque_under(f, r), want) << what;
}

TEST(WholeFrame, ScaledFrameIsReadInDevicePixels) {
  WholeFrame f;
  // Two device pixels a logical one: a change at 5 with its margin covers
  // device columns 6 to 15, and 15 is clear (read as logical pixels, it
  // would cover only 3 to 7).
  f.keep(frame_with(20, 20, {15}, 2));
  EXPECT_TRUE(opaque_under(f, {3, 3, 1, 1}));
  EXPECT_FALSE(opaque_under(f, {5, 3, 1, 1}));
}

TEST(WholeFrame, WithoutFrameNothingIsOpaque) {
  WholeFrame f;
  EXPECT_TRUE(f.empty());
  EXPECT_FALSE(opaque_under(f, {2, 2, 1, 1}));
  f.keep(frame_with(10, 10, {}));
  EXPECT_TRUE(opaque_under(f, {2, 2, 1, 1}));
  f.forget();
  EXPECT_TRUE(f.empty());
  EXPECT_FALSE(opaque_under(f, {2, 2, 1, 1}));
}

// The frame replaces the view's picture except where the view's own is
// newer; a new frame is newer everywhere again.
TEST(WholeFrame, PaintsOverTheViewExceptWhereTheViewIsNewer) {
  WholeFrame f;
  f.keep(frame_with(4, 4, {}));
  const cairo_rectangle_int_t left{0, 0, 2, 4};
  cairo_region_t* newer = cairo_region_create_rectangle(&left);
  f.mark_fresh(newer);
  cairo_region_destroy(newer);
  cairo_surface_t* view = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  const auto paint = [&] {
    cairo_t* cr = cairo_create(view);
    cairo_set_source_rgba(cr, 0, 0, 1, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    f.paint(cr, 4, 4);
    cairo_destroy(cr);
  };
  paint();
  EXPECT_EQ(pixel(view, 0, 0), 0xff0000ffu);  // the view's own (blue)
  EXPECT_EQ(pixel(view, 3, 3), 0xff336699u);  // the frame

  f.keep(frame_with(4, 4, {}));
  paint();
  EXPECT_EQ(pixel(view, 0, 0), 0xff336699u);
  cairo_surface_destroy(view);
}
