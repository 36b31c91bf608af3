// SPDX-License-Identifier: MIT
// Process-wide drawing state shared by the xf layer and the widgets: how the
// finished frame is retained (the render mode) and the numbers that shape the
// card look (the design record). Both are function-local statics, decided on
// first use and alive until the process ends.
#pragma once

#include "moth_style.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace xf {

// How a finished frame is kept for repainting: not at all, copied back for
// the exposed rectangles only, or copied back whole.
inline constexpr int RENDER_IMMEDIATE = 0;
inline constexpr int RENDER_DIRTY = 1;
inline constexpr int RENDER_RETAINED = 2;

// A mode's name as --render-mode and MOTH_RENDER_MODE give it; anything else
// (retained, prerender) keeps the frame whole.
inline int render_mode_named(const char* name) {
    if (std::strcmp(name, "immediate") == 0) return RENDER_IMMEDIATE;
    if (std::strcmp(name, "dirty") == 0) return RENDER_DIRTY;
    return RENDER_RETAINED;
}

// The first call reads MOTH_RENDER_MODE; the option parser may overwrite the
// value afterwards.
inline int initial_render_mode() {
    const char* env = std::getenv("MOTH_RENDER_MODE");
    return env ? render_mode_named(env) : RENDER_RETAINED;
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
inline bool rounded_mode() { return design_ref().enabled && !rounded_env_off(); }

// What corner radii and text insets scale from: the design's base radius,
// raised to the font's height, at most 40 pixels.
inline int radius_size(int font_height) {
    return std::min(std::max(design_ref().radius_base, font_height), 40);
}

}  // namespace xf
