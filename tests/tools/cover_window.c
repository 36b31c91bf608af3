// SPDX-License-Identifier: MIT
/* Another client's window over the screen: an override-redirect window (no
 * window manager moves it) filled with one colour, mapped on top at the given
 * place and size. Prints "mapped" once it is viewable, then stays until
 * killed. Usage: cover_window X Y WIDTH HEIGHT   (DISPLAY from the environment) */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: cover_window X Y WIDTH HEIGHT\n");
        return 2;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]);
    int w = atoi(argv[3]), h = atoi(argv[4]);
    if (w <= 0 || h <= 0) {
        fprintf(stderr, "cover_window: bad size %sx%s\n", argv[3], argv[4]);
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "cover_window: cannot open display\n");
        return 1;
    }
    int screen = DefaultScreen(d);
    XSetWindowAttributes attrs;
    attrs.override_redirect = True;
    attrs.background_pixel = 0x3366cc; /* a colour the covered window does not show */
    attrs.event_mask = StructureNotifyMask;
    Window win = XCreateWindow(d, RootWindow(d, screen), x, y, (unsigned)w, (unsigned)h, 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    XMapRaised(d, win);
    XEvent ev;
    do XNextEvent(d, &ev);
    while (ev.type != MapNotify);
    XSync(d, False);
    printf("mapped\n");
    fflush(stdout);
    for (;;) pause();
}
