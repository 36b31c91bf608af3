// SPDX-License-Identifier: MIT
/* The floor: what any once-a-second monitor of this kind costs at least.
 * Each second it reads the counter file (/proc/diskstats), redraws 8 text
 * cells with XDrawImageString, shifts an 860x190 graph one step left with
 * XCopyArea on the window, draws the new segment in the uncovered strip and
 * flushes once. An Expose redraws the whole window. idle_cost.py measures
 * qlevel and its peers against it. Usage: floor_client   (DISPLAY from the
 * environment; stops on SIGINT or SIGTERM) */
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

enum { WIDTH = 960, HEIGHT = 680 };
enum { GRAPH_X = 80, GRAPH_Y = 76, GRAPH_W = 860, GRAPH_H = 190, STEP = 7 };
enum { CELLS = 8, CELL_W = 110, CELL_Y = 320 };

static volatile sig_atomic_t stop;
static void on_signal(int sig) {
    (void)sig;
    stop = 1;
}

/* Sums the in-flight requests (field 12) and weighted milliseconds (field 14)
 * over every device: one read of the file into a fixed buffer. */
static void read_counters(unsigned long long* inflight, unsigned long long* weighted) {
    static char buf[65536];
    *inflight = *weighted = 0;
    int fd = open("/proc/diskstats", O_RDONLY);
    if (fd < 0) return;
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return;
    buf[n] = '\0';
    for (char* line = buf; line && *line; line = strchr(line, '\n') ? strchr(line, '\n') + 1 : 0) {
        unsigned long long f[14];
        char name[64];
        if (sscanf(line, "%llu %llu %63s %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu",
                   &f[0], &f[1], name, &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10],
                   &f[11], &f[12], &f[13]) == 14) {
            *inflight += f[11];
            *weighted += f[13];
        }
    }
}

struct Floor {
    Display* d;
    Window w;
    GC gc;
    unsigned long bg, fg, line;
    int last_y;
    double depth;
    unsigned long long inflight, weighted;
};

static int y_of(double depth) {
    double v = depth > 4.0 ? 4.0 : depth;
    return GRAPH_Y + GRAPH_H - 1 - (int)(v / 4.0 * (GRAPH_H - 1));
}

static void draw_cells(struct Floor* f, long sample) {
    char text[CELLS][32];
    snprintf(text[0], sizeof text[0], "sample %ld", sample);
    snprintf(text[1], sizeof text[1], "in-flight %llu", f->inflight);
    snprintf(text[2], sizeof text[2], "depth %.2f", f->depth);
    snprintf(text[3], sizeof text[3], "weighted %llu", f->weighted % 1000000);
    for (int i = 4; i < CELLS; ++i)
        snprintf(text[i], sizeof text[i], "cell %d: %ld", i, sample % 97);
    XSetForeground(f->d, f->gc, f->fg);
    XSetBackground(f->d, f->gc, f->bg);
    for (int i = 0; i < CELLS; ++i)
        XDrawImageString(f->d, f->w, f->gc, 20 + i * CELL_W, CELL_Y, text[i], (int)strlen(text[i]));
}

/* The graph one step further: the old pixels shifted left, the strip they
 * left cleared, the new segment drawn into it. */
static void scroll_graph(struct Floor* f) {
    XCopyArea(f->d, f->w, f->w, f->gc, GRAPH_X + STEP, GRAPH_Y, GRAPH_W - STEP, GRAPH_H, GRAPH_X,
              GRAPH_Y);
    XSetForeground(f->d, f->gc, f->bg);
    XFillRectangle(f->d, f->w, f->gc, GRAPH_X + GRAPH_W - STEP, GRAPH_Y, STEP, GRAPH_H);
    int y = y_of(f->depth);
    XSetForeground(f->d, f->gc, f->line);
    XDrawLine(f->d, f->w, f->gc, GRAPH_X + GRAPH_W - STEP - 1, f->last_y, GRAPH_X + GRAPH_W - 1, y);
    f->last_y = y;
}

static void draw_all(struct Floor* f, long sample) {
    XClearWindow(f->d, f->w);
    draw_cells(f, sample);
    XSetForeground(f->d, f->gc, f->fg);
    XDrawRectangle(f->d, f->w, f->gc, GRAPH_X - 1, GRAPH_Y - 1, GRAPH_W + 1, GRAPH_H + 1);
}

static void sample_once(struct Floor* f, double dt_ms) {
    unsigned long long inflight, weighted;
    read_counters(&inflight, &weighted);
    f->depth = dt_ms > 0 && weighted >= f->weighted ? (double)(weighted - f->weighted) / dt_ms : 0;
    f->inflight = inflight;
    f->weighted = weighted;
}

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(void) {
    struct Floor f;
    memset(&f, 0, sizeof f);
    f.d = XOpenDisplay(NULL);
    if (!f.d) {
        fprintf(stderr, "floor_client: cannot open display\n");
        return 1;
    }
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    int screen = DefaultScreen(f.d);
    f.bg = WhitePixel(f.d, screen);
    f.fg = BlackPixel(f.d, screen);
    f.line = 0xc81e1e;
    f.w = XCreateSimpleWindow(f.d, RootWindow(f.d, screen), 20, 20, WIDTH, HEIGHT, 1, f.fg, f.bg);
    XStoreName(f.d, f.w, "floor client");
    XSelectInput(f.d, f.w, ExposureMask);
    f.gc = XCreateGC(f.d, f.w, 0, NULL);
    XFontStruct* font = XLoadQueryFont(f.d, "fixed");
    if (font) XSetFont(f.d, f.gc, font->fid);
    XMapWindow(f.d, f.w);
    f.last_y = y_of(0);
    read_counters(&f.inflight, &f.weighted);
    long sample = 0;
    double last = now_ms();
    int fd = ConnectionNumber(f.d);
    XFlush(f.d);
    while (!stop) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        double wait = 1000.0 - (now_ms() - last);
        if (wait < 0) wait = 0;
        struct timeval timeout = {(long)(wait / 1000), (long)((long)wait % 1000) * 1000};
        if (select(fd + 1, &readable, NULL, NULL, &timeout) != 0) {
            while (XPending(f.d) > 0) { /* the connection is read only when it has input */
                XEvent ev;
                XNextEvent(f.d, &ev);
                if (ev.type == Expose && ev.xexpose.count == 0) draw_all(&f, sample);
            }
            XFlush(f.d);
            continue;
        }
        double now = now_ms();
        sample_once(&f, now - last);
        last = now;
        ++sample;
        draw_cells(&f, sample);
        scroll_graph(&f);
        XFlush(f.d);
    }
    XCloseDisplay(f.d);
    return 0;
}
