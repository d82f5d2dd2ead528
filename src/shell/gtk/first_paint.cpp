// A window's first picture on screen: a small (transparent) window comes
// on screen only once a whole frame of its page is there, as its X
// background, and is cut to its page's content where the screen does not
// composite; an opaque window shows its page's background colour, in the
// desktop's light or dark appearance, until its page has painted.
//
// A window that comes on screen shows its empty background (black without
// a compositing manager, an empty box with one) until the page's first
// frame in it arrives, a few hundred milliseconds later. So a transparent
// window asked to show first gets a whole frame of its page at the size it
// will have, rendered while it is still hidden; that frame becomes the X
// window's background, which the X server itself shows wherever the window
// comes on screen, before the toolkit has drawn anything; and only then is
// the window shown. Its first picture on screen is the page.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "shell/gtk/gtk_window.h"
#include "shell/gtk/x_background.h"

namespace ivlora::shell::gtk {

namespace {

// The longest a transparent window asked to show waits for a whole frame of
// its page before it comes on screen anyway.
constexpr guint kHoldLimitMs = 1000;

// Whether the desktop asks applications for a dark appearance: the
// toolkit's dark preference or a dark theme variant, as the views read it
// for the pages' colour-scheme query.
bool desktop_prefers_dark() {
  gboolean prefer = FALSE;
  gchar* theme = nullptr;
  if (GtkSettings* s = gtk_settings_get_default()) {
    g_object_get(s, "gtk-application-prefer-dark-theme", &prefer, "gtk-theme-name", &theme,
                 nullptr);
  }
  const auto dark_name = [](const char* name) {
    return name && (g_str_has_suffix(name, "-dark") || g_str_has_suffix(name, "-Dark") ||
                    g_str_has_suffix(name, ":dark"));
  };
  const bool dark = prefer || dark_name(theme) || dark_name(g_getenv("GTK_THEME"));
  g_free(theme);
  return dark;
}

}  // namespace

void GtkWin::show_when_drawn() {
  if (pending_show_) return;
  pending_show_ = true;
  ++show_serial_;
  frame_.forget();
  // The view takes the window's size now, as it would when shown, so that
  // the frame is the picture the window will have.
  gtk_widget_realize(win_);
  cut_to_content();
  lay_out_for_frame(size_.first, size_.second);
  request_frame();
  // A page that never draws must not keep its window away for good.
  after(kHoldLimitMs, [serial = show_serial_](GtkWin& w) {
    if (w.pending_show_ && w.show_serial_ == serial) w.come_on_screen();
  });
}

// A hidden page tells nothing of its changes, so a window waiting for its
// page to draw asks for frames until one holds a picture or the wait for it
// has run out.
void GtkWin::look_again_soon() {
  after(kLookAgainMs, [serial = show_serial_](GtkWin& w) {
    if (w.pending_show_ && w.show_serial_ == serial) w.request_frame();
  });
}

// A frame of one colour all over: the page has drawn nothing on its
// background.
bool GtkWin::blank(cairo_surface_t* frame) {
  if (cairo_surface_get_type(frame) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  cairo_surface_flush(frame);
  const unsigned char* data = cairo_image_surface_get_data(frame);
  const int width = cairo_image_surface_get_width(frame);
  const int height = cairo_image_surface_get_height(frame);
  const int stride = cairo_image_surface_get_stride(frame);
  if (!data || width <= 0 || height <= 0) return false;
  const uint32_t first = *reinterpret_cast<const uint32_t*>(data);
  for (int y = 0; y < height; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      if (row[x] != first) return false;
    }
  }
  return true;
}

void GtkWin::come_on_screen() {
  pending_show_ = false;
  if (!frame_.empty()) set_x_background(frame_.surface());
  // The X window takes the size of its frame before it maps: the toolkit
  // would map it at its last size and only then ask for the new one.
  if (GdkWindow* gw = gtk_widget_get_window(win_)) gdk_window_resize(gw, size_.first, size_.second);
  gtk_window_resize(GTK_WINDOW(win_), size_.first, size_.second);
  cut_to_content();
  gtk_widget_show(win_);
  settle_from_now();
}

// The window shows a new picture from now on (it came on screen, or took a
// new size). An opaque page shows its own picture again once it surely has
// one.
void GtkWin::settle_from_now() {
  appeared_at_ = g_get_monotonic_time();
  after(static_cast<guint>(kSettleUs / 1000), [shown = appeared_at_](GtkWin& w) {
    if (!w.see_through_ && w.appeared_at_ == shown && !w.frame_.empty()) {
      w.frame_.forget();
      gtk_widget_queue_draw(GTK_WIDGET(w.view_));
    }
  });
}

// Where the screen cannot show through, the window is cut (its X shape,
// which also takes the clicks) to the page's content, so that neither the
// page's margin nor black shows around it.
void GtkWin::cut_to_content() {
  GdkWindow* gw = win_ ? gtk_widget_get_window(win_) : nullptr;
  if (!gw) return;
  if (see_through_ || !spec_.opaque_content) {
    if (cut_) gdk_window_shape_combine_region(gw, nullptr, 0, 0);
    cut_ = false;
    return;
  }
  const shell::Insets& in = *spec_.opaque_content;
  const cairo_rectangle_int_t content{in.left, in.top,
                                      std::max(1, size_.first - in.left - in.right),
                                      std::max(1, size_.second - in.top - in.bottom)};
  cairo_region_t* shape = cairo_region_create_rectangle(&content);
  gdk_window_shape_combine_region(gw, shape, 0, 0);
  cairo_region_destroy(shape);
  // The toolkit hands a hidden window's new shape to the X server only once
  // it shows, after the window manager has framed it by the old one: the
  // window came up cut to its last size.
  set_x_shape(gw, content);
  cut_ = true;
}

// The X window's background picture (none: the toolkit's default).
void GtkWin::set_x_background(cairo_surface_t* picture) {
  if (!picture && !x_background_) return;
  x_background_ = gtk::set_x_background(gtk_widget_get_window(win_), picture) && picture;
}

// Right after showing, the view's own picture may still be empty, so its
// changes are shown through whole frames for a moment.
bool GtkWin::settling() const {
  return appeared_at_ && g_get_monotonic_time() - appeared_at_ < kSettleUs;
}

// The colour the window and its view show where the page has not painted,
// chosen when the window is built.
std::optional<GdkRGBA> GtkWin::pick_background() const {
  const auto& pick =
      spec_.background_dark && desktop_prefers_dark() ? spec_.background_dark : spec_.background;
  if (!pick) return std::nullopt;
  return GdkRGBA{pick->r / 255.0, pick->g / 255.0, pick->b / 255.0, pick->a / 255.0};
}

// The X server fills the window with it the moment the window comes on
// screen, before the toolkit has drawn anything (a window re-created on a
// busy GUI thread comes up a good while before its first drawing).
void GtkWin::on_window_realized(GtkWidget* widget, gpointer data) {
  if (auto c = static_cast<GtkWin*>(data)->background()) {
    set_x_background_colour(gtk_widget_get_window(widget), *c);
  }
}

// Beneath the view, until it is laid out and has drawn: the background
// rather than the toolkit theme's window colour. Away from X the toolkit
// draws the window's frame into the window itself, with a margin around it
// for its shadow: only the view's place is painted there.
gboolean GtkWin::on_window_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (auto c = w->background()) {
    gdk_cairo_set_source_rgba(cr, &*c);
    if (is_x11(gtk_widget_get_display(widget))) {
      cairo_paint(cr);
    } else {
      GtkAllocation a{};
      gtk_widget_get_allocation(GTK_WIDGET(w->view_), &a);
      cairo_rectangle(cr, a.x, a.y, a.width, a.height);
      cairo_fill(cr);
    }
  }
  return FALSE;
}

}  // namespace ivlora::shell::gtk
