// SPDX-License-Identifier: MIT
// The PNG writer, decoded again. The input gives a small image (width and
// height from its first two bytes, up to 160 x 160 so that the data crosses
// a stored block's 65535 bytes; pixels from the rest, repeated) and, in its
// third byte, whether the writer is handed a picture too short for its size
// or a size that is not positive. A written file must have a valid signature,
// IHDR first, IEND last, every chunk's CRC right, and IDAT data that inflates
// (zlib, which checks the Adler-32) to exactly the pixels given; a refused
// one must leave no file. Either way the directory holds nothing else.
#include "toolkit/moth_png.h"
#include "tests/fuzz/fuzz_support.h"

#include <dirent.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fuzz::fail;
using fuzz::g_dir;
using fuzz::g_path;

// Names in the scratch directory other than "." and "..".
int directory_entries() {
    DIR* d = opendir(g_dir.c_str());
    if (!d) fail("scratch directory gone");
    int n = 0;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
    closedir(d);
    return n;
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int paeth(int a, int b, int c) {
    int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the five PNG filters of 3-byte pixels in place; false on a bad type.
bool unfilter(std::vector<uint8_t>& data, int width, int height, std::vector<uint8_t>& rgb) {
    const size_t row = size_t(width) * 3;
    rgb.assign(row * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = data.data() + size_t(y) * (row + 1);
        uint8_t* out = rgb.data() + size_t(y) * row;
        const uint8_t* up = y > 0 ? out - row : nullptr;
        for (size_t i = 0; i < row; ++i) {
            int a = i >= 3 ? out[i - 3] : 0, b = up ? up[i] : 0, c = (up && i >= 3) ? up[i - 3] : 0;
            int pred;
            switch (in[0]) {
                case 0: pred = 0; break;
                case 1: pred = a; break;
                case 2: pred = b; break;
                case 3: pred = (a + b) / 2; break;
                case 4: pred = paeth(a, b, c); break;
                default: return false;
            }
            out[i] = uint8_t(in[1 + i] + pred);
        }
    }
    return true;
}

void check_png(const std::vector<uint8_t>& png, int width, int height,
               const std::vector<uint8_t>& rgb) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (png.size() < 8 || memcmp(png.data(), signature, 8) != 0) fail("bad PNG signature");
    std::vector<uint8_t> zdata;
    size_t at = 8;
    int chunks = 0;
    bool ended = false;
    while (at < png.size()) {
        if (ended) fail("data after IEND");
        if (png.size() - at < 12) fail("truncated chunk");
        const uint32_t len = be32(&png[at]);
        if (len > png.size() - at - 12) fail("chunk longer than the file");
        const uint8_t* type = &png[at + 4];
        const uint8_t* body = &png[at + 8];
        if (crc32(0, type, len + 4) != be32(body + len)) fail("chunk CRC wrong");
        const std::string name((const char*)type, 4);
        if (chunks == 0) {
            if (name != "IHDR" || len != 13) fail("IHDR is not the first chunk");
            if (be32(body) != uint32_t(width) || be32(body + 4) != uint32_t(height))
                fail("IHDR size differs from the image");
            if (body[8] != 8 || body[9] != 2 || body[10] || body[11] || body[12])
                fail("IHDR is not 8-bit RGB, deflate, no interlace");
        } else if (name == "IDAT") {
            zdata.insert(zdata.end(), body, body + len);
        } else if (name == "IEND") {
            if (len != 0) fail("IEND with data");
            ended = true;
        } else if (!(type[0] & 0x20)) {
            fail("unknown critical chunk");
        }
        ++chunks;
        at += 12 + len;
    }
    if (!ended) fail("no IEND");
    const size_t filtered = size_t(height) * (size_t(width) * 3 + 1);
    std::vector<uint8_t> data(filtered + 1);
    uLongf got = data.size();
    if (uncompress(data.data(), &got, zdata.data(), zdata.size()) != Z_OK)
        fail("IDAT does not inflate (or its Adler-32 is wrong)");
    if (got != filtered) fail("IDAT inflates to the wrong size");
    std::vector<uint8_t> pixels;
    if (!unfilter(data, width, height, pixels)) fail("bad filter type");
    if (pixels != rgb) fail("decoded pixels differ from the image written");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::make_scratch("png", "shot.png");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int width = 1 + data[0] % 160;
    int height = 1 + data[1] % 160;
    const int mode = data[2] % 16;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = size > 3 ? data[3 + i % (size - 3)] : 0;
    bool expect_refusal = false;
    if (mode == 14) {  // one byte short of the picture
        rgb.pop_back();
        expect_refusal = true;
    } else if (mode == 15) {  // a size that is not positive
        (data[0] & 1 ? width : height) = -(int)(data[1] & 1);
        expect_refusal = true;
    }

    std::string error;
    const bool ok = mt_write_png_rgb(g_path, width, height, rgb, error);
    if (ok != !expect_refusal) fail(ok ? "a bad picture was written" : "a good picture failed");
    if (ok) {
        if (!error.empty()) fail("written with an error message");
        if (directory_entries() != 1) fail("something besides the PNG was left");
        std::string png = fuzz::read_scratch();
        check_png(std::vector<uint8_t>(png.begin(), png.end()), width, height, rgb);
        unlink(g_path.c_str());
    } else {
        if (error.empty()) fail("refused without a message");
        if (directory_entries() != 0) fail("a refused picture left a file");
    }
    return 0;
}
