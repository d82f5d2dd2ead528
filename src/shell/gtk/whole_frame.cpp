/*
 * Holds one cairo image of the page plus a region where that image is out of date. A new frame
 * empties the region, marks then add to it, and painting draws the image only outside it. The
 * opacity test reads the image's pixels alone and ignores the region.
 */
#include "shell/gtk/whole_frame.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ivlora::shell::gtk {

void WholeFrame::keep(cairo_surface_t* frame) {
  // Runs first because the old region describes the old frame. It drops the held reference, so
  // `frame` must bring its own.
  forget();
  frame_ = frame;
}

void WholeFrame::forget() {
  if (frame_) cairo_surface_destroy(frame_);
  frame_ = nullptr;
  if (fresh_) cairo_region_destroy(fresh_);
  fresh_ = nullptr;
}

bool WholeFrame::opaque_under(const cairo_region_t* region) const {
  // Pixels just outside the change count too: an opaque part that goes
  // away beside a transparent one uncovers transparency.
  constexpr int kMargin = 2;
  if (!frame_ || !region || cairo_surface_get_type(frame_) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(frame_) != CAIRO_FORMAT_ARGB32) {
    return false;
  }
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(frame_);
  const unsigned char* data = cairo_image_surface_get_data(frame_);
  const int stride = cairo_image_surface_get_stride(frame_);
  const int width = cairo_image_surface_get_width(frame_);
  const int height = cairo_image_surface_get_height(frame_);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(frame_, &sx, &sy);
  if (!data) return false;
  for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    // Logical units become pixels, rounded outwards: at scale 2, x 10 and width 5 give pixels 16
    // up to 34.
    const int x0 = static_cast<int>(std::floor((r.x - kMargin) * sx));
    const int y0 = static_cast<int>(std::floor((r.y - kMargin) * sy));
    const int x1 = static_cast<int>(std::ceil((r.x + r.width + kMargin) * sx));
    const int y1 = static_cast<int>(std::ceil((r.y + r.height + kMargin) * sy));
    // The margin counts here too, so a change within 2 units of the frame's edge is reported as
    // not opaque.
    if (x0 < 0 || y0 < 0 || x1 > width || y1 > height) return false;
    for (int y = y0; y < y1; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = x0; x < x1; ++x) {
        if ((row[x] >> 24) != 0xff) return false;
      }
    }
  }
  return true;
}

void WholeFrame::mark_fresh(const cairo_region_t* region) {
  if (!fresh_) fresh_ = cairo_region_create();
  cairo_region_union(fresh_, region);
}

void WholeFrame::paint(cairo_t* cr, int width, int height) const {
  if (!frame_) return;
  if (fresh_) {
    const cairo_rectangle_int_t all{0, 0, width, height};
    cairo_region_t* older = cairo_region_create_rectangle(&all);
    cairo_region_subtract(older, fresh_);
    for (int i = 0, n = cairo_region_num_rectangles(older); i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(older, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_region_destroy(older);
    // With no older part left the path is empty, and the clip then lets nothing through. The clip
    // stays on `cr` after the return.
    cairo_clip(cr);
  }
  cairo_set_source_surface(cr, frame_, 0, 0);
  cairo_paint(cr);
}

}  // namespace ivlora::shell::gtk
