// A window's background picture on the X server: what the server itself
// shows wherever the window comes on screen before the program has drawn it.
#pragma once

#include <cairo.h>
#include <gdk/gdk.h>

#include <optional>

namespace ivlora::shell::gtk {

// Makes `picture` (a cairo surface of the window's size, or of the size it
// is about to take, in logical pixels with the window's device scale) the
// background of the native window `gw`, which a change of size fills anew;
// null goes back to none. False when `gw` is no X11 window.
bool set_x_background(GdkWindow* gw, cairo_surface_t* picture);

// Has the X server keep the window's pixels where they are on screen when it
// changes size (at its bottom edge when `bottom`, else at its top), and
// leave the rest clear (a window with an alpha channel) or as the screen
// showed it. False when `gw` is no X11 window.
bool keep_x_contents(GdkWindow* gw, bool bottom);

// Makes `colour` the background of the native window `gw`. False when `gw`
// is no X11 window.
bool set_x_background_colour(GdkWindow* gw, const GdkRGBA& colour);

// What the X window shows now, read back from the server (null when `gw` is
// no X11 window).
cairo_surface_t* x_window_picture(GdkWindow* gw);

// Cuts the X window `gw` to `box` (its bounding shape) at once; none: not
// cut.
void set_x_shape(GdkWindow* gw, const std::optional<cairo_rectangle_int_t>& box);

// Whether whatever frames the X window `gw` (a window manager's) shows all
// of `box` of it: not cut to less.
bool x_frame_shows(GdkWindow* gw, const cairo_rectangle_int_t& box);

// Fills the X window `gw` with its background picture now.
void clear_x_window(GdkWindow* gw);

// Whether a window manager manages the top-level windows of `screen`.
bool window_manager_running(GdkScreen* screen);

// Whether the toolkit talks to an X server on `display`.
bool is_x11(GdkDisplay* display);

}  // namespace ivlora::shell::gtk
