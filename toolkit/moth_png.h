// SPDX-License-Identifier: MIT
// PNG output and window capture.
//
// The encoder writes the image uncompressed: a zlib stream of stored deflate
// blocks inside one IDAT chunk. That needs no compression library and costs
// little more than a copy plus the two checksums; screenshots are taken once.
#pragma once

#include "moth_dirs.h"
#include "moth_file.h"
#include "moth_frame_request.h"
#include "moth_pixels.h"
#include "moth_x.h"
#include "moth_xerror.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace mt_png_detail {

inline constexpr size_t kStoredBlockMax = 65535;
inline constexpr size_t kStoredBlockHeader = 5;  // BFINAL/BTYPE byte, LEN, NLEN

// CRC-32 as PNG uses it (reflected polynomial 0xEDB88320), sliced by 16:
// sixteen independent table lookups per sixteen bytes instead of a chain of
// dependent ones. Table k advances a byte's CRC by k further zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr CrcTables make_crc_tables() {
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 16; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

inline const CrcTables& crc_tables() {
    static constexpr CrcTables t = make_crc_tables();
    return t;
}

inline uint32_t load_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The four bytes of w, followed by k more bytes of the run.
inline uint32_t crc_word(const CrcTables& t, int k, uint32_t w) {
    return t[k + 3][w & 0xFF] ^ t[k + 2][(w >> 8) & 0xFF] ^ t[k + 1][(w >> 16) & 0xFF] ^
           t[k][w >> 24];
}

// crc: the running value before the final complement (start with ~0u).
inline uint32_t crc32_update(uint32_t crc, const uint8_t* p, size_t n) {
    const CrcTables& t = crc_tables();
    for (; n >= 16; n -= 16, p += 16)
        crc = crc_word(t, 12, crc ^ load_le32(p)) ^ crc_word(t, 8, load_le32(p + 4)) ^
              crc_word(t, 4, load_le32(p + 8)) ^ crc_word(t, 0, load_le32(p + 12));
    for (; n > 0; --n, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

inline uint32_t crc32(const uint8_t* p, size_t n) { return ~crc32_update(~0u, p, n); }

// Adler-32 (RFC 1950). Sixteen independent lanes of running sums let the
// compiler vectorise; they are folded into a and b every 347 groups of 16
// bytes (zlib's 5552-byte run), far below the ~5800 groups after which a
// 32-bit lane sum of 0xFF bytes would overflow.
struct Adler32 {
    uint32_t a = 1;
    uint32_t b = 0;

    void update(const uint8_t* p, size_t n) {
        while (n >= 16) {
            size_t groups = n / 16 < 347 ? n / 16 : 347;
            uint32_t s1[16] = {0}, s2[16] = {0};
            for (size_t g = 0; g < groups; ++g, p += 16) {
                for (int j = 0; j < 16; ++j) {
                    s1[j] += p[j];
                    s2[j] += s1[j];
                }
            }
            // Byte j of group g is followed by 16 * (groups - g) - j bytes of the run.
            uint64_t sum = 0, weighted = 0;
            for (int j = 0; j < 16; ++j) {
                sum += s1[j];
                weighted += 16 * uint64_t(s2[j]) - uint64_t(j) * s1[j];
            }
            const uint64_t len = groups * 16;
            b = uint32_t((b + len * a + weighted) % 65521);
            a = uint32_t((a + sum) % 65521);
            n -= len;
        }
        for (; n > 0; --n, ++p) {
            a = (a + *p) % 65521;
            b = (b + a) % 65521;
        }
    }
    uint32_t value() const { return b << 16 | a; }
};

inline void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline void put_le16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Lays the filtered data (a 0 filter byte before every row) straight into
// stored blocks, so the rows are copied once. Keeps the Adler-32 on the way.
class StoredBlockWriter {
public:
    StoredBlockWriter(uint8_t* out, size_t total) : out_(out), left_(total) {}

    void emit(const uint8_t* p, size_t n) {
        adler_.update(p, n);
        while (n > 0) {
            if (room_ == 0) start_block();
            size_t run = n < room_ ? n : room_;
            std::memcpy(out_, p, run);
            out_ += run;
            p += run;
            n -= run;
            room_ -= run;
        }
    }
    // Only needed when there is no data at all: one empty final block.
    void finish_empty() {
        if (left_ == 0 && !started_) start_block();
    }
    uint8_t* end() const { return out_; }
    uint32_t adler() const { return adler_.value(); }

private:
    void start_block() {
        size_t len = left_ < kStoredBlockMax ? left_ : kStoredBlockMax;
        left_ -= len;
        out_[0] = left_ == 0 ? 1 : 0;
        put_le16(out_ + 1, uint32_t(len));
        put_le16(out_ + 3, uint32_t(~len & 0xFFFF));
        out_ += kStoredBlockHeader;
        room_ = len;
        started_ = true;
    }

    uint8_t* out_;
    size_t left_;
    size_t room_ = 0;
    bool started_ = false;
    Adler32 adler_;
};

inline size_t stored_block_count(size_t filtered) {
    return filtered == 0 ? 1 : (filtered + kStoredBlockMax - 1) / kStoredBlockMax;
}

// The whole IDAT chunk: length, "IDAT", the zlib stream, CRC.
inline std::vector<uint8_t> build_idat_chunk(int width, int height, const uint8_t* rgb) {
    const size_t row = size_t(width) * 3;
    const size_t filtered = size_t(height) * (row + 1);
    const size_t zlib = 2 + stored_block_count(filtered) * kStoredBlockHeader + filtered + 4;
    std::vector<uint8_t> chunk(4 + 4 + zlib + 4);
    put_be32(chunk.data(), uint32_t(zlib));
    std::memcpy(chunk.data() + 4, "IDAT", 4);
    uint8_t* z = chunk.data() + 8;
    z[0] = 0x78;
    z[1] = 0x01;
    StoredBlockWriter blocks(z + 2, filtered);
    const uint8_t filter_none = 0;
    for (int y = 0; y < height; ++y) {
        blocks.emit(&filter_none, 1);
        blocks.emit(rgb + size_t(y) * row, row);
    }
    blocks.finish_empty();
    put_be32(blocks.end(), blocks.adler());
    put_be32(blocks.end() + 4, crc32(chunk.data() + 4, 4 + zlib));
    return chunk;
}

// A chunk with its data held in a small fixed buffer (IHDR, IEND).
inline size_t small_chunk(uint8_t* out, const char* type, const uint8_t* data, uint32_t n) {
    put_be32(out, n);
    std::memcpy(out + 4, type, 4);
    if (n) std::memcpy(out + 8, data, n);
    put_be32(out + 8 + n, crc32(out + 4, 4 + n));
    return 12 + n;
}

// Signature, IHDR (8-bit truecolour, no interlace) and nothing else.
inline size_t png_head(uint8_t* out, int width, int height) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::memcpy(out, signature, 8);
    uint8_t ihdr[13] = {0};
    put_be32(ihdr, uint32_t(width));
    put_be32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // colour type: RGB
    return 8 + small_chunk(out + 8, "IHDR", ihdr, sizeof ihdr);
}

}  // namespace mt_png_detail

// Writes rgb (height rows of width * 3 bytes) as a PNG file, creating missing
// directories. False with error set when the file cannot be written
// completely (a full disk must not pass for a written screenshot); an
// existing file is then left as it was (see mt_write_file_whole).
inline bool mt_write_png_rgb(const std::string& path, int width, int height,
                             const std::vector<uint8_t>& rgb, std::string& error) {
    using namespace mt_png_detail;
    error.clear();
    if (width <= 0 || height <= 0 || rgb.size() < size_t(width) * size_t(height) * 3 ||
        mt_path_names_folder(path)) {
        error = "cannot write screenshot " + path;
        return false;
    }
    mt_prepare_dirs(path);
    uint8_t head[8 + 12 + 13];
    uint8_t iend[12];
    size_t head_len = png_head(head, width, height);
    size_t iend_len = small_chunk(iend, "IEND", nullptr, 0);
    std::vector<uint8_t> idat = build_idat_chunk(width, height, rgb.data());
    bool ok =
        mt_write_file_whole(path, {{head, head_len}, {idat.data(), idat.size()}, {iend, iend_len}});
    if (!ok) error = "cannot write screenshot " + path;
    return ok;
}

// A window's pixels as 8-bit RGB rows.
struct MtCapture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Reads the whole window into shot. width and height are only used when the
// window's attributes cannot be read. A window that is still all black
// (nothing drawn yet) is read again, three times in all. The caller holds
// the display lock when other threads use the display.
inline bool mt_capture_window(Display* display, Window window, int width, int height,
                              MtCapture& shot, std::string& error) {
    if (!display) {
        error = "XGetImage failed";
        return false;
    }
    XWindowAttributes attrs;
    const int screen = MTXDefaultScreen(display);
    Visual visual = *MTXDefaultVisual(display, screen);
    int depth = MTXDefaultDepth(display, screen);
    Colormap cmap = MTXDefaultColormap(display, screen);
    if (XGetWindowAttributes(display, window, &attrs)) {
        width = attrs.width;
        height = attrs.height;
        if (attrs.visual) visual = *attrs.visual;
        depth = attrs.depth;
        cmap = attrs.colormap;
    }
    // Nothing to read: the server would refuse the request anyway.
    if (width <= 0 || height <= 0) {
        error = "XGetImage failed";
        return false;
    }
    bool drawn = false;
    for (int attempt = 0; attempt < 3 && !drawn; ++attempt) {
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XImage* img = mt_get_image_soft(display, window, 0, 0, unsigned(width), unsigned(height),
                                        ~0UL, ZPixmap);
        if (!img) {
            error = "XGetImage failed";
            return false;
        }
        bool converted =
            mt_image_rgb(display, visual, depth, cmap, img, width, height, shot.rgb, error);
        XDestroyImage(img);
        if (!converted) return false;
        for (uint8_t c : shot.rgb) drawn = drawn || c != 0;
    }
    if (!drawn) {
        error = "screenshot is solid black after retries";
        return false;
    }
    shot.width = width;
    shot.height = height;
    return true;
}

namespace mt_png_detail {

// How long a capture waits for the drawing thread to retain a frame.
inline constexpr double kFrameWaitSeconds = 3.0;

// One pixel value of this visual as 8-bit RGB, converted as an image is.
inline bool pixel_rgb(Display* d, const Visual& visual, int depth, Colormap cmap,
                      unsigned long pixel, uint8_t out[3], std::string& error) {
    char* data = static_cast<char*>(std::calloc(1, 16));  // a 1x1 image of any depth
    Visual v = visual;
    XImage* img =
        data ? XCreateImage(d, &v, unsigned(depth), ZPixmap, 0, data, 1, 1, 32, 0) : nullptr;
    if (!img) {
        std::free(data);
        error = "XGetImage failed";
        return false;
    }
    XPutPixel(img, 0, 0, pixel);
    std::vector<uint8_t> rgb;
    bool ok = mt_image_rgb(d, visual, depth, cmap, img, 1, 1, rgb, error);
    XDestroyImage(img);  // frees data
    if (ok) std::memcpy(out, rgb.data(), 3);
    return ok;
}

// The retained frame's rows, each widened to the window's width with its
// background, then the background rows below the frame.
inline void widen_to_window(const std::vector<uint8_t>& frame, int fw, int fh, const uint8_t bg[3],
                            MtCapture& shot) {
    const size_t row = size_t(shot.width) * 3;
    shot.rgb.resize(row * size_t(shot.height));
    for (size_t i = 0; i < shot.rgb.size(); i += 3) std::memcpy(&shot.rgb[i], bg, 3);
    for (int y = 0; y < fh; ++y)
        std::memcpy(&shot.rgb[size_t(y) * row], &frame[size_t(y) * size_t(fw) * 3], size_t(fw) * 3);
}

}  // namespace mt_png_detail

// The window's own pixels from the retained frame: its area read from the
// pixmap, which no other window covers and which is there whether or not
// the window is on the screen, and the window's background beyond it.
// False with held unset when the frame does not hold the window as it is
// now; false with held set when reading or converting failed. The caller
// holds the display lock.
inline bool mt_capture_retained(Display* display, Window window, MtCapture& shot, bool& held,
                                std::string& error) {
    held = false;
    XWindowAttributes attrs;
    if (!display || !XGetWindowAttributes(display, window, &attrs) || !attrs.visual) return false;
    const xf::RetainedScene& scene = xf::retained_scene();
    if (!xf::holds_window(scene, window, attrs.width, attrs.height)) return false;
    held = true;
    XImage* img = mt_get_image_soft(display, scene.pixmap, 0, 0, unsigned(scene.width),
                                    unsigned(scene.height), ~0UL, ZPixmap);
    if (!img) {
        error = "XGetImage failed";
        return false;
    }
    std::vector<uint8_t> frame;
    bool ok = mt_image_rgb(display, *attrs.visual, attrs.depth, attrs.colormap, img, scene.width,
                           scene.height, frame, error);
    XDestroyImage(img);
    uint8_t bg[3];
    ok = ok && mt_png_detail::pixel_rgb(display, *attrs.visual, attrs.depth, attrs.colormap,
                                        scene.background, bg, error);
    if (!ok) return false;
    shot.width = attrs.width;
    shot.height = attrs.height;
    mt_png_detail::widen_to_window(frame, scene.width, scene.height, bg, shot);
    return true;
}

// Captures the whole window: its own pixels from the retained frame, asking
// the drawing thread for one when there is none, and what the screen shows
// of the window only where nobody answers. Locks the display itself.
inline bool mt_capture_screenshot(Display* display, Window window, int width, int height,
                                  MtCapture& shot, std::string& error) {
    bool held = false;
    XLockDisplay(display);
    bool captured = mt_capture_retained(display, window, shot, held, error);
    if (!held) {
        XUnlockDisplay(display);
        bool answered = mt_request_frame(display, window, mt_png_detail::kFrameWaitSeconds);
        XLockDisplay(display);
        if (answered) captured = mt_capture_retained(display, window, shot, held, error);
    }
    if (!held) captured = mt_capture_window(display, window, width, height, shot, error);
    XUnlockDisplay(display);
    return captured;
}

// Captures the whole window and writes it to path. The display is locked
// for the capture only: the file is written after it is released, so a slow
// disk holds up no other thread's drawing.
inline bool mt_screenshot_window(Display* display, Window window, int width, int height,
                                 const std::string& path, std::string& error) {
    MtCapture shot;
    return mt_capture_screenshot(display, window, width, height, shot, error) &&
           mt_write_png_rgb(path, shot.width, shot.height, shot.rgb, error);
}
