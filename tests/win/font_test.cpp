// SPDX-License-Identifier: MIT
// Font names mapped to the two system faces, and the XFontStruct filled in.
#include "tests/win/win_fixture.h"

#include <string>

namespace {

// Reads back the LOGFONTW the font was created with, so it shows what was asked of the system, not
// the face the mapper settled on. The font must still be loaded: indexing g_fonts with an unknown
// id would add an empty entry and upset the tests that count them.
LOGFONTW requested(const XFontStruct* f) {
    LOGFONTW lf;
    std::memset(&lf, 0, sizeof lf);
    GetObjectW(g_fonts[f->fid].hfont, sizeof lf, &lf);
    return lf;
}

// The face the font mapper chose for the font, and whether it is fixed-pitch.
std::wstring chosen_face(const XFontStruct* f, bool* fixed_pitch) {
    // The mapper's choice can only be asked of a device context with the font selected, so a
    // memory one is made for the query.
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, g_fonts[f->fid].hfont);
    wchar_t face[LF_FACESIZE] = {0};
    GetTextFaceW(hdc, LF_FACESIZE, face);
    TEXTMETRICW tm;
    GetTextMetricsW(hdc, &tm);
    *fixed_pitch = (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;  // the bit means variable
    // The font has to leave the context before XFreeFont, since GDI does not delete a font that is
    // still selected.
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return face;
}

}  // namespace

TEST(names_map_to_face_height_weight_and_slant) {
    struct Case {
        const char* name;
        bool fixed;
        int height, weight;
        bool italic;
    };
    // Heights are negative because GDI then takes them as character height rather than cell
    // height: "--13-" gives -13. A name with no size, a "*" or a 0 also ends at -13. In the dashed
    // names "-i-" sets italic and "-o-" does not, while the word "Oblique" does.
    const Case cases[] = {
        {"-misc-fixed-medium-r-normal--13-*", true, -13, FW_NORMAL, false},
        {"-misc-fixed-bold-r-normal--20-*", true, -20, FW_BOLD, false},
        {"helvetica", false, -13, FW_NORMAL, false},
        {"-adobe-helvetica-medium-o-normal--14-*", false, -14, FW_NORMAL, false},
        {"-adobe-helvetica-medium-i-normal--14-*", false, -14, FW_NORMAL, true},
        {"DejaVu Sans Mono", true, -13, FW_NORMAL, false},
        {"FIXED", true, -13, FW_NORMAL, false},
        {nullptr, true, -13, FW_NORMAL, false},
        {"-misc-fixed-medium-r-normal--*-*", true, -13, FW_NORMAL, false},
        {"-misc-fixed-medium-r-normal--0-*", true, -13, FW_NORMAL, false},
        {"-adobe-courier-bold-r-normal--17-*", true, -17, FW_BOLD, false},
        {"Sans Bold Oblique", false, -13, FW_BOLD, true},
    };
    Session s;
    for (const Case& c : cases) {
        XFontStruct* f = XLoadQueryFont(s.d, c.name);
        CHECK(f != nullptr);
        if (!f) continue;
        LOGFONTW lf = requested(f);
        CHECK(std::wcscmp(lf.lfFaceName, c.fixed ? L"Consolas" : L"Tahoma") == 0);
        CHECK_EQ(lf.lfHeight, c.height);
        CHECK_EQ(lf.lfWeight, c.weight);
        CHECK_EQ(lf.lfItalic != 0, c.italic);
        // 0x31 is FIXED_PITCH with FF_MODERN, 0x22 is VARIABLE_PITCH with FF_SWISS; they steer the
        // mapper when the named face is absent.
        CHECK_EQ(lf.lfPitchAndFamily, c.fixed ? 0x31 : 0x22);
        bool fixed_pitch = false;
        std::wstring face = chosen_face(f, &fixed_pitch);
        std::printf("  %-40s -> %ls (chosen: %ls)\n", c.name ? c.name : "(null)", lf.lfFaceName,
                    face.c_str());
        // Without Consolas the mapper picks a fixed-pitch face (Liberation Mono here).
        CHECK_EQ(fixed_pitch, c.fixed);
        if (!c.fixed) CHECK(face == L"Tahoma");
        if (c.fixed) CHECK_EQ(f->min_bounds.width, f->max_bounds.width);
        CHECK(f->min_bounds.width > 0);
        CHECK(f->ascent > 0 && f->descent > 0);
        CHECK_EQ(f->max_bounds.ascent, f->ascent);
        CHECK_EQ(f->min_bounds.descent, f->descent);
        CHECK_EQ(f->min_char_or_byte2, 32u);
        CHECK_EQ(f->max_char_or_byte2, 255u);
        // Null for the proportional face too, so single character widths cannot be read from the
        // struct.
        CHECK(f->per_char == nullptr);
        XFreeFont(s.d, f);
    }
}

TEST(every_load_gets_a_fresh_id_and_free_removes_it) {
    Session s;
    XFontStruct* a = XLoadQueryFont(s.d, "fixed");
    XFontStruct* b = XLoadQueryFont(s.d, "fixed");
    CHECK_EQ(b->fid, a->fid + 1);
    CHECK(g_fonts[a->fid].hfont != g_fonts[b->fid].hfont);
    Font gone = a->fid;
    CHECK_EQ(XFreeFont(s.d, a), 1);
    // Uses count because indexing would put the id back and make the size check below see two
    // fonts.
    CHECK(g_fonts.count(gone) == 0);
    XFontStruct stranger;
    std::memset(&stranger, 0, sizeof stranger);
    stranger.fid = 999999;
    // An id that was never loaded still returns 1 and leaves b's entry alone; only a null font
    // returns 0.
    CHECK_EQ(XFreeFont(s.d, &stranger), 1);
    CHECK_EQ(g_fonts.size(), 1u);
    CHECK_EQ(XFreeFont(s.d, nullptr), 0);
    XFontStruct* c = XLoadQueryFont(s.d, "fixed");
    CHECK_EQ(c->fid, b->fid + 1);  // ids are never reused
}

TEST(close_display_releases_fonts_but_ids_go_on) {
    Font last;
    {
        Session s;
        // Deliberately not freed, so that the end of the session has a font to release.
        last = XLoadQueryFont(s.d, "helvetica")->fid;
    }
    CHECK(g_fonts.empty());
    Session s;
    // The id counter outlives the display: if the first font had id n, this one has n + 1.
    CHECK_EQ(XLoadQueryFont(s.d, "helvetica")->fid, last + 1);
}
