// SPDX-License-Identifier: MIT
// The key names XStringToKeysym and XKeysymToString know besides single
// characters and function keys.
#pragma once

#include "internal.h"

namespace x11_win32 {

struct KeyName {
    const char* name;
    KeySym keysym;
};

const KeyName kKeyNames[] = {
    {"BackSpace", XK_BackSpace},
    {"Tab", XK_Tab},
    {"Return", XK_Return},
    {"Escape", XK_Escape},
    {"Delete", XK_Delete},
    {"Home", XK_Home},
    {"Left", XK_Left},
    {"Up", XK_Up},
    {"Right", XK_Right},
    {"Down", XK_Down},
    {"Page_Up", XK_Page_Up},
    {"Page_Down", XK_Page_Down},
    {"End", XK_End},
    {"Insert", XK_Insert},
    {"space", XK_space},
};

}  // namespace x11_win32
