// SPDX-License-Identifier: MIT
// The theme catalogue: entries and colours, the packed colour layout, lookup,
// the printed list, and how a theme switches the design on (or MOTH_ROUNDED
// keeps it flat).
#include "toolkit/moth_theme.h"

#include "tests/unit/options_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using options_test::CleanState;
using options_test::set_env;

// Compares the built-in theme table with expected values kept here, then checks how applying a
// theme changes the process-wide design record. The catalogue tests read the table field by field,
// as raw bytes, by name and as printed text. The design tests put marked values into the record,
// call mt_apply_design() and see which fields moved, with the MOTH_ROUNDED variable able to hold
// the change back. Because record and environment outlive a single test, those tests run on the
// CleanState fixture.
uint32_t hex(const MtColor& c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

// ---- entries -----------------------------------------------------------------

// The catalogue in order, each theme with its eighteen colours as rrggbb:
// bg fg surface accent selection border muted success warning danger
// palette0..7.
struct ThemeCase {
    const char* id;
    const char* title;
    bool dark;
    // 108 hex digits without separators, six for each colour; colour_at() picks one out by its
    // position.
    const char* colours;
};
// Rows are matched to kMtThemes by index, so a theme added, removed or moved there needs the same
// change here.
const ThemeCase kThemes[] = {
    {"github-dark", "GitHub Dark", true,
     "0d1117e6edf3161b222f81f71f6feb30363d8b949e3fb950d29922f85149"
     "2f81f73fb950d29922f85149bc8cff39c5cfdb6d28f778ba"},
    {"one-dark", "One Dark", true,
     "282c34abb2bf21252b61afef3e44514b526382899798c379e5c07be06c75"
     "61afef98c379e5c07be06c75c678dd56b6c2d19a66abb2bf"},
    {"dracula", "Dracula", true,
     "282a36f8f8f2343746bd93f944475a44475a6272a450fa7bf1fa8cff5555"
     "bd93f950fa7bf1fa8cff5555ff79c68be9fdffb86cf8f8f2"},
    {"monokai", "Monokai", true,
     "272822f8f8f23e3d3166d9ef49483e75715ea59f85a6e22ee6db74f92672"
     "66d9efa6e22ee6db74f92672ae81ffa1efe4fd971ff8f8f2"},
    {"tokyo-night", "Tokyo Night", true,
     "1a1b26c0caf524283b7aa2f7292e423b42619aa5ce9ece6ae0af68f7768e"
     "7aa2f79ece6ae0af68f7768ebb9af77dcfffff9e6473daca"},
    {"catppuccin-mocha", "Catppuccin Mocha", true,
     "1e1e2ecdd6f4313244cba6f745475a585b70a6adc8a6e3a1f9e2aff38ba8"
     "89b4faa6e3a1f9e2aff38ba8cba6f794e2d5fab387f5c2e7"},
    {"nord", "Nord", true,
     "2e3440eceff43b425288c0d0434c5e4c566ad8dee9a3be8cebcb8bbf616a"
     "88c0d0a3be8cebcb8bbf616ab48ead8fbcbbd0877081a1c1"},
    {"solarized-dark", "Solarized Dark", true,
     "002b3693a1a1073642268bd2073642586e75839496859900b58900dc322f"
     "268bd2859900b58900dc322f6c71c42aa198cb4b16d33682"},
    {"gruvbox-dark", "Gruvbox Dark", true,
     "282828ebdbb23c383683a598504945665c54bdae93b8bb26fabd2ffb4934"
     "83a598b8bb26fabd2ffb4934d3869b8ec07cfe8019ebdbb2"},
    {"github-light", "GitHub Light", false,
     "ffffff1f2328f6f8fa0969daddf4ffd0d7de59636e1a7f379a6700cf222e"
     "0969da1a7f379a6700cf222e8250df1b7c83bc4c00bf3989"},
    {"catppuccin-latte", "Catppuccin Latte", false,
     "eff1f54c4f69e6e9ef8839efccd0dabcc0cc5c5f772f8a20df8e1dd20f39"
     "1e66f52f8a20df8e1dd20f398839ef179299fe640bea76cb"},
    {"solarized-light", "Solarized Light", false,
     "fdf6e3586e75eee8d5268bd2eee8d593a1a1657b836b7f00b58900dc322f"
     "268bd26b7f00b58900dc322f6c71c42aa198cb4b16d33682"},
};

// The colour at `index` of a case's run of rrggbb.
uint32_t colour_at(const char* colours, int index) {
    // Six digits are copied out first, as strtoul would otherwise run on through the colours that
    // follow. Index 4 of github-dark starts at digit 24 and gives 0x1f6feb.
    return uint32_t(std::strtoul(std::string(colours + 6 * index, 6).c_str(), nullptr, 16));
}

// The named fields, against the positions the table gives them.
TEST(Catalogue, EntriesInOrderWithSpotColours) {
    // ASSERT, because the loop is bounded by kMtThemeCount yet indexes kThemes too.
    ASSERT_EQ(kMtThemeCount, sizeof kThemes / sizeof kThemes[0]);
    for (size_t i = 0; i < kMtThemeCount; ++i) {
        const MtTheme& t = kMtThemes[i];
        const ThemeCase& c = kThemes[i];
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(t.id, c.id);
        EXPECT_STREQ(t.title, c.title);
        EXPECT_EQ(t.dark, c.dark);
        EXPECT_EQ(hex(t.bg), colour_at(c.colours, 0));
        EXPECT_EQ(hex(t.selection), colour_at(c.colours, 4));
        EXPECT_EQ(hex(t.danger), colour_at(c.colours, 9));
        // The palette follows ten named colours, so palette[7] is at 10 + 7 = 17.
        EXPECT_EQ(hex(t.palette[7]), colour_at(c.colours, 17));
    }
}

// The eighteen colours of a theme as one run of bytes right after `dark`.
TEST(Catalogue, ColoursArePackedDirectlyAfterTheDarkFlag) {
    for (const ThemeCase& c : kThemes) {
        const MtTheme* t = mt_theme_find(c.id);
        ASSERT_NE(t, nullptr) << c.id;
        // Steps over the flag's one byte to the first colour. The comparison relies on each colour
        // being three bytes in the order r, g, b, with no padding between colours.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&t->dark) + 1;
        std::string got;
        char two[3];
        // 18 colours of 3 bytes make 54. The %02x keeps leading zeros: github-dark begins with the
        // bytes 0d 11 17, which must come out as 0d1117.
        for (int i = 0; i < 54; ++i) {
            std::snprintf(two, sizeof two, "%02x", bytes[i]);
            got += two;
        }
        EXPECT_EQ(got, c.colours) << c.id;
    }
}

TEST(Catalogue, LookupIsExactAndCaseSensitive) {
    // Compares addresses: the lookup must return the catalogue's own entry, which also requires
    // that no two themes share an id.
    for (const MtTheme& t : kMtThemes) EXPECT_EQ(mt_theme_find(t.id), &t) << t.id;
    const char* misses[] = {"Nord", "NORD", "nord ", " nord", "nor", "nordx", "", "github"};
    for (const char* name : misses) EXPECT_EQ(mt_theme_find(name), nullptr) << "'" << name << "'";
    EXPECT_EQ(mt_theme_find(nullptr), nullptr);
}

TEST(Catalogue, ListHasHeadingAndOneAlignedLinePerTheme) {
    FILE* f = std::tmpfile();
    mt_theme_print_list(f);
    std::string text = read_stream(f);
    std::fclose(f);
    // Ids are padded to 21 columns after a two-space indent so that the descriptions line up:
    // github-dark has 11 characters and gets 10 spaces.
    EXPECT_EQ(text,
              "Available themes (--theme <name> or MOTH_THEME=<name>):\n"
              "  github-dark          GitHub Primer dark; most-installed VS Code color theme "
              "family. (dark)\n"
              "  one-dark             Atom One Dark blue-grey dark theme. (dark)\n"
              "  dracula              Dark purple-grey with candy-bright pink, purple, green and "
              "cyan. (dark)\n"
              "  monokai              Sublime-era olive-black with hot pink, lime and orange. "
              "(dark)\n"
              "  tokyo-night          Deep blue-black city-night palette with neon blue and "
              "violet. (dark)\n"
              "  catppuccin-mocha     Soothing pastel dark flavour of Catppuccin. (dark)\n"
              "  nord                 Arctic north-bluish polar-night and frost palette. (dark)\n"
              "  solarized-dark       CIELAB-designed low-contrast teal-on-navy classic. (dark)\n"
              "  gruvbox-dark         Warm retro-groove browns, cream, mustard and orange. "
              "(dark)\n"
              "  github-light         GitHub Primer light; familiar white and blue-grey. "
              "(light)\n"
              "  catppuccin-latte     Pastel light flavour of Catppuccin. (light)\n"
              "  solarized-light      Ink-on-cream Solarized counterpart sharing the accent set. "
              "(light)\n");
}

// ---- design ------------------------------------------------------------------

// Checked in a fresh child: the record before anything has touched it.
TEST(Design, StartsFlatWithTheInitialNumbers) {
    // The fork copies the parent's memory, so the initial values are seen only while no earlier
    // test in this process has changed the design; keep this test ahead of those that do.
    int got = in_child([] {
        const xf::Design& d = xf::design_ref();
        // A failed expectation in the child would not reach the parent's test result, so
        // mismatches are counted and returned: a status of 2 means two values differ.
        int faults = 0;
        faults += d.enabled != false;
        faults += d.panel_radius_scale != 1.1;
        faults += d.control_radius_scale != 0.5;
        faults += d.text_inset_scale != 0.9;
        faults += d.radius_base != 16;
        faults += d.card_border_width != 1;
        faults += d.shadow_dy != 6;
        faults += d.shadow_blur != 16;
        faults += d.shadow_alpha != 0.45;
        faults += d.lighten != 0.07;
        faults += d.darken != 0.05;
        faults += !(d.backdrop == Srgb{13, 17, 23});
        faults += mt_theme_active_ref() != nullptr;
        return faults;
    });
    EXPECT_EQ(got, 0);
}

using ApplyDesign = CleanState;

TEST_F(ApplyDesign, ThemeSwitchesTheCardLookOnWithItsBackdropAndShadow) {
    for (const MtTheme& t : kMtThemes) {
        SCOPED_TRACE(t.id);
        xf::Design stale;  // fields a theme must put back to their initial values
        stale.radius_base = 3;
        stale.panel_radius_scale = 9.0;
        stale.card_border_width = 4;
        stale.lighten = 0.5;
        // The whole record is replaced, so each theme starts from the same wrong values and not
        // from what the previous one left.
        xf::design_ref() = stale;
        mt_apply_design(&t);
        const xf::Design& d = xf::design_ref();
        EXPECT_TRUE(d.enabled);
        EXPECT_EQ(d.backdrop, (Srgb{t.bg.r, t.bg.g, t.bg.b}));
        EXPECT_DOUBLE_EQ(d.shadow_alpha, t.dark ? 0.45 : 0.18);
        EXPECT_EQ(d.radius_base, 16);
        EXPECT_DOUBLE_EQ(d.panel_radius_scale, 1.1);
        EXPECT_EQ(d.card_border_width, 1);
        EXPECT_DOUBLE_EQ(d.lighten, 0.07);
    }
    EXPECT_DOUBLE_EQ(xf::design_ref().shadow_alpha, 0.18);  // solarized-light came last
    EXPECT_EQ(xf::design_ref().backdrop, (Srgb{0xfd, 0xf6, 0xe3}));
}

TEST_F(ApplyDesign, NullThemeLeavesTheDesignAlone) {
    // 3 differs from the initial 16, so a reset of the record would show.
    xf::design_ref().radius_base = 3;
    mt_apply_design(nullptr);
    EXPECT_FALSE(xf::design_ref().enabled);
    EXPECT_EQ(xf::design_ref().radius_base, 3);
}

// Only the exact strings 0 and off hold the theme back; other case, a trailing space, 00 and the
// empty string let it through, as does an unset variable.
TEST_F(ApplyDesign, MothRoundedZeroOrOffKeepsItFlat) {
    struct Case {
        const char* value;  // null = unset
        bool applied;
    } cases[] = {
        {nullptr, true}, {"0", false},  {"off", false}, {"", true},   {"no", true}, {"false", true},
        {"OFF", true},   {"Off", true}, {"0 ", true},   {"00", true}, {"1", true},  {"on", true},
    };
    for (const Case& c : cases) {
        // An applied row leaves the design enabled, which would make a following 0 or off row
        // fail.
        CleanState::reset();
        xf::design_ref().radius_base = 3;
        set_env("MOTH_ROUNDED", c.value);
        mt_apply_design(mt_theme_find("nord"));
        const char* where = c.value ? c.value : "(unset)";
        EXPECT_EQ(xf::design_ref().enabled, c.applied) << where;
        EXPECT_EQ(xf::design_ref().radius_base, c.applied ? 16 : 3) << where;
    }
}

TEST_F(ApplyDesign, RoundedModeFollowsTheVariableAtEveryCall) {
    EXPECT_FALSE(xf::rounded_mode());  // no theme: flat whatever the variable says
    // Needs MOTH_ROUNDED to be neither 0 nor off at this point, or the design would stay flat and
    // the rounded rows below would fail.
    mt_apply_design(mt_theme_find("dracula"));
    struct Case {
        const char* value;
        bool rounded;
    } cases[] = {
        {nullptr, true}, {"off", false}, {"1", true}, {"0", false}, {"", true}, {"no", true},
    };
    // The theme is not applied again in this loop. The row after off is rounded again, so the
    // variable is read at the call and does not clear the enabled flag.
    for (const Case& c : cases) {
        set_env("MOTH_ROUNDED", c.value);
        EXPECT_EQ(xf::rounded_mode(), c.rounded) << (c.value ? c.value : "(unset)");
    }
    set_env("MOTH_ROUNDED", nullptr);
    // With the variable unset, as in the first row that gave true, only the cleared flag can make
    // the result false.
    xf::design_ref().enabled = false;
    EXPECT_FALSE(xf::rounded_mode());
}

}  // namespace
