// SPDX-License-Identifier: MIT
// The child-process registry: handles of spawned children, their exit status,
// termination.

#include "internal.h"

using namespace x11_win32;

extern "C" {

// Maps pids to process handles under g_mu: registering stores the handle, the exit poll closes and
// drops it once the process has ended, and a kill leaves the entry in place so that a later poll
// can still collect the status.
int mt_win32_register_child(int pid, void* handle) {
    Lock lock(g_mu);
    g_children[pid] = static_cast<HANDLE>(handle);
    return 0;
}

// Polls without waiting: 0 while the child runs, its pid once it has ended, and -1 after that
// because the entry is gone.
int mt_win32_child_exited(int pid, int* status) {
    Lock lock(g_mu);
    auto it = g_children.find(pid);
    if (it == g_children.end()) return -1;
    DWORD code = 0;
    if (!GetExitCodeProcess(it->second, &code)) return -1;
    if (code == STILL_ACTIVE) return 0;
    if (status) *status = static_cast<int>(code & 0xFF);
    CloseHandle(it->second);
    g_children.erase(it);
    return pid;
}

int mt_win32_kill_child(int pid) {
    Lock lock(g_mu);
    auto it = g_children.find(pid);
    if (it != g_children.end()) return TerminateProcess(it->second, 1) ? 0 : -1;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process) return -1;
    BOOL ok = TerminateProcess(process, 1);
    CloseHandle(process);
    return ok ? 0 : -1;
}

}  // extern "C"
