// SPDX-License-Identifier: MIT
// The atoms a window needs before it is mapped (its identity, the close
// protocol and the fullscreen request), interned together: XInternAtoms sends every request before
// it waits for any reply, so all of them cost one round trip where one XInternAtom each would cost
// one apiece. Xlib keeps what it learns in its atom cache, so a later XInternAtom of one of these
// names, such as the one inside XSetWMProtocols, is answered without asking the server.
#pragma once

#include "moth_x.h"

enum MtAtom {
    MT_ATOM_WM_PROTOCOLS,
    MT_ATOM_WM_DELETE_WINDOW,
    MT_ATOM_NET_WM_NAME,
    MT_ATOM_UTF8_STRING,
    MT_ATOM_WM_CLIENT_MACHINE,
    MT_ATOM_STRING,
    MT_ATOM_NET_WM_PID,
    MT_ATOM_CARDINAL,
    MT_ATOM_NET_WM_ICON,
    MT_ATOM_NET_WM_STATE,
    MT_ATOM_NET_WM_STATE_FULLSCREEN,
    MT_ATOM_ATOM,
    MT_ATOM_COUNT
};

struct MtAtoms {
    Atom of[MT_ATOM_COUNT] = {};
};

// In the order of MtAtom.
inline const char* mt_atom_name(MtAtom atom) {
    static const char* const names[MT_ATOM_COUNT] = {
        "WM_PROTOCOLS",
        "WM_DELETE_WINDOW",
        "_NET_WM_NAME",
        "UTF8_STRING",
        "WM_CLIENT_MACHINE",
        "STRING",
        "_NET_WM_PID",
        "CARDINAL",
        "_NET_WM_ICON",
        "_NET_WM_STATE",
        "_NET_WM_STATE_FULLSCREEN",
        "ATOM",
    };
    return names[atom];
}

// An atom the server could not intern stays None; setting a property with
// it fails like any other bad request, as a failed XInternAtom would.
inline MtAtoms mt_intern_atoms(Display* d) {
    char* names[MT_ATOM_COUNT];
    for (int i = 0; i < MT_ATOM_COUNT; ++i)
        names[i] = const_cast<char*>(mt_atom_name(static_cast<MtAtom>(i)));  // only read
    MtAtoms atoms;
    XInternAtoms(d, names, MT_ATOM_COUNT, False, atoms.of);
    return atoms;
}
