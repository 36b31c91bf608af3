// SPDX-License-Identifier: MIT
/* A console program that starts a GUI program the way a Windows shell
 * does, for the tests of how the GUI program reaches its parent's console:
 *
 *   console_parent none EXE ARGS...     the child gets no standard handles
 *                                       (a start from a console window)
 *   console_parent inherit EXE ARGS...  the child is handed the console's
 *                                       own handles, as cmd.exe does
 *
 * The child has no console of its own either way; what it prints reaches
 * this console only if it attaches to it. Exits with the child's status,
 * 120 when it cannot be started, 2 on a usage error. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 3 || (strcmp(argv[1], "none") != 0 && strcmp(argv[1], "inherit") != 0)) {
        fprintf(stderr, "usage: console_parent none|inherit EXE [ARGS...]\n");
        return 2;
    }
    const int inherit = strcmp(argv[1], "inherit") == 0;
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
    PROCESS_INFORMATION child;
    if (!CreateProcessA(NULL, command, NULL, NULL, inherit, 0, NULL, NULL, &start, &child)) {
        fprintf(stderr, "console_parent: cannot start %s (error %lu)\n", argv[2],
                (unsigned long)GetLastError());
        return 120;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 120;
    GetExitCodeProcess(child.hProcess, &status);
    return (int)status;
}
