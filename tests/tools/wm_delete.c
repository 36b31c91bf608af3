// SPDX-License-Identifier: MIT
/* Ask a top-level window to close, the way a window manager does: send it a
 * WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
 * Usage: wm_delete WINDOW-ID   (decimal or 0x hex; DISPLAY from the environment) */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: wm_delete WINDOW-ID\n");
        return 2;
    }
    char* end = NULL;
    unsigned long win = strtoul(argv[1], &end, 0);
    if (!end || *end || win == 0) {
        fprintf(stderr, "wm_delete: bad window id '%s'\n", argv[1]);
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "wm_delete: cannot open display\n");
        return 1;
    }
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, win, False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
