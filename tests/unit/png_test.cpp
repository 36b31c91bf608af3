// SPDX-License-Identifier: MIT
// The PNG encoder's byte layout, checked by re-parsing the file with checksums
// computed independently here, and by Python's zlib as an outside decoder.
#include "toolkit/moth_png.h"

#include "tests/unit/support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// PNG lengths, CRCs and dimensions, and zlib's Adler-32, are stored high byte first. The casts
// come before the shifts because a promoted byte is a signed int, and shifting it by 24 could
// reach the sign bit.
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// Deflate's LEN and NLEN are the exception and come low byte first: 04 00 is 4.
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Bit-by-bit CRC-32 and byte-by-byte Adler-32: slow, obviously right.
uint32_t reference_crc(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}
uint32_t reference_adler(const Bytes& d) {
    uint32_t a = 1, b = 0;
    for (uint8_t x : d) {
        // Reducing after each byte keeps both sums below 65521, so no length can overflow them.
        // For 00 FF 00 00, a runs 1, 256, 256, 256 and b runs 1, 257, 513, 769, giving 0x03010100.
        a = (a + x) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

Bytes read_file(const std::string& path) {
    // A file that cannot be opened reads as empty, which parse_png then rejects by its size.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes pattern_image(int w, int h) {
    Bytes rgb(size_t(w) * h * 3);
    // i * 7 alone would repeat every 256 bytes; the slowly growing quotient breaks that period, so
    // misplaced data is more likely to show.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 251);
    return rgb;
}

Bytes filtered(int w, int h, const Bytes& rgb) {
    Bytes f;
    for (int y = 0; y < h; ++y) {
        // Each row starts with filter type 0 (none), so a row takes 3 * w + 1 bytes: 28 pixels
        // make 85 bytes, and 771 such rows make exactly 65535.
        f.push_back(0);
        f.insert(f.end(), rgb.begin() + size_t(y) * w * 3, rgb.begin() + size_t(y + 1) * w * 3);
    }
    return f;
}

struct Block {
    bool final;
    uint32_t len;
};

// What a parsed file holds; the parse itself checks every CRC and LEN/NLEN.
struct Parsed {
    std::vector<std::string> chunk_types;
    uint32_t width = 0, height = 0;
    Bytes ihdr;
    Bytes zlib_header;
    std::vector<Block> blocks;
    Bytes data;  // the stored blocks' contents, concatenated
    uint32_t adler = 0;
};

// Returns void because the ASSERT macros need it. They leave only this function, so a caller must
// check HasFatalFailure() before it uses out, which may be partly filled.
void parse_png(const Bytes& f, Parsed& out) {
    static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    ASSERT_GE(f.size(), 8u);
    ASSERT_TRUE(std::equal(sig, sig + 8, f.begin()));
    size_t pos = 8;
    while (pos < f.size()) {
        // 12 bytes frame every chunk: length, type and CRC, 4 each. The frame is checked before
        // the length is read, and then again with the length added, before the data is touched.
        ASSERT_LE(pos + 12, f.size());
        uint32_t len = be32(&f[pos]);
        ASSERT_LE(pos + 12 + len, f.size());
        std::string type(f.begin() + pos + 4, f.begin() + pos + 8);
        // The CRC covers the type and the data but not the length field, hence the start at pos +
        // 4 and the 4 extra bytes.
        EXPECT_EQ(be32(&f[pos + 8 + len]), reference_crc(&f[pos + 4], 4 + len)) << type;
        out.chunk_types.push_back(type);
        const uint8_t* d = &f[pos + 8];
        if (type == "IHDR") {
            out.ihdr.assign(d, d + len);
            out.width = be32(d);
            out.height = be32(d + 4);
        }
        if (type == "IDAT") {
            // The smallest stream is a 2-byte zlib header, one 5-byte block header and the 4-byte
            // Adler-32. This also keeps the unsigned len - 4 below from wrapping around.
            ASSERT_GE(len, 2u + 5u + 4u);
            out.zlib_header.assign(d, d + 2);
            size_t p = 2;
            bool final = false;
            while (!final) {
                ASSERT_LE(p + 5, len - 4);
                // Bit 0 marks the last block and the two type bits are 0 for a stored one. Stored
                // data ends on a byte boundary, so each header begins a new byte, and with zero
                // padding that byte is 0 or 1.
                ASSERT_TRUE(d[p] == 0 || d[p] == 1) << "stored block header " << int(d[p]);
                final = d[p] == 1;
                uint32_t blen = le16(d + p + 1);
                // NLEN is the ones' complement of LEN in 16 bits: 4 pairs with 0xFFFB. The mask
                // drops the upper half of the 32-bit complement.
                EXPECT_EQ(le16(d + p + 3), (~blen) & 0xFFFF) << "NLEN";
                ASSERT_LE(p + 5 + blen, len - 4);
                out.blocks.push_back({final, blen});
                out.data.insert(out.data.end(), d + p + 5, d + p + 5 + blen);
                p += 5 + blen;
            }
            EXPECT_EQ(p + 4, len) << "bytes after the Adler-32";
            out.adler = be32(d + p);
        }
        pos += 12 + len;
    }
    EXPECT_EQ(pos, f.size());
}

// Python's zlib decodes the IDAT to exactly the expected filtered data.
bool python_decodes_to(const std::string& png, const std::string& expected) {
    // The newlines are real ones, since Python needs them for the loop body. The script sits in
    // double quotes and the paths in single quotes, so a path must not contain a single quote. A
    // mismatch exits with 3 and a failed CRC assertion also exits nonzero, so both give false.
    std::string cmd =
        "python3 -c \"import sys,zlib,struct\n"
        "d=open(sys.argv[1],'rb').read(); p=8; idat=b''\n"
        "while p<len(d):\n"
        " n,t=struct.unpack('>I4s',d[p:p+8]); body=d[p+8:p+8+n]\n"
        " assert zlib.crc32(t+body)==struct.unpack('>I',d[p+8+n:p+12+n])[0]\n"
        " idat+=body if t==b'IDAT' else b''; p+=12+n\n"
        "sys.exit(0 if zlib.decompress(idat)==open(sys.argv[2],'rb').read() else 3)\" '" +
        png + "' '" + expected + "'";
    return std::system(cmd.c_str()) == 0;
}

struct LayoutCase {
    const char* name;
    int width, height;
    std::vector<uint32_t> block_lengths;  // empty: just whole 65535 blocks + remainder
};

TEST(PngLayout, ChunksBlocksAndChecksums) {
    const LayoutCase cases[] = {
        {"1x1", 1, 1, {4}},
        {"exactly one full block (28x771 = 65535 filtered bytes)", 28, 771, {65535}},
        {"one byte over (85x256 = 65536 filtered bytes)", 85, 256, {65535, 1}},
        {"exactly two full blocks", 28, 1542, {65535, 65535}},
        {"window size", 960, 680, {}},
    };
    TempDir tmp;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rgb = pattern_image(c.width, c.height);
        // The error starts out non-empty to show that a successful write clears it.
        std::string path = tmp.path + "/out.png", error = "stale";
        ASSERT_TRUE(mt_write_png_rgb(path, c.width, c.height, rgb, error));
        EXPECT_EQ(error, "");
        Parsed p;
        parse_png(read_file(path), p);
        // Without this, a parse that stopped early could leave ihdr empty, and begin() + 8 below
        // would be out of range.
        if (HasFatalFailure()) return;
        EXPECT_EQ(p.chunk_types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        EXPECT_EQ(p.width, uint32_t(c.width));
        EXPECT_EQ(p.height, uint32_t(c.height));
        // After width and height: 8 bits per sample, colour type 2 (RGB), then compression, filter
        // and interlace methods, all 0.
        EXPECT_EQ(Bytes(p.ihdr.begin() + 8, p.ihdr.end()), (Bytes{8, 2, 0, 0, 0}));
        EXPECT_EQ(p.zlib_header, (Bytes{0x78, 0x01}));
        Bytes want = filtered(c.width, c.height, rgb);
        EXPECT_TRUE(p.data == want) << "block contents differ from the filtered rows";
        EXPECT_EQ(p.adler, reference_adler(want));
        std::vector<uint32_t> lengths = c.block_lengths;
        if (lengths.empty()) {
            // 960x680 gives 680 rows of 2881 bytes, 1959080 in all: 29 full blocks and a last one
            // of 58565. An exact multiple of 65535 gets no empty block at the end.
            for (size_t left = want.size(); left > 0; left -= std::min<size_t>(left, 65535))
                lengths.push_back(uint32_t(std::min<size_t>(left, 65535)));
        }
        ASSERT_EQ(p.blocks.size(), lengths.size());
        for (size_t i = 0; i < lengths.size(); ++i) {
            EXPECT_EQ(p.blocks[i].len, lengths[i]) << "block " << i;
            EXPECT_EQ(p.blocks[i].final, i + 1 == lengths.size()) << "block " << i;
        }
    }
}

TEST(PngLayout, OneRedPixelIsByteForByteAsExpected) {
    TempDir tmp;
    std::string path = tmp.path + "/red.png", error;
    ASSERT_TRUE(mt_write_png_rgb(path, 1, 1, Bytes{0xFF, 0, 0}, error));
    // zlib stream: header, final stored block of LEN 4, data 00 FF 00 00, Adler-32.
    const Bytes zlib = {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00,
                        0xFF, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00};
    Bytes f = read_file(path);
    // Signature 8, IHDR 12 + 13, IDAT framing 12 plus the stream, and an empty IEND 12. The IDAT
    // data therefore starts at 8 + 25 + 8, past its length and type.
    ASSERT_EQ(f.size(), 8u + 25u + 12u + zlib.size() + 12u);
    EXPECT_TRUE(std::equal(zlib.begin(), zlib.end(), f.begin() + 8 + 25 + 8));
    // The length is passed because the data contains zero bytes. The temporary stream closes at
    // the end of the statement, so the file is complete before Python reads it.
    std::ofstream(tmp.path + "/want", std::ios::binary).write("\x00\xFF\x00\x00", 4);
    EXPECT_TRUE(python_decodes_to(path, tmp.path + "/want"));
}

TEST(PngLayout, PythonZlibDecodesAcrossTheBlockBoundary) {
    TempDir tmp;
    const struct {
        int w, h;
    } sizes[] = {{28, 771}, {85, 256}, {28, 1542}};  // 65535, 65536, 2 x 65535 filtered bytes
    for (const auto& s : sizes) {
        Bytes rgb = pattern_image(s.w, s.h);
        std::string path = tmp.path + "/b.png", want = tmp.path + "/want", error;
        ASSERT_TRUE(mt_write_png_rgb(path, s.w, s.h, rgb, error));
        Bytes f = filtered(s.w, s.h, rgb);
        std::ofstream(want, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data()), f.size());
        EXPECT_TRUE(python_decodes_to(path, want)) << s.w << "x" << s.h;
    }
}

TEST(PngChecksums, MatchTheReferenceAcrossLengthsAndFoldPoints) {
    Bytes d = pattern_image(7, 5);  // 105 bytes: every tail of the 16-byte slices
    for (size_t n = 0; n <= d.size(); ++n)
        ASSERT_EQ(mt_png_detail::crc32(d.data(), n), reference_crc(d.data(), n)) << n;
    // The CRC of an empty IEND chunk is a well-known constant, so this check does not depend on
    // the reference above.
    EXPECT_EQ(mt_png_detail::crc32(reinterpret_cast<const uint8_t*>("IEND"), 4), 0xAE426082u);
    // All-0xFF data gives the largest running sums: overflow shows here first.
    for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x5A)}) {
        // 5552 is the most 0xFF bytes that 32-bit sums can take before they must be reduced, so
        // the lengths sit around it and its double.
        for (size_t n : {0, 1, 15, 16, 17, 5551, 5552, 5553, 5568, 11104, 11105, 200000}) {
            Bytes data(n, fill);
            mt_png_detail::Adler32 a;
            // For lengths 0 and 1 this first piece is empty and must leave the sums unchanged.
            a.update(data.data(), n / 3);  // in two pieces, as rows arrive
            a.update(data.data() + n / 3, n - n / 3);
            ASSERT_EQ(a.value(), reference_adler(data)) << n << " bytes of " << int(fill);
        }
    }
}

TEST(PngFiles, MissingDirectoriesAreCreated) {
    TempDir tmp;
    std::string path = tmp.path + "/shots/2024/./run.png", error;
    ASSERT_TRUE(mt_write_png_rgb(path, 2, 2, pattern_image(2, 2), error)) << error;
    EXPECT_TRUE(file_exists(tmp.path + "/shots/2024/run.png"));
}

TEST(PngFiles, FailuresAreReportedAndCreateNothing) {
    TempDir tmp;
    std::ofstream(tmp.path + "/plain") << "x";
    struct Case {
        const char* what;
        std::string path;
        int w, h;
        size_t rgb_size;
    } cases[] = {
        {"below a regular file", tmp.path + "/plain/sub/x.png", 2, 2, 12},
        {"a directory", tmp.path, 2, 2, 12},
        {"a full device, image larger than a stdio buffer", "/dev/full", 64, 64, 64 * 64 * 3},
        {"a full device, failure seen only at close", "/dev/full", 1, 1, 3},
        {"zero width", tmp.path + "/zero.png", 0, 2, 12},
        {"too little pixel data", tmp.path + "/short.png", 2, 2, 11},
        {"a path ending in a slash", tmp.path + "/d/y.png/", 2, 2, 12},
        {"a path ending in a dot", tmp.path + "/d/y.png/.", 2, 2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(mt_write_png_rgb(c.path, c.w, c.h, Bytes(c.rgb_size, 0x80), error));
        // The message is the same for every cause and quotes the path exactly as it was passed in.
        EXPECT_EQ(error, "cannot write screenshot " + c.path);
    }
    EXPECT_FALSE(file_exists(tmp.path + "/plain/sub"));
    EXPECT_FALSE(file_exists(tmp.path + "/zero.png"));
    EXPECT_FALSE(file_exists(tmp.path + "/short.png"));
    // Paths ending in a slash or a dot must be refused before their parent directories are made.
    EXPECT_FALSE(file_exists(tmp.path + "/d"));
}

// The file size limit makes the write fail part way, as a full disk does: the
// screenshot that was there stays as it was, and no temporary file is left.
TEST(PngFiles, FailedWriteLeavesTheOldFileAndNothingElse) {
    TempDir tmp;
    const std::string path = tmp.path + "/shot.png";
    const std::string old = "the old picture";
    std::ofstream(path, std::ios::binary) << old;
    // By default SIGXFSZ ends the process when a write passes the size limit; ignored, the write
    // fails with an error instead.
    auto previous_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards. 64 rows of 193 bytes
    // are 12352, well past 4096.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    bool ok = mt_write_png_rgb(path, 64, 64, pattern_image(64, 64), error);
    // The limit is lifted before any check runs, as it applies to the whole process and is
    // inherited by the shell started below.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_signal);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "cannot write screenshot " + path);
    std::ifstream in(path, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(now == old) << "the file now holds " << now.size() << " bytes";
    std::string listing = tmp.path + "/listing";
    // -A lists dot files too, so a hidden temporary file would show. The shell creates the listing
    // before ls runs, which is why it names itself.
    ASSERT_EQ(std::system(("ls -A '" + tmp.path + "' > '" + listing + "'").c_str()), 0);
    std::ifstream names(listing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(names), std::istreambuf_iterator<char>()),
              "listing\nshot.png\n");
}

}  // namespace
