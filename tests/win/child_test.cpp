// SPDX-License-Identifier: MIT
// The child-process registry: children are this test executable started
// again with QLEVEL_CHILD set, exiting with a given code or sleeping.
#include "tests/win/win_fixture.h"

namespace {

// In a child, do what QLEVEL_CHILD says before any test runs.
int act_as_child() {
    char what[32] = {0};
    if (!GetEnvironmentVariableA("QLEVEL_CHILD", what, sizeof what)) return 0;
    if (std::strcmp(what, "sleep") == 0) Sleep(60000);
    ExitProcess(static_cast<UINT>(std::atoi(what)));
}
const int g_child_mode = act_as_child();

struct Child {
    int pid;
    HANDLE process;  // a duplicate kept by the test; the registry owns the other
};

Child spawn(const char* what) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    SetEnvironmentVariableA("QLEVEL_CHILD", what);
    STARTUPINFOW si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    BOOL ok = CreateProcessW(self, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA("QLEVEL_CHILD", nullptr);
    if (!ok) return {0, nullptr};
    CloseHandle(pi.hThread);
    HANDLE mine = nullptr;
    DuplicateHandle(GetCurrentProcess(), pi.hProcess, GetCurrentProcess(), &mine, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    mt_win32_register_child(static_cast<int>(pi.dwProcessId), pi.hProcess);
    return {static_cast<int>(pi.dwProcessId), mine};
}

void wait_for(const Child& c) { WaitForSingleObject(c.process, 30000); }

}  // namespace

TEST(exit_code_is_reported_once_as_its_low_byte) {
    (void)g_child_mode;
    Child c = spawn("300");
    CHECK(c.pid != 0);
    wait_for(c);
    int status = -7;
    CHECK_EQ(mt_win32_child_exited(c.pid, &status), c.pid);
    CHECK_EQ(status, 44);  // 300 & 0xFF
    CHECK_EQ(mt_win32_child_exited(c.pid, &status), -1);
    CHECK(g_children.count(c.pid) == 0);
    CloseHandle(c.process);
}

TEST(still_running_and_exit_code_259_both_read_as_running) {
    Child running = spawn("sleep");
    Child odd = spawn("259");
    wait_for(odd);
    int status = -7;
    CHECK_EQ(mt_win32_child_exited(running.pid, &status), 0);
    CHECK_EQ(mt_win32_child_exited(odd.pid, nullptr), 0);
    CHECK_EQ(status, -7);
    CHECK_EQ(mt_win32_kill_child(running.pid), 0);
    // Killing a child that has already ended: Windows refuses TerminateProcess
    // (-1) while Wine accepts it (0); nothing here relies on either.
    CHECK(g_children.count(running.pid) == 1);  // kept until reaped
    wait_for(running);
    CHECK_EQ(mt_win32_child_exited(running.pid, &status), running.pid);
    CHECK_EQ(status, 1);
    CloseHandle(running.process);
    CloseHandle(odd.process);
}

TEST(kill_of_unregistered_ids) {
    Child c = spawn("sleep");
    // Forget it in the registry, so kill has to open the process by id.
    CloseHandle(g_children[c.pid]);
    g_children.erase(c.pid);
    CHECK_EQ(mt_win32_kill_child(c.pid), 0);
    CHECK_EQ(WaitForSingleObject(c.process, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(c.process, &code);
    CHECK_EQ(code, 1u);
    CloseHandle(c.process);
    CHECK_EQ(mt_win32_kill_child(0x3FFFFFF0), -1);  // no such process
    CHECK_EQ(mt_win32_child_exited(0x3FFFFFF0, nullptr), -1);
}

TEST(register_replaces_without_closing) {
    HANDLE self_a = nullptr, self_b = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self_a, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self_b, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    CHECK_EQ(mt_win32_register_child(4242, self_a), 0);
    CHECK_EQ(mt_win32_register_child(4242, self_b), 0);
    DWORD flags = 0;
    CHECK(GetHandleInformation(self_a, &flags));  // the replaced handle is still open
    CHECK(g_children[4242] == self_b);
    CHECK_EQ(mt_win32_child_exited(4242, nullptr), 0);  // this very process: running
    g_children.erase(4242);
    CloseHandle(self_a);
    CloseHandle(self_b);
}
