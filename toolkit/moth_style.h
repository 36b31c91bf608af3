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
    bool font_reported = false;  // a fallback or missing font is reported once per registry

    void add_style_ex(const std::string& name, Srgb bg, Srgb active, Srgb border, Srgb fg,
                      int radius, int border_width, const std::string& font_name);
    SStyle resolve(const std::string& name);

private:
    void report_no_font(const std::string& font_name);
    void report_font_fallback(const std::string& font_name, const char* fallback);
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

    // A server without font files still has its built-in "fixed".
    const char* fallback = nullptr;
    if (!font_name.empty()) s.font = xf::load_font_cached(display, font_name);
    for (const char* name : {"fixed", "helvetica"}) {
        if (s.font) break;
        fallback = name;
        s.font = xf::load_font_cached(display, name);
    }
    if (!s.font) {
        report_no_font(font_name);
        return;
    }
    if (fallback && !font_name.empty()) report_font_fallback(font_name, fallback);
    styles.push_back(s);
}

inline void SStyle_Manager::report_no_font(const std::string& font_name) {
    if (font_reported) return;
    font_reported = true;
    std::fputs("Failed to load any font (tried: ", stderr);
    if (!font_name.empty()) {
        std::fwrite(font_name.data(), 1, font_name.size(), stderr);
        std::fputs(", ", stderr);
    }
    std::fputs("fixed, helvetica)\n", stderr);
}

inline void SStyle_Manager::report_font_fallback(const std::string& font_name,
                                                 const char* fallback) {
    if (font_reported) return;
    font_reported = true;
    std::fputs("Failed to load font ", stderr);
    std::fwrite(font_name.data(), 1, font_name.size(), stderr);
    std::fprintf(stderr, "; drawing with %s\n", fallback);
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
