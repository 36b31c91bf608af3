// SPDX-License-Identifier: MIT
/* Another client holding every free cell of the default colormap: allocates
 * each free read/write cell (XAllocColorCells, one at a time until the server
 * has none left) and stores a grey ramp in them, so the colormap keeps only
 * colours it already had and those greys; nothing can be allocated any more.
 * Prints "filled N" (N cells taken), then each of the colormap's cells as
 * "PIXEL RRGGBB" (8-bit channels, every cell of the visual), then "ready",
 * and stays until killed. Usage: fill_colormap   (DISPLAY from the
 * environment) */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static unsigned to_8(unsigned short v) { return (v * 255u + 32767u) / 65535u; }

int main(void) {
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "fill_colormap: cannot open display\n");
        return 1;
    }
    int screen = DefaultScreen(d);
    Colormap cmap = DefaultColormap(d, screen);
    int cells = DefaultVisual(d, screen)->map_entries;
    unsigned long* held = calloc((size_t)cells, sizeof *held);
    XColor* colours = calloc((size_t)cells, sizeof *colours);
    if (!held || !colours) return 1;
    int n = 0;
    while (n < cells && XAllocColorCells(d, cmap, False, NULL, 0, &held[n], 1)) ++n;
    for (int i = 0; i < n; ++i) {
        unsigned short grey = (unsigned short)(n > 1 ? i * 65535L / (n - 1) : 0);
        colours[i].pixel = held[i];
        colours[i].red = colours[i].green = colours[i].blue = grey;
        colours[i].flags = DoRed | DoGreen | DoBlue;
    }
    if (n) XStoreColors(d, cmap, colours, n);
    printf("filled %d\n", n);
    for (int i = 0; i < cells; ++i) colours[i].pixel = (unsigned long)i;
    XQueryColors(d, cmap, colours, cells);
    for (int i = 0; i < cells; ++i)
        printf("%d %02x%02x%02x\n", i, to_8(colours[i].red), to_8(colours[i].green),
               to_8(colours[i].blue));
    printf("ready\n");
    fflush(stdout);
    XSync(d, False);
    for (;;) pause();
}
