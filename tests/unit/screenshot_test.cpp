// SPDX-License-Identifier: MIT
// Window capture against a real X server: pixels land in the right place, a
// black window is retried and refused, and windows the server cannot read
// fail softly instead of ending the process.
#include "toolkit/moth_png.h"

#include "tests/unit/support.h"

#include <X11/Xproto.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Joins four bytes, most significant first, as PNG stores its integers: 00 00 01 2C gives 300. The
// casts come before the shifts because a plain int could not hold a top byte of 0x80 or more
// shifted by 24.
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Pixels of a PNG written by the encoder: stored blocks of filter-0 rows
// (the byte layout itself is checked in png_test).
struct Image {
    uint32_t w = 0, h = 0;
    Bytes rgb;
    // Returns 0xRRGGBB, so a result compares directly with the pixel values the tests draw with.
    // Nothing checks the range: x must be below w and y below h.
    uint32_t pixel(uint32_t x, uint32_t y) const {
        const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// Collects the IDAT data, unwraps the stored blocks, then strips the filter byte from each row.
// Rows are appended to img.rgb, so the caller passes a fresh Image.
bool decode(const std::string& path, Image& img) {
    std::ifstream in(path, std::ios::binary);
    Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes idat;
    // The walk starts behind the 8-byte PNG signature. Besides its data, a chunk has 12 bytes:
    // length, type and a trailing CRC, which is not checked here.
    for (size_t pos = 8; pos + 12 <= f.size();) {
        uint32_t len = be32(&f[pos]);
        std::string type(f.begin() + pos + 4, f.begin() + pos + 8);
        if (type == "IHDR") {
            img.w = be32(&f[pos + 8]);
            img.h = be32(&f[pos + 12]);
        }
        // Image data may be split over several IDAT chunks that form one stream, so they are
        // joined before any block is parsed.
        if (type == "IDAT") idat.insert(idat.end(), f.begin() + pos + 8, f.begin() + pos + 8 + len);
        pos += 12 + len;
    }
    Bytes raw;
    // Two bytes of zlib header come first. A stored block then has 5 bytes of its own: a flag
    // byte, the length low byte first, and the complement of the length. Bit 0 of the flag byte
    // marks the last block, and stopping there keeps the trailing checksum out of the pixels.
    for (size_t p = 2; p + 5 <= idat.size();) {
        size_t len = idat[p + 1] | idat[p + 2] << 8;
        raw.insert(raw.end(), idat.begin() + p + 5, idat.begin() + p + 5 + len);
        if (idat[p] & 1) break;
        p += 5 + len;
    }
    // A row is one filter byte plus three bytes per pixel, so a 64 x 48 image needs 48 * 193 =
    // 9264 bytes.
    if (raw.size() != size_t(img.h) * (1 + 3 * img.w)) return false;
    for (uint32_t y = 0; y < img.h; ++y) {
        const uint8_t* row = &raw[size_t(y) * (1 + 3 * img.w)];
        if (row[0] != 0) return false;
        img.rgb.insert(img.rgb.end(), row + 1, row + 1 + 3 * img.w);
    }
    return true;
}

struct Capture : ::testing::Test {
    Display* d = nullptr;
    int scr = 0;
    std::string dir;

    void SetUp() override {
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr) << "needs DISPLAY (run under tests/tools/with_xvfb.sh)";
        scr = MTXDefaultScreen(d);
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/screenshot_test.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        // TearDown also runs after the assertion in SetUp has failed, when d is still null.
        if (d) XCloseDisplay(d);
        EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0) << "cannot remove " << dir;
    }

    // Returns once the server has shown the window, since drawing sent before that would be lost.
    // Part of the window has to be on the screen, or no Expose event arrives and the wait blocks.
    Window mapped_window(int x, int y, unsigned w, unsigned h, unsigned long bg) {
        Window win = XCreateSimpleWindow(d, MTXRootWindow(d, scr), x, y, w, h, 0, 0, bg);
        // Selected before mapping, otherwise the first Expose could pass unreported.
        XSelectInput(d, win, ExposureMask);
        XMapWindow(d, win);
        XEvent ev;
        XWindowEvent(d, win, ExposureMask, &ev);
        return win;
    }
};

TEST_F(Capture, PixelsLandWhereTheyWereDrawn) {
    Window win = mapped_window(10, 10, 64, 48, 0x336699);
    GC gc = XCreateGC(d, win, 0, nullptr);
    XSetForeground(d, gc, 0xFF8000);
    // Covers x 50 to 63 and y 40 to 47, so (49, 39) is still background and (63, 47) is the last
    // pixel of the window.
    XFillRectangle(d, win, gc, 50, 40, 14, 8);  // bottom-right corner
    XSetForeground(d, gc, 0x00FF00);
    XDrawLine(d, win, gc, 0, 0, 0, 0);  // top-left pixel
    XFreeGC(d, gc);
    // The test does not create the shot directory, so success also depends on the capture creating
    // it.
    std::string path = dir + "/shot/win.png", error;
    ASSERT_TRUE(mt_screenshot_window(d, win, 0, 0, path, error)) << error;
    Image img;
    ASSERT_TRUE(decode(path, img));
    ASSERT_EQ(img.w, 64u);
    ASSERT_EQ(img.h, 48u);
    EXPECT_EQ(img.pixel(0, 0), 0x00FF00u);
    EXPECT_EQ(img.pixel(1, 0), 0x336699u);
    EXPECT_EQ(img.pixel(49, 39), 0x336699u);
    EXPECT_EQ(img.pixel(50, 40), 0xFF8000u);
    EXPECT_EQ(img.pixel(63, 47), 0xFF8000u);
}

TEST_F(Capture, WindowThatStaysBlackIsRefusedAfterThreeAttempts) {
    Window win = mapped_window(10, 10, 40, 30, MTXBlackPixel(d, scr));
    std::string path = dir + "/black.png", error;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mt_screenshot_window(d, win, 0, 0, path, error));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error, "screenshot is solid black after retries");
    EXPECT_FALSE(file_exists(path));
    // Each attempt waits 300 ms before reading: three attempts take 900 ms or more.
    EXPECT_GE(took, std::chrono::milliseconds(900));
}

TEST_F(Capture, WindowDrawnLateIsCapturedOnARetry) {
    Window win = mapped_window(10, 10, 40, 30, MTXBlackPixel(d, scr));
    XFlush(d);
    // Another client paints the window while the first attempt is waiting or reading.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    std::thread painter([win, other] {
        // The first attempt reads at about 300 ms and the second at about 600 ms, so painting at
        // 450 ms leaves the first one black and the second one white.
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
        XSetWindowBackground(other, win, 0xFFFFFF);
        // A new background alone changes nothing on the screen; clearing the window paints it.
        XClearWindow(other, win);
        XSync(other, False);
        XCloseDisplay(other);
    });
    std::string path = dir + "/late.png", error;
    bool ok = mt_screenshot_window(d, win, 0, 0, path, error);
    // Joined before the assertion, which returns from the test on failure: destroying a thread
    // that is still joinable terminates the process.
    painter.join();
    ASSERT_TRUE(ok) << error;
    Image img;
    ASSERT_TRUE(decode(path, img));
    EXPECT_EQ(img.pixel(20, 15), 0xFFFFFFu);
}

TEST_F(Capture, UnreadableWindowsFailSoftlyWithoutRetry) {
    int sw = MTXDisplayWidth(d, scr);
    // The server answers GetImage with a BadMatch error for both windows: one is not viewable, and
    // 20 of the 30 columns of the other lie beyond the right edge.
    struct Case {
        const char* what;
        Window win;
    } cases[] = {
        {"unmapped", XCreateSimpleWindow(d, MTXRootWindow(d, scr), 0, 0, 30, 20, 0, 0, 0xFFFFFF)},
        {"partly off the screen", mapped_window(sw - 10, 0, 30, 20, 0xFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter keeps running across cases, so only its growth is compared.
        unsigned long before = mt_soft_image_failures();
        std::string path = dir + "/soft.png", error;
        EXPECT_FALSE(mt_screenshot_window(d, c.win, 0, 0, path, error));
        EXPECT_EQ(error, "XGetImage failed");
        EXPECT_EQ(mt_soft_image_failures(), before + 1) << "one read, no retries";
        EXPECT_FALSE(file_exists(path));
    }
}

// Errors seen while the attributes of a vanished window are asked for.
int g_getimage_errors = 0;
// Returning lets the program go on, where Xlib's default handler would exit. Errors from other
// requests on the dead window are expected and not counted.
int count_errors(Display*, XErrorEvent* e) {
    if (e->request_code == X_GetImage) ++g_getimage_errors;
    return 0;
}

TEST_F(Capture, VanishedWindowUsesTheFallbackSize) {
    Window gone = XCreateSimpleWindow(d, MTXRootWindow(d, scr), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(d, gone);
    // Makes sure the server has destroyed the window before the first capture asks about it.
    XSync(d, False);
    XErrorHandler old = XSetErrorHandler(count_errors);
    // With the window gone, only the size passed in is left: 0 x 0 leaves nothing to read, while
    // 16 x 12 leads to one failing request.
    struct Case {
        int w, h;
        int getimage_requests;
    } cases[] = {{0, 0, 0}, {16, 12, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        g_getimage_errors = 0;
        unsigned long soft_before = mt_soft_image_failures();
        std::string error;
        EXPECT_FALSE(mt_screenshot_window(d, gone, c.w, c.h, dir + "/gone.png", error));
        EXPECT_EQ(error, "XGetImage failed");
        // Brings in errors still on their way, so that they are counted before the sum is taken.
        XSync(d, False);
        // Seen by our handler, or by the soft read's own when it was installed first.
        int failed_reads = g_getimage_errors + int(mt_soft_image_failures() - soft_before);
        EXPECT_EQ(failed_reads, c.getimage_requests)
            << "0 x 0 is refused without asking the server";
    }
    // The handler belongs to the whole process and not to this display, so later tests would
    // inherit it.
    XSetErrorHandler(old);
}

}  // namespace
