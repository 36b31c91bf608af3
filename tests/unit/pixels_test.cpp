// SPDX-License-Identifier: MIT
// Pixel values of any visual to 8-bit RGB: channel masks of every common
// TrueColor layout, colormap lookups, and the refusal of what cannot be
// converted.
#include "toolkit/moth_pixels.h"

#include "tests/unit/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Rgb = std::vector<uint8_t>;

struct Masks {
    const char* name;
    unsigned long red, green, blue;
};

const Masks k565 = {"565", 0xF800, 0x07E0, 0x001F};
const Masks k555 = {"555", 0x7C00, 0x03E0, 0x001F};
const Masks k888 = {"888", 0xFF0000, 0x00FF00, 0x0000FF};
const Masks kBgr888 = {"BGR 888", 0x0000FF, 0x00FF00, 0xFF0000};
const Masks k101010 = {"10-10-10", 0x3FF00000, 0x000FFC00, 0x000003FF};
const Masks k332 = {"332", 0xE0, 0x1C, 0x03};

Rgb convert(const Masks& m, unsigned long pixel) {
    MtMaskFormat f;
    EXPECT_TRUE(mt_mask_format(m.red, m.green, m.blue, f)) << m.name;
    Rgb out(3);
    mt_mask_rgb(f, pixel, out.data());
    return out;
}

// Full-scale fields are 255, empty ones 0, and a field in between is scaled
// to the nearest 8-bit value (16 of 31 is 131.6, so 132).
TEST(PixelMasks, EveryLayoutScalesItsFieldsTo8Bits) {
    struct Case {
        const Masks& masks;
        unsigned long pixel;
        Rgb expected;
    } cases[] = {
        {k565, 0xFFFF, {255, 255, 255}},
        {k565, 0x0000, {0, 0, 0}},
        {k565, 0xF800, {255, 0, 0}},
        {k565, 0x07E0, {0, 255, 0}},
        {k565, 0x001F, {0, 0, 255}},
        {k565, 0x8410, {132, 130, 132}},  // fields 16, 32, 16
        {k565, 0xDEFB, {222, 223, 222}},  // what a 16-bit Xvfb stores for (225, 225, 225)
        {k555, 0x7FFF, {255, 255, 255}},
        {k555, 0x4210, {132, 132, 132}},
        {k555, 0x8000, {0, 0, 0}},  // the unused top bit is ignored
        {k888, 0x123456, {0x12, 0x34, 0x56}},
        {k888, 0xFF123456, {0x12, 0x34, 0x56}},  // nor does a byte above the masks count
        {kBgr888, 0x123456, {0x56, 0x34, 0x12}},
        {k101010, 0x3FF80000, {255, 128, 0}},  // green 512 of 1023 is 127.6
        {k332, 0xFF, {255, 255, 255}},
        {k332, 0x80, {146, 0, 0}},  // red 4 of 7
        {k332, 0x02, {0, 0, 170}},  // blue 2 of 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.masks.name) + " pixel " + std::to_string(c.pixel));
        EXPECT_EQ(convert(c.masks, c.pixel), c.expected);
    }
}

TEST(PixelMasks, EmptyOrSplitMasksAreRefused) {
    struct Case {
        unsigned long mask;
        bool valid;
    } cases[] = {{0, false}, {0xF0F0, false}, {0x5, false}, {0x1, true}, {0x80000000UL, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        MtChannel ch;
        EXPECT_EQ(mt_channel_from_mask(c.mask, ch), c.valid);
    }
}

TEST(PixelColormap, SixteenBitChannelsRoundToTheNearest8BitValue) {
    struct Case {
        unsigned short v;
        uint8_t expected;
    } cases[] = {{0, 0}, {0xFFFF, 255}, {0x8080, 128}, {0x1212, 0x12}, {0x00FF, 1}, {0x0080, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(mt_colormap_channel(c.v), c.expected);
    }
}

// Whole images through mt_image_rgb on the test's server: the visual passed
// decides how the same pixel values are read.
struct ImageConversion : ::testing::Test {
    Display* d = nullptr;
    XImage* img = nullptr;
    static constexpr int kW = 3, kH = 2;

    void SetUp() override {
        d = test_display();
        ASSERT_NE(d, nullptr) << kNoDisplay;
        int s = MTXDefaultScreen(d);
        char* data = static_cast<char*>(std::calloc(kW * kH, 4));
        img = XCreateImage(d, MTXDefaultVisual(d, s), unsigned(MTXDefaultDepth(d, s)), ZPixmap, 0,
                           data, kW, kH, 32, 0);
        ASSERT_NE(img, nullptr);
    }
    void TearDown() override {
        if (img) XDestroyImage(img);
    }
    void fill(const std::vector<unsigned long>& pixels) {
        for (int i = 0; i < kW * kH; ++i) XPutPixel(img, i % kW, i / kW, pixels[size_t(i)]);
    }
    Visual visual(int cls, const Masks& m) {
        Visual v = *MTXDefaultVisual(d, MTXDefaultScreen(d));
        v.c_class = cls;
        v.red_mask = m.red;
        v.green_mask = m.green;
        v.blue_mask = m.blue;
        return v;
    }
    Colormap cmap() { return MTXDefaultColormap(d, MTXDefaultScreen(d)); }
};

TEST_F(ImageConversion, MaskVisualsReadEveryPixelWithTheirMasks) {
    fill({0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0000, 0x8410});
    for (int cls : {TrueColor, DirectColor}) {
        SCOPED_TRACE(cls);
        Rgb rgb;
        std::string error;
        ASSERT_TRUE(mt_image_rgb(d, visual(cls, k565), 16, None, img, kW, kH, rgb, error));
        EXPECT_EQ(rgb,
                  (Rgb{255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 132, 130, 132}));
    }
}

// The test server's colormap is a TrueColor one, so its answer for a value
// is known: the value's own channels (0x80 is blue 128).
TEST_F(ImageConversion, ColormapVisualsLookEveryValueUp) {
    fill({0x00, 0xFF, 0x80, 0x80, 0xFF, 0x00});
    Rgb rgb;
    std::string error;
    ASSERT_TRUE(
        mt_image_rgb(d, visual(PseudoColor, {"none", 0, 0, 0}), 8, cmap(), img, kW, kH, rgb, error))
        << error;
    EXPECT_EQ(rgb, (Rgb{0, 0, 0, 0, 0, 255, 0, 0, 128, 0, 0, 128, 0, 0, 255, 0, 0, 0}));
}

TEST_F(ImageConversion, WhatCannotBeConvertedIsRefusedWithAMessage) {
    fill({0, 1, 2, 3, 4, 0x1FF});
    // clang-format off
    struct Case {
        const char* what;
        int cls;
        Masks masks;
        int depth;
        Colormap cmap;
        const char* error;
    } cases[] = {
        {"split mask", TrueColor, {"split", 0xF0F0, 0x0F00, 0x000F}, 16, None,
         "cannot convert the pixels of a depth 16 screen (visual class 4)"},
        {"empty mask", DirectColor, {"empty", 0, 0x00FF00, 0x0000FF}, 24, None,
         "cannot convert the pixels of a depth 24 screen (visual class 5)"},
        {"value beyond the depth", PseudoColor, {"none", 0, 0, 0}, 8, cmap(),
         "cannot convert the pixels of a depth 8 screen (visual class 3)"},
        {"no colormap", StaticGray, {"none", 0, 0, 0}, 12, None,
         "cannot convert the pixels of a depth 12 screen (visual class 0)"},
        {"colormap too deep to tabulate", PseudoColor, {"none", 0, 0, 0}, 24, cmap(),
         "cannot convert the pixels of a depth 24 screen (visual class 3)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rgb rgb;
        std::string error;
        EXPECT_FALSE(
            mt_image_rgb(d, visual(c.cls, c.masks), c.depth, c.cmap, img, kW, kH, rgb, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
