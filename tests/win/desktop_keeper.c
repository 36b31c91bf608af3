// SPDX-License-Identifier: MIT
/* Keeps Wine's desktop process alive for a whole test run. Wine ends it
 * shortly after the last program with a window exits and takes about ten
 * seconds to start it again, which every test executable would otherwise pay.
 * A hidden window is enough to hold the desktop; wineserver -k ends us. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prev, LPSTR cmd, int show) {
    (void)prev;
    (void)cmd;
    (void)show;
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = L"QlevelDesktopKeeper";
    RegisterClassW(&wc);
    CreateWindowExW(0, wc.lpszClassName, L"keeper", WS_OVERLAPPED, 0, 0, 1, 1, NULL, NULL, instance,
                    NULL);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
