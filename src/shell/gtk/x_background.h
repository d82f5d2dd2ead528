// A window's background picture on the X server: what the server itself
// shows wherever the window comes on screen before the program has drawn it.
#pragma once

#include <cairo.h>
#include <gdk/gdk.h>

namespace ivlora::shell::gtk {

// Makes `picture` (a cairo surface of the window's size, in logical pixels
// with the window's device scale) the background of the native window `gw`;
// null goes back to none. False when `gw` is no X11 window.
bool set_x_background(GdkWindow* gw, cairo_surface_t* picture);

// Makes `colour` the background of the native window `gw`. False when `gw`
// is no X11 window.
bool set_x_background_colour(GdkWindow* gw, const GdkRGBA& colour);

// Whether the toolkit talks to an X server on `display`.
bool is_x11(GdkDisplay* display);

}  // namespace ivlora::shell::gtk
