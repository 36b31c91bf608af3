// SPDX-License-Identifier: MIT
// Colour allocation by value and by name on the TrueColor visual.
#include "tests/win/win_fixture.h"

// Checks how colours pack into a 0xRRGGBB pixel and how a query widens each byte back to sixteen
// bits by repeating it. Every call passes a null display, so the cases need no connection.
TEST(alloc_color_takes_the_high_byte_of_each_channel) {
    XColor c;
    std::memset(&c, 0, sizeof c);
    c.red = 0xFFFF;
    c.green = 0x8000;
    c.blue = 0x00FF;
    CHECK_EQ(XAllocColor(nullptr, 1, &c), 1);
    CHECK_EQ(c.pixel, 0xFF8000u);
    CHECK_EQ(c.green, 0x8000);  // channels are left alone
    // The query overwrites the channels in the same struct, so the round trip loses the low bytes:
    // 0x8000 returns as 0x8080.
    CHECK_EQ(XQueryColor(nullptr, 1, &c), 1);
    CHECK_EQ(c.red, 0xFFFF);
    CHECK_EQ(c.green, 0x8080);  // 0xHHLL comes back as 0xHHHH
    CHECK_EQ(c.blue, 0x0000);
    CHECK_EQ(XAllocColor(nullptr, 1, nullptr), 0);
}

TEST(query_color_spreads_bytes_to_sixteen_bits) {
    XColor c;
    std::memset(&c, 0, sizeof c);
    c.pixel = 0xFF123456;  // the top byte plays no part
    CHECK_EQ(XQueryColor(nullptr, 1, &c), 1);
    CHECK_EQ(c.red, 0x1212);
    CHECK_EQ(c.green, 0x3434);
    CHECK_EQ(c.blue, 0x5656);
    CHECK_EQ(XQueryColor(nullptr, 1, nullptr), 0);
}

// The screenshot looks up every colormap value an image uses in one call.
TEST(query_colors_answers_each_entry_as_query_color_does) {
    XColor c[2];
    std::memset(c, 0, sizeof c);
    c[0].pixel = 0x123456;
    // Differs from the first entry, so an answer copied from it would show.
    c[1].pixel = 0xFF0080;
    CHECK_EQ(XQueryColors(nullptr, 1, c, 2), 1);
    CHECK_EQ(c[0].red, 0x1212);
    CHECK_EQ(c[0].blue, 0x5656);
    CHECK_EQ(c[1].red, 0xFFFF);
    CHECK_EQ(c[1].green, 0x0000);
    CHECK_EQ(c[1].blue, 0x8080);
    // A null array is accepted when the count is 0 and refused as soon as an entry is expected.
    CHECK_EQ(XQueryColors(nullptr, 1, nullptr, 0), 1);
    CHECK_EQ(XQueryColors(nullptr, 1, nullptr, 1), 0);
}

TEST(named_colours_are_exact_and_case_sensitive) {
    struct Case {
        const char* name;
        Status found;
        unsigned long pixel;
    };
    const Case cases[] = {
        {"grey", 1, 0x808080},   {"gray", 1, 0x808080},  {"orange", 1, 0xFFA500},
        {"purple", 1, 0x800080}, {"white", 1, 0xFFFFFF}, {"Red", 0, 0},
        {"#ff0000", 0, 0},       {" red", 0, 0},         {nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        XColor screen, exact;
        // Filled with a non-zero pattern, so the zeros expected for an unknown name prove that a
        // failed lookup still writes both structs.
        std::memset(&screen, 0x5A, sizeof screen);
        std::memset(&exact, 0x5A, sizeof exact);
        CHECK_EQ(XAllocNamedColor(nullptr, 1, c.name, &screen, &exact), c.found);
        for (const XColor* out : {&screen, &exact}) {
            CHECK_EQ(out->pixel, c.pixel);
            // Multiplying by 257, or 0x101, repeats the byte: 0xA5 becomes 0xA5A5.
            CHECK_EQ(out->red, ((c.pixel >> 16) & 0xFF) * 257);
            CHECK_EQ(out->green, ((c.pixel >> 8) & 0xFF) * 257);
            CHECK_EQ(out->blue, (c.pixel & 0xFF) * 257);
        }
    }
    // Both output structs may be null; the name is still looked up.
    CHECK_EQ(XAllocNamedColor(nullptr, 1, "red", nullptr, nullptr), 1);
}
