// SPDX-License-Identifier: MIT
// The rounded look's static chrome: a frame drawn over the composed chrome
// must equal, pixel for pixel, the same frame drawn whole (the chrome cache
// switched off) in every theme and the flat look, in every state that
// changes a face, after resizes; and the chrome is composed again exactly
// when something it depends on changes.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include "tests/unit/monitor_window.h"
#include "tests/unit/x_call_counts.h"

#include <cmath>
#include <functional>

namespace {

const unsigned long MARK = 0xff00ff;  // a colour no theme or widget uses

class ChromeTest : public MonitorWindowTest {
protected:
    void TearDown() override {
        xf::chrome_cache_on() = true;
        MonitorWindowTest::TearDown();
    }

    void open_with_example(const MtTheme* theme, int w = W, int h = H) {
        close_window();
        open_window(theme, w, h);
        answer_first_expose();
        console_of(show_example);
        g_graph->hover = true;  // a crosshair and readout in the frame as well
        g_graph->hover_x = 400;
        g_graph->hover_y = 150;
    }

    std::vector<unsigned long> frame(bool chrome, int w, int h) {
        xf::chrome_cache_on() = chrome;
        draw_all();
        xf::chrome_cache_on() = true;
        return pixels(g_window, 0, 0, w, h);
    }

    // The frame over the chrome next to the frame drawn whole; the first
    // differing pixel is named.
    void expect_same_as_whole_draw(int w = W, int h = H) {
        std::vector<unsigned long> cached = frame(true, w, h);
        std::vector<unsigned long> whole = frame(false, w, h);
        ASSERT_EQ(cached.size(), whole.size());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < cached.size(); ++i) {
            if (cached[i] == whole[i]) continue;
            if (differ++ == 0) first = i;
        }
        EXPECT_EQ(differ, 0u) << "first at (" << first % (size_t)w << ", " << first / (size_t)w
                              << "): " << std::hex << cached[first] << " instead of "
                              << whole[first];
    }

    static std::vector<const MtTheme*> every_look() {
        std::vector<const MtTheme*> looks = {nullptr};
        for (const MtTheme& t : kMtThemes) looks.push_back(&t);
        return looks;
    }
};

// States that change a face or what is drawn over one, applied one after
// the other on the same window, so that each also checks that the chrome of
// the state before is not reused.
struct StateCase {
    const char* name;
    std::function<void()> apply;
};

std::vector<StateCase> state_cases() {
    return {
        {"example data", [] {}},
        {"refresh pressed and focused",
         [] {
             g_refresh_button->pressed = true;
             g_refresh_button->focused = true;
         }},
        {"refresh released, mock pressed and highlighted",
         [] {
             g_refresh_button->pressed = false;
             g_mock_button->pressed = true;
             g_mock_button->highlight = true;
         }},
        {"entry focused with its cursor",
         [] {
             g_mock_button->pressed = false;
             g_top_entry->focused = true;
             g_top_entry->cursor_on = true;
         }},
        {"entry focused, cursor off", [] { g_top_entry->cursor_on = false; }},
        {"check focused and ticked",
         [] {
             g_top_entry->focused = false;
             g_all_check->focused = true;
             g_all_check->active = true;
         }},
        {"check unticked, stop disabled",
         [] {
             g_all_check->active = false;
             g_stop_button->enabled = false;
         }},
        {"entry and table disabled, a row selected",
         [] {
             g_stop_button->enabled = true;
             g_top_entry->enabled = false;
             g_table->enabled = false;
             g_table->selected = 1;
         }},
        {"everything enabled, new texts",
         [] {
             g_top_entry->enabled = true;
             g_table->enabled = true;
             g_status_label->set_text(std::string(140, 'W'));
             g_summary_label->set_text("summary: sda peak 12");
         }},
        {"graph without hover", [] { g_graph->hover = false; }},
    };
}

TEST_F(ChromeTest, EveryStateInEveryLookEqualsTheWholeDraw) {
    for (const MtTheme* theme : every_look()) {
        open_with_example(theme);
        for (const StateCase& c : state_cases()) {
            SCOPED_TRACE(testing::Message() << (theme ? theme->id : "no theme") << ": " << c.name);
            c.apply();
            expect_same_as_whole_draw();
        }
        g_all_check->focused = false;
        g_refresh_button->focused = false;
        g_mock_button->highlight = false;
    }
}

TEST_F(ChromeTest, ResizedWindowsEqualTheWholeDraw) {
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{800, 600}, {1100, 760}, {300, 200}, {960, 680}};
    for (const MtTheme* theme : {&kMtThemes[0], &kMtThemes[kMtThemeCount - 1]}) {
        open_with_example(theme);
        for (const Size& s : sizes) {
            SCOPED_TRACE(testing::Message() << theme->id << " " << s.w << "x" << s.h);
            resize_window(s.w, s.h);
            expect_same_as_whole_draw(s.w, s.h);  // straight into the window, faces first
            retain_frame(false);                  // as the event loop does once idle
            expect_same_as_whole_draw(s.w, s.h);  // into the retained frame, over the chrome
            // Only the layout's area is composed; the window's background is the rest.
            EXPECT_EQ(xf::chrome_scene().width, std::min(s.w, W));
            EXPECT_EQ(xf::chrome_scene().height, std::min(s.h, H));
        }
    }
}

// ---- damage-limited updates

// The updates the event loop draws, each as the loop draws it: a sample and
// pointer motion redraw only their parts, a press, a release and a resize
// the whole frame. Applied one after the other on the same window.
class DamageTest : public ChromeTest {
public:
    unsigned long long weighted = 0;
    std::string last_counters;

    void open_tracking(const MtTheme* theme) {
        close_window();
        open_window(theme);
        answer_first_expose();
        console_of([this] {
            last_counters = counters(0);
            write_counters(last_counters);
            do_track();
        });
    }

    std::string counters(int k) {
        weighted += (unsigned long long)(k * 733 % 2900);
        return diskstats_line("sda", (unsigned long long)(k % 7), weighted) +
               diskstats_line("sdb", (unsigned long long)(k * 3 % 11), weighted / 3);
    }

    // on_idle_second's sample and frame; k < 0 repeats the last counters, so
    // that the sample changes nothing in the table once the histories are full.
    void sample(int k) {
        console_of([&] {
            if (k >= 0) last_counters = counters(k);
            write_counters(last_counters);
            g_prev_t = now_seconds() - 1.0;  // as if a second had passed
            ASSERT_TRUE(sample_once());
            refresh_view();
            draw_frame(SAMPLE_PARTS);
        });
    }

    // A sample's frame after the status line alone changed.
    void status_update(const std::string& text) {
        g_status_label->set_text(text);
        draw_frame(SAMPLE_PARTS);
    }

    void event(int type, int x, int y, unsigned button = 0) {
        XEvent ev;
        memset(&ev, 0, sizeof ev);
        ev.type = type;
        ev.xany.window = g_window;
        if (type == MotionNotify) {
            ev.xmotion.x = x;
            ev.xmotion.y = y;
        } else {
            ev.xbutton.x = x;
            ev.xbutton.y = y;
            ev.xbutton.button = button;
        }
        bool quit = false;
        unsigned parts = console_of_parts(ev, quit);
        if (parts) draw_frame(parts);
    }

    unsigned console_of_parts(XEvent& ev, bool& quit) {
        unsigned parts = 0;
        console_of([&] { parts = dispatch_event(ev, 0, quit); });
        return parts;
    }

    // A resize as the loop meets it: the Expose events it brings, then the
    // retained frame made again once idle.
    void resize(int w, int h) {
        XResizeWindow(d, g_window, (unsigned)w, (unsigned)h);
        XSync(d, False);
        bool quit = false;
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            unsigned parts = dispatch_event(ev, 0, quit);
            if (parts) draw_frame(parts);
        }
        if (retain_pending()) retain_frame(false);
    }

    // The window after the update next to the same state drawn whole.
    void expect_update_equals_whole_draw(int w, int h) {
        std::vector<unsigned long> updated = pixels(g_window, 0, 0, w, h);
        std::vector<unsigned long> whole = frame(false, w, h);
        ASSERT_EQ(updated.size(), whole.size());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < updated.size(); ++i) {
            if (updated[i] == whole[i]) continue;
            if (differ++ == 0) first = i;
        }
        EXPECT_EQ(differ, 0u) << "first at (" << first % (size_t)w << ", " << first / (size_t)w
                              << "): " << std::hex << updated[first] << " instead of "
                              << whole[first];
    }
};

struct UpdateCase {
    const char* name;
    int w, h;  // the window's size after the update
    std::function<void(DamageTest&)> apply;
};

std::vector<UpdateCase> update_cases() {
    const int W = monitor_app::kWidth, H = monitor_app::kHeight;
    return {
        {"first sample", W, H, [](DamageTest& t) { t.sample(1); }},
        {"hover in the plot", W, H, [](DamageTest& t) { t.event(MotionNotify, 400, 150); }},
        {"hover by the right edge", W, H, [](DamageTest& t) { t.event(MotionNotify, 930, 280); }},
        {"sample under the crosshair", W, H, [](DamageTest& t) { t.sample(2); }},
        {"hover outside the graph", W, H, [](DamageTest& t) { t.event(MotionNotify, 500, 400); }},
        {"press on the graph", W, H, [](DamageTest& t) { t.event(ButtonPress, 600, 180, 1); }},
        {"drag", W, H, [](DamageTest& t) { t.event(MotionNotify, 450, 190); }},
        {"sample while dragging", W, H, [](DamageTest& t) { t.sample(3); }},
        {"drag on", W, H, [](DamageTest& t) { t.event(MotionNotify, 300, 200); }},
        {"release", W, H, [](DamageTest& t) { t.event(ButtonRelease, 300, 200, 1); }},
        {"press on Show all", W, H, [](DamageTest& t) { t.event(ButtonPress, 200, 562, 1); }},
        {"release on Show all", W, H, [](DamageTest& t) { t.event(ButtonRelease, 200, 562, 1); }},
        {"sample after the toggle", W, H, [](DamageTest& t) { t.sample(4); }},
        {"steady samples", W, H,
         [](DamageTest& t) {
             for (int i = 0; i < 17; ++i) t.sample(-1);
         }},
        {"a sample with the same rows", W, H, [](DamageTest& t) { t.sample(-1); }},
        {"the longest status line", W, H,
         [](DamageTest& t) { t.status_update(std::string(STATUS_MAX, 'W')); }},
        {"a short status line", W, H, [](DamageTest& t) { t.status_update("sample 9"); }},
        {"a device gone from the table", W, H,
         [](DamageTest&) {
             g_table->rows.pop_back();
             draw_frame(SAMPLE_PARTS);
         }},
        {"a device back in the table", W, H,
         [](DamageTest&) {
             g_table->rows.push_back({"sdq", "12", "3.50", "@@::.."});
             draw_frame(SAMPLE_PARTS);
         }},
        {"shrunk", 800, 600, [](DamageTest& t) { t.resize(800, 600); }},
        {"sample when shrunk", 800, 600, [](DamageTest& t) { t.sample(5); }},
        {"hover when shrunk", 800, 600, [](DamageTest& t) { t.event(MotionNotify, 700, 100); }},
        {"grown", 1200, 900, [](DamageTest& t) { t.resize(1200, 900); }},
        {"sample when grown", 1200, 900, [](DamageTest& t) { t.sample(6); }},
        {"hover when grown", 1200, 900, [](DamageTest& t) { t.event(MotionNotify, 250, 120); }},
    };
}

TEST_F(DamageTest, EveryUpdateInEveryLookEqualsTheWholeDraw) {
    for (int mode : {xf::RENDER_RETAINED, xf::RENDER_IMMEDIATE}) {
        xf::render_mode_state() = mode;
        for (const MtTheme* theme : every_look()) {
            open_tracking(theme);
            for (const UpdateCase& c : update_cases()) {
                SCOPED_TRACE(testing::Message() << (theme ? theme->id : "no theme") << " mode "
                                                << mode << ": " << c.name);
                c.apply(*this);
                // The update went through the retained frame, when there is one.
                ASSERT_EQ(xf::retained_scene().valid, mode != xf::RENDER_IMMEDIATE);
                expect_update_equals_whole_draw(c.w, c.h);
            }
        }
    }
}

// Marks painted on the window show which parts an update copies to it: a
// sample the parts whose content changed, and of the labels and the table
// only where it changed (a label's text, the table's first row, never its
// header or the label past both texts), motion the graph alone (nothing
// when the pointer is where it was), a press everything.
TEST_F(DamageTest, AnUpdateCopiesOnlyItsPartsToTheWindow) {
    struct Mark {
        const char* where;
        int x, y;
        unsigned part;  // PART_REST: only a whole frame copies it
    };
    const Mark marks[] = {
        {"title", 24, 16, PART_REST},
        {"status text", 60, 50, PART_STATUS},
        {"status past its texts", 900, 50, PART_REST},
        {"graph", 30, 76, PART_GRAPH},
        {"table header", 30, 306, PART_REST},
        {"table's first row", 30, 330, PART_TABLE},
        {"controls", 280, 550, PART_REST},
        {"summary text", 60, 612, PART_SUMMARY},
        {"summary past its texts", 900, 612, PART_REST},
    };
    struct PartsCase {
        const char* name;
        unsigned parts;
        std::function<void(DamageTest&)> apply;
    };
    // Counters that stay put: once the sparklines hold their 16 values the
    // table shows the same rows, while the sample count moves on.
    auto steady_samples = [](DamageTest& t) {
        for (int i = 0; i < 17; ++i) t.sample(-1);
    };
    const PartsCase cases[] = {
        {"sample", SAMPLE_PARTS, [](DamageTest& t) { t.sample(1); }},
        {"hover", PART_GRAPH, [](DamageTest& t) { t.event(MotionNotify, 400, 150); }},
        {"hover at the same place", 0, [](DamageTest& t) { t.event(MotionNotify, 400, 150); }},
        {"press", WHOLE_FRAME, [](DamageTest& t) { t.event(ButtonPress, 600, 180, 1); }},
        {"release", WHOLE_FRAME, [](DamageTest& t) { t.event(ButtonRelease, 600, 180, 1); }},
        {"steady samples", SAMPLE_PARTS, steady_samples},
        {"a sample with the same rows", PART_STATUS | PART_GRAPH | PART_SUMMARY,
         [](DamageTest& t) { t.sample(-1); }},
    };
    struct Look {
        const MtTheme* theme;
        int mode;
    };
    // Immediate mode keeps no frame: the flat look draws the parts straight
    // over the window.
    const Look looks[] = {{nullptr, xf::RENDER_RETAINED},
                          {&kMtThemes[0], xf::RENDER_RETAINED},
                          {nullptr, xf::RENDER_IMMEDIATE}};
    for (const Look& look : looks) {
        const MtTheme* theme = look.theme;
        xf::render_mode_state() = look.mode;
        open_tracking(theme);
        for (const PartsCase& c : cases) {
            // A whole frame of the flat look paints nothing under the title
            // but its text; only a retained frame starts from the background.
            if (look.mode == xf::RENDER_IMMEDIATE && c.parts == WHOLE_FRAME) continue;
            for (const Mark& m : marks) paint(g_window, MARK, m.x, m.y, 3, 3);
            c.apply(*this);
            for (const Mark& m : marks) {
                SCOPED_TRACE(testing::Message() << (theme ? theme->id : "no theme") << " mode "
                                                << look.mode << ": " << c.name << ", " << m.where);
                bool copied = (m.part & c.parts) != 0;
                EXPECT_EQ(count_of(pixels(g_window, m.x, m.y, 3, 3), MARK), copied ? 0u : 9u);
            }
        }
    }
}

// ---- the graph scrolled

// Line series that move on by whole items as samples do, on a window as the
// program draws it. With 107 items the 856-pixel plot gives each item 8
// pixels, so moving on by k items moves every item by 8k pixels; with 120
// items (7.13 pixels) no shift of pixels gives the same frame.
class ScrollTest : public DamageTest {
public:
    static constexpr int kMarkX = 500, kMarkY = 120;  // a mark in the middle of the plot
    int items = 107;
    int offset = 0;
    double last = NAN;  // replaces the newest value when set

    // Item j of series s: a wave whose lowest (0) and highest (10) values
    // lie mid-run, so that moving on by a few items keeps the range.
    static double value(int j, int s) {
        if (j == 60) return s ? 10.0 : 0.0;
        if (j == 61) return s ? 0.0 : 10.0;
        return 5.0 + 4.0 * std::sin(j * 0.37 + s) * (s ? 0.5 : 1.0);
    }

    void show() {
        for (size_t s = 0; s < g_graph->series.size(); ++s) {
            std::vector<double>& v = g_graph->series[s].values;
            v.resize((size_t)items);
            for (int i = 0; i < items; ++i) v[(size_t)i] = value(i + offset, (int)s);
            if (!std::isnan(last)) v.back() = last;
        }
        g_graph->labels.clear();
        for (int i = 0; i < items; ++i)
            g_graph->labels.push_back(i % 10 == 0 ? std::to_string(i) + "s" : std::string());
    }

    void open_graph(const MtTheme* theme, int mode) {
        xf::render_mode_state() = mode;
        open_tracking(theme);
        show();
        draw_all();
    }

    void move_on(int k) {
        offset += k;
        show();
        draw_frame(SAMPLE_PARTS);
    }

    void hover_at(int x, int y) {
        g_graph->hover = true;
        g_graph->hover_x = x;
        g_graph->hover_y = y;
        draw_frame(PART_GRAPH);
    }
};

struct ScrollCase {
    const char* name;
    std::function<void(ScrollTest&)> apply;
    bool scrolls;            // the plot's pixels are shifted rather than drawn again
    bool plot_alone;         // nothing of the graph is drawn but the plot's inside
    bool mark_kept = false;  // the plot is drawn only where the lines changed, away from the mark
};

std::vector<ScrollCase> scroll_cases() {
    return {
        {"moved on by one", [](ScrollTest& t) { t.move_on(1); }, true, true},
        {"by one again", [](ScrollTest& t) { t.move_on(1); }, true, true},
        {"by three", [](ScrollTest& t) { t.move_on(3); }, true, true},
        {"pointer outside the plot", [](ScrollTest& t) { t.hover_at(30, 100); }, false, false},
        {"moved on, the pointer outside", [](ScrollTest& t) { t.move_on(1); }, true, true},
        {"crosshair in the plot", [](ScrollTest& t) { t.hover_at(500, 150); }, false, false},
        {"moved on under the crosshair", [](ScrollTest& t) { t.move_on(1); }, false, false},
        {"pointer off the plot again", [](ScrollTest& t) { t.hover_at(30, 100); }, false, false},
        {"a new highest value",
         [](ScrollTest& t) {
             t.last = 20.0;
             t.move_on(1);
         },
         false, false},
        {"moved on in the new range",
         [](ScrollTest& t) {
             t.last = NAN;
             t.offset += 1;
             t.show();
             for (XGraph::Series& s : g_graph->series)  // the high value moved on
                 s.values[(size_t)t.items - 2] = 20.0;
             draw_frame(SAMPLE_PARTS);
         },
         true, true},
        {"a value changed in place",
         [](ScrollTest&) {
             g_graph->series[1].values[30] += 0.5;
             draw_frame(SAMPLE_PARTS);
         },
         false, true, true},
        {"a value changed under the mark",
         [](ScrollTest&) {
             // The item at the mark takes the value that puts its point on it.
             const XGraphFrame& f = g_graph->drawn;
             size_t item = (size_t)((ScrollTest::kMarkX - f.px) / f.iw);
             g_graph->series[1].values[item] = f.max - f.span * (ScrollTest::kMarkY - f.pt) / f.ph;
             draw_frame(SAMPLE_PARTS);
         },
         false, true},
        {"120 items", [](ScrollTest& t) { t.items = 120, t.move_on(0); }, false, false},
        {"moved on at 120 items", [](ScrollTest& t) { t.move_on(1); }, false, true},
    };
}

// Runs of samples with and without a change of range, in every look and
// render mode: the window equals the same state drawn whole.
TEST_F(ScrollTest, EveryRunOfSamplesEqualsTheWholeDraw) {
    for (int mode : {xf::RENDER_RETAINED, xf::RENDER_DIRTY, xf::RENDER_IMMEDIATE}) {
        for (const MtTheme* theme : every_look()) {
            items = 107;
            offset = 0;
            open_graph(theme, mode);
            for (const ScrollCase& c : scroll_cases()) {
                SCOPED_TRACE(testing::Message()
                             << "mode " << mode << ", " << (theme ? theme->id : "no theme") << ": "
                             << c.name);
                c.apply(*this);
                expect_update_equals_whole_draw(W, H);
            }
        }
    }
}

// A mark in the middle of the retained plot shows which way an update went:
// a scroll carries it one step left per item, a draw of the graph wipes it,
// a draw of the plot where its lines changed wipes it only there; one beside
// the plot, among the value labels, stays when the plot's inside alone is
// drawn.
TEST_F(ScrollTest, ThePlotScrollsOnlyWhenItsPixelsMoveEvenly) {
    const int mark_x = kMarkX, mark_y = kMarkY, beside_x = 24, beside_y = 200;
    for (const MtTheme* theme : {(const MtTheme*)nullptr, &kMtThemes[0]}) {
        items = 107;
        offset = 0;
        open_graph(theme, xf::RENDER_RETAINED);
        for (const ScrollCase& c : scroll_cases()) {
            SCOPED_TRACE(testing::Message() << (theme ? theme->id : "no theme") << ": " << c.name);
            int before = offset;
            paint(xf::retained_scene().pixmap, MARK, mark_x, mark_y, 2, 2);
            paint(xf::retained_scene().pixmap, MARK, beside_x, beside_y, 2, 2);
            c.apply(*this);
            EXPECT_EQ(count_of(pixels(xf::retained_scene().pixmap, beside_x, beside_y, 2, 2), MARK),
                      c.plot_alone ? 4u : 0u);
            int moved = (offset - before) * 8;
            std::vector<unsigned long> px = pixels(xf::retained_scene().pixmap, 0, mark_y, W, 2);
            EXPECT_EQ(count_of(px, MARK), c.scrolls || c.mark_kept ? 4u : 0u);
            if (c.scrolls || c.mark_kept) {
                EXPECT_EQ(px[(size_t)(mark_x - moved)], MARK);
            }
            draw_all();  // no mark left behind for the next case
        }
    }
}

// An update copies every pixel of what it redrew to the window, up to the
// last row and column of each part: the window is marked all over a part
// (its outline's last column and row as well). A part drawn whole must come
// back as the retained frame holds it; a scroll copies the plot's inside
// alone, so only that is marked for it. Where only the rows or a label's
// text changed, every pixel that changed in the retained frame must reach
// the window, the texts running to the part's right edge.
TEST_F(ScrollTest, EveryUpdatedPartReachesTheWindowToItsLastRowAndColumn) {
    struct PartCase {
        const char* name;
        std::function<LayoutBox()> marked;
        std::function<void(ScrollTest&)> apply;
        bool whole = true;           // false: drawn only where it changed
        bool to_right_edge = false;  // its change reaches the part's last column
    };
    const std::string far_right(200, 'W');
    auto box_of = [](auto* w) {
        return LayoutBox{w->x1, w->y1, w->x2 - w->x1 + 1, w->y2 - w->y1 + 1};
    };
    auto inside_plot = [] {
        const XGraphFrame& f = g_graph->drawn;
        return LayoutBox{f.px + 1, f.pt + 1, f.pw - 1, f.ph - 1};
    };
    const PartCase cases[] = {
        {"status", [&] { return box_of(g_status_label); },
         [&](ScrollTest&) {
             g_status_label->set_text("sample 40: a longer text than before " + far_right);
             draw_frame(SAMPLE_PARTS);
         },
         false, true},
        {"status shorter", [&] { return box_of(g_status_label); },
         [](ScrollTest&) {
             g_status_label->set_text("sample 41");
             draw_frame(SAMPLE_PARTS);
         },
         false},
        {"summary", [&] { return box_of(g_summary_label); },
         [&](ScrollTest&) {
             g_summary_label->set_text("live: 40 samples " + far_right);
             draw_frame(SAMPLE_PARTS);
         },
         false, true},
        {"table's rows", [&] { return box_of(g_table); },
         [&](ScrollTest&) {
             g_table->rows = {{"sdz", "1", "0.25", far_right}};
             draw_frame(SAMPLE_PARTS);
         },
         false},
        {"table, another row selected", [&] { return box_of(g_table); },
         [](ScrollTest&) {
             g_table->rows.push_back({"sdy", "2", "0.50", "@:."});
             g_table->selected = 1;
             draw_frame(SAMPLE_PARTS);
         }},
        {"graph scrolled", inside_plot, [](ScrollTest& t) { t.move_on(1); }},
        {"graph drawn again", [&] { return box_of(g_graph); },
         [](ScrollTest& t) {
             t.last = 30.0;  // a new range
             t.move_on(1);
             t.last = NAN;
         }},
    };
    for (const MtTheme* theme : {(const MtTheme*)nullptr, &kMtThemes[0]}) {
        items = 107;
        offset = 0;
        open_graph(theme, xf::RENDER_RETAINED);
        for (const PartCase& c : cases) {
            SCOPED_TRACE(testing::Message() << (theme ? theme->id : "no theme") << ": " << c.name);
            LayoutBox b = c.marked();
            const Pixmap retained = xf::retained_scene().pixmap;
            std::vector<unsigned long> before = pixels(retained, b.x, b.y, b.w, b.h);
            paint(g_window, MARK, b.x, b.y, b.w, b.h);
            c.apply(*this);
            std::vector<unsigned long> after = pixels(retained, b.x, b.y, b.w, b.h);
            std::vector<unsigned long> shown = pixels(g_window, b.x, b.y, b.w, b.h);
            if (!c.whole) {
                size_t changed = 0, missed = 0, last_column = 0;
                for (size_t i = 0; i < after.size(); ++i) {
                    if (after[i] == before[i]) continue;
                    ++changed;
                    if (i % (size_t)b.w == (size_t)b.w - 1) ++last_column;
                    if (shown[i] != after[i]) ++missed;
                }
                EXPECT_GT(changed, 0u);
                if (c.to_right_edge) {
                    EXPECT_GT(last_column, 0u);
                }
                EXPECT_EQ(missed, 0u);
                continue;
            }
            EXPECT_EQ(shown, after);
            EXPECT_EQ(count_of(pixels(g_window, b.x + b.w - 1, b.y, 1, b.h), MARK), 0u);
            EXPECT_EQ(count_of(pixels(g_window, b.x, b.y + b.h - 1, b.w, 1), MARK), 0u);
        }
    }
}

// A mark painted into the composed chrome shows how long it is used.
TEST_F(ChromeTest, TheChromeIsComposedAgainOnlyWhenAFaceChanges) {
    open_with_example(&kMtThemes[0]);
    draw_all();
    const xf::ChromeScene& chrome = xf::chrome_scene();
    ASSERT_NE(chrome.pixmap, 0u);
    paint(chrome.pixmap, MARK, 2, 2, 6, 6);

    g_status_label->set_text("a new sample");
    g_graph->hover_x = 500;
    draw_all();  // only content changed: the chrome is copied as it is
    EXPECT_EQ(count_of(pixels(g_window, 2, 2, 6, 6), MARK), 36u);

    g_stop_button->pressed = true;
    draw_all();  // a face changed: composed again
    EXPECT_EQ(count_of(pixels(g_window, 2, 2, 6, 6), MARK), 0u);
}

// Read-backs and size queries are what made a themed frame dear: a frame
// over the chrome needs neither, nor does composing the chrome, where every
// card is put over the known fill and the table's known fills. The whole
// draw still reads back (so the count sees the calls), but asks the
// window's size only once.
TEST_F(ChromeTest, AWarmThemedFrameReadsNothingBackNorAsksForSizes) {
    struct Counted {
        long get_image, get_geometry;
    };
    auto calls_of = [](const std::function<void()>& fn) {
        XCallCounts before = g_x_calls;
        fn();
        return Counted{g_x_calls.get_image - before.get_image,
                       g_x_calls.get_geometry - before.get_geometry};
    };
    open_with_example(&kMtThemes[0]);
    draw_all();
    Counted warm = calls_of(draw_all);
    EXPECT_EQ(warm.get_image, 0);
    EXPECT_EQ(warm.get_geometry, 0);
    g_refresh_button->pressed = true;
    Counted composing = calls_of(draw_all);
    EXPECT_EQ(composing.get_image, 0);
    EXPECT_EQ(composing.get_geometry, 0);
    xf::chrome_cache_on() = false;
    Counted whole = calls_of(draw_all);
    EXPECT_GT(whole.get_image, 0);
    EXPECT_EQ(whole.get_geometry, 0);
}

// Every Xlib flush also reads the connection, a system call that mostly
// finds nothing: a frame of many widgets is flushed once, in every look and
// whether it goes into the retained frame or straight to the window, while
// a widget drawn on its own still flushes what it drew.
TEST_F(ChromeTest, AFrameIsFlushedOnce) {
    auto flushes_of = [](const std::function<void()>& fn) {
        long before = g_x_calls.flush;
        fn();
        return g_x_calls.flush - before;
    };
    for (const MtTheme* theme : every_look()) {
        SCOPED_TRACE(theme ? theme->id : "no theme");
        close_window();
        open_window(theme);
        console_of(show_example);
        EXPECT_EQ(flushes_of(draw_all), 1);                     // straight to the window
        EXPECT_EQ(flushes_of([] { retain_frame(false); }), 0);  // before the first Expose
        answer_first_expose();
        EXPECT_EQ(flushes_of(draw_all), 1);
        g_status_label->set_text("sample 9: sda 2 / 0.75");
        g_summary_label->set_text("live: 9 samples");
        EXPECT_EQ(flushes_of([] { draw_frame(SAMPLE_PARTS); }), 1);
        EXPECT_EQ(flushes_of([] { g_status_label->draw(); }), 1);
        EXPECT_EQ(flushes_of([] { g_graph->draw(); }), 1);
    }
}

// The first themed frame goes straight into the freshly cleared window:
// its faces over the known fill, so nothing is read back, and no pixmap is
// made until the event loop is idle. Making them then copies nothing to the
// window, which already shows the frame they hold.
TEST_F(ChromeTest, TheFirstThemedFrameReadsNothingBackAndWaitsForItsPixmaps) {
    for (const MtTheme* theme : {&kMtThemes[0], &kMtThemes[kMtThemeCount - 1]}) {
        SCOPED_TRACE(theme->id);
        close_window();
        open_window(theme);
        ASSERT_TRUE(repaint_exposed(0, 0, W, H));
        long reads = g_x_calls.get_image;
        draw_all();
        EXPECT_EQ(g_x_calls.get_image - reads, 0);
        EXPECT_EQ(xf::chrome_scene().pixmap, 0u);
        EXPECT_EQ(xf::retained_scene().pixmap, 0u);
        std::vector<unsigned long> first = window_pixels();

        unsigned long copies = requests_of([] { retain_frame(false); });
        EXPECT_NE(xf::chrome_scene().pixmap, 0u);
        ASSERT_TRUE(xf::retained_scene().valid);
        EXPECT_EQ(pixels(xf::retained_scene().pixmap, 0, 0, W, H), first);
        EXPECT_EQ(window_pixels(), first);
        EXPECT_GT(copies, 0u);
        expect_same_as_whole_draw();
    }
}

TEST_F(ChromeTest, NoChromeInImmediateModeTheFlatLookOrWithTheCacheOff) {
    struct LookCase {
        const char* name;
        const MtTheme* theme;
        int render_mode;
        bool cache_on;
    };
    const LookCase cases[] = {
        {"immediate", &kMtThemes[0], 0, true},
        {"flat", nullptr, 2, true},
        {"cache off", &kMtThemes[0], 2, false},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        xf::render_mode_state() = c.render_mode;
        xf::chrome_cache_on() = c.cache_on;
        close_window();
        open_window(c.theme);
        repaint_exposed(0, 0, W, H);
        console_of(show_example);
        draw_all();
        EXPECT_EQ(xf::chrome_scene().pixmap, 0u);
        xf::chrome_cache_on() = true;
    }
}

TEST_F(ChromeTest, TheChromeIsFreedWhenItsWindowIsDestroyed) {
    open_with_example(&kMtThemes[0]);
    draw_all();
    ASSERT_NE(xf::chrome_scene().pixmap, 0u);
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.type = DestroyNotify;
    ev.xany.window = g_window;
    bool quit = false;
    EXPECT_FALSE(dispatch_event(ev, 0, quit));
    EXPECT_EQ(xf::chrome_scene().pixmap, 0u);
    EXPECT_EQ(xf::chrome_scene().gc, nullptr);
}

}  // namespace
