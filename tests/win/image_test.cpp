// SPDX-License-Identifier: MIT
// Client-side images and reading and writing back-buffer pixels.
#include "tests/win/win_fixture.h"

namespace {

// Allocates zeroed pixels with the stride XCreateImage works out when given 0 for bytes_per_line:
// a 1-bit row of 10 pixels takes (10 + 7) / 8 = 2 bytes, other depths take 4 bytes per pixel. The
// data comes from calloc because XDestroyImage frees it along with the image.
XImage* blank_image(unsigned depth, unsigned width, unsigned height) {
    size_t stride = depth < 2 ? (width + 7) / 8 : width * 4;
    char* data = static_cast<char*>(std::calloc(stride * height, 1));
    return XCreateImage(nullptr, nullptr, depth, ZPixmap, 0, data, width, height, 0, 0);
}

}  // namespace

TEST(create_image_fields) {
    XImage* bits = blank_image(1, 10, 3);
    CHECK_EQ(bits->bits_per_pixel, 1);
    CHECK_EQ(bits->bytes_per_line, 2);
    // A pad of 0 was passed, which is recorded as 32.
    CHECK_EQ(bits->bitmap_pad, 32);
    CHECK_EQ(bits->byte_order, LSBFirst);
    CHECK_EQ(bits->bitmap_unit, 32);
    // The image's function table stays null, so pixels are reached through XGetPixel and XPutPixel
    // and not through these pointers.
    CHECK(bits->f.get_pixel == nullptr && bits->f.destroy_image == nullptr);
    XImage* rgb = blank_image(24, 10, 3);
    CHECK_EQ(rgb->bits_per_pixel, 32);
    CHECK_EQ(rgb->bytes_per_line, 40);
    CHECK_EQ(rgb->red_mask, 0xFF0000u);
    CHECK_EQ(rgb->blue_mask, 0x0000FFu);
    char* data = static_cast<char*>(std::calloc(64, 1));
    // The explicit stride of 32 wins over the 2 * 4 = 8 bytes a row needs, hence 64 bytes for two
    // rows.
    XImage* padded = XCreateImage(nullptr, nullptr, 32, ZPixmap, 3, data, 2, 2, 8, 32);
    CHECK_EQ(padded->bytes_per_line, 32);
    CHECK_EQ(padded->bitmap_pad, 8);
    CHECK_EQ(padded->xoffset, 3);
    // The image takes over the caller's pointer and makes no copy.
    CHECK(padded->data == data);
    CHECK_EQ(XDestroyImage(bits), 1);
    CHECK_EQ(XDestroyImage(rgb), 1);
    CHECK_EQ(XDestroyImage(padded), 1);
    CHECK_EQ(XDestroyImage(nullptr), 0);
}

TEST(get_pixel_ignores_the_top_byte_and_put_pixel_stores_it) {
    XImage* image = blank_image(32, 4, 2);
    CHECK_EQ(XPutPixel(image, 1, 1, 0xAB123456), 1);
    // Pixel (1,1) lies one row of 4 * 4 = 16 bytes and one pixel of 4 bytes in; its bytes are
    // stored lowest first.
    const unsigned char* p = reinterpret_cast<unsigned char*>(image->data) + 16 + 4;
    CHECK_EQ(p[0], 0x56);
    CHECK_EQ(p[1], 0x34);
    CHECK_EQ(p[2], 0x12);
    CHECK_EQ(p[3], 0xAB);
    CHECK_EQ(XGetPixel(image, 1, 1), 0x123456u);
    // x = 4 is the first column past the width. Reading outside gives 0, which can't be told from
    // a black pixel, while writing outside returns 0 as failure.
    CHECK_EQ(XGetPixel(image, 4, 0), 0u);
    CHECK_EQ(XGetPixel(image, -1, 0), 0u);
    CHECK_EQ(XPutPixel(image, 0, 2, 1), 0);
    CHECK_EQ(XGetPixel(nullptr, 0, 0), 0u);
    CHECK_EQ(XPutPixel(nullptr, 0, 0, 1), 0);
    XDestroyImage(image);

    XImage* bits = blank_image(1, 10, 2);
    // The low byte of 0x100 is zero, so the value must be tested whole and not cut down to a byte
    // or bit first.
    XPutPixel(bits, 9, 1, 0x100);  // any non-zero value sets the bit
    XPutPixel(bits, 3, 0, 7);
    XPutPixel(bits, 3, 0, 0);
    CHECK_EQ(static_cast<unsigned char>(bits->data[3]), 0x02);  // row 1, byte 1, bit 1
    CHECK_EQ(XGetPixel(bits, 9, 1), 1u);
    CHECK_EQ(XGetPixel(bits, 3, 0), 0u);
    XDestroyImage(bits);
}

TEST(get_image_partly_outside_reads_zeros) {
    Session s;
    Window w = XCreateSimpleWindow(s.d, 1, 0, 0, 10, 10, 1, 0, 0xABCDEF);
    // Starting at x = -5, image columns 0 to 4 lie left of the window and columns 5 to 9 show
    // window columns 0 to 4.
    XImage* image = XGetImage(s.d, w, -5, 0, 10, 10, AllPlanes, ZPixmap);
    CHECK(image != nullptr);
    if (!image) return;
    CHECK_EQ(image->width, 10);
    CHECK_EQ(image->bytes_per_line, 40);
    CHECK_EQ(image->bits_per_pixel, 32);
    CHECK_EQ(image->depth, 32);
    CHECK_EQ(image->format, ZPixmap);
    // Mismatches are added up so that a failure prints one line and not up to a hundred.
    int wrong = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) wrong += XGetPixel(image, x, y) != (x < 5 ? 0u : 0xABCDEFu);
    CHECK_EQ(wrong, 0);
    XDestroyImage(image);
    // The top byte of buffer words is copied as it is.
    record(w)->bits[0] = 0x7F000001;
    image = XGetImage(s.d, w, 0, 0, 1, 1, AllPlanes, ZPixmap);
    // Reads the raw word, since XGetPixel would drop the top byte.
    CHECK_EQ(reinterpret_cast<uint32_t*>(image->data)[0], 0x7F000001u);
    XDestroyImage(image);
    CHECK(XGetImage(s.d, 99, 0, 0, 1, 1, AllPlanes, ZPixmap) == nullptr);
    CHECK(XGetImage(s.d, w, 0, 0, 0, 5, AllPlanes, ZPixmap) == nullptr);
}

TEST(put_image_of_one_bit_writes_values_zero_and_one) {
    Session s;
    Pixmap p = XCreatePixmap(s.d, 1, 8, 2, 32);
    // The non-zero fill shows that clear bits are written as 0 and do not leave the old pixel in
    // place.
    fill_all(p, 0x777777);
    XImage* bits = blank_image(1, 8, 2);
    XPutPixel(bits, 0, 0, 1);
    XPutPixel(bits, 7, 1, 1);
    CHECK_EQ(XPutImage(s.d, p, nullptr, bits, 0, 0, 0, 0, 8, 2), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            CHECK_EQ(record(p)->bits[y * 8 + x],
                     ((x == 0 && y == 0) || (x == 7 && y == 1)) ? 1u : 0u);
    XDestroyImage(bits);
}

TEST(put_image_skips_outside_and_masks_the_top_byte) {
    Session s;
    Pixmap p = XCreatePixmap(s.d, 1, 6, 6, 32);
    XImage* image = blank_image(32, 4, 4);
    // Each pixel holds its own coordinates, x in the high digit and y in the low one, under a top
    // byte that must not reach the buffer.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) XPutPixel(image, x, y, 0xFF000000 | (x << 4 | y));
    // Source from (1, 1): the last column and row come from outside the image (0).
    CHECK_EQ(XPutImage(s.d, p, nullptr, image, 1, 1, 3, 3, 4, 4), 1);
    // Destination (3,3) takes source (1,1), which is 0x11, and (5,5) takes (3,3), which is 0x33.
    // The fourth column and row would land at 6, past the pixmap's edge.
    CHECK_EQ(record(p)->bits[3 * 6 + 3], 0x11u);
    CHECK_EQ(record(p)->bits[5 * 6 + 5], 0x33u);
    CHECK_EQ(record(p)->bits[0], 0u);
    // An empty area counts as success, unlike a null image or an unknown drawable.
    CHECK_EQ(XPutImage(s.d, p, nullptr, image, 0, 0, 0, 0, 4, 0), 1);
    CHECK_EQ(XPutImage(s.d, p, nullptr, nullptr, 0, 0, 0, 0, 4, 4), 0);
    CHECK_EQ(XPutImage(s.d, 99, nullptr, image, 0, 0, 0, 0, 4, 4), 0);
    XDestroyImage(image);
}

TEST(put_image_with_clipping_goes_through_the_clip) {
    Session s;
    Pixmap p = XCreatePixmap(s.d, 1, 8, 8, 32);
    XImage* image = blank_image(32, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) XPutPixel(image, x, y, 0x00C0FFEE);
    GC gc = XCreateGC(s.d, 1, 0, nullptr);
    // Three pixels wide and one high, so the clip lets through (2,2) to (4,2) only.
    XRectangle only = {2, 2, 3, 1};
    XSetClipRectangles(s.d, gc, 0, 0, &only, 1, Unsorted);
    XSetFunction(s.d, gc, GXxor);  // no part in image puts
    CHECK_EQ(XPutImage(s.d, p, gc, image, 0, 0, 0, 0, 8, 8), 1);
    CHECK_EQ(count_pixels(p, 0xC0FFEE), 3);
    CHECK_EQ(pixel_at(p, 4, 2), 0xC0FFEEu);
    XDestroyImage(image);
}
