// The see-through frame compositor of the transparent windows: taking the
// page's whole frames (kept in a WholeFrame, which also knows where the
// view's own picture is newer), the redraw requests, and telling the page
// whether the screen composites.
//
// In software rendering the view keeps the page's last picture and lays
// each update over it, blending instead of replacing. Over an opaque page
// that is the same thing; over a transparent one, pixels that became
// transparent (a card that left, a closed menu, the frames of an animation)
// keep what was drawn there before, and every full repaint (each showing)
// darkens the shadows once more. So the window shows whole frames of the
// page instead, each rendered afresh, which replace the view's picture.
#include <memory>
#include <string>

#include "shell/gtk/gtk_window.h"

namespace ivlora::shell::gtk {

void GtkWin::on_view_realize(GtkWidget* view, gpointer) {
  if (GdkWindow* gw = gtk_widget_get_window(view)) {
    gdk_window_set_invalidate_handler(gw, &GtkWin::on_view_invalidated);
  }
}

// The view asks to be drawn again: its page changed.
void GtkWin::on_view_invalidated(GdkWindow* gw, cairo_region_t* region) {
  gpointer widget = nullptr;
  gdk_window_get_user_data(gw, &widget);
  if (!widget) return;
  auto* w = static_cast<GtkWin*>(g_object_get_data(G_OBJECT(widget), "ivlora-window"));
  // Not when the new frame itself asks for the view to be drawn.
  if (w && !w->redrawing_) w->page_changed(region);
}

// A change that lies, with a margin, where the last whole frame is opaque
// has no transparent pixel for the view to blend: its own picture is right
// there, and shows there until the next whole frame. Each whole frame
// renders the entire page again, which for the timer widget's countdown
// doubled the cost of every second.
void GtkWin::page_changed(const cairo_region_t* region) {
  // An opaque page's own picture is right wherever it changed.
  if (!frame_.empty() && !frame_in_flight_ && region && !settling() && !resize_to_ &&
      (!see_through_ || frame_.opaque_under(region))) {
    frame_.mark_fresh(region);
    return;
  }
  request_frame();
}

void GtkWin::request_frame() {
  // An opaque page shows its own picture, except right after showing.
  if (destroyed_.load() || (!see_through_ && !pending_show_ && !resize_to_ && !settling())) return;
  // One frame at a time; changes meanwhile ask for one more afterwards.
  if (frame_in_flight_) {
    frame_again_ = true;
    return;
  }
  frame_in_flight_ = true;
  if (pending_show_ || resize_to_) {
    ask_page_size();
  } else {
    take_frame();
  }
}

void GtkWin::take_frame() {
  auto* self = new std::weak_ptr<GtkWin>(weak_from_this());
  // An opaque page's frame has the view's own background where the page
  // draws none, as the view's own picture has.
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
      see_through_ ? WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND : WEBKIT_SNAPSHOT_OPTIONS_NONE,
      nullptr, &GtkWin::on_frame, self);
}

// The view hands the page a new size in its own time, and a frame rendered
// before the page has it comes back at the view's size all the same, with
// the page's old viewport drawn in its corner. So a frame for a window about
// to show or to change size is taken only once the page answers that its
// viewport has that size.
void GtkWin::ask_page_size() {
  auto* self = new std::weak_ptr<GtkWin>(weak_from_this());
  // Reading a layout figure lays the page out at that size first.
  webkit_web_view_evaluate_javascript(view_,
                                      "document.documentElement.offsetHeight, "
                                      "innerWidth + 'x' + innerHeight",
                                      -1, nullptr, nullptr, nullptr, &GtkWin::on_page_size, self);
}

void GtkWin::on_page_size(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<GtkWin>> weak(static_cast<std::weak_ptr<GtkWin>*>(data));
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  std::string size;
  if (value) {
    gchar* text = jsc_value_to_string(value);
    size = text ? text : "";
    g_free(text);
    g_object_unref(value);
  }
  auto w = weak->lock();
  if (!w || w->destroyed_.load()) return;
  const auto want = w->resize_to_ ? *w->resize_to_ : w->size_;
  if (size == std::to_string(want.first) + "x" + std::to_string(want.second)) {
    w->take_frame();
    return;
  }
  w->frame_in_flight_ = false;
  w->frame_again_ = false;
  w->look_again_at_size();
}

void GtkWin::on_frame(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<GtkWin>> weak(static_cast<std::weak_ptr<GtkWin>*>(data));
  cairo_surface_t* frame =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  auto w = weak->lock();
  if (!w || w->destroyed_.load()) {
    if (frame) cairo_surface_destroy(frame);
    return;
  }
  w->frame_in_flight_ = false;
  if (frame && !w->frame_fits(frame)) {
    // Rendered before the page had the size it is shown at.
    cairo_surface_destroy(frame);
    w->frame_again_ = false;
    w->look_again_at_size();
    return;
  }
  // Without a frame there is nothing better to wait for.
  if (!frame && w->pending_show_) w->come_on_screen();
  if (!frame) w->take_new_geometry();
  if (frame && (w->pending_show_ || w->resize_to_) && blank(frame)) {
    // The page has not drawn what it is shown for yet (the timer widget
    // learns the timer's state only as it shows): look again shortly.
    cairo_surface_destroy(frame);
    w->frame_again_ = false;
    if (w->pending_show_) {
      w->look_again_soon();
    } else {
      w->look_again_at_size();
    }
    return;
  }
  if (frame) {
    w->frame_.keep(frame);
    if (w->pending_show_) w->come_on_screen();
    w->take_new_geometry();
    w->redrawing_ = true;
    gtk_widget_queue_draw(GTK_WIDGET(w->view_));
    w->redrawing_ = false;
  }
  if (w->frame_again_) {
    w->frame_again_ = false;
    w->request_frame();
  }
}

// Before the view draws its own picture: where the window's picture is
// wholly ours (the one held through a change of size, or a whole frame with
// nothing newer of the view's), it is drawn alone. The view would first lay
// its own picture over the window, and a grab of the screen in between
// showed that (black, from a page that had been hidden) under a strip of
// the frame.
gboolean GtkWin::on_view_draw(GtkWidget* view, cairo_t* cr, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (!w->held_ && (w->frame_.empty() || w->frame_.has_fresh())) return FALSE;
  on_view_drawn(view, cr, data);
  return TRUE;
}

// After the view drew its own picture: the whole frame replaces it, and
// where there is none yet, nothing shows.
gboolean GtkWin::on_view_drawn(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  // An opaque page replaces every pixel it updates by itself; only the
  // frame it came on screen with is laid over it until it has.
  if (!w->see_through_ && w->frame_.empty() && !w->held_) return FALSE;
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (w->held_) {
    // Until the frame at its new size is there, the window shows what it
    // showed when that size was asked for.
    cairo_set_source_surface(cr, w->held_, 0, 0);
    cairo_paint(cr);
  } else if (!w->frame_.empty()) {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(w->view_), &a);
    w->frame_.paint(cr, a.width, a.height);
  } else {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
  }
  return FALSE;
}

void GtkWin::set_see_through(bool on) {
  see_through_ = on;
  cut_to_content();
  GdkRGBA clear{0, 0, 0, 0};
  GdkRGBA white{1, 1, 1, 1};
  webkit_web_view_set_background_color(view_, on ? &clear : &white);
  tell_page_surface();
  frame_.forget();
  if (on) request_frame();
  gtk_widget_queue_draw(GTK_WIDGET(view_));
}

// The page learns which variant to draw from its root element's
// data-surface: "clear" or "opaque".
void GtkWin::tell_page_surface() {
  const std::string script = std::string("document.documentElement.dataset.surface = '") +
                             (see_through_ ? "clear" : "opaque") + "';";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void GtkWin::on_composited_changed(GdkScreen*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  w->fit_visual();
  w->set_see_through(w->see_through_possible());
}

// A hidden window's frame is out of date by the time it shows again.
void GtkWin::on_unmap(GtkWidget*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  w->frame_.forget();
  w->set_x_background(nullptr);
  // A visual that no longer suits the screen is changed once out of sight.
  if (w->see_through_ != w->see_through_possible() || !w->visual_fits()) {
    w->after(0, [](GtkWin& win) {
      win.fit_visual();
      win.set_see_through(win.see_through_possible());
    });
  }
}

}  // namespace ivlora::shell::gtk
