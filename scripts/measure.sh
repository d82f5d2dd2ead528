#!/bin/sh
# Measures the Release program as a user meets it: time from start to the
# main window's content, and from a click in the tray to it after a close,
# memory of the whole process tree in each state, and
# what the tree costs at idle (context switches and CPU time a minute).
# Not a test and not part of CI: run it by hand on a quiet machine.
#
#   scripts/measure.sh [BUILD_DIR]          # the full run (about 7 minutes)
#   IDLE_SECONDS=20 scripts/measure.sh      # shorter idle windows, scaled to a minute
#   scripts/measure.sh BUILD_DIR startup N  # only the start-up time, N later starts
#   IVLORA_MEASURE_FILL=500 scripts/measure.sh BUILD_DIR startup N
#                                           # the same on 500 reminders and a year of history
#   scripts/measure.sh BUILD_DIR focus N    # only a running focus phase with the timer widget, N runs
#   IVLORA_MEASURE_COMPOSITOR=1 scripts/measure.sh BUILD_DIR focus N
#                                           # the same under a compositing manager (xcompmgr -n)
#   scripts/measure.sh BUILD_DIR main N     # only the main window left open on Today, N runs
#   scripts/measure.sh BUILD_DIR reopen N   # only the main window closed and opened from the tray, N times
#   scripts/measure.sh BUILD_DIR memory N   # only the memory with every window loaded, N runs
#                                           # (VERBOSE=1: the largest mappings, by process and tree-wide)
#   scripts/measure.sh BUILD_DIR card N     # only a card's due instant to its window on screen and
#                                           # drawn, after a minute of quiet, N runs with and N without
#                                           # a compositing manager (IVLORA_CARD_QUIET=600: ten minutes)
#
# It builds a small X11 helper (finding windows, watching for the first
# paint, sending a window manager's close request) and a bare WebKit page
# (the reference printed beside each figure) next to the program, and
# runs tests/e2e/measure.mjs under a private X server. The program is started
# directly, without WebDriver; the tray's menu is driven over the session bus.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build-perf}
MODE=${2:-full}
COUNT=${3:-10}
cd "$ROOT"

# The default build is made (or brought up to date) here, as `make
# build-perf` makes it: Release, with WebDriver allowed for the measurements
# that drive the pages.
if [ "$BUILD" = build-perf ]; then
  make build-perf JOBS="${JOBS:-8}" >&2
fi
if [ ! -x "$BUILD/ivlora" ]; then
  echo "measure: $BUILD/ivlora is not built (make build-perf)" >&2
  exit 1
fi
BUILD=$(cd "$BUILD" && pwd)
HELPER="$BUILD/measure-x11"

if [ ! -x "$HELPER" ] || [ "$0" -nt "$HELPER" ]; then
  cat >"$BUILD/measure-x11.c" <<'EOF'
/* measure-x11: the X side of the measuring script.
 *   measure-x11 paint TITLE TIMEOUT_MS
 *       waits until a viewable top-level window named TITLE shows content
 *       (12 or more colours across its rows: text and pictures, not an
 *       empty canvas or a plain colour) and prints the wall-clock time of
 *       that moment in Unix milliseconds.
 *   measure-x11 firstpaint TITLE [--load] -- PROGRAM [ARG...]
 *       starts PROGRAM, waits for its content as above, prints the
 *       milliseconds from the start, then ends the program and waits for it.
 *       With --load, PROGRAM writes the monotonic milliseconds at which its
 *       page finished loading on its standard output, and that moment
 *       follows, from the same start.
 *   measure-x11 close TITLE
 *       sends the window TITLE the close request a window manager sends
 *       (WM_DELETE_WINDOW).
 *   measure-x11 shown TITLE
 *       succeeds when a viewable window TITLE exists.
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(clockid_t c) {
  struct timespec ts;
  clock_gettime(c, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int quiet_errors(Display *d, XErrorEvent *e) {
  (void)d;
  (void)e;
  return 0;
}

static int named(Display *d, Window w, const char *title) {
  int hit = 0;
  Atom net = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char *data = NULL;
  if (XGetWindowProperty(d, w, net, 0, 256, False, utf8, &type, &format, &n, &after, &data) ==
          Success && data) {
    hit = strcmp((char *)data, title) == 0;
    XFree(data);
    if (hit) return 1;
  }
  char *name = NULL;
  if (XFetchName(d, w, &name) && name) {
    hit = strcmp(name, title) == 0;
    XFree(name);
  }
  return hit;
}

/* The largest top-level window with this title, or 0. (The tray's stand-in
 * icon carries the program's name too.) */
static Window find_window(Display *d, const char *title, int viewable_only) {
  Window root = DefaultRootWindow(d), r, p, *kids = NULL, found = 0;
  unsigned int n = 0;
  long best = 0;
  if (!XQueryTree(d, root, &r, &p, &kids, &n)) return 0;
  for (unsigned int i = 0; i < n; i++) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, kids[i], &a)) continue;
    if (viewable_only && a.map_state != IsViewable) continue;
    const long area = (long)a.width * a.height;
    if (area > best && named(d, kids[i], title)) {
      found = kids[i];
      best = area;
    }
  }
  if (kids) XFree(kids);
  return found;
}

/* What a window shows: the number of colours on eight rows across it (up to
 * 12) and the first of them. */
struct look {
  int colours;
  unsigned long first;
};

static int look_at(Display *d, Window w, struct look *out) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 0;
  unsigned long seen[12];
  int nseen = 0;
  for (int row = 1; row <= 8 && nseen < 12; row++) {
    int y = a.height * row / 9;
    XImage *img = XGetImage(d, w, 0, y, (unsigned)a.width, 1, AllPlanes, ZPixmap);
    if (!img) return 0;
    for (int x = 0; x < a.width && nseen < 12; x++) {
      unsigned long px = XGetPixel(img, x, 0) & 0xffffff;
      int known = 0;
      for (int i = 0; i < nseen; i++) known |= seen[i] == px;
      if (!known) seen[nseen++] = px;
    }
    XDestroyImage(img);
  }
  out->colours = nseen;
  out->first = seen[0];
  return 1;
}

/* The first frame with content: an empty canvas, the toolkit's background
 * or a plain colour does not count, nor does a window that never gets past
 * them. Answers the moment (monotonic milliseconds), or -1. */
static double wait_content(Display *d, const char *title, double timeout_ms) {
  const double start = now_ms(CLOCK_MONOTONIC);
  while (now_ms(CLOCK_MONOTONIC) < start + timeout_ms) {
    Window w = find_window(d, title, 1);
    struct look l;
    if (w && look_at(d, w, &l) && l.colours >= 12) return now_ms(CLOCK_MONOTONIC);
    usleep(2000);
  }
  return -1;
}

/* The monotonic milliseconds the program wrote on `fd`, waiting up to
 * `timeout_ms` for them; -1 when none came. */
static double read_moment(int fd, int timeout_ms) {
  char buf[64];
  size_t n = 0;
  const double end = now_ms(CLOCK_MONOTONIC) + timeout_ms;
  while (n + 1 < sizeof buf) {
    const int left = (int)(end - now_ms(CLOCK_MONOTONIC));
    struct pollfd p = {fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    const ssize_t got = read(fd, buf + n, 1);
    if (got <= 0 || buf[n] == '\n') break;
    n++;
  }
  buf[n] = '\0';
  return n ? atof(buf) : -1;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: measure-x11 paint|firstpaint|close TITLE ...\n");
    return 2;
  }
  const char *cmd = argv[1], *title = argv[2];
  if (strcmp(cmd, "firstpaint") == 0) {
    const int with_load = argc > 3 && strcmp(argv[3], "--load") == 0;
    const int sep = 3 + with_load;
    if (argc < sep + 2 || strcmp(argv[sep], "--") != 0) return 2;
    Display *d = XOpenDisplay(NULL);
    if (!d) return 1;
    XSetErrorHandler(quiet_errors);
    int out[2] = {-1, -1};
    if (with_load && pipe(out) != 0) return 1;
    const double t0 = now_ms(CLOCK_MONOTONIC);
    pid_t pid = fork();
    if (pid == 0) {
      if (with_load) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
      }
      execvp(argv[sep + 1], argv + sep + 1);
      _exit(127);
    }
    if (with_load) close(out[1]);
    const double t1 = wait_content(d, title, 20000);
    const double loaded = with_load && t1 >= 0 ? read_moment(out[0], 5000) : -1;
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    if (t1 < 0) {
      fprintf(stderr, "measure-x11: no window %s with content\n", title);
      return 1;
    }
    if (with_load && loaded >= 0) printf("%.1f %.1f\n", t1 - t0, loaded - t0);
    else printf("%.1f\n", t1 - t0);
    return 0;
  }
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "measure-x11: no X display\n");
    return 1;
  }
  XSetErrorHandler(quiet_errors);
  if (strcmp(cmd, "paint") == 0) {
    const double timeout = argc > 3 ? atof(argv[3]) : 20000;
    const double t = wait_content(d, title, timeout);
    if (t < 0) return 1;
    printf("%.1f\n", now_ms(CLOCK_REALTIME) - (now_ms(CLOCK_MONOTONIC) - t));
    return 0;
  }
  if (strcmp(cmd, "shown") == 0) return find_window(d, title, 1) ? 0 : 1;
  if (strcmp(cmd, "close") == 0) {
    Window w = find_window(d, title, 0);
    if (!w) return 1;
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    return 0;
  }
  return 2;
}
EOF
  cc -O2 -Wall -o "$HELPER" "$BUILD/measure-x11.c" -lX11
fi

# The reference beside each figure: a bare WebKit page in a window of its
# own, with the web settings the program uses and nothing of the program,
# measured in the same run as the program's figure.
REFERENCE="$BUILD/measure-webkit"
if [ ! -x "$REFERENCE" ] || [ "$0" -nt "$REFERENCE" ]; then
  cat >"$BUILD/measure-webkit.c" <<'EOF'
/* measure-webkit: a bare WebKit page, the reference beside the program.
 *   measure-webkit page
 *       a 960x640 window "Ivlora reference" showing a small static page:
 *       a heading, a line of text and a coloured box.
 *   measure-webkit tick
 *       a 232x60 window "Ivlora reference" whose page writes a countdown
 *       into itself once a second, as the timer widget does.
 * Both render in software with the script engine's compiler off, like the
 * program's windows, and run until they are ended. The moment the page has
 * finished loading goes to standard output, in monotonic milliseconds.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char *STILL =
    "<!doctype html><html><body style='margin:0;font:15px sans-serif;background:#f6f1ea;color:#2b2620'>"
    "<h1 style='margin:32px'>Good morning</h1><p style='margin:0 32px'>A clear day. Add a water break "
    "or a stretch to keep your energy up.</p><div style='margin:32px;width:320px;height:160px;"
    "border-radius:24px;background:linear-gradient(135deg,#c9b8f0,#f0b8c9)'></div></body></html>";

static const char *TICK =
    "<!doctype html><html><body style='margin:0;font:650 16px sans-serif;background:#c9b8f0;color:#2b2620'>"
    "<div style='display:flex;align-items:center;height:60px;padding-left:64px'>"
    "<span id=t style='font-variant-numeric:tabular-nums'>25:00</span></div><script>"
    "const end=Date.now()+1500000,t=document.getElementById('t');"
    "function tick(){const left=Math.max(0,Math.ceil((end-Date.now())/1000));"
    "t.replaceChildren(document.createTextNode(String(Math.floor(left/60)).padStart(2,'0')+':'+"
    "String(left%60).padStart(2,'0')));if(left>0)setTimeout(tick,(end-Date.now())%1000+10);}"
    "tick();</script></body></html>";

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("%.1f\n", g_get_monotonic_time() / 1000.0);
  fflush(stdout);
}

int main(int argc, char **argv) {
  const int tick = argc > 1 && strcmp(argv[1], "tick") == 0;
  g_setenv("JSC_useJIT", "false", FALSE);
  g_setenv("JSC_numberOfGCMarkers", "1", FALSE);
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
  g_setenv("Malloc", "1", FALSE);
  g_setenv("GLIBC_TUNABLES", "glibc.malloc.trim_threshold=131072", FALSE);
  void (*stop_scavenger)(void) = (void (*)(void))dlsym(RTLD_DEFAULT, "_ZN3WTF20fastDisableScavengerEv");
  if (stop_scavenger) stop_scavenger();
  gtk_init(&argc, &argv);
  webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "Ivlora reference");
  WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitSettings *settings = webkit_web_view_get_settings(view);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  gtk_widget_set_size_request(GTK_WIDGET(view), tick ? 232 : 960, tick ? 60 : 640);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  webkit_web_view_load_html(view, tick ? TICK : STILL, NULL);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
EOF
  # shellcheck disable=SC2046
  cc -O2 -Wall -o "$REFERENCE" "$BUILD/measure-webkit.c" $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)
fi

# The card figures drive the pages over WebDriver, started into the tray.
if [ "$MODE" = card ]; then
  IVLORA_BUILD_DIR="$BUILD" exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    node tests/e2e/measure-card.mjs "$COUNT" minimized
fi

export IVLORA_BUILD_DIR="$BUILD" IVLORA_X11_HELPER="$HELPER" IVLORA_REFERENCE="$REFERENCE" \
  IVLORA_MEASURE_MODE="$MODE" \
  IVLORA_MEASURE_COUNT="$COUNT" IVLORA_MEASURE_FILL="${IVLORA_MEASURE_FILL:-0}"
exec xvfb-run -a -s "-screen 0 1920x1080x24" node tests/e2e/measure.mjs
