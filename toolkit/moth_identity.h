// SPDX-License-Identifier: MIT
// What window managers, task bars and tools such as xdotool and xprop know a
// window by: its title (WM_NAME and the UTF-8 _NET_WM_NAME), its class
// (WM_CLASS), the host and process that own it (WM_CLIENT_MACHINE,
// _NET_WM_PID) and its icon (_NET_WM_ICON). Set once, before the window is
// mapped, so the window manager sees them from the start. Their atoms come
// from the caller's one batch (moth_atoms.h).
#pragma once

#include "moth_atoms.h"
#include "moth_x.h"

#include <cstring>
#include <string>

#ifdef _WIN32
#include <winsock2.h>  // before windows.h, which would pull in the old winsock
#include <windows.h>
#else
#include <unistd.h>
#endif

struct MtWindowIdentity {
    const char* title;          // UTF-8
    const char* instance;       // WM_CLASS res_name, e.g. "qlevel"
    const char* class_name;     // WM_CLASS res_class, e.g. "Qlevel"
    const unsigned long* icon;  // _NET_WM_ICON: width, height, ARGB pixels, ...
    int icon_length;            // number of values in icon
};

namespace mt_identity_detail {

inline std::string host_name() {
    char name[256] = {0};
#ifdef _WIN32
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) return std::string();
#else
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
#endif
    return std::string(name);
}

inline long process_id() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

inline void set_text_property(Display* d, Window w, Atom property, Atom type,
                              const std::string& text) {
    XChangeProperty(d, w, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
}

inline void set_cardinals(Display* d, Window w, Atom property, Atom cardinal,
                          const unsigned long* values, int count) {
    // Format 32 data is passed as an array of longs, whatever their width.
    XChangeProperty(d, w, property, cardinal, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
}

}  // namespace mt_identity_detail

inline void mt_set_window_identity(Display* d, Window w, const MtWindowIdentity& id,
                                   const MtAtoms& atoms) {
    const Atom* a = atoms.of;
    XStoreName(d, w, id.title);
    mt_identity_detail::set_text_property(d, w, a[MT_ATOM_NET_WM_NAME], a[MT_ATOM_UTF8_STRING],
                                          id.title);

    // XClassHint's members are not const; Xlib only reads them.
    std::string instance = id.instance, class_name = id.class_name;
    XClassHint hint;
    hint.res_name = &instance[0];
    hint.res_class = &class_name[0];
    XSetClassHint(d, w, &hint);

    // The pid means something only together with the host it runs on.
    const std::string host = mt_identity_detail::host_name();
    if (!host.empty()) {
        mt_identity_detail::set_text_property(d, w, a[MT_ATOM_WM_CLIENT_MACHINE], a[MT_ATOM_STRING],
                                              host);
        const unsigned long pid = static_cast<unsigned long>(mt_identity_detail::process_id());
        mt_identity_detail::set_cardinals(d, w, a[MT_ATOM_NET_WM_PID], a[MT_ATOM_CARDINAL], &pid,
                                          1);
    }
    if (id.icon && id.icon_length > 0)
        mt_identity_detail::set_cardinals(d, w, a[MT_ATOM_NET_WM_ICON], a[MT_ATOM_CARDINAL],
                                          id.icon, id.icon_length);
}
