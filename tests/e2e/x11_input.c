/* Real X input for the window tests, through the XTEST extension and the window manager:
 *   bryl-x11-input geometry TITLE        prints "x y width height" of the window
 *   bryl-x11-input state TITLE           prints its _NET_WM_STATE atoms, one a line
 *   bryl-x11-input key KEYSYM [MOD...]   presses and releases a key with modifiers held
 *   bryl-x11-input type TEXT             types TEXT (Latin-1) into the focused window
 *   bryl-x11-input drag X1 Y1 X2 Y2      presses button 1 at X1,Y1, moves to X2,Y2, releases
 *   bryl-x11-input click X Y [COUNT]     clicks button 1 COUNT times
 *   bryl-x11-input activate TITLE        asks the window manager to focus the window
 *   bryl-x11-input shown TITLE           exits 0 when a window with that title is shown, 1 if not
 *   bryl-x11-input wm                    exits 0 when a window manager runs, 1 otherwise
 */
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static Window find_window(Display* d, Window w, const char* title, int shown_only) {
  char* name = NULL;
  if (XFetchName(d, w, &name) && name) {
    int same = strcmp(name, title) == 0;
    XFree(name);
    XWindowAttributes a;
    if (same && (!shown_only || (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)))
      return w;
  }
  Window root, parent, *children = NULL;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; i++)
      found = find_window(d, children[i], title, shown_only);
    if (children) XFree(children);
  }
  return found;
}

/* A shown window first: the toolkit's hidden helper windows may share the title. */
static Window require_window(Display* d, const char* title) {
  Window w = find_window(d, DefaultRootWindow(d), title, 1);
  if (!w) w = find_window(d, DefaultRootWindow(d), title, 0);
  if (!w) {
    fprintf(stderr, "no window titled %s\n", title);
    exit(3);
  }
  return w;
}

static void pause_ms(Display* d, int ms) {
  XFlush(d);
  usleep((useconds_t)ms * 1000);
}

/* Windows may vanish while the tree is walked; such a window is simply not found. */
static int ignore_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignore_error);
  const char* cmd = argv[1];
  if (strcmp(cmd, "wm") == 0) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    int found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                   &format, &count, &after, &data) == Success &&
                count == 1;
    if (data) XFree(data);
    XCloseDisplay(d);
    return found ? 0 : 1;
  }
  if (strcmp(cmd, "shown") == 0 && argc == 3) {
    int shown = find_window(d, DefaultRootWindow(d), argv[2], 1) != 0;
    XCloseDisplay(d);
    return shown ? 0 : 1;
  }
  if (strcmp(cmd, "geometry") == 0 && argc == 3) {
    Window w = require_window(d, argv[2]);
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    printf("%d %d %d %d\n", x, y, a.width, a.height);
  } else if (strcmp(cmd, "state") == 0 && argc == 3) {
    Window w = require_window(d, argv[2]);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    Atom prop = XInternAtom(d, "_NET_WM_STATE", False);
    if (XGetWindowProperty(d, w, prop, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      Atom* atoms = (Atom*)data;
      for (unsigned long i = 0; i < count; i++) {
        char* name = XGetAtomName(d, atoms[i]);
        printf("%s\n", name);
        XFree(name);
      }
      XFree(data);
    }
  } else if (strcmp(cmd, "activate") == 0 && argc == 3) {
    Window w = require_window(d, argv[2]);
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    pause_ms(d, 200);
  } else if (strcmp(cmd, "key") == 0 && argc >= 3) {
    KeyCode mods[8];
    int n = 0;
    for (int i = 3; i < argc && n < 8; i++) {
      mods[n] = XKeysymToKeycode(d, XStringToKeysym(argv[i]));
      XTestFakeKeyEvent(d, mods[n++], True, CurrentTime);
    }
    KeyCode key = XKeysymToKeycode(d, XStringToKeysym(argv[2]));
    if (!key) {
      fprintf(stderr, "unknown key %s\n", argv[2]);
      return 2;
    }
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    while (n > 0) XTestFakeKeyEvent(d, mods[--n], False, CurrentTime);
    pause_ms(d, 50);
  } else if (strcmp(cmd, "type") == 0 && argc == 3) {
    KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    for (const unsigned char* c = (const unsigned char*)argv[2]; *c; c++) {
      /* Latin-1 characters are their own keysyms. */
      KeySym sym = *c;
      KeyCode key = XKeysymToKeycode(d, sym);
      if (!key) {
        fprintf(stderr, "cannot type %c\n", *c);
        return 2;
      }
      int shifted = XkbKeycodeToKeysym(d, key, 0, 0) != sym;
      if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
      XTestFakeKeyEvent(d, key, True, CurrentTime);
      XTestFakeKeyEvent(d, key, False, CurrentTime);
      if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
      pause_ms(d, 10);
    }
    pause_ms(d, 50);
  } else if (strcmp(cmd, "drag") == 0 && argc == 6) {
    int x1 = atoi(argv[2]), y1 = atoi(argv[3]), x2 = atoi(argv[4]), y2 = atoi(argv[5]);
    XTestFakeMotionEvent(d, -1, x1, y1, CurrentTime);
    pause_ms(d, 100);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    pause_ms(d, 100);
    for (int step = 1; step <= 10; step++) {
      XTestFakeMotionEvent(d, -1, x1 + (x2 - x1) * step / 10, y1 + (y2 - y1) * step / 10,
                           CurrentTime);
      pause_ms(d, 30);
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    pause_ms(d, 200);
  } else if (strcmp(cmd, "click") == 0 && (argc == 4 || argc == 5)) {
    int count = argc == 5 ? atoi(argv[4]) : 1;
    XTestFakeMotionEvent(d, -1, atoi(argv[2]), atoi(argv[3]), CurrentTime);
    pause_ms(d, 100);
    for (int i = 0; i < count; i++) {
      XTestFakeButtonEvent(d, 1, True, CurrentTime);
      pause_ms(d, 20);
      XTestFakeButtonEvent(d, 1, False, CurrentTime);
      pause_ms(d, 60);
    }
    pause_ms(d, 200);
  } else {
    fprintf(stderr, "unknown or incomplete command %s\n", cmd);
    return 2;
  }
  XCloseDisplay(d);
  return 0;
}
