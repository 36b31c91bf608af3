// SPDX-License-Identifier: MIT
// Named styles: the colours, corner radius, outline width and font a widget
// draws with. Widgets keep only a style name and ask the registry for a copy
// on every draw, so a lookup never fails.
#pragma once

#include "moth_x.h"
#include "moth_style_record.h"
#include "moth_cache.h"

#include <cstdio>
#include <string>
#include <vector>

// Built by the application as a plain aggregate: {{}, display, window, screen, gc, 0}.
struct SStyle_Manager {
    std::vector<SStyle> styles;
    Display* display = nullptr;
    Window window = 0;
    int screen = 0;
    GC gc = nullptr;
    int current = 0;

    void add_style_ex(const std::string& name, Srgb bg, Srgb active, Srgb border, Srgb fg,
                      int radius, int border_width, const std::string& font_name);
    SStyle resolve(const std::string& name);
};

inline void SStyle_Manager::add_style_ex(const std::string& name, Srgb bg, Srgb active, Srgb border,
                                         Srgb fg, int radius, int border_width,
                                         const std::string& font_name) {
    SStyle s;
    s.bg_pixel = xf::alloc_color_cached(display, screen, bg.r, bg.g, bg.b);
    s.active_pixel = xf::alloc_color_cached(display, screen, active.r, active.g, active.b);
    s.border_pixel = xf::alloc_color_cached(display, screen, border.r, border.g, border.b);
    s.fg_pixel = xf::alloc_color_cached(display, screen, fg.r, fg.g, fg.b);
    s.bg = bg;
    s.active = active;
    s.border = border;
    s.fg = fg;
    s.polished = true;
    s.radius = radius;
    s.border_width = border_width;
    s.name = name;

    if (!font_name.empty()) s.font = xf::load_font_cached(display, font_name);
    if (!s.font) s.font = xf::load_font_cached(display, "fixed");
    if (!s.font) s.font = xf::load_font_cached(display, "helvetica");
    if (!s.font) {
        std::fputs("Failed to load any font (tried: ", stdout);
        if (!font_name.empty()) {
            std::fwrite(font_name.data(), 1, font_name.size(), stdout);
            std::fputs(", ", stdout);
        }
        std::fputs("fixed, helvetica)\n", stdout);
        std::fflush(stdout);
        return;
    }
    styles.push_back(s);
}

inline SStyle SStyle_Manager::resolve(const std::string& name) {
    if (!name.empty()) {
        for (const SStyle& s : styles)
            if (s.name == name) return s;
    }
    if (styles.empty()) return SStyle{};
    if (current < 0 || current >= static_cast<int>(styles.size())) current = 0;
    return styles[static_cast<size_t>(current)];
}
