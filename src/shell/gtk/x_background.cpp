// Kept apart from the rest of the shell: the X headers define names (Status,
// Window, None) that clash with the program's own.
#include "shell/gtk/x_background.h"

#include <X11/extensions/shape.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

namespace ivlora::shell::gtk {

bool set_x_background(GdkWindow* gw, cairo_surface_t* picture) {
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
  Display* dpy = GDK_WINDOW_XDISPLAY(gw);
  const ::Window xid = GDK_WINDOW_XID(gw);
  // On a change of size the server fills the whole window with the picture
  // rather than keeping the old contents at a corner.
  XSetWindowAttributes attributes{};
  attributes.bit_gravity = picture ? ForgetGravity : NorthWestGravity;
  XChangeWindowAttributes(dpy, xid, CWBitGravity, &attributes);
  if (!picture) {
    XSetWindowBackgroundPixmap(dpy, xid, None);
    return true;
  }
  const int scale = gdk_window_get_scale_factor(gw);
  // The picture's own size: a window about to take a new size gets its
  // picture at that size first.
  const bool image = cairo_surface_get_type(picture) == CAIRO_SURFACE_TYPE_IMAGE;
  const int width =
      image ? cairo_image_surface_get_width(picture) : gdk_window_get_width(gw) * scale;
  const int height =
      image ? cairo_image_surface_get_height(picture) : gdk_window_get_height(gw) * scale;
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

bool keep_x_contents(GdkWindow* gw, bool bottom) {
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
  XSetWindowAttributes attributes{};
  attributes.bit_gravity = bottom ? SouthWestGravity : NorthWestGravity;
  unsigned long mask = CWBitGravity;
  GdkVisual* visual = gdk_window_get_visual(gw);
  if (visual && gdk_visual_get_depth(visual) == 32) {
    // A window with an alpha channel is clear where it grew.
    attributes.background_pixel = 0;
    mask |= CWBackPixel;
  } else {
    attributes.background_pixmap = None;
    mask |= CWBackPixmap;
  }
  XChangeWindowAttributes(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), mask, &attributes);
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

cairo_surface_t* x_window_picture(GdkWindow* gw) {
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return nullptr;
  const int scale = gdk_window_get_scale_factor(gw);
  const int width = gdk_window_get_width(gw) * scale;
  const int height = gdk_window_get_height(gw) * scale;
  GdkVisual* visual = gdk_window_get_visual(gw);
  if (width <= 0 || height <= 0 || !visual) return nullptr;
  cairo_surface_t* source =
      cairo_xlib_surface_create(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw),
                                gdk_x11_visual_get_xvisual(visual), width, height);
  cairo_surface_t* picture = cairo_image_surface_create(
      gdk_visual_get_depth(visual) == 32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
  // A window partly off the screen cannot be read back: no picture then,
  // rather than the toolkit's end of the program over the X error.
  GdkDisplay* display = gdk_window_get_display(gw);
  gdk_x11_display_error_trap_push(display);
  cairo_t* cr = cairo_create(picture);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(source);
  if (gdk_x11_display_error_trap_pop(display) != 0 ||
      cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(picture);
    return nullptr;
  }
  cairo_surface_set_device_scale(picture, scale, scale);
  return picture;
}

void set_x_shape(GdkWindow* gw, const std::optional<cairo_rectangle_int_t>& box) {
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
  Display* dpy = GDK_WINDOW_XDISPLAY(gw);
  if (!box) {
    XShapeCombineMask(dpy, GDK_WINDOW_XID(gw), ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  XRectangle r{static_cast<short>(box->x), static_cast<short>(box->y),
               static_cast<unsigned short>(box->width), static_cast<unsigned short>(box->height)};
  XShapeCombineRectangles(dpy, GDK_WINDOW_XID(gw), ShapeBounding, 0, 0, &r, 1, ShapeSet, Unsorted);
}

bool x_frame_shows(GdkWindow* gw, const cairo_rectangle_int_t& box) {
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return true;
  Display* dpy = GDK_WINDOW_XDISPLAY(gw);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, GDK_WINDOW_XID(gw), &root, &parent, &children, &count)) return true;
  if (children) XFree(children);
  if (!parent || parent == root) return true;
  int shaped = 0, bx = 0, by = 0, clip_shaped = 0, cx = 0, cy = 0;
  unsigned bw = 0, bh = 0, cw = 0, ch = 0;
  if (!XShapeQueryExtents(dpy, parent, &shaped, &bx, &by, &bw, &bh, &clip_shaped, &cx, &cy, &cw,
                          &ch) ||
      !shaped) {
    return true;
  }
  int wx = 0, wy = 0;  // the window within its frame
  ::Window child = 0;
  XTranslateCoordinates(dpy, GDK_WINDOW_XID(gw), parent, 0, 0, &wx, &wy, &child);
  return bx <= wx + box.x && by <= wy + box.y &&
         bx + static_cast<int>(bw) >= wx + box.x + box.width &&
         by + static_cast<int>(bh) >= wy + box.y + box.height;
}

void clear_x_window(GdkWindow* gw) {
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
  XClearWindow(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw));
  XFlush(GDK_WINDOW_XDISPLAY(gw));
}

bool window_manager_running(GdkScreen* screen) {
  return screen && GDK_IS_X11_SCREEN(screen) &&
         gdk_x11_screen_supports_net_wm_hint(
             screen, gdk_atom_intern_static_string("_NET_SUPPORTING_WM_CHECK"));
}

bool is_x11(GdkDisplay* display) { return display && GDK_IS_X11_DISPLAY(display); }

}  // namespace ivlora::shell::gtk
