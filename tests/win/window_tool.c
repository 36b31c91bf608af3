// SPDX-License-Identifier: MIT
/* What the end-to-end tests ask of qlevel's window from the Windows side,
 * where the client area and the close request are what a Windows user sees:
 *
 *   window_tool origin   print the screen position of the client area's
 *                        top-left corner as "X Y" (Wine's screen is the X
 *                        root, so xdotool can click window coordinates)
 *   window_tool close    post WM_CLOSE, as the title bar's close box does
 *   window_tool size W H give the client area W x H pixels, as dragging the
 *                        frame's corner does
 *   window_tool rect     print the client area's screen position and size and
 *                        the outer window's size as "X Y W H OUTER_W OUTER_H"
 *
 * Exit status 0 on success, 1 when no window titled "qlevel - kitbag" of
 * the class "MothXWin32" exists, 2 on a usage error. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && strcmp(argv[1], "size") == 0)) {
        fprintf(stderr, "usage: window_tool origin|rect|close|size W H\n");
        return 2;
    }
    HWND hwnd = FindWindowW(L"MothXWin32", L"qlevel - kitbag");
    if (!hwnd) {
        fprintf(stderr, "window_tool: no qlevel window\n");
        return 1;
    }
    if (strcmp(argv[1], "origin") == 0) {
        POINT origin = {0, 0};
        ClientToScreen(hwnd, &origin);
        printf("%ld %ld\n", (long)origin.x, (long)origin.y);
        return 0;
    }
    if (strcmp(argv[1], "rect") == 0) {
        POINT origin = {0, 0};
        RECT client, outer;
        ClientToScreen(hwnd, &origin);
        GetClientRect(hwnd, &client);
        GetWindowRect(hwnd, &outer);
        printf("%ld %ld %ld %ld %ld %ld\n", (long)origin.x, (long)origin.y, (long)client.right,
               (long)client.bottom, (long)(outer.right - outer.left),
               (long)(outer.bottom - outer.top));
        return 0;
    }
    if (strcmp(argv[1], "close") == 0) return PostMessageW(hwnd, WM_CLOSE, 0, 0) ? 0 : 1;
    if (strcmp(argv[1], "size") == 0) {
        RECT frame = {0, 0, atoi(argv[2]), atoi(argv[3])};
        AdjustWindowRectEx(&frame, (DWORD)GetWindowLongW(hwnd, GWL_STYLE), FALSE,
                           (DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE));
        return SetWindowPos(hwnd, NULL, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)
                   ? 0
                   : 1;
    }
    fprintf(stderr, "usage: window_tool origin|rect|close|size W H\n");
    return 2;
}
