// SPDX-License-Identifier: MIT
// Process-wide drawing state shared by the xf layer and the widgets: how the
// finished frame is retained (the render mode) and the numbers that shape the
// card look (the design record). Both are function-local statics, decided on
// first use and alive until the process ends.
#pragma once

#include "moth_style.h"

#include <cstdlib>
#include <cstring>

namespace xf {

// 0 immediate, 1 dirty, 2 retained. The first call reads MOTH_RENDER_MODE;
// the option parser may overwrite the value afterwards.
inline int initial_render_mode() {
    const char* env = std::getenv("MOTH_RENDER_MODE");
    if (!env) return 2;
    if (std::strcmp(env, "immediate") == 0) return 0;
    if (std::strcmp(env, "dirty") == 0) return 1;
    return 2;
}

inline int& render_mode_state() {
    static int mode = initial_render_mode();
    return mode;
}

// The numbers behind the card look. A default-constructed record is the flat,
// untouched design; mt_apply_design switches it on for a theme.
struct Design {
    bool enabled = false;
    double panel_radius_scale = 1.1;
    double control_radius_scale = 0.5;
    double text_inset_scale = 0.9;
    int radius_base = 16;
    int card_border_width = 1;
    int shadow_dy = 6;
    int shadow_blur = 16;
    double shadow_alpha = 0.45;
    double lighten = 0.07;
    double darken = 0.05;
    Srgb backdrop{13, 17, 23};
};

inline Design& design_ref() {
    static Design design;
    return design;
}

// True when MOTH_ROUNDED asks for the flat look ("0" or "off", exactly).
inline bool rounded_env_off() {
    const char* env = std::getenv("MOTH_ROUNDED");
    return env && (std::strcmp(env, "0") == 0 || std::strcmp(env, "off") == 0);
}

// The card look is on while the design is enabled and MOTH_ROUNDED does not
// say otherwise. The variable is read at every call so it can switch the look
// off without a restart.
inline bool rounded_mode() {
    return design_ref().enabled && !rounded_env_off();
}

}  // namespace xf
