// SPDX-License-Identifier: MIT
// The twelve built-in colour themes. A theme is a constant record; choosing one
// makes it the active theme (read by the application and some widget
// constructors) and switches on the card look, tuned for dark or light.
#pragma once

#include "moth_design.h"
#include "moth_style.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct MtColor {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

// A theme colour as the drawing layer's Srgb.
inline Srgb mt_srgb(MtColor c) { return Srgb{c.r, c.g, c.b}; }

struct MtTheme {
    const char* id;  // used with --theme and MOTH_THEME
    const char* title;
    const char* description;
    bool dark;
    MtColor bg;
    MtColor fg;
    MtColor surface;
    MtColor accent;
    MtColor selection;
    MtColor border;
    MtColor muted;
    MtColor success;
    MtColor warning;
    MtColor danger;
    MtColor palette[8];
};

// The eighteen colours are one packed run of 54 bytes right after `dark`, so a
// theme can be handed on as raw r,g,b triples.
static_assert(sizeof(MtColor) == 3 && alignof(MtColor) == 1, "MtColor must be 3 packed bytes");
static_assert(offsetof(MtTheme, bg) == offsetof(MtTheme, dark) + sizeof(bool),
              "colours must follow dark directly");
static_assert(offsetof(MtTheme, palette) == offsetof(MtTheme, bg) + 10 * sizeof(MtColor),
              "the ten named colours must be contiguous");
static_assert(offsetof(MtTheme, palette) + sizeof(MtTheme::palette) == offsetof(MtTheme, bg) + 54,
              "eighteen colours must take 54 bytes");

constexpr MtColor mt_rgb(uint32_t rrggbb) {
    return MtColor{static_cast<uint8_t>(rrggbb >> 16), static_cast<uint8_t>(rrggbb >> 8),
                   static_cast<uint8_t>(rrggbb)};
}

// Order matters: it is the lookup order and the order of the theme list.
// One theme per block, its colours in rows of five, then the palette.
// clang-format off
inline constexpr MtTheme kMtThemes[] = {
    {"github-dark", "GitHub Dark",
     "GitHub Primer dark; most-installed VS Code color theme family.",
     true,
     mt_rgb(0x0d1117), mt_rgb(0xe6edf3), mt_rgb(0x161b22), mt_rgb(0x2f81f7), mt_rgb(0x1f6feb),
     mt_rgb(0x30363d), mt_rgb(0x8b949e), mt_rgb(0x3fb950), mt_rgb(0xd29922), mt_rgb(0xf85149),
     {mt_rgb(0x2f81f7), mt_rgb(0x3fb950), mt_rgb(0xd29922), mt_rgb(0xf85149),
      mt_rgb(0xbc8cff), mt_rgb(0x39c5cf), mt_rgb(0xdb6d28), mt_rgb(0xf778ba)}},
    {"one-dark", "One Dark",
     "Atom One Dark blue-grey dark theme.",
     true,
     mt_rgb(0x282c34), mt_rgb(0xabb2bf), mt_rgb(0x21252b), mt_rgb(0x61afef), mt_rgb(0x3e4451),
     mt_rgb(0x4b5263), mt_rgb(0x828997), mt_rgb(0x98c379), mt_rgb(0xe5c07b), mt_rgb(0xe06c75),
     {mt_rgb(0x61afef), mt_rgb(0x98c379), mt_rgb(0xe5c07b), mt_rgb(0xe06c75),
      mt_rgb(0xc678dd), mt_rgb(0x56b6c2), mt_rgb(0xd19a66), mt_rgb(0xabb2bf)}},
    {"dracula", "Dracula",
     "Dark purple-grey with candy-bright pink, purple, green and cyan.",
     true,
     mt_rgb(0x282a36), mt_rgb(0xf8f8f2), mt_rgb(0x343746), mt_rgb(0xbd93f9), mt_rgb(0x44475a),
     mt_rgb(0x44475a), mt_rgb(0x6272a4), mt_rgb(0x50fa7b), mt_rgb(0xf1fa8c), mt_rgb(0xff5555),
     {mt_rgb(0xbd93f9), mt_rgb(0x50fa7b), mt_rgb(0xf1fa8c), mt_rgb(0xff5555),
      mt_rgb(0xff79c6), mt_rgb(0x8be9fd), mt_rgb(0xffb86c), mt_rgb(0xf8f8f2)}},
    {"monokai", "Monokai",
     "Sublime-era olive-black with hot pink, lime and orange.",
     true,
     mt_rgb(0x272822), mt_rgb(0xf8f8f2), mt_rgb(0x3e3d31), mt_rgb(0x66d9ef), mt_rgb(0x49483e),
     mt_rgb(0x75715e), mt_rgb(0xa59f85), mt_rgb(0xa6e22e), mt_rgb(0xe6db74), mt_rgb(0xf92672),
     {mt_rgb(0x66d9ef), mt_rgb(0xa6e22e), mt_rgb(0xe6db74), mt_rgb(0xf92672),
      mt_rgb(0xae81ff), mt_rgb(0xa1efe4), mt_rgb(0xfd971f), mt_rgb(0xf8f8f2)}},
    {"tokyo-night", "Tokyo Night",
     "Deep blue-black city-night palette with neon blue and violet.",
     true,
     mt_rgb(0x1a1b26), mt_rgb(0xc0caf5), mt_rgb(0x24283b), mt_rgb(0x7aa2f7), mt_rgb(0x292e42),
     mt_rgb(0x3b4261), mt_rgb(0x9aa5ce), mt_rgb(0x9ece6a), mt_rgb(0xe0af68), mt_rgb(0xf7768e),
     {mt_rgb(0x7aa2f7), mt_rgb(0x9ece6a), mt_rgb(0xe0af68), mt_rgb(0xf7768e),
      mt_rgb(0xbb9af7), mt_rgb(0x7dcfff), mt_rgb(0xff9e64), mt_rgb(0x73daca)}},
    {"catppuccin-mocha", "Catppuccin Mocha",
     "Soothing pastel dark flavour of Catppuccin.",
     true,
     mt_rgb(0x1e1e2e), mt_rgb(0xcdd6f4), mt_rgb(0x313244), mt_rgb(0xcba6f7), mt_rgb(0x45475a),
     mt_rgb(0x585b70), mt_rgb(0xa6adc8), mt_rgb(0xa6e3a1), mt_rgb(0xf9e2af), mt_rgb(0xf38ba8),
     {mt_rgb(0x89b4fa), mt_rgb(0xa6e3a1), mt_rgb(0xf9e2af), mt_rgb(0xf38ba8),
      mt_rgb(0xcba6f7), mt_rgb(0x94e2d5), mt_rgb(0xfab387), mt_rgb(0xf5c2e7)}},
    {"nord", "Nord",
     "Arctic north-bluish polar-night and frost palette.",
     true,
     mt_rgb(0x2e3440), mt_rgb(0xeceff4), mt_rgb(0x3b4252), mt_rgb(0x88c0d0), mt_rgb(0x434c5e),
     mt_rgb(0x4c566a), mt_rgb(0xd8dee9), mt_rgb(0xa3be8c), mt_rgb(0xebcb8b), mt_rgb(0xbf616a),
     {mt_rgb(0x88c0d0), mt_rgb(0xa3be8c), mt_rgb(0xebcb8b), mt_rgb(0xbf616a),
      mt_rgb(0xb48ead), mt_rgb(0x8fbcbb), mt_rgb(0xd08770), mt_rgb(0x81a1c1)}},
    {"solarized-dark", "Solarized Dark",
     "CIELAB-designed low-contrast teal-on-navy classic.",
     true,
     mt_rgb(0x002b36), mt_rgb(0x93a1a1), mt_rgb(0x073642), mt_rgb(0x268bd2), mt_rgb(0x073642),
     mt_rgb(0x586e75), mt_rgb(0x839496), mt_rgb(0x859900), mt_rgb(0xb58900), mt_rgb(0xdc322f),
     {mt_rgb(0x268bd2), mt_rgb(0x859900), mt_rgb(0xb58900), mt_rgb(0xdc322f),
      mt_rgb(0x6c71c4), mt_rgb(0x2aa198), mt_rgb(0xcb4b16), mt_rgb(0xd33682)}},
    {"gruvbox-dark", "Gruvbox Dark",
     "Warm retro-groove browns, cream, mustard and orange.",
     true,
     mt_rgb(0x282828), mt_rgb(0xebdbb2), mt_rgb(0x3c3836), mt_rgb(0x83a598), mt_rgb(0x504945),
     mt_rgb(0x665c54), mt_rgb(0xbdae93), mt_rgb(0xb8bb26), mt_rgb(0xfabd2f), mt_rgb(0xfb4934),
     {mt_rgb(0x83a598), mt_rgb(0xb8bb26), mt_rgb(0xfabd2f), mt_rgb(0xfb4934),
      mt_rgb(0xd3869b), mt_rgb(0x8ec07c), mt_rgb(0xfe8019), mt_rgb(0xebdbb2)}},
    {"github-light", "GitHub Light",
     "GitHub Primer light; familiar white and blue-grey.",
     false,
     mt_rgb(0xffffff), mt_rgb(0x1f2328), mt_rgb(0xf6f8fa), mt_rgb(0x0969da), mt_rgb(0xddf4ff),
     mt_rgb(0xd0d7de), mt_rgb(0x59636e), mt_rgb(0x1a7f37), mt_rgb(0x9a6700), mt_rgb(0xcf222e),
     {mt_rgb(0x0969da), mt_rgb(0x1a7f37), mt_rgb(0x9a6700), mt_rgb(0xcf222e),
      mt_rgb(0x8250df), mt_rgb(0x1b7c83), mt_rgb(0xbc4c00), mt_rgb(0xbf3989)}},
    {"catppuccin-latte", "Catppuccin Latte",
     "Pastel light flavour of Catppuccin.",
     false,
     mt_rgb(0xeff1f5), mt_rgb(0x4c4f69), mt_rgb(0xe6e9ef), mt_rgb(0x8839ef), mt_rgb(0xccd0da),
     mt_rgb(0xbcc0cc), mt_rgb(0x5c5f77), mt_rgb(0x2f8a20), mt_rgb(0xdf8e1d), mt_rgb(0xd20f39),
     {mt_rgb(0x1e66f5), mt_rgb(0x2f8a20), mt_rgb(0xdf8e1d), mt_rgb(0xd20f39),
      mt_rgb(0x8839ef), mt_rgb(0x179299), mt_rgb(0xfe640b), mt_rgb(0xea76cb)}},
    {"solarized-light", "Solarized Light",
     "Ink-on-cream Solarized counterpart sharing the accent set.",
     false,
     mt_rgb(0xfdf6e3), mt_rgb(0x586e75), mt_rgb(0xeee8d5), mt_rgb(0x268bd2), mt_rgb(0xeee8d5),
     mt_rgb(0x93a1a1), mt_rgb(0x657b83), mt_rgb(0x6b7f00), mt_rgb(0xb58900), mt_rgb(0xdc322f),
     {mt_rgb(0x268bd2), mt_rgb(0x6b7f00), mt_rgb(0xb58900), mt_rgb(0xdc322f),
      mt_rgb(0x6c71c4), mt_rgb(0x2aa198), mt_rgb(0xcb4b16), mt_rgb(0xd33682)}},
};
// clang-format on

inline constexpr size_t kMtThemeCount = sizeof(kMtThemes) / sizeof(kMtThemes[0]);
static_assert(kMtThemeCount == 12, "the catalogue has twelve themes");

// Exact, case-sensitive match on the id; null when nothing matches.
inline const MtTheme* mt_theme_find(const char* id) {
    if (!id) return nullptr;
    for (const MtTheme& theme : kMtThemes)
        if (std::strcmp(theme.id, id) == 0) return &theme;
    return nullptr;
}

inline void mt_theme_print_list(FILE* out) {
    std::fprintf(out, "Available themes (--theme <name> or MOTH_THEME=<name>):\n");
    for (const MtTheme& theme : kMtThemes)
        std::fprintf(out, "  %-20s %s (%s)\n", theme.id, theme.description,
                     theme.dark ? "dark" : "light");
}

// Null until the option parser resolves a theme.
inline const MtTheme*& mt_theme_active_ref() {
    static const MtTheme* active = nullptr;
    return active;
}

// Switches the card look on for a theme. MOTH_ROUNDED "0" or "off" keeps the
// design as it was, so the theme's colours are used but drawing stays flat.
inline void mt_apply_design(const MtTheme* theme) {
    if (!theme) return;
    if (xf::rounded_env_off()) return;
    xf::Design design;  // every other field at its initial value
    design.enabled = true;
    design.backdrop = mt_srgb(theme->bg);
    design.shadow_alpha = theme->dark ? 0.45 : 0.18;
    xf::design_ref() = design;
}
