// A transparent window changes size only together with a whole frame of its
// page at the new size.
//
// The card window grows when cards come in. Sized at once, it showed for a
// frame or several what its page had drawn for the old size: the new
// header over black or an empty canvas, the old frame stretched, a strip of
// a card, as the X server, the window manager, the toolkit and the web
// process each caught up with the new size in their own time. So a window
// on screen that is asked for another size keeps showing the picture it had
// (read back from the X server), lays its view out at the new size out of
// sight, and waits for a whole frame of its page at that size. Only then
// does it ask for its new size and place, in one request, still showing the
// old picture, cut to its old box while it grows downwards (which hides
// what the window manager's frame shows of itself in the new part); once
// the window manager reports the new size, the new shape and the new frame
// (as the window's X background, filled in at once) replace it together.
//
// Where nothing composites, the X server itself composites a window whose
// visual has an alpha channel, and fills such a window that grew with what
// the screen showed there rather than with its background picture. So there
// the window takes the screen's own visual; the page draws its opaque
// variant there anyway.
#include <utility>

#include "shell/gtk/gtk_window.h"
#include "shell/gtk/x_background.h"

namespace ivlora::shell::gtk {

namespace {

// The longest a size change waits for its frame before it is made anyway.
constexpr guint kResizeHoldLimitMs = 1000;

}  // namespace

// The view and its page take the size the window will have, while the window
// itself keeps its own until a frame at that size is there.
void GtkWin::lay_out_for_frame(int width, int height) {
  gtk_widget_get_preferred_size(win_, nullptr, nullptr);
  GtkAllocation a{0, 0, width, height};
  gtk_widget_size_allocate(win_, &a);
}

bool GtkWin::resize_with_frame(int width, int height) {
  if (!spec_.transparent || !is_x11(gtk_widget_get_display(win_))) return false;
  if (pending_show_) {
    // Coming on screen: its first frame is awaited at the new size instead.
    size_ = {width, height};
    if (!spec_.resizable) pin_size(width, height);
    gtk_window_resize(GTK_WINDOW(win_), width, height);
    cut_to_content();
    lay_out_for_frame(width, height);
    request_frame();
    return true;
  }
  if (!gtk_widget_get_mapped(win_)) {
    // Hidden: the X window takes the size now, long before it maps, so the
    // window manager has it by then.
    if (GdkWindow* gw = gtk_widget_get_window(win_)) gdk_window_resize(gw, width, height);
    return false;
  }
  if (!resize_to_) {
    if (size_ == std::make_pair(width, height)) return false;
    // What the window shows now, as the X server holds it (the page may
    // already have handed the view a picture of its new content that the
    // toolkit has not drawn yet). Still showing the picture from before the
    // last change of size, the window goes on showing that.
    if (!held_) held_ = x_window_picture(gtk_widget_get_window(win_));
    awaited_size_.reset();
  }
  resize_to_ = std::make_pair(width, height);
  const unsigned serial = ++resize_serial_;
  lay_out_for_frame(width, height);
  request_frame();
  // A page that never draws at the new size must not keep the window from it.
  after(kResizeHoldLimitMs, [serial](GtkWin& w) {
    if (w.resize_to_ && w.resize_serial_ == serial) w.take_new_geometry();
  });
  return true;
}

void GtkWin::take_new_geometry() {
  if (!resize_to_) return;
  const auto [width, height] = *resize_to_;
  resize_to_.reset();
  const std::pair<int, int> old_size = size_;
  const std::optional<std::pair<int, int>> old_pos = last_pos_;
  const bool upwards = move_with_resize_ && old_pos &&
                       move_with_resize_->second + height == old_pos->second + old_size.second;
  if (!gtk_widget_get_mapped(win_)) {
    drop_held();
  } else if (held_) {
    // Until the window manager has given the window and its frame the new
    // size, the window goes on showing what it showed: the X server keeps
    // its pixels where they are on screen, and a window that grows
    // downwards stays cut to its old box, which hides what the window
    // manager's frame shows of itself in the new part meanwhile. Then the
    // whole new frame replaces it at once (show_new_picture).
    GdkWindow* gw = gtk_widget_get_window(win_);
    keep_x_contents(gw, upwards);
    if (!upwards) set_x_shape(gw, visible_box(old_size));
    awaited_size_ = std::make_pair(width, height);
    after(kResizeHoldLimitMs, [serial = resize_serial_](GtkWin& w) {
      if (w.resize_serial_ == serial && w.awaited_size_) w.show_new_picture();
    });
  }
  if (!spec_.resizable) pin_size(width, height);
  gtk_window_resize(GTK_WINDOW(win_), width, height);
  size_ = {width, height};
  if (move_with_resize_) {
    const auto [x, y] = *move_with_resize_;
    move_with_resize_.reset();
    move_to(x, y);
  }
  if (!awaited_size_) cut_to_content();
  settle_from_now();
  gtk_widget_queue_draw(GTK_WIDGET(view_));
}

// What of the window shows at `size`: its content where it is cut to it,
// else all of it.
cairo_rectangle_int_t GtkWin::visible_box(std::pair<int, int> size) const {
  if (see_through_ || !spec_.opaque_content) return {0, 0, size.first, size.second};
  const shell::Insets& in = *spec_.opaque_content;
  return {in.left, in.top, std::max(1, size.first - in.left - in.right),
          std::max(1, size.second - in.top - in.bottom)};
}

// The window has its new size: its new shape, and the new frame over all
// of it, in requests the X server carries out together. A window manager
// cuts its frame to the window's shape in its own time; a see-through
// window, clear where it grew, shows its new frame only once the window
// manager's frame is no longer cut to the old box (a few tries at most).
void GtkWin::show_new_picture(int tries) {
  GdkWindow* gw = gtk_widget_get_window(win_);
  if (gw && gtk_widget_get_mapped(win_)) {
    if (cut_ || !see_through_) {
      cut_to_content();  // the toolkit's shape, which also resets the X background
    } else {
      set_x_shape(gw, std::nullopt);
      if (tries > 0 && !x_frame_shows(gw, visible_box(size_))) {
        const unsigned serial = resize_serial_;
        after(kLookAgainMs / 2, [serial, tries](GtkWin& w) {
          if (w.resize_serial_ == serial && w.awaited_size_) w.show_new_picture(tries - 1);
        });
        return;
      }
    }
    if (!frame_.empty()) {
      set_x_background(frame_.surface());
      clear_x_window(gw);
    }
  }
  drop_held();
}

void GtkWin::drop_held() {
  awaited_size_.reset();
  if (!held_) return;
  cairo_surface_destroy(held_);
  held_ = nullptr;
  gtk_widget_queue_draw(GTK_WIDGET(view_));
}

// The X window took a size: at the one asked for, its new frame shows. A
// window manager may give the window its new size a moment before it grows
// the frame around it, or the other way round; the notice it sends itself
// (a synthetic one) comes after both.
void GtkWin::size_taken(int width, int height, bool from_window_manager) {
  if (!from_window_manager && window_manager_running(gtk_widget_get_screen(win_))) return;
  if (awaited_size_ && *awaited_size_ == std::make_pair(width, height)) show_new_picture();
}

// A frame is a picture of the page at the size the window shows it, or will
// show it once this frame is there; one rendered before the page learned
// that size is not.
bool GtkWin::frame_fits(cairo_surface_t* frame) const {
  if (cairo_surface_get_type(frame) != CAIRO_SURFACE_TYPE_IMAGE) return true;
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(frame, &sx, &sy);
  const int width = static_cast<int>(cairo_image_surface_get_width(frame) / sx + 0.5);
  const int height = static_cast<int>(cairo_image_surface_get_height(frame) / sy + 0.5);
  if (resize_to_ || pending_show_) {
    const auto want = resize_to_ ? *resize_to_ : size_;
    return width == want.first && height == want.second;
  }
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
  return width == a.width && height == a.height;
}

// A frame at the wrong size: the page lays out at the new one shortly (the
// toolkit may have laid the view out again at the window's own size meanwhile).
void GtkWin::look_again_at_size() {
  after(kLookAgainMs, [](GtkWin& w) {
    if (w.resize_to_) {
      GtkAllocation a;
      gtk_widget_get_allocation(GTK_WIDGET(w.view_), &a);
      if (a.width != w.resize_to_->first || a.height != w.resize_to_->second) {
        w.lay_out_for_frame(w.resize_to_->first, w.resize_to_->second);
      }
    }
    if (w.shown_or_coming()) w.request_frame();
  });
}

GdkVisual* GtkWin::wanted_visual() const {
  GdkScreen* screen = gtk_widget_get_screen(win_);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  if (!rgba || (is_x11(gtk_widget_get_display(win_)) && !gdk_screen_is_composited(screen))) {
    return gdk_screen_get_system_visual(screen);
  }
  return rgba;
}

void GtkWin::fit_visual() {
  if (visual_fits()) return;
  if (gtk_widget_get_realized(win_)) {
    if (gtk_widget_get_mapped(win_) || pending_show_) return;
    gtk_widget_unrealize(win_);  // realized again with the new visual when it shows
  }
  gtk_widget_set_visual(win_, wanted_visual());
}

bool GtkWin::see_through_possible() const {
  GdkVisual* v = gtk_widget_get_visual(win_);
  return gdk_screen_is_composited(gtk_widget_get_screen(win_)) && v &&
         gdk_visual_get_depth(v) == 32;
}

}  // namespace ivlora::shell::gtk
