// SPDX-License-Identifier: MIT
// The round trips of a start, counted on their way to libX11: the program's
// own start-up from opening the display to the first frame, on a connection
// of its own, so neither Xlib's atom cache nor the toolkit's colour and font
// caches know anything yet.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include "tests/unit/monitor_app.h"
#include "tests/unit/support.h"
#include "tests/unit/x_call_counts.h"

#include <vector>

namespace {

// Every connection stays open for the process's life: the caches key on the
// Display pointer, which a new connection could otherwise reuse.
std::vector<Display*>& connections() {
    static auto* kept = new std::vector<Display*>;
    return *kept;
}

// The program's start-up, as main calls it, and the first frame.
XCallCounts counted_start(const MtTheme* theme, SStyle_Manager& styles) {
    monitor_app::use_theme(theme);
    const XCallCounts before = g_x_calls;
    if (start_up(styles) == None) return XCallCounts{};
    connections().push_back(g_display);
    monitor_app::wait_for_event(g_display, Expose);
    draw_all();
    XSync(g_display, False);
    XCallCounts made;
    made.intern_round_trips = g_x_calls.intern_round_trips - before.intern_round_trips;
    made.alloc_color = g_x_calls.alloc_color - before.alloc_color;
    made.load_query_font = g_x_calls.load_query_font - before.load_query_font;
    return made;
}

// One round trip for every atom; on the test's TrueColor screen no colour
// is asked for; the one font of the styles is loaded once.
TEST(Startup, AtomsInOneRoundTripColoursWithoutAskingOneFontLoad) {
    struct Case {
        const char* look;
        const MtTheme* theme;
    } cases[] = {{"flat", nullptr}, {"nord", mt_theme_find("nord")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        ASSERT_TRUE(c.theme || std::string(c.look) == "flat");
        SStyle_Manager styles;
        const XCallCounts made = counted_start(c.theme, styles);
        ASSERT_NE(g_display, nullptr) << kNoDisplay;
        EXPECT_EQ(made.intern_round_trips, 1);
        EXPECT_EQ(made.alloc_color, 0);
        EXPECT_EQ(made.load_query_font, 1);
        // The frame is there: the window shows the look's background.
        EXPECT_EQ(MTXDefaultVisual(g_display, MTXDefaultScreen(g_display))->c_class, TrueColor);
        XImage* corner = XGetImage(g_display, g_window, 0, 0, 1, 1, AllPlanes, ZPixmap);
        ASSERT_NE(corner, nullptr);
        EXPECT_EQ(XGetPixel(corner, 0, 0) & 0xffffff,
                  c.theme ? 0x2e3440UL : MTXWhitePixel(g_display, 0) & 0xffffff);
        XDestroyImage(corner);
        monitor_app::close_window(g_display);
        monitor_app::delete_widgets();
        g_styles = nullptr;
    }
}

}  // namespace
