/* Prints the name of the cursor the X server shows now (XFixes), empty when
 * the cursor has none: what a user sees under the pointer, for the tests. */
#include <stdio.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fputs("cannot open the display\n", stderr);
    return 2;
  }
  int event_base = 0, error_base = 0, major = 2, minor = 0;
  if (!XFixesQueryExtension(display, &event_base, &error_base) ||
      !XFixesQueryVersion(display, &major, &minor) || major < 2) {
    fputs("the X server has no XFixes 2\n", stderr);
    XCloseDisplay(display);
    return 2;
  }
  XFixesCursorImage* cursor = XFixesGetCursorImage(display);
  if (!cursor) {
    XCloseDisplay(display);
    return 1;
  }
  printf("%s\n", cursor->name ? cursor->name : "");
  XFree(cursor);
  XCloseDisplay(display);
  return 0;
}
