// SPDX-License-Identifier: MIT
/* Test builds only: a loaded machine running many private servers sometimes
 * has a connect() to Xvfb's socket refused with EAGAIN (its listen backlog is
 * full). Xlib gives up at once; the unit tests link this wrapper
 * (-Wl,--wrap=XOpenDisplay) so that such a transient refusal is retried. A
 * display that really is absent still fails, after about a second. */
#include <X11/Xlib.h>
#include <stdlib.h>
#include <time.h>

Display* __real_XOpenDisplay(const char* name);

Display* __wrap_XOpenDisplay(const char* name) {
    const char* target = name ? name : getenv("DISPLAY");
    Display* d = __real_XOpenDisplay(name);
    for (int attempt = 0; !d && target && *target && attempt < 20; attempt++) {
        struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, NULL);
        d = __real_XOpenDisplay(name);
    }
    return d;
}
