// SPDX-License-Identifier: MIT
// Text and fonts: UTF-8 to UTF-16, strings drawn by GDI, text widths, and XLFD
// names to GDI fonts (XLoadQueryFont, XFreeFont).

#include "internal.h"

namespace x11_win32 {

// Converts in two passes, the first only to learn the size. Null input and a failed conversion
// both come back as an empty string, so callers can't tell them from empty text.
std::wstring widen(const char* s) {
    if (!s) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, s, -1, &w[0], n) <= 0) return std::wstring();
    // The length -1 makes the count include the terminating NUL: "abc" gives n = 4, and the result
    // keeps 3 units.
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

// The first `length` bytes of s as UTF-16; a NUL inside ends the text.
std::wstring widen_n(const char* s, int length) {
    if (!s || length <= 0) return std::wstring();
    // X strings come with a length and need no terminator, while widen reads up to a NUL; the copy
    // supplies one. The caller must own at least `length` readable bytes.
    std::string copy(s, static_cast<size_t>(length));
    return widen(copy.c_str());
}

}  // namespace x11_win32

using namespace x11_win32;

namespace {

int draw_text(Drawable d, GC gc, int x, int y, const char* string, int length) {
    if (!string) return 0;
    return draw_primitive(d, gc, false, [&](HDC hdc, const _XGC&) {
        std::wstring text = widen_n(string, length);
        if (text.empty()) return;
        // X gives y as the baseline, whereas GDI by default takes it as the top of the text cell.
        SetTextAlign(hdc, TA_BASELINE);
        TextOutW(hdc, x, y, text.c_str(), static_cast<int>(text.size()));
    });
}

struct FontRequest {
    // Negative, as CreateFontW then takes it as the character height rather than the cell height.
    int height;
    int weight;
    bool italic;
    bool fixed;
};

std::vector<std::string> split_dashes(const std::string& name) {
    // Starting with one empty field keeps the numbering of an XLFD, whose leading dash makes field
    // 0 empty: "-misc-fixed-medium-r-normal--13" puts 13 in field 7.
    std::vector<std::string> fields(1);
    for (char c : name) {
        if (c == '-')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Pixel size, weight and slant from an XLFD or a short name.
FontRequest parse_font_name(const std::string& name) {
    FontRequest req = {-13, FW_NORMAL, false, false};
    std::vector<std::string> fields = split_dashes(name);
    // A short name has too few fields and a wildcard "*" reads as 0; both keep the default of 13
    // pixels.
    if (fields.size() >= 8 && std::atoi(fields[7].c_str()) > 0)
        req.height = -std::atoi(fields[7].c_str());
    std::string lower = name;
    // The cast matters: tolower is undefined for the negative values a plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    req.fixed = contains(lower, "fixed") || contains(lower, "courier") || contains(lower, "mono");
    if (contains(lower, "bold")) req.weight = FW_BOLD;
    req.italic = contains(lower, "-i-") || contains(lower, "italic") || contains(lower, "oblique");
    return req;
}

}  // namespace

extern "C" {

int XDrawString(Display*, Drawable d, GC gc, int x, int y, const char* string, int length) {
    return draw_text(d, gc, x, y, string, length);
}

// Like XDrawString: the background behind the glyphs is left as it was.
int XDrawImageString(Display*, Drawable d, GC gc, int x, int y, const char* string, int length) {
    return draw_text(d, gc, x, y, string, length);
}

int XTextWidth(XFontStruct* font_struct, const char* string, int count) {
    Lock lock(g_mu);
    if (!string || count <= 0 || !font_struct) return 0;
    // Measured with the real font where possible. An unknown font id or a failed
    // CreateCompatibleDC falls back to the widest character times the byte count.
    auto font = g_fonts.find(font_struct->fid);
    if (font == g_fonts.end()) return count * font_struct->max_bounds.width;
    HDC hdc = CreateCompatibleDC(nullptr);
    if (!hdc) return count * font_struct->max_bounds.width;
    HGDIOBJ old = SelectObject(hdc, font->second.hfont);
    std::wstring text = widen_n(string, count);
    SIZE size = {0, 0};
    if (!text.empty())
        GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return size.cx;
}

XFontStruct* XLoadQueryFont(Display*, const char* name) {
    Lock lock(g_mu);
    // A null name loads as "fixed": 13 pixels, normal weight, Consolas. The family in a name only
    // decides between the two faces below.
    FontRequest req = parse_font_name(name ? name : "fixed");
    HFONT hfont =
        CreateFontW(req.height, 0, 0, 0, req.weight, req.italic, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                    req.fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS),
                    req.fixed ? L"Consolas" : L"Tahoma");
    if (!hfont) return nullptr;
    TEXTMETRICW tm;
    // Zeroed so that the metrics are 0, not garbage, if no device context can be had.
    std::memset(&tm, 0, sizeof tm);
    SIZE m = {0, 0};
    HDC hdc = CreateCompatibleDC(nullptr);
    if (hdc) {
        HGDIOBJ old = SelectObject(hdc, hfont);
        GetTextMetricsW(hdc, &tm);
        GetTextExtentPoint32W(hdc, L"M", 1, &m);
        SelectObject(hdc, old);
        DeleteDC(hdc);
    }
    XFontStruct* info = new XFontStruct();
    std::memset(info, 0, sizeof *info);
    info->fid = g_next_font++;
    info->min_char_or_byte2 = 32;
    info->max_char_or_byte2 = 255;
    info->ascent = tm.tmAscent;
    info->descent = tm.tmDescent;
    info->min_bounds.ascent = info->max_bounds.ascent = tm.tmAscent;
    info->min_bounds.descent = info->max_bounds.descent = tm.tmDescent;
    if (req.fixed) {
        // Equal minimum and maximum widths mark the font as monospaced.
        info->min_bounds.width = info->max_bounds.width = m.cx;
    } else {
        info->min_bounds.width = tm.tmAveCharWidth;
        info->max_bounds.width = tm.tmMaxCharWidth;
    }
    // The table keeps both the GDI font and the returned struct until XFreeFont deletes them; the
    // caller must not delete the struct itself.
    g_fonts[info->fid] = FontImpl{hfont, info};
    return info;
}

int XFreeFont(Display*, XFontStruct* font_struct) {
    Lock lock(g_mu);
    if (!font_struct) return 0;
    auto font = g_fonts.find(font_struct->fid);
    if (font == g_fonts.end()) return 1;
    // GDI won't properly delete a font that is selected into a context, so the stock font takes
    // its place first.
    for (auto& r : g_drawables)  // a drawing context may still hold it (apply_gc)
        if (r && r->hdc && GetCurrentObject(r->hdc, OBJ_FONT) == font->second.hfont)
            SelectObject(r->hdc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font->second.hfont);
    delete font->second.info;
    // A GC may still name this id; apply_gc then finds no entry and leaves the context's current
    // font selected.
    g_fonts.erase(font);
    return 1;
}

}  // extern "C"
