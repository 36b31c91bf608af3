// SPDX-License-Identifier: MIT
// Frame composition on the test's X server: the retained frame and how Expose
// is answered in the three render modes, the display lock around a frame, and
// frames that stay the same from one redraw to the next with every theme.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include "tests/unit/monitor_window.h"

#include <atomic>
#include <functional>
#include <thread>

namespace {

const unsigned long MARK = 0xff00ff;  // a colour no theme or widget uses

using FrameTest = MonitorWindowTest;

TEST_F(FrameTest, NothingIsRetainedBeforeTheFirstExpose) {
    draw_all();
    EXPECT_EQ(xf::retained_scene().pixmap, 0u);
    EXPECT_FALSE(xf::retained_scene().valid);
}

TEST_F(FrameTest, RetainedModeAnswersALaterExposeByCopyingTheWholeFrame) {
    const xf::RetainedScene& scene = xf::retained_scene();
    answer_first_expose();
    EXPECT_TRUE(scene.exposed);
    ASSERT_NE(scene.pixmap, 0u);
    EXPECT_EQ(scene.window, g_window);
    EXPECT_EQ(scene.width, W);
    EXPECT_EQ(scene.height, H);

    const unsigned long redraw = requests_of(draw_all);
    paint(scene.pixmap, MARK, 100, 100, 40, 40);
    bool redraw_asked = true;
    const unsigned long copy = requests_of([&] { redraw_asked = repaint_exposed(5, 5, 10, 10); });
    EXPECT_FALSE(redraw_asked);
    // The marked square reached the window although the exposed rectangle was
    // elsewhere, and no widget was drawn: a copy costs a few requests.
    EXPECT_EQ(count_of(window_pixels(), MARK), 40u * 40u);
    EXPECT_LE(copy, 4u);
    EXPECT_GT(redraw, 20 * copy);
}

TEST_F(FrameTest, ImmediateModeRedrawsOnEveryExposeAndKeepsNoPixmap) {
    xf::render_mode_state() = xf::RENDER_IMMEDIATE;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(repaint_exposed(0, 0, W, H));
        draw_all();
    }
    EXPECT_TRUE(xf::retained_scene().exposed);
    EXPECT_EQ(xf::retained_scene().pixmap, 0u);
}

TEST_F(FrameTest, DirtyModeCopiesTheExposedRectangleClippedToTheFrame) {
    struct DirtyCase {
        int x, y, w, h;
        int copied_x, copied_y, copied_w, copied_h;  // expected area on the window
    };
    const DirtyCase cases[] = {
        {900, 600, 200, 200, 900, 600, 60, 80},  // runs past the right and bottom edges
        {-10, -20, 30, 40, 0, 0, 20, 20},        // starts above and left of the frame
        {1000, 700, 50, 50, 0, 0, 0, 0},         // wholly outside: nothing copied
        {10, 10, 0, 5, 0, 0, W, H},              // empty rectangle: the whole frame
        {300, 200, 1, 1, 300, 200, 1, 1},
    };
    xf::render_mode_state() = xf::RENDER_DIRTY;
    answer_first_expose();
    const xf::RetainedScene& scene = xf::retained_scene();
    for (const DirtyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        forget_retained_frame();  // window and frame agree again
        XClearWindow(d, g_window);
        answer_first_expose();
        paint(scene.pixmap, MARK, 0, 0, W, H);
        EXPECT_FALSE(repaint_exposed(c.x, c.y, c.w, c.h));
        std::vector<unsigned long> px = window_pixels();
        ASSERT_EQ(count_of(px, MARK), (size_t)(c.copied_w * c.copied_h));
        if (c.copied_w == 0) continue;
        EXPECT_EQ(px[(size_t)c.copied_y * W + c.copied_x], MARK);
        size_t last = (size_t)(c.copied_y + c.copied_h - 1) * W + (c.copied_x + c.copied_w - 1);
        EXPECT_EQ(px[last], MARK);
    }
}

// The retained frame holds the layout's area clipped to the window: a
// smaller window makes it smaller, a larger one leaves it at the layout's
// size, and an Expose beyond it is the server's background alone.
TEST_F(FrameTest, AfterAResizeTheFrameIsRetainedAtTheLayoutsAreaClippedToTheWindow) {
    struct ResizeCase {
        int w, h;
        bool redraw;  // the first Expose after the resize redraws
        int frame_w, frame_h;
    };
    const ResizeCase cases[] = {
        {800, 600, true, 800, 600},  // smaller: a new, smaller frame
        {2000, 1500, true, W, H},    // larger than the layout: the frame grows to it
        {2400, 1600, false, W, H},   // larger still: the same frame answers
        {W, H, false, W, H},
    };
    answer_first_expose();
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        resize_window(c.w, c.h);
        EXPECT_EQ(repaint_exposed(0, 0, c.w, c.h), c.redraw);
        if (c.redraw) {
            EXPECT_FALSE(xf::retained_scene().valid);
            draw_all();
            retain_frame(false);
        }
        EXPECT_TRUE(xf::retained_scene().valid);
        EXPECT_EQ(xf::retained_scene().width, c.frame_w);
        EXPECT_EQ(xf::retained_scene().height, c.frame_h);
        EXPECT_FALSE(repaint_exposed(0, 0, c.w, c.h));
    }
}

// The window's size comes from its ConfigureNotify events, so neither a
// frame nor an Expose answered from the retained frame waits for a reply:
// the last request the server is known to have processed stays where it was.
TEST_F(FrameTest, FramesAndExposesWaitForNoReply) {
    auto waits_for_a_reply = [&](const std::function<void()>& fn) {
        XSync(d, False);
        unsigned long known = LastKnownRequestProcessed(d);
        fn();
        return LastKnownRequestProcessed(d) != known;
    };
    answer_first_expose();
    EXPECT_FALSE(waits_for_a_reply([] {
        g_status_label->set_text("sample 3: sda 1 / 0.50");
        draw_frame(SAMPLE_PARTS);
    }));
    EXPECT_FALSE(waits_for_a_reply(draw_all));
    EXPECT_FALSE(waits_for_a_reply([] { repaint_exposed(0, 0, W, H); }));

    // A resize as the event loop meets it: ConfigureNotify, then Expose.
    XResizeWindow(d, g_window, 800, 600);
    XEvent expose;
    ASSERT_TRUE(wait_for_event(Expose, &expose));
    XEvent configure;
    ASSERT_TRUE(wait_for_event(ConfigureNotify, &configure));
    bool quit = false;
    EXPECT_FALSE(waits_for_a_reply([&] { dispatch_event(configure, 0, quit); }));
    EXPECT_FALSE(waits_for_a_reply([&] { EXPECT_TRUE(dispatch_event(expose, 0, quit)); }));
    EXPECT_FALSE(waits_for_a_reply(draw_all));
    retain_frame(false);  // a new pixmap is checked for the server's refusal
    EXPECT_EQ(xf::retained_scene().width, 800);
    EXPECT_EQ(xf::retained_scene().height, 600);
    EXPECT_FALSE(waits_for_a_reply([] { EXPECT_FALSE(repaint_exposed(0, 0, 800, 600)); }));
}

// Frames go into the retained frame whether or not the window is on the
// screen: an unmapped (iconified) window's frame is complete, and its
// Expose when it comes back is answered by a copy.
TEST_F(FrameTest, AWindowThatIsNotViewableStillGetsItsFrames) {
    answer_first_expose();
    const xf::RetainedScene& scene = xf::retained_scene();
    std::vector<unsigned long> before = pixels(scene.pixmap, 20, 40, 920, 26);
    XUnmapWindow(d, g_window);
    XSync(d, False);
    g_status_label->set_text("sample 7: drawn while hidden");
    draw_all();
    EXPECT_TRUE(scene.valid);
    std::vector<unsigned long> hidden = pixels(scene.pixmap, 20, 40, 920, 26);
    EXPECT_NE(hidden, before);
    XMapWindow(d, g_window);
    XEvent expose;
    ASSERT_TRUE(wait_for_event(Expose, &expose));
    bool quit = false;
    EXPECT_FALSE(dispatch_event(expose, 0, quit));  // copied, not redrawn
    EXPECT_EQ(pixels(g_window, 20, 40, 920, 26), hidden);
}

// Feeds every queued event through the dispatch; true when one asked for a redraw.
bool dispatch_pending(Display* d, int* graphics_exposes) {
    bool redraw = false, quit = false;
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == GraphicsExpose) ++*graphics_exposes;
        redraw = dispatch_event(ev, 0, quit) || redraw;
    }
    return redraw;
}

// A frame is drawn off-screen, so another window over this one takes
// nothing from it: no GraphicsExpose, and the uncovered part is copied back
// complete instead of redrawn.
TEST_F(FrameTest, AFrameDrawnWhileCoveredIsCompleteWhenUncovered) {
    answer_first_expose();
    int graphics_exposes = 0;
    Window cover = XCreateSimpleWindow(d, MTXRootWindow(d, screen), 100, 30, 500, 300, 0, 0,
                                       MTXBlackPixel(d, screen));
    XMapWindow(d, cover);
    XSync(d, False);
    drain_events();
    g_status_label->set_text("sample 9: drawn under another window");
    draw_all();
    dispatch_pending(d, &graphics_exposes);
    EXPECT_EQ(graphics_exposes, 0);
    EXPECT_TRUE(xf::retained_scene().valid);
    std::vector<unsigned long> frame = pixels(xf::retained_scene().pixmap, 0, 0, W, H);

    XDestroyWindow(d, cover);
    XEvent expose;
    ASSERT_TRUE(wait_for_event(Expose, &expose));
    bool quit = false;
    EXPECT_FALSE(dispatch_event(expose, 0, quit));  // copied back, not redrawn
    dispatch_pending(d, &graphics_exposes);
    EXPECT_EQ(window_pixels(), frame);
}

TEST_F(FrameTest, ACaptureUnderTheDisplayLockNeverSeesAHalfDrawnFrame) {
    g_status_label->set_text("sample 12: sda 3 / 1.50, sdb 0 / 0.00");
    draw_all();
    const unsigned long bg = background_pixel(nullptr);
    std::atomic<bool> done{false};
    int captures = 0, blank = 0;
    std::thread shooter([&] {
        while (!done.load()) {
            XLockDisplay(d);
            XImage* img = XGetImage(d, g_window, 20, 40, 920, 26, AllPlanes, ZPixmap);
            XUnlockDisplay(d);
            if (!img) continue;
            bool text = false;
            for (int y = 0; y < 26 && !text; ++y)
                for (int x = 0; x < 920 && !text; ++x)
                    text = (XGetPixel(img, x, y) & 0xffffff) != bg;
            XDestroyImage(img);
            ++captures;
            blank += !text;
        }
    });
    for (int i = 0; i < 150; ++i) {
        draw_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    shooter.join();
    EXPECT_GT(captures, 10);
    EXPECT_EQ(blank, 0) << "of " << captures << " captures";
}

// In immediate mode nothing is retained: the screenshot thread asks the
// drawing thread for a frame off-screen and captures that, so a window over
// ours does not get into the picture, and the file has the window's size.
TEST_F(FrameTest, InImmediateModeACaptureGetsAFrameDrawnOffScreen) {
    xf::render_mode_state() = xf::RENDER_IMMEDIATE;
    g_status_label->set_text("sample 4: sda 1 / 0.50");
    draw_all();
    std::vector<unsigned long> unobstructed = window_pixels();
    ASSERT_FALSE(xf::retained_scene().valid);
    Window cover = XCreateSimpleWindow(d, MTXRootWindow(d, screen), 50, 50, 400, 300, 0, 0,
                                       MTXBlackPixel(d, screen));
    XMapWindow(d, cover);
    XSync(d, False);

    char dir_template[] = "/tmp/frame_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string path = std::string(dir_template) + "/shot.png";
    mt_serve_frame_requests();
    std::atomic<bool> done{false};
    bool written = false;
    std::string error;
    std::thread shooter([&] {
        written = mt_screenshot_window(d, g_window, 0, 0, path, error);
        done = true;
    });
    while (!done.load()) {  // the event loop's part
        if (mt_frame_wanted()) answer_frame_request();
        XLockDisplay(d);
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
        }
        XUnlockDisplay(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    shooter.join();
    mt_frame_request_detail::requests().served = false;
    XDestroyWindow(d, cover);
    EXPECT_TRUE(written) << error;
    EXPECT_TRUE(xf::retained_scene().valid);
    EXPECT_EQ(pixels(xf::retained_scene().pixmap, 0, 0, W, H), unobstructed);
    unsigned char head[24] = {0};
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fread(head, 1, sizeof head, f), sizeof head);
    fclose(f);
    unlink(path.c_str());
    rmdir(dir_template);
    auto be32 = [&](int at) {
        return (unsigned)head[at] << 24 | (unsigned)head[at + 1] << 16 |
               (unsigned)head[at + 2] << 8 | head[at + 3];
    };
    EXPECT_EQ(be32(16), (unsigned)W);  // IHDR width and height
    EXPECT_EQ(be32(20), (unsigned)H);
}

TEST_F(FrameTest, ShorterStatusTextLeavesNoTraceOfTheLongerOne) {
    g_status_label->set_text(std::string(100, 'W'));
    draw_all();
    g_status_label->set_text("ok");
    draw_all();
    std::vector<unsigned long> rest = pixels(g_window, 60, 40, 880, 26);
    EXPECT_EQ(count_of(rest, background_pixel(nullptr)), rest.size());
}

// Status, summary, table values, ticks and the readout change every sample;
// none of them may pile up in the width cache over a long run.
TEST_F(FrameTest, ChangingSamplesDoNotGrowTheWidthCache) {
    answer_first_expose();
    g_graph->hover = true;  // the readout follows the values under the pointer
    g_graph->hover_x = 700;
    g_graph->hover_y = 180;
    size_t early = 0;
    unsigned long long weighted_a = 0, weighted_b = 0;
    console_of([&] {
        write_counters(diskstats_line("sda", 0, 0) + diskstats_line("sdb", 0, 0));
        do_track();
        for (int k = 1; k <= 2000; ++k) {
            weighted_a += (unsigned long long)((k * 7919) % 4000);
            weighted_b += (unsigned long long)((k * 104729) % 9000);
            write_counters(diskstats_line("sda", k % 13, weighted_a) +
                           diskstats_line("sdb", (k * 5) % 31, weighted_b));
            g_prev_t = now_seconds() - 1.0;  // as if a second had passed
            ASSERT_TRUE(sample_once());
            refresh_view();
            draw_all();
            if (k == 200) early = xf::text_width_cache().size();
        }
    });
    EXPECT_EQ(g_snap_index, 2000);
    EXPECT_GT(early, 0u);
    EXPECT_EQ(xf::text_width_cache().size(), early);
}

// Cards blend over what is on the window; every frame must still come out
// the same, not a little darker each time. The flat look clears only its
// three areas, so a mark outside them survives a frame there.
TEST_F(FrameTest, ConsecutiveFramesAreIdenticalWithAndWithoutATheme) {
    std::vector<const MtTheme*> themes = {nullptr};
    for (const MtTheme& t : kMtThemes) themes.push_back(&t);
    for (const MtTheme* theme : themes) {
        SCOPED_TRACE(theme ? theme->id : "no theme");
        close_window();
        open_window(theme);
        console_of(show_example);
        g_graph->hover = true;  // a crosshair and readout in the frame as well
        g_graph->hover_x = 400;
        g_graph->hover_y = 150;
        draw_all();
        std::vector<unsigned long> first = window_pixels();
        for (int i = 0; i < 4; ++i) draw_all();
        std::vector<unsigned long> fifth = window_pixels();
        size_t differ = 0;
        for (size_t i = 0; i < first.size(); ++i) differ += first[i] != fifth[i];
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(fifth[(size_t)(H - 3) * W + 3], background_pixel(theme));

        paint(g_window, MARK, 2, 2, 6, 6);
        draw_all();
        EXPECT_EQ(count_of(pixels(g_window, 2, 2, 6, 6), MARK), theme ? 0u : 36u);
    }
}

}  // namespace
