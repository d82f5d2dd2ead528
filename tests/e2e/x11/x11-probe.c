/* x11-probe: what the end-to-end tests read from the X server about a
 * program's windows.
 *   x11-probe find PID TITLE        the ids of PID's top-level windows named
 *                                   TITLE, one a line (mapped or not)
 *   x11-probe info WIN              one JSON line: geometry, map state, depth,
 *                                   size hints, window type, input hint, and
 *                                   the box its shape cuts it to (null when
 *                                   it has none)
 *   x11-probe grab WIN FILE         the window's own pixels (with alpha on a
 *                                   32-bit visual) as a PAM file; WIN "root"
 *                                   is the whole screen
 *   x11-probe frames PID TITLE MS   waits for PID's window TITLE to come on
 *                                   screen, then grabs it again and again for
 *                                   MS milliseconds: one JSON line a frame,
 *                                   its time after the window came on screen
 *                                   and that moment's wall-clock time in Unix
 *                                   milliseconds, its size, its most
 *                                   common colour and that colour's share,
 *                                   and its picture in 16 x 16 cells (each
 *                                   cell's mean brightness times opacity,
 *                                   two hex digits, row by row)
 *   x11-probe screen X Y W H MS     what the screen shows in that box
 *                                   (what the user sees, the window manager's
 *                                   and compositing manager's work
 *                                   included), grabbed again and again for
 *                                   MS milliseconds: one JSON line a frame
 *                                   as for frames, its time from the start
 *   x11-probe focus                 the window that has the keyboard focus
 *   x11-probe window TITLE [RRGGBB] shows an ordinary window (another
 *                                   application), white or in the colour
 *                                   given, until it is killed
 *   x11-probe wm                    "yes" when a window manager runs
 *   x11-probe composited            "yes" when a compositing manager runs
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int quiet(Display *d, XErrorEvent *e) {
  (void)d;
  (void)e;
  return 0;
}

static int has_title(Display *d, Window w, const char *title) {
  Atom net = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char *data = NULL;
  int hit = 0;
  if (XGetWindowProperty(d, w, net, 0, 256, False, utf8, &type, &format, &n, &after, &data) ==
          Success && data) {
    hit = strcmp((char *)data, title) == 0;
    XFree(data);
  }
  return hit;
}

static long card32(Display *d, Window w, const char *prop, Atom want) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char *data = NULL;
  long v = -1;
  if (XGetWindowProperty(d, w, XInternAtom(d, prop, False), 0, 1, False, want, &type, &format, &n,
                         &after, &data) == Success && data) {
    if (n > 0) v = ((long *)data)[0];
    XFree(data);
  }
  return v;
}

/* Top-level windows: children of the root, or of a window manager's frame. */
static void walk(Display *d, Window w, int depth, long pid, const char *title) {
  Window r, p, *kids = NULL;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &r, &p, &kids, &n)) return;
  for (unsigned int i = 0; i < n; i++) {
    if (has_title(d, kids[i], title) &&
        card32(d, kids[i], "_NET_WM_PID", XA_CARDINAL) == pid) {
      printf("0x%lx\n", kids[i]);
    } else if (depth < 2) {
      walk(d, kids[i], depth + 1, pid, title);
    }
  }
  if (kids) XFree(kids);
}

static void print_atom_list(Display *d, Window w, const char *prop) {
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char *data = NULL;
  printf("\"%s\":[", prop);
  if (XGetWindowProperty(d, w, XInternAtom(d, prop, False), 0, 64, False, XA_ATOM, &type, &format,
                         &n, &after, &data) == Success && data) {
    for (unsigned long i = 0; i < n; i++) {
      char *name = XGetAtomName(d, ((Atom *)data)[i]);
      printf("%s\"%s\"", i ? "," : "", name ? name : "?");
      if (name) XFree(name);
    }
    XFree(data);
  }
  printf("]");
}

static int info(Display *d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return 1;
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, w, a.root, 0, 0, &x, &y, &child);
  printf("{\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d,\"depth\":%d,\"mapped\":%s,", x, y,
         a.width, a.height, a.depth, a.map_state == IsViewable ? "true" : "false");
  XSizeHints hints;
  long supplied = 0;
  memset(&hints, 0, sizeof hints);
  if (XGetWMNormalHints(d, w, &hints, &supplied)) {
    printf("\"minHeight\":%d,\"maxHeight\":%d,\"minWidth\":%d,\"maxWidth\":%d,",
           (hints.flags & PMinSize) ? hints.min_height : -1,
           (hints.flags & PMaxSize) ? hints.max_height : -1,
           (hints.flags & PMinSize) ? hints.min_width : -1,
           (hints.flags & PMaxSize) ? hints.max_width : -1);
  }
  XWMHints *wm = XGetWMHints(d, w);
  printf("\"input\":%s,", wm && (wm->flags & InputHint) ? (wm->input ? "true" : "false") : "null");
  if (wm) XFree(wm);
  print_atom_list(d, w, "_NET_WM_WINDOW_TYPE");
  printf(",");
  print_atom_list(d, w, "_NET_WM_STATE");
  int events, errors, shaped = 0, bx, by, cx, cy, clip_shaped;
  unsigned int bw, bh, cw, ch;
  if (XShapeQueryExtension(d, &events, &errors) &&
      XShapeQueryExtents(d, w, &shaped, &bx, &by, &bw, &bh, &clip_shaped, &cx, &cy, &cw, &ch) &&
      shaped) {
    printf(",\"shape\":{\"x\":%d,\"y\":%d,\"width\":%u,\"height\":%u}", bx, by, bw, bh);
  } else {
    printf(",\"shape\":null");
  }
  printf("}\n");
  return 0;
}

static int grab(Display *d, Window w, const char *file) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 1;
  XImage *img = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  if (!img) return 1;
  FILE *f = fopen(file, "wb");
  if (!f) return 1;
  fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", a.width,
          a.height);
  for (int yy = 0; yy < a.height; yy++) {
    for (int xx = 0; xx < a.width; xx++) {
      unsigned long px = XGetPixel(img, xx, yy);
      unsigned char rgba[4] = {(px >> 16) & 0xff, (px >> 8) & 0xff, px & 0xff,
                               a.depth == 32 ? (px >> 24) & 0xff : 0xff};
      fwrite(rgba, 1, 4, f);
    }
  }
  fclose(f);
  XDestroyImage(img);
  return 0;
}

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* The first viewable top-level window of `pid` named `title`, or 0. */
static Window find_viewable(Display *d, Window w, int depth, long pid, const char *title) {
  Window r, p, *kids = NULL, hit = 0;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &r, &p, &kids, &n)) return 0;
  for (unsigned int i = 0; i < n && !hit; i++) {
    if (has_title(d, kids[i], title) && card32(d, kids[i], "_NET_WM_PID", XA_CARDINAL) == pid) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable) hit = kids[i];
    } else if (depth < 2) {
      hit = find_viewable(d, kids[i], depth + 1, pid, title);
    }
  }
  if (kids) XFree(kids);
  return hit;
}

/* The pixels' most common colour (ARGB, alpha 0xff on a window without one)
 * and its share of the picture. */
static void dominant(XImage *img, int width, int height, int depth, unsigned long *colour,
                     double *share) {
  /* Colours that find no slot nearby count only towards the total. */
  enum { SLOTS = 65536, PROBES = 64 };
  static unsigned long keys[SLOTS];
  static unsigned long counts[SLOTS];
  memset(counts, 0, sizeof counts);
  unsigned long total = 0;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      unsigned long px = XGetPixel(img, x, y) & 0xffffffffUL;
      if (depth != 32) px |= 0xff000000UL;
      unsigned long h = (px * 2654435761UL) % SLOTS;
      for (int k = 0; k < PROBES; k++, h = (h + 1) % SLOTS) {
        if (counts[h] == 0) keys[h] = px;
        if (keys[h] == px) {
          counts[h]++;
          break;
        }
      }
      total++;
    }
  }
  unsigned long best = 0;
  *colour = 0;
  for (int k = 0; k < SLOTS; k++) {
    if (counts[k] > best) {
      best = counts[k];
      *colour = keys[k];
    }
  }
  *share = total ? (double)best / (double)total : 1.0;
}

/* The picture coarsely: enough to tell one stack of cards from another
 * (a card more or less, a header's count), not its every pixel. */
enum { CELL = 16 };

static void print_cells(XImage *img, int width, int height, int depth) {
  const int cols = (width + CELL - 1) / CELL, rows = (height + CELL - 1) / CELL;
  putchar('"');
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      unsigned long sum = 0, n = 0;
      for (int y = r * CELL; y < height && y < (r + 1) * CELL; y++) {
        for (int x = c * CELL; x < width && x < (c + 1) * CELL; x++) {
          const unsigned long px = XGetPixel(img, x, y);
          const unsigned long a = depth == 32 ? (px >> 24) & 0xff : 0xff;
          const unsigned long grey = (((px >> 16) & 0xff) + ((px >> 8) & 0xff) + (px & 0xff)) / 3;
          sum += grey * a / 255;
          n++;
        }
      }
      printf("%02lx", n ? sum / n : 0);
    }
  }
  putchar('"');
}

static int frames(Display *d, long pid, const char *title, double span) {
  const double give_up = now_ms() + 30000;
  Window w = 0;
  while (!(w = find_viewable(d, DefaultRootWindow(d), 0, pid, title))) {
    if (now_ms() > give_up) return 1;
    struct timespec pause = {0, 500000};
    nanosleep(&pause, NULL);
  }
  const double mapped = now_ms();
  struct timespec wall;
  clock_gettime(CLOCK_REALTIME, &wall);
  const double mapped_at = wall.tv_sec * 1e3 + wall.tv_nsec / 1e6;
  while (now_ms() - mapped < span) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) break;
    XImage *img = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!img) continue;
    unsigned long colour;
    double share;
    dominant(img, a.width, a.height, a.depth, &colour, &share);
    printf("{\"t\":%.1f,\"at\":%.0f,\"width\":%d,\"height\":%d,\"colour\":\"#%08lx\",\"share\":%.4f,\"cells\":",
           now_ms() - mapped, mapped_at, a.width, a.height, colour, share);
    print_cells(img, a.width, a.height, a.depth);
    printf("}\n");
    XDestroyImage(img);
  }
  return 0;
}

static int screen(Display *d, int x, int y, int width, int height, double span) {
  const double start = now_ms();
  Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, root, &a)) return 1;
  while (now_ms() - start < span) {
    XImage *img = XGetImage(d, root, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!img) return 1;
    unsigned long colour;
    double share;
    dominant(img, width, height, a.depth, &colour, &share);
    printf("{\"t\":%.1f,\"width\":%d,\"height\":%d,\"colour\":\"#%08lx\",\"share\":%.4f,\"cells\":",
           now_ms() - start, width, height, colour, share);
    print_cells(img, width, height, a.depth);
    printf("}\n");
    XDestroyImage(img);
  }
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "x11-probe: no X display\n");
    return 1;
  }
  XSetErrorHandler(quiet);
  const char *cmd = argv[1];
  int rc = 2;
  if (strcmp(cmd, "find") == 0 && argc == 4) {
    walk(d, DefaultRootWindow(d), 0, atol(argv[2]), argv[3]);
    rc = 0;
  } else if (strcmp(cmd, "info") == 0 && argc == 3) {
    rc = info(d, (Window)strtoul(argv[2], NULL, 0));
  } else if (strcmp(cmd, "grab") == 0 && argc == 4) {
    Window w = strcmp(argv[2], "root") == 0 ? DefaultRootWindow(d) : (Window)strtoul(argv[2], NULL, 0);
    rc = grab(d, w, argv[3]);
  } else if (strcmp(cmd, "frames") == 0 && argc == 5) {
    rc = frames(d, atol(argv[2]), argv[3], atof(argv[4]));
  } else if (strcmp(cmd, "screen") == 0 && argc == 7) {
    rc = screen(d, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atof(argv[6]));
  } else if (strcmp(cmd, "focus") == 0) {
    Window w;
    int revert;
    XGetInputFocus(d, &w, &revert);
    printf("0x%lx\n", w);
    rc = 0;
  } else if (strcmp(cmd, "window") == 0 && (argc == 3 || argc == 4)) {
    unsigned long colour = argc == 4 ? strtoul(argv[3], NULL, 16) : 0xffffff;
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 600, 300, 200, 0, 0, colour);
    XStoreName(d, w, argv[2]);
    XSelectInput(d, w, ExposureMask | KeyPressMask | FocusChangeMask);
    XMapWindow(d, w);
    printf("0x%lx\n", w);
    fflush(stdout);
    for (;;) {
      XEvent e;
      XNextEvent(d, &e);
    }
  } else if (strcmp(cmd, "wm") == 0) {
    /* The root keeps the property after a window manager died; only a
       check window that still names itself means one is running. */
    long check = card32(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    puts(check > 0 && card32(d, (Window)check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check ? "yes" : "no");
    rc = 0;
  } else if (strcmp(cmd, "composited") == 0) {
    char name[32];
    snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(d));
    puts(XGetSelectionOwner(d, XInternAtom(d, name, False)) != None ? "yes" : "no");
    rc = 0;
  }
  XCloseDisplay(d);
  return rc;
}
