// SPDX-License-Identifier: MIT
/* A console program that starts a GUI program the way a Windows shell
 * does, for the tests of how the GUI program reaches its parent's console:
 *
 *   console_parent none EXE ARGS...     the child gets no standard handles
 *                                       (a start from a console window)
 *   console_parent inherit EXE ARGS...  the child is handed the console's
 *                                       own handles, as cmd.exe does
 *   console_parent nul EXE ARGS...      the child's output goes to NUL
 *                                       (cmd.exe's "> NUL 2> NUL")
 *
 * The child has no console of its own either way; what it prints reaches
 * this console only if it attaches to it. Exits with the child's status,
 * 120 when it cannot be started, 2 on a usage error. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
    const char* how = argc >= 3 ? argv[1] : "";
    const int inherit = strcmp(how, "inherit") == 0, nul = strcmp(how, "nul") == 0;
    if (!inherit && !nul && strcmp(how, "none") != 0) {
        fprintf(stderr, "usage: console_parent none|inherit|nul EXE [ARGS...]\n");
        return 2;
    }
    char command[4096] = "";
    for (int i = 2; i < argc; ++i) {
        if (strlen(command) + strlen(argv[i]) + 4 >= sizeof command) return 2;
        strcat(command, "\"");
        strcat(command, argv[i]);
        strcat(command, "\" ");
    }
    STARTUPINFOA start = {0};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    if (inherit) {
        start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    if (nul) {
        SECURITY_ATTRIBUTES handed_down = {sizeof handed_down, NULL, TRUE};
        start.hStdOutput = start.hStdError =
            CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &handed_down,
                        OPEN_EXISTING, 0, NULL);
    }
    PROCESS_INFORMATION child;
    if (!CreateProcessA(NULL, command, NULL, NULL, inherit || nul, 0, NULL, NULL, &start, &child)) {
        fprintf(stderr, "console_parent: cannot start %s (error %lu)\n", argv[2],
                (unsigned long)GetLastError());
        return 120;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 120;
    GetExitCodeProcess(child.hProcess, &status);
    return (int)status;
}
