// SPDX-License-Identifier: MIT
// Drawables and images: the back buffers (DIB sections made, freed, filled,
// resized and shown on the window), pixmaps, XCopyArea, XImage, Put/GetImage.

#include "internal.h"

namespace x11_win32 {

// Touches r only once every step has succeeded, so a failed call leaves it as it was. A buffer r
// already holds is overwritten, not freed: pass a fresh or freed record. The caller owns the
// result and gives it back through free_dib.
bool make_dib(DrawableImpl& r, int width, int height) {
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (width <= 0 || height <= 0) return false;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return false;
    }
    HDC hdc = CreateCompatibleDC(nullptr);
    if (!hdc) {
        DeleteObject(bitmap);
        return false;
    }
    SelectObject(hdc, bitmap);
    r.hdc = hdc;
    r.bitmap = bitmap;
    r.bits = static_cast<uint32_t*>(bits);
    r.width = width;
    r.height = height;
    return true;
}

void free_dib(DrawableImpl& r) {
    // The context goes first because GDI will not delete a bitmap while it is selected into one.
    // Clearing the fields afterwards makes a second call harmless.
    if (r.hdc) DeleteDC(r.hdc);
    if (r.bitmap) DeleteObject(r.bitmap);
    r.hdc = nullptr;
    r.bitmap = nullptr;
    r.bits = nullptr;
    r.width = 0;
    r.height = 0;
}

void fill_pixels(DrawableImpl& r, uint32_t pixel) {
    if (!r.bits) return;
    // Rows of 32-bit pixels need no padding, so the buffer is one run of width * height words.
    std::fill(r.bits, r.bits + static_cast<size_t>(r.width) * r.height, pixel);
}

void resize_dib(DrawableImpl& r, int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (width == r.width && height == r.height) return;
    DrawableImpl fresh;
    if (!make_dib(fresh, width, height)) return;
    fill_pixels(fresh, r.background);
    GdiFlush();
    int rows = std::min(r.height, height);
    int cols = std::min(r.width, width);
    for (int y = 0; y < rows && r.bits; ++y)
        std::memcpy(fresh.bits + static_cast<size_t>(y) * width,
                    r.bits + static_cast<size_t>(y) * r.width, static_cast<size_t>(cols) * 4);
    free_dib(r);
    // The record has no destructor, so plain assignment hands the handles over and fresh must not
    // be freed.
    r.hdc = fresh.hdc;
    r.bitmap = fresh.bitmap;
    r.bits = fresh.bits;
    r.width = width;
    r.height = height;
    // Comes after the new size is stored, since the damage has to cover the new buffer.
    damage_all(r);
}

}  // namespace x11_win32

using namespace x11_win32;

namespace {

// Pixel (x, y) of a client image as XGetPixel reads it; 0 outside.
unsigned long image_pixel(const XImage* image, int x, int y) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return 0;
    const unsigned char* row = reinterpret_cast<const unsigned char*>(image->data) +
                               static_cast<ptrdiff_t>(y) * image->bytes_per_line;
    // The leftmost pixel is the lowest bit: x = 10 reads bit 2 of byte 1.
    if (image->bits_per_pixel == 1) return (row[x / 8] >> (x % 8)) & 1;
    const unsigned char* p = row + static_cast<ptrdiff_t>(x) * 4;
    // Put together byte by byte, lowest first, so data needs no alignment. Bytes 33 22 11 FF (hex)
    // give 0x112233, the top byte being dropped.
    uint32_t word = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                    (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return word & 0xFFFFFF;
}

// Writes width x height source pixels of image, from (src_x, src_y), into r at
// (dest_x, dest_y), skipping destinations outside the buffer.
void copy_image_pixels(DrawableImpl& r, const XImage* image, int src_x, int src_y, int dest_x,
                       int dest_y, int width, int height) {
    for (int i = 0; i < height; ++i) {
        // Added in 64 bits, so a destination near the int limit cannot wrap round into the buffer.
        long long dy = static_cast<long long>(dest_y) + i;
        if (dy < 0 || dy >= r.height) continue;
        for (int m = 0; m < width; ++m) {
            long long dx = static_cast<long long>(dest_x) + m;
            if (dx < 0 || dx >= r.width) continue;
            // A source position outside the image reads as 0 and is still written; only the
            // destination is skipped. r.bits must not be null here.
            r.bits[dy * r.width + dx] =
                static_cast<uint32_t>(image_pixel(image, src_x + m, src_y + i));
        }
    }
}

// Zeroed, so fields a creator does not set are 0, and from calloc because XDestroyImage releases
// it with free.
XImage* new_image() { return static_cast<XImage*>(std::calloc(1, sizeof(XImage))); }

}  // namespace

extern "C" {

Pixmap XCreatePixmap(Display*, Drawable, unsigned int width, unsigned int height,
                     unsigned int depth) {
    Lock lock(g_mu);
    auto rec = std::unique_ptr<DrawableImpl>(new DrawableImpl());
    rec->depth = depth;
    rec->background = 0;
    // A size above the int range turns negative in the cast and is refused by make_dib; nothing
    // has entered the table yet.
    if (!make_dib(*rec, static_cast<int>(width), static_cast<int>(height))) return 0;
    fill_pixels(*rec, 0);
    g_drawables.push_back(std::move(rec));
    // The id is the record's position counted from 1, which leaves 0 free to mean failure.
    return static_cast<Pixmap>(g_drawables.size());
}

Pixmap XCreateBitmapFromData(Display* display, Drawable d, const char* data, unsigned int width,
                             unsigned int height) {
    Pixmap id = XCreatePixmap(display, d, width, height, 1);
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(id);
    if (!has_pixels(r) || !data) return id;
    // Each source row starts on a whole byte: a width of 10 takes 2 bytes, and column 9 is bit 1
    // of the second. The pixmap still stores a 32-bit word, 0 or 1, per pixel.
    size_t stride = (width + 7) / 8;
    for (unsigned row = 0; row < height; ++row)
        for (unsigned col = 0; col < width; ++col) {
            unsigned char byte = static_cast<unsigned char>(data[row * stride + col / 8]);
            r->bits[static_cast<size_t>(row) * width + col] = (byte >> (col % 8)) & 1;
        }
    return id;
}

int XFreePixmap(Display*, Pixmap pixmap) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(pixmap);
    if (!r || r->is_window || r->is_root) return 0;
    // Only the buffer goes. The record keeps its place in g_drawables, so the ids of later
    // drawables do not shift.
    free_dib(*r);
    return 1;
}

int XCopyArea(Display*, Drawable src, Drawable dest, GC gc, int src_x, int src_y,
              unsigned int width, unsigned int height, int dest_x, int dest_y) {
    Lock lock(g_mu);
    DrawableImpl* from = find_drawable(src);
    DrawableImpl* to = find_drawable(dest);
    gc = resolve_gc(gc);
    if (!has_pixels(from) || !has_pixels(to) || !gc) return 0;
    // Declared after the lock, so it is destroyed first: the flush and the damage it records
    // happen while g_mu is still held.
    Applied applied = apply_gc(*to, *gc, false);
    BitBlt(to->hdc, dest_x, dest_y, static_cast<int>(width), static_cast<int>(height), from->hdc,
           src_x, src_y, SRCCOPY);
    return 1;
}

XImage* XCreateImage(Display*, Visual*, unsigned int depth, int format, int offset, char* data,
                     unsigned int width, unsigned int height, int bitmap_pad, int bytes_per_line) {
    XImage* image = new_image();
    if (!image) return nullptr;
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->xoffset = offset;
    image->format = format;
    // The pointer is kept, not copied, and XDestroyImage passes it to free: it must come from
    // malloc or be detached before then.
    image->data = data;
    image->byte_order = LSBFirst;
    image->bitmap_unit = 32;
    image->bitmap_bit_order = LSBFirst;
    image->bitmap_pad = bitmap_pad ? bitmap_pad : 32;
    image->depth = static_cast<int>(depth);
    image->bits_per_pixel = depth < 2 ? 1 : 32;
    // Zero asks for tightly packed rows: a width of 10 gives 2 bytes at depth 1 and 40 at depth 2
    // or more.
    if (bytes_per_line)
        image->bytes_per_line = bytes_per_line;
    else
        image->bytes_per_line =
            depth < 2 ? static_cast<int>((width + 7) / 8) : static_cast<int>(width * 4);
    image->red_mask = 0xFF0000;
    image->green_mask = 0x00FF00;
    image->blue_mask = 0x0000FF;
    return image;
}

int XDestroyImage(XImage* image) {
    if (!image) return 0;
    std::free(image->data);
    std::free(image);
    return 1;
}

unsigned long XGetPixel(XImage* image, int x, int y) {
    if (!image || !image->data) return 0;
    return image_pixel(image, x, y);
}

int XPutPixel(XImage* image, int x, int y, unsigned long pixel) {
    if (!image || !image->data) return 0;
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return 0;
    unsigned char* row = reinterpret_cast<unsigned char*>(image->data) +
                         static_cast<ptrdiff_t>(y) * image->bytes_per_line;
    if (image->bits_per_pixel == 1) {
        unsigned char bit = static_cast<unsigned char>(1u << (x % 8));
        // Any nonzero value sets the bit, not just 1.
        if (pixel)
            row[x / 8] |= bit;
        else
            row[x / 8] &= static_cast<unsigned char>(~bit);
        return 1;
    }
    unsigned char* p = row + static_cast<ptrdiff_t>(x) * 4;
    // Lowest byte first, the order image_pixel reads back: 0x112233 is stored as 33 22 11 00.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(pixel >> (8 * i));
    return 1;
}

int XPutImage(Display*, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dest_x,
              int dest_y, unsigned int width, unsigned int height) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(d);
    gc = resolve_gc(gc);
    if (!has_pixels(r) || !image || !image->data) return 0;
    int w = static_cast<int>(width), h = static_cast<int>(height);
    // Without a clip the pixels are written straight into the buffer, which GDI does not see, so
    // the damage is added by hand. With one, they pass through a temporary buffer so that BitBlt
    // can apply the clip region.
    if (!gc || (!gc->clip_mask && !gc->has_clip_rects)) {
        GdiFlush();
        copy_image_pixels(*r, image, src_x, src_y, dest_x, dest_y, w, h);
        // Summed in 64 bits and cut to the buffer: the end may pass the int range.
        long long right = std::min<long long>(static_cast<long long>(dest_x) + w, r->width);
        long long bottom = std::min<long long>(static_cast<long long>(dest_y) + h, r->height);
        add_damage(*r, RECT{dest_x, dest_y, static_cast<LONG>(right), static_cast<LONG>(bottom)});
        return 1;
    }
    DrawableImpl temp;
    if (!make_dib(temp, w, h)) return 0;
    copy_image_pixels(temp, image, src_x, src_y, 0, 0, w, h);
    {
        Applied applied = apply_gc(*r, *gc, false);
        BitBlt(r->hdc, dest_x, dest_y, w, h, temp.hdc, 0, 0, SRCCOPY);
    }
    free_dib(temp);
    return 1;
}

// A zero-sized area yields null, as X refuses it.
XImage* XGetImage(Display*, Drawable d, int x, int y, unsigned int width, unsigned int height,
                  unsigned long, int format) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(d);
    if (!has_pixels(r)) return nullptr;
    // Keeps both the row length and the whole size within int. The width test comes first, so
    // width * 4 cannot wrap later and the 64-bit product cannot overflow.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF / 4 ||
        static_cast<unsigned long long>(width) * height * 4 > 0x7FFFFFFFULL)
        return nullptr;
    XImage* image = new_image();
    if (!image) return nullptr;
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->format = format;
    image->bitmap_unit = 32;
    image->bitmap_pad = 32;
    image->depth = 32;
    image->bytes_per_line = static_cast<int>(width * 4);
    image->bits_per_pixel = 32;
    image->red_mask = 0xFF0000;
    image->green_mask = 0x00FF00;
    image->blue_mask = 0x0000FF;
    uint32_t* out = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
    if (!out) {
        // No data is attached yet, so freeing the struct alone is enough.
        std::free(image);
        return nullptr;
    }
    image->data = reinterpret_cast<char*>(out);
    GdiFlush();
    for (unsigned j = 0; j < height; ++j)
        for (unsigned k = 0; k < width; ++k) {
            // Parts of the area outside the drawable read as 0 rather than failing the call: with
            // x = -5 the first five columns are 0.
            long long sx = static_cast<long long>(x) + k, sy = static_cast<long long>(y) + j;
            bool inside = sx >= 0 && sy >= 0 && sx < r->width && sy < r->height;
            out[static_cast<size_t>(j) * width + k] = inside ? r->bits[sy * r->width + sx] : 0;
        }
    return image;
}

}  // extern "C"
