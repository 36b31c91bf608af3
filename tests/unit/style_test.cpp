// SPDX-License-Identifier: MIT
// Style registry: registration with font fallbacks, and lookups that never fail.
#include "toolkit/moth_style.h"

#include "tests/unit/styles_fixture.h"

#include <cstdlib>
#include <string>

namespace {

// Checks a style manager against a live X server: what registration stores, which style a lookup
// by name yields, and what happens when a font cannot be loaded. Each test gets a new fixture, so
// SetUp hands it a manager without styles on the shared display; the test registers what it needs,
// then reads the list or calls resolve(). The font tests build managers of their own and capture
// standard error, since the messages are part of what is checked.
struct StyleTest : ::testing::Test {
    Display* d = nullptr;
    SStyle_Manager mgr;
    void SetUp() override {
        d = test_display();
        ASSERT_NE(d, nullptr) << kNoDisplay;
        int scr = MTXDefaultScreen(d);
        mgr = SStyle_Manager{{}, d, MTXRootWindow(d, scr), scr, MTXDefaultGC(d, scr), 0};
    }
    // The shade sits in a different channel for each of the first three colours, so bg.r alone
    // tells which registration a lookup returned.
    void add(const std::string& name, int shade) {
        mgr.add_style_ex(name, Srgb{shade, 0, 0}, Srgb{0, shade, 0}, Srgb{0, 0, shade},
                         Srgb{shade, shade, shade}, 6, 1, "fixed");
    }
};

TEST_F(StyleTest, RegistrationStoresColoursPixelsAndShape) {
    mgr.add_style_ex("panel", Srgb{10, 20, 30}, Srgb{40, 50, 60}, Srgb{70, 80, 90},
                     Srgb{250, 240, 230}, 6, 2, "fixed");
    ASSERT_EQ(mgr.styles.size(), 1u);
    const SStyle& s = mgr.styles[0];
    // The test server is 24-bit true colour, so a pixel is 0xRRGGBB.
    EXPECT_EQ(s.bg_pixel, 0x0a141eu);
    EXPECT_EQ(s.active_pixel, 0x28323cu);
    EXPECT_EQ(s.border_pixel, 0x46505au);
    EXPECT_EQ(s.fg_pixel, 0xfaf0e6u);
    EXPECT_EQ(s.bg, (Srgb{10, 20, 30}));
    EXPECT_EQ(s.fg, (Srgb{250, 240, 230}));
    EXPECT_TRUE(s.polished);
    EXPECT_EQ(s.radius, 6);
    EXPECT_EQ(s.border_width, 2);
    EXPECT_EQ(s.name, "panel");
    EXPECT_NE(s.font, nullptr);
}

TEST_F(StyleTest, ResolveFindsNamesAndFallsBack) {
    add("default", 1);
    add("dark", 2);
    add("dark", 3);  // duplicate: lookups keep finding the earlier one
    struct Case {
        const char* what;
        const char* name;
        int current_before;
        int want_red;
        int want_current_after;
    } cases[] = {
        {"exact name", "dark", 0, 2, 0},
        {"first of a duplicate", "dark", 2, 2, 2},
        {"unregistered -> current", "nope", 0, 1, 0},
        {"unregistered -> changed current", "nope", 1, 2, 1},
        {"empty name -> current", "", 2, 3, 2},
        {"case matters", "Dark", 0, 1, 0},
        {"current past the end is reset", "nope", 3, 1, 0},
        {"negative current is reset", "", -1, 1, 0},
    };
    // The list is default, dark, dark with bg.r 1, 2, 3 at indexes 0 to 2. An unknown name with
    // current 1 thus yields 2, while current 3 is one past the end, goes back to 0 and yields 1.
    for (const Case& c : cases) {
        // Set for each row, since resolve() may itself rewrite current.
        mgr.current = c.current_before;
        SStyle s = mgr.resolve(c.name);
        EXPECT_EQ(s.bg.r, c.want_red) << c.what;
        EXPECT_EQ(mgr.current, c.want_current_after) << c.what;
    }
}

TEST_F(StyleTest, EmptyRegistryResolvesToThePlainDefault) {
    for (const char* name : {"", "default"}) {
        SStyle s = mgr.resolve(name);
        EXPECT_EQ(s.bg_pixel | s.active_pixel | s.border_pixel | s.fg_pixel, 0u);
        EXPECT_EQ(s.bg, (Srgb{0, 0, 0}));
        EXPECT_EQ(s.active, (Srgb{0, 0, 0}));
        EXPECT_EQ(s.border, (Srgb{0, 0, 0}));
        EXPECT_EQ(s.fg, (Srgb{0, 0, 0}));
        EXPECT_FALSE(s.polished);
        EXPECT_EQ(s.radius, 0);
        EXPECT_EQ(s.border_width, 1);
        EXPECT_EQ(s.font, nullptr);
        EXPECT_TRUE(s.name.empty());
    }
}

TEST_F(StyleTest, ResolveReturnsACopy) {
    add("default", 1);
    SStyle s = mgr.resolve("default");
    s.bg = Srgb{99, 99, 99};
    // A second lookup still gives 1, so the write to s did not reach the registered style.
    EXPECT_EQ(mgr.resolve("default").bg.r, 1);
}

// A font that is not there falls back to fixed, said once on standard error
// however many styles ask for it; no font asked for is no fallback to report.
TEST_F(StyleTest, FontFallsBackToFixedAndSaysSoOnce) {
    XFontStruct* fixed = XLoadQueryFont(d, "fixed");
    ASSERT_NE(fixed, nullptr) << "the test server has the built-in fixed font";
    struct Case {
        const char* font_name;
        const char* message;
    } cases[] = {
        {"-nosuch-font-medium-r-normal--13-*",
         "Failed to load font -nosuch-font-medium-r-normal--13-*; drawing with fixed\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SStyle_Manager m{{}, mgr.display, mgr.window, mgr.screen, mgr.gc, 0};
        Capture capture;
        m.add_style_ex("s", Srgb{}, Srgb{}, Srgb{}, Srgb{}, 0, 1, c.font_name);
        m.add_style_ex("t", Srgb{}, Srgb{}, Srgb{}, Srgb{}, 0, 1, c.font_name);
        // restore() fills out() and err(), and puts the real streams back so that a failed
        // expectation below is seen.
        capture.restore();
        EXPECT_EQ(capture.out(), "") << c.font_name;
        EXPECT_EQ(capture.err(), c.message);
        ASSERT_EQ(m.styles.size(), 2u) << c.font_name;
        ASSERT_NE(m.styles[0].font, nullptr);
        // Each XLoadQueryFont call gets a font id of its own, so the comparison is with the
        // toolkit's cached font, not the one loaded above.
        EXPECT_EQ(m.styles[0].font->fid, xf::load_font_cached(d, "fixed")->fid);
    }
    XFreeFont(d, fixed);
}

// With no font at all on the server no style is registered and one report on
// standard error names every font that was tried. Runs in a child on its own
// connection: the server's font path is changed for the duration.
TEST_F(StyleTest, NoLoadableFontSkipsTheStyleWithOneMessage) {
    char dir[] = "/tmp/style_test_fonts.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string fonts_dir = std::string(dir) + "/fonts.dir";
    FILE* f = std::fopen(fonts_dir.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // A fonts.dir that counts 0 entries makes the directory a font path element that offers no
    // fonts.
    std::fputs("0\n", f);
    std::fclose(f);

    struct Case {
        const char* font_name;
        const char* message;
    } cases[] = {
        {"-misc-fixed-medium-r-normal--13-*",
         "Failed to load any font (tried: -misc-fixed-medium-r-normal--13-*, fixed, helvetica)\n"},
        {"", "Failed to load any font (tried: fixed, helvetica)\n"},
    };
    for (const Case& c : cases) {
        Capture capture;
        // The child inherits the redirected descriptors, so its messages land in the parent's
        // capture. Its exit status is 10 without a connection, 11 for a failed check and 0 for
        // success.
        int status = in_child([&] {
            Display* own = XOpenDisplay(nullptr);
            if (!own) return 10;
            int n = 0;
            char** old_path = XGetFontPath(own, &n);
            char* empty_path[] = {dir};
            // The font path belongs to the server, not the connection, so other clients are
            // affected until it is put back.
            XSetFontPath(own, empty_path, 1);
            SStyle_Manager m{{}, own, 0, MTXDefaultScreen(own), nullptr, 0};
            m.add_style_ex("s", Srgb{1, 2, 3}, Srgb{}, Srgb{}, Srgb{}, 0, 1, c.font_name);
            m.add_style_ex("t", Srgb{1, 2, 3}, Srgb{}, Srgb{}, Srgb{}, 0, 1, c.font_name);
            XSetFontPath(own, old_path, n);
            XFreeFontPath(old_path);
            // The child leaves through _exit without closing the connection; a restore request
            // still in Xlib's buffer would be lost without this.
            XSync(own, False);
            bool skipped = m.styles.empty();
            bool fallback = m.resolve("s").name.empty() && m.resolve("s").border_width == 1;
            return skipped && fallback ? 0 : 11;
        });
        capture.restore();
        EXPECT_EQ(status, 0) << c.font_name;
        EXPECT_EQ(capture.out(), "");
        EXPECT_EQ(capture.err(), c.message);
    }
    // rmdir removes only an empty directory, so the file goes first.
    std::remove(fonts_dir.c_str());
    rmdir(dir);
}

}  // namespace
