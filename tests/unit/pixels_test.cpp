// SPDX-License-Identifier: MIT
// Pixel values of any visual to 8-bit RGB: channel masks of every common
// TrueColor layout, colormap lookups, and the refusal of what cannot be
// converted. And back: the pixel a TrueColor server allocates for a colour,
// worked out from the masks, and the packing of composed RGB built on it.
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

XColor request(unsigned short r, unsigned short g, unsigned short b) {
    XColor c = {};
    c.red = r;
    c.green = g;
    c.blue = b;
    c.flags = DoRed | DoGreen | DoBlue;
    return c;
}

XColor cell(unsigned long pixel, unsigned short r, unsigned short g, unsigned short b) {
    XColor c = {};
    c.pixel = pixel;
    c.red = r;
    c.green = g;
    c.blue = b;
    return c;
}

// The colour of a full colormap that stands in for one it cannot allocate.
// Green counts most: from grey 128, blue 25 off (639 x 625 = 399375) looks
// nearer than green 20 off (1024 x 400 = 409600), though it is farther in
// plain RGB. A request counts by its top byte: 225 asked as 0xE100 is the
// cell 0xE1E1, not 0xDFDF (0xE100 rounded to 8 bits is 224, between them).
TEST(NearestCell, AFullColormapGivesTheColourThatLooksNearest) {
    const std::vector<XColor> greys = {cell(0, 0, 0, 0), cell(7, 0xDFDF, 0xDFDF, 0xDFDF),
                                       cell(9, 0xE1E1, 0xE1E1, 0xE1E1),
                                       cell(4, 0xFFFF, 0xFFFF, 0xFFFF)};
    const std::vector<XColor> tinted = {cell(1, 0x8080, 0x9494, 0x8080),
                                        cell(2, 0x8080, 0x8080, 0x9999)};
    const std::vector<XColor> twins = {cell(5, 0x1000, 0x1000, 0x1000),
                                       cell(6, 0x1000, 0x1000, 0x1000)};
    struct Case {
        const char* what;
        const std::vector<XColor>& cells;
        XColor want;
        int index;
    } cases[] = {
        {"exact", greys, request(0xFFFF, 0xFFFF, 0xFFFF), 3},
        {"the request's top byte", greys, request(0xE100, 0xE100, 0xE100), 2},
        {"between two greys", greys, request(0x6000, 0x6000, 0x6000), 0},
        {"blue weighs less than green", tinted, request(0x8000, 0x8000, 0x8000), 1},
        {"the first of equals", twins, request(0x1000, 0x1000, 0x1000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mt_nearest_cell(c.cells, c.want), c.index);
    }
    EXPECT_EQ(mt_nearest_cell({}, request(0, 0, 0)), -1) << "an unreadable colormap";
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

// The pixel worked out is the one XAllocColor gives on the test's 24-bit
// server, for requests of both forms the toolkit sends (v << 8 and v * 257)
// and for edge values.
TEST_F(ImageConversion, TrueColorPixelsAreWhatTheServerAllocates) {
    const int s = MTXDefaultScreen(d);
    ASSERT_EQ(MTXDefaultVisual(d, s)->c_class, TrueColor);
    struct Case {
        unsigned short r, g, b;
        unsigned long pixel;
    } cases[] = {
        {0, 0, 0, 0x000000},
        {0xff00, 0xff00, 0xff00, 0xffffff},
        {0xffff, 0xffff, 0xffff, 0xffffff},
        {0x0100, 0x0101, 0x01ff, 0x010101},
        {0x7f00, 0x8000, 0x80ff, 0x7f8080},
        {0xfe00, 0xfefe, 0x00ff, 0xfefe00},
        {0x2e2e, 0x3434, 0x4040, 0x2e3440},  // the nord background, as the window asks for it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.r << " " << c.g << " " << c.b);
        XColor asked = request(c.r, c.g, c.b);
        unsigned long pixel = 0;
        ASSERT_TRUE(
            mt_truecolor_pixel(*MTXDefaultVisual(d, s), MTXDefaultDepth(d, s), asked, pixel));
        EXPECT_EQ(pixel, c.pixel);
        ASSERT_TRUE(XAllocColor(d, cmap(), &asked));
        EXPECT_EQ(pixel, asked.pixel);
    }
}

// Narrow fields take the nearest of their values after the server's scaling,
// the lower on a tie (as a 16-bit and a 15-bit Xvfb answer): 0xfd00 is
// 65021 scaled, halfway between green 62 (64507) and 63 (65535), so 62; at
// 0x0400 (1028) red is halfway between 0 and 1 (2056) and stays 0, green
// 1 is 1028 exactly.
TEST_F(ImageConversion, NarrowFieldsTakeTheNearestValueTheLowerOnATie) {
    struct Case {
        const Masks& masks;
        int depth;
        unsigned short r, g, b;
        unsigned long pixel;
    } cases[] = {
        {k565, 16, 0xfd00, 0xfd00, 0xfd00, 0xffdf}, {k565, 16, 0x7f00, 0x7f00, 0x7f00, 0x7bef},
        {k565, 16, 0x8000, 0x8000, 0x8000, 0x8410}, {k565, 16, 0x0400, 0x0400, 0x0400, 0x0020},
        {k565, 16, 0xe1e1, 0xe1e1, 0xe1e1, 0xdefb}, {k565, 16, 0xc800, 0x1e00, 0x1e00, 0xc0e4},
        {k555, 15, 0xfd00, 0xfd00, 0xfd00, 0x7fff}, {k555, 15, 0x0800, 0x0800, 0x0800, 0x0421},
        {k555, 15, 0xc800, 0x1e00, 0x1e00, 0x6084}, {k555, 15, 0xffff, 0x0000, 0x0101, 0x7c00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.masks.name << std::hex << " " << c.r << " " << c.g << " " << c.b);
        Visual v = visual(TrueColor, c.masks);
        v.bits_per_rgb = 8;
        unsigned long pixel = 0;
        ASSERT_TRUE(mt_truecolor_pixel(v, c.depth, request(c.r, c.g, c.b), pixel));
        EXPECT_EQ(pixel, c.pixel);
    }
}

// Every 8-bit channel value the toolkit asks for (v << 8) reads back as
// itself where the screen has at least 8 bits a channel: a 10-bit field holds
// v << 2, whose top 8 bits are v (scaled and rounded, 255 would come back
// as 254).
TEST_F(ImageConversion, WideFieldsGiveBackTheColourAskedFor) {
    struct Case {
        const Masks& masks;
        int depth, bits_per_rgb;
    } cases[] = {{k101010, 30, 10}, {k888, 24, 8}, {kBgr888, 24, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masks.name);
        Visual v = visual(TrueColor, c.masks);
        v.bits_per_rgb = c.bits_per_rgb;
        MtMaskFormat f;
        ASSERT_TRUE(mt_mask_format(v.red_mask, v.green_mask, v.blue_mask, f));
        for (unsigned k = 0; k < 256; ++k) {
            const auto asked = static_cast<unsigned short>(k << 8);
            unsigned long pixel = 0;
            ASSERT_TRUE(mt_truecolor_pixel(v, c.depth, request(asked, asked, 0), pixel));
            Rgb rgb(3);
            mt_mask_rgb(f, pixel, rgb.data());
            ASSERT_EQ(rgb, (Rgb{uint8_t(k), uint8_t(k), 0})) << "value " << k;
        }
    }
}

// The packing of RGB composed in the client: each channel becomes the field
// the server allocates for it, worked out by hand (and as a 30-bit and a
// 16-bit Xvfb answer for 0x3B00, 0x4000, 0x4B00): on 10-10-10, 59, 64 and 75
// are 236, 256 and 300; on 565 the nearest fields are 7, 16 and 9, which
// read back as 58, 65 and 74 (on 555: 7, 8 and 9, read as 58, 66 and 74).
TEST_F(ImageConversion, ComposedColoursArePackedWithTheVisualsMasks) {
    struct Case {
        const Masks& masks;
        int bits_per_rgb;
        uint32_t rgb;
        uint32_t pixel;
        uint32_t read_back;
        bool plain;
    } cases[] = {
        {k101010, 10, 0x3B404B, 0x0EC4012C, 0x3B404B, false},
        {k101010, 10, 0xFFFFFF, 0x3FCFF3FC, 0xFFFFFF, false},  // 1020 each: 255 << 2
        {k101010, 10, 0x000000, 0x00000000, 0x000000, false},
        {k888, 8, 0x3B404B, 0x3B404B, 0x3B404B, true},
        {kBgr888, 8, 0x3B404B, 0x4B403B, 0x3B404B, false},
        {k565, 8, 0x3B404B, 0x3A09, 0x3A414A, false},
        {k565, 8, 0xFFFFFF, 0xFFFF, 0xFFFFFF, false},
        {k555, 8, 0x3B404B, 0x1D09, 0x3A424A, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.masks.name << std::hex << " " << c.rgb);
        Visual v = visual(TrueColor, c.masks);
        v.bits_per_rgb = c.bits_per_rgb;
        MtRgbPacking packing;
        ASSERT_TRUE(mt_rgb_packing(v, packing));
        EXPECT_EQ(packing.plain, c.plain);
        EXPECT_EQ(mt_pack_rgb(packing, c.rgb), c.pixel);
        EXPECT_EQ(mt_pack_rgb(packing, 0xFF000000u | c.rgb), c.pixel) << "alpha is no colour";
        EXPECT_EQ(mt_unpack_rgb(packing, c.pixel), c.read_back);
    }
}

// Colormap classes, a 32-bit depth (the server adds alpha there) and masks
// or bit counts nothing can follow stay with the server.
TEST_F(ImageConversion, OtherVisualsAreLeftToTheServer) {
    struct Case {
        const char* what;
        int cls;
        Masks masks;
        int depth;
        int bits_per_rgb;
    } cases[] = {
        {"PseudoColor", PseudoColor, {"none", 0, 0, 0}, 8, 8},
        {"DirectColor", DirectColor, k888, 24, 8},
        {"32-bit depth", TrueColor, k888, 32, 8},
        {"split mask", TrueColor, {"split", 0xF0F0, 0x0F00, 0x000F}, 16, 8},
        {"no bits per value", TrueColor, k565, 16, 0},
        {"more bits per value than a request has", TrueColor, k565, 16, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Visual v = visual(c.cls, c.masks);
        v.bits_per_rgb = c.bits_per_rgb;
        unsigned long pixel = 0x123456;
        EXPECT_FALSE(mt_truecolor_pixel(v, c.depth, request(0x8000, 0x8000, 0x8000), pixel));
        EXPECT_EQ(pixel, 0x123456u);
        // Composed colours are packed (cards drawn) by the masks alone, so a
        // 32-bit depth has them.
        MtRgbPacking packing;
        EXPECT_EQ(mt_rgb_packing(v, packing), c.depth == 32);
    }
}

}  // namespace
