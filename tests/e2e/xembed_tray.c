/* A stand-in XEmbed system tray for the end-to-end tests: it takes the
 * screen's system-tray selection, docks every icon that asks into a strip
 * of its own at the top-left corner of the screen (32 x 32 pixels an icon,
 * left to right) and prints "ready" once it is the tray, then a line
 *   docked WINDOW X Y
 * for each icon with the icon's window and its place on the screen. It runs
 * until it is killed. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

enum { kIcon = 32, kRequestDock = 0, kEmbeddedNotify = 0 };

int main(void) {
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "xembed_tray: no X display\n");
    return 1;
  }
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  char name[64];
  snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", screen);
  const Atom selection = XInternAtom(d, name, False);
  const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom xembed = XInternAtom(d, "_XEMBED", False);

  const Window strip = XCreateSimpleWindow(d, root, 0, 0, kIcon * 8, kIcon, 0, 0, 0);
  const Atom orientation = XInternAtom(d, "_NET_SYSTEM_TRAY_ORIENTATION", False);
  const long horizontal = 0;
  XChangeProperty(d, strip, orientation, XA_CARDINAL, 32, PropModeReplace,
                  (const unsigned char *)&horizontal, 1);
  XSetWindowAttributes attrs;
  attrs.override_redirect = True;
  XChangeWindowAttributes(d, strip, CWOverrideRedirect, &attrs);
  XMapWindow(d, strip);
  XSetSelectionOwner(d, selection, strip, CurrentTime);
  if (XGetSelectionOwner(d, selection) != strip) {
    fprintf(stderr, "xembed_tray: another tray runs\n");
    return 1;
  }
  /* Tell the icons already waiting that a tray is here. */
  XEvent hello;
  memset(&hello, 0, sizeof hello);
  hello.xclient.type = ClientMessage;
  hello.xclient.window = root;
  hello.xclient.message_type = XInternAtom(d, "MANAGER", False);
  hello.xclient.format = 32;
  hello.xclient.data.l[0] = CurrentTime;
  hello.xclient.data.l[1] = (long)selection;
  hello.xclient.data.l[2] = (long)strip;
  XSendEvent(d, root, False, StructureNotifyMask, &hello);
  XFlush(d);
  printf("ready\n");
  fflush(stdout);

  int docked = 0;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != ClientMessage || e.xclient.message_type != opcode ||
        e.xclient.data.l[1] != kRequestDock) {
      continue;
    }
    const Window icon = (Window)e.xclient.data.l[2];
    const int x = docked * kIcon;
    XReparentWindow(d, icon, strip, x, 0);
    XResizeWindow(d, icon, kIcon, kIcon);
    XEvent embedded;
    memset(&embedded, 0, sizeof embedded);
    embedded.xclient.type = ClientMessage;
    embedded.xclient.window = icon;
    embedded.xclient.message_type = xembed;
    embedded.xclient.format = 32;
    embedded.xclient.data.l[0] = CurrentTime;
    embedded.xclient.data.l[1] = kEmbeddedNotify;
    embedded.xclient.data.l[3] = (long)strip;
    XSendEvent(d, icon, False, NoEventMask, &embedded);
    XMapWindow(d, icon);
    XFlush(d);
    printf("docked 0x%lx %d %d\n", (unsigned long)icon, x, 0);
    fflush(stdout);
    ++docked;
  }
}
