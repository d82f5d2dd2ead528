// Kept apart from the rest of the shell: the X headers define names (Status,
// Window, None) that clash with the program's own.
#include "shell/gtk/x_background.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

namespace ivlora::shell::gtk {

bool set_x_background(GdkWindow* gw, cairo_surface_t* picture) {
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
  Display* dpy = GDK_WINDOW_XDISPLAY(gw);
  const ::Window xid = GDK_WINDOW_XID(gw);
  if (!picture) {
    XSetWindowBackgroundPixmap(dpy, xid, None);
    return true;
  }
  const int scale = gdk_window_get_scale_factor(gw);
  const int width = gdk_window_get_width(gw) * scale;
  const int height = gdk_window_get_height(gw) * scale;
  GdkVisual* visual = gdk_window_get_visual(gw);
  if (width <= 0 || height <= 0 || !visual) return false;
  const Pixmap pm =
      XCreatePixmap(dpy, xid, static_cast<unsigned>(width), static_cast<unsigned>(height),
                    static_cast<unsigned>(gdk_visual_get_depth(visual)));
  cairo_surface_t* target =
      cairo_xlib_surface_create(dpy, pm, gdk_x11_visual_get_xvisual(visual), width, height);
  cairo_surface_set_device_scale(target, scale, scale);
  cairo_t* cr = cairo_create(target);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  // The window holds on to the picture; the pixmap's own name can go.
  XSetWindowBackgroundPixmap(dpy, xid, pm);
  XFreePixmap(dpy, pm);
  return true;
}

bool set_x_background_colour(GdkWindow* gw, const GdkRGBA& colour) {
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
  GdkVisual* visual = gdk_window_get_visual(gw);
  if (!visual || gdk_visual_get_visual_type(visual) != GDK_VISUAL_TRUE_COLOR) return false;
  // The pixel value of the colour in the window's visual.
  const auto channel = [](double v, guint32 mask) -> unsigned long {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1u)) ++shift;
    const unsigned long top = mask >> shift;
    return (static_cast<unsigned long>(v * static_cast<double>(top) + 0.5) & top) << shift;
  };
  guint32 red = 0, green = 0, blue = 0;
  gdk_visual_get_red_pixel_details(visual, &red, nullptr, nullptr);
  gdk_visual_get_green_pixel_details(visual, &green, nullptr, nullptr);
  gdk_visual_get_blue_pixel_details(visual, &blue, nullptr, nullptr);
  unsigned long pixel =
      channel(colour.red, red) | channel(colour.green, green) | channel(colour.blue, blue);
  // A 32-bit visual keeps alpha in the bits the colours leave.
  if (gdk_visual_get_depth(visual) == 32) pixel |= 0xff000000ul & ~(red | green | blue);
  XSetWindowBackground(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), pixel);
  return true;
}

bool is_x11(GdkDisplay* display) { return display && GDK_IS_X11_DISPLAY(display); }

}  // namespace ivlora::shell::gtk
