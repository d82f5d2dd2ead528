// The last whole frame of a page in a transparent window, and where the
// view's own picture is newer than it. Pixels only: no widget, so the rules
// of which picture shows where are tested without a display.
#pragma once

#include <cairo.h>

namespace ivlora::shell::gtk {

class WholeFrame {
 public:
  WholeFrame() = default;
  ~WholeFrame() { forget(); }
  WholeFrame(const WholeFrame&) = delete;
  WholeFrame& operator=(const WholeFrame&) = delete;

  bool empty() const { return frame_ == nullptr; }
  cairo_surface_t* surface() const { return frame_; }

  // Takes `frame` (owned from now on) as the picture to show everywhere.
  void keep(cairo_surface_t* frame);
  // No frame, and nothing newer.
  void forget();

  // Whether `region` lies, with a margin, where the frame is opaque: a
  // change there has no transparent pixel for the view to blend.
  bool opaque_under(const cairo_region_t* region) const;
  // The view's own picture is newer than the frame in `region`.
  void mark_fresh(const cairo_region_t* region);
  // The view's own picture is newer somewhere.
  bool has_fresh() const { return fresh_ && !cairo_region_is_empty(fresh_); }

  // Paints the frame over a width × height view with `cr`'s operator,
  // leaving the view's own picture where it is newer.
  void paint(cairo_t* cr, int width, int height) const;

 private:
  cairo_surface_t* frame_ = nullptr;
  cairo_region_t* fresh_ = nullptr;
};

}  // namespace ivlora::shell::gtk
