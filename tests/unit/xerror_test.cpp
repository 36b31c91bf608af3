// SPDX-License-Identifier: MIT
// Soft read-back and soft pixmaps: a GetImage or CreatePixmap the server
// refuses yields null or 0 instead of ending the process, while every other
// X error still gets Xlib's default treatment.
#include "toolkit/moth_xerror.h"

#include <gtest/gtest.h>

namespace {

struct XFixture : ::testing::Test {
    Display* d = nullptr;
    int scr = 0;
    void SetUp() override {
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr) << "needs DISPLAY (run under tests/tools/with_xvfb.sh)";
        scr = MTXDefaultScreen(d);
    }
    void TearDown() override {
        if (d) XCloseDisplay(d);
    }
    Window make_window(int x, int y, unsigned w, unsigned h) {
        return XCreateSimpleWindow(d, MTXRootWindow(d, scr), x, y, w, h, 0, MTXBlackPixel(d, scr),
                                   MTXWhitePixel(d, scr));
    }
};

TEST_F(XFixture, UnmappedWindowReadBackFailsSoftly) {
    Window w = make_window(0, 0, 40, 30);
    unsigned long before = mt_soft_image_failures();
    XImage* img = mt_get_image_soft(d, w, 0, 0, 40, 30, AllPlanes, ZPixmap);
    EXPECT_EQ(img, nullptr);
    EXPECT_EQ(mt_soft_image_failures(), before + 1);
}

TEST_F(XFixture, WindowPartlyOffScreenFailsSoftlyAndOnScreenPartWorks) {
    int sw = MTXDisplayWidth(d, scr);
    Window w = make_window(sw - 20, 0, 60, 30);
    XMapWindow(d, w);
    XSync(d, False);
    XImage* whole = mt_get_image_soft(d, w, 0, 0, 60, 30, AllPlanes, ZPixmap);
    EXPECT_EQ(whole, nullptr);
    XImage* visible = mt_get_image_soft(d, w, 0, 0, 20, 30, AllPlanes, ZPixmap);
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->width, 20);
    XDestroyImage(visible);
}

TEST_F(XFixture, PixmapReadBackWorks) {
    Pixmap p = XCreatePixmap(d, MTXRootWindow(d, scr), 8, 8, MTXDefaultDepth(d, scr));
    XSetForeground(d, MTXDefaultGC(d, scr), 0x123456);
    XFillRectangle(d, p, MTXDefaultGC(d, scr), 0, 0, 8, 8);
    XImage* img = mt_get_image_soft(d, p, 0, 0, 8, 8, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(XGetPixel(img, 7, 7) & 0xFFFFFF, 0x123456u);
    XDestroyImage(img);
    XFreePixmap(d, p);
}

TEST_F(XFixture, ZeroSizeIsRefusedWithoutAskingTheServer) {
    Window w = make_window(0, 0, 10, 10);
    unsigned long before = mt_soft_image_failures();
    EXPECT_EQ(mt_get_image_soft(d, w, 0, 0, 0, 10, AllPlanes, ZPixmap), nullptr);
    EXPECT_EQ(mt_get_image_soft(d, w, 0, 0, 10, 0, AllPlanes, ZPixmap), nullptr);
    EXPECT_EQ(mt_get_image_soft(nullptr, w, 0, 0, 10, 10, AllPlanes, ZPixmap), nullptr);
    EXPECT_EQ(mt_soft_image_failures(), before);
}

// A pixmap the server will not make is 0, not the end of the process, and
// the next one that it can make is made.
TEST_F(XFixture, APixmapTheServerRefusesIsZeroAndTheRunGoesOn) {
    struct RefusedCase {
        const char* name;
        unsigned w, h, depth;
    };
    const RefusedCase cases[] = {
        {"a depth the screen has not", 40, 30, 7},
        {"no width", 0, 30, 24},
        {"no height", 40, 0, 24},
    };
    Window root = MTXRootWindow(d, scr);
    const unsigned depth = (unsigned)MTXDefaultDepth(d, scr);
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mt_create_pixmap_soft(d, root, c.w, c.h, c.depth), 0u);
        Pixmap made = mt_create_pixmap_soft(d, root, 40, 30, depth);
        ASSERT_NE(made, 0u);
        XImage* img = mt_get_image_soft(d, made, 0, 0, 40, 30, AllPlanes, ZPixmap);
        EXPECT_NE(img, nullptr);  // a real pixmap: it reads back
        if (img) XDestroyImage(img);
        XFreePixmap(d, made);
    }
    EXPECT_EQ(mt_create_pixmap_soft(nullptr, root, 40, 30, depth), 0u);
}

// Other errors keep the default handler, which prints and exits with status 1.
TEST(XErrorDeathTest, OtherErrorsStillEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Display* d = XOpenDisplay(nullptr);
            Window w = XCreateSimpleWindow(d, MTXRootWindow(d, 0), 0, 0, 10, 10, 0, 0, 0);
            mt_get_image_soft(d, w, 0, 0, 10, 10, AllPlanes, ZPixmap);  // installs the handler
            XMapWindow(d, 0x7fffffff);                                  // BadWindow
            XSync(d, False);
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "BadWindow");
}

}  // namespace
