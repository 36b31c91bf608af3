// SPDX-License-Identifier: MIT
// Atoms: names interned to numbers, and back.

#include "internal.h"

using namespace x11_win32;

extern "C" {

Atom XInternAtom(Display*, const char* atom_name, Bool only_if_exists) {
    Lock lock(g_mu);
    if (!atom_name) return None;
    auto it = g_atoms.find(atom_name);
    if (it != g_atoms.end()) return it->second;
    if (only_if_exists) return None;
    Atom atom = g_next_atom++;
    g_atoms[atom_name] = atom;
    g_atom_names[atom] = atom_name;
    return atom;
}

// Nonzero when every name got an atom, as in Xlib; a name that does not
// exist under only_if_exists gets None.
Status XInternAtoms(Display* display, char** names, int count, Bool only_if_exists,
                    Atom* atoms_return) {
    if (count > 0 && (!names || !atoms_return)) return 0;
    Status all = 1;
    for (int i = 0; i < count; ++i) {
        atoms_return[i] = XInternAtom(display, names[i], only_if_exists);
        if (atoms_return[i] == None) all = 0;
    }
    return all;
}

char* XGetAtomName(Display*, Atom atom) {
    Lock lock(g_mu);
    auto it = g_atom_names.find(atom);
    if (it == g_atom_names.end()) return nullptr;
    char* copy = static_cast<char*>(std::malloc(it->second.size() + 1));
    if (copy) std::memcpy(copy, it->second.c_str(), it->second.size() + 1);
    return copy;
}

}  // extern "C"
