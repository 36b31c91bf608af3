// SPDX-License-Identifier: MIT
// Event dispatch over the twelve widgets: which widget gets an event first,
// which events ask for a redraw, and the window manager's close request.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include "tests/unit/monitor_window.h"

#include <string>
#include <vector>

namespace {

class DispatchTest : public MonitorWindowTest {
protected:
    const Atom wm_delete = 4242;  // any atom will do: the loop compares its value
    bool quit = false;

    void SetUp() override {
        MonitorWindowTest::SetUp();
        write_counters(diskstats_line("sda", 1, 100));
    }

    bool dispatch(XEvent ev) { return dispatch_event(ev, wm_delete, quit); }

    XEvent key(KeySym keysym) {
        XEvent ev = {};
        ev.xkey.type = KeyPress;
        ev.xkey.display = d;
        ev.xkey.window = g_window;
        ev.xkey.root = MTXRootWindow(d, screen);
        ev.xkey.keycode = XKeysymToKeycode(d, keysym);
        ev.xkey.same_screen = True;
        return ev;
    }

    XEvent button(int type, int x, int y, unsigned number = 1) {
        XEvent ev = {};
        ev.xbutton.type = type;
        ev.xbutton.display = d;
        ev.xbutton.window = g_window;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.button = number;
        return ev;
    }

    XEvent motion(int x, int y) {
        XEvent ev = {};
        ev.xmotion.type = MotionNotify;
        ev.xmotion.window = g_window;
        ev.xmotion.x = x;
        ev.xmotion.y = y;
        return ev;
    }

    // A click as the loop sees it: press and release, each redrawing when taken.
    void click(int x, int y) {
        EXPECT_TRUE(dispatch(button(ButtonPress, x, y)));
        EXPECT_TRUE(dispatch(button(ButtonRelease, x, y)));
    }
};

// Where a click on a control aims: the centre of the widget's own rectangle.
template <class W>
int centre_x(const W* w) {
    return (w->x1 + w->x2) / 2;
}
template <class W>
int centre_y(const W* w) {
    return (w->y1 + w->y2) / 2;
}

TEST_F(DispatchTest, KeysNoWidgetTakesAskForNoRedraw) {
    for (KeySym ks : {XK_F5, XK_space, XK_Return, XK_a, XK_r, XK_Left})
        EXPECT_FALSE(dispatch(key(ks))) << XKeysymToString(ks);
    EXPECT_EQ(g_top_entry->text, "20");
}

TEST_F(DispatchTest, AFocusedButtonTakesSpaceBeforeTheFocusedEntry) {
    click(centre_x(g_refresh_button), centre_y(g_refresh_button));
    EXPECT_TRUE(g_tracking);
    EXPECT_TRUE(g_refresh_button->focused);
    EXPECT_TRUE(dispatch(button(ButtonPress, centre_x(g_top_entry), centre_y(g_top_entry))));
    EXPECT_TRUE(dispatch(button(ButtonRelease, centre_x(g_top_entry), centre_y(g_top_entry))));
    ASSERT_TRUE(g_top_entry->focused);

    g_status_label->set_text("before space");
    console_of([&] { EXPECT_TRUE(dispatch(key(XK_space))); });
    EXPECT_EQ(g_status_label->text, "watching live...");  // Refresh ran again
    EXPECT_EQ(g_top_entry->text, "20");                   // and the entry saw nothing
    EXPECT_TRUE(dispatch(key(XK_1)));                     // no button takes a digit: the entry does
    EXPECT_EQ(g_top_entry->text.size(), 3u);
}

// Focus is never cleared, so several widgets may hold it at once: a key goes
// to the first of them in the key order, the entry before the graph before
// the table. The last case shows the table does take the key it is denied.
TEST_F(DispatchTest, AKeyGoesToTheFirstFocusedOfEntryGraphAndTable) {
    struct Case {
        const char* what;
        bool entry, graph, table;  // which hold the focus
        KeySym keysym;
        const char* taker;  // the one the key moved
    } cases[] = {
        {"all three, Left", true, true, true, XK_Left, "entry"},
        {"graph and table, Right", false, true, true, XK_Right, "graph"},
        {"the table alone, Right", false, false, true, XK_Right, "table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console_of(show_example);  // items in the graph, two rows in the table
        g_graph->view_start = 2;   // zoomed in, with room to pan either way
        g_graph->view_count = 4;
        g_table->selected = 0;
        g_top_entry->set_text("20");  // the cursor at the end, free to move left
        g_top_entry->focused = c.entry;
        g_graph->focused = c.graph;
        g_table->focused = c.table;
        const int cursor = g_top_entry->cursor;
        const double start = g_graph->view_start;
        const int row = g_table->selected;
        EXPECT_TRUE(dispatch(key(c.keysym)));
        std::string moved;
        if (g_top_entry->cursor != cursor) moved += "entry";
        if (g_graph->view_start != start) moved += "graph";
        if (g_table->selected != row) moved += "table";
        EXPECT_EQ(moved, c.taker);
    }
}

TEST_F(DispatchTest, PressAndReleaseOutsideEveryControl) {
    EXPECT_FALSE(dispatch(button(ButtonPress, 5, 5)));
    EXPECT_FALSE(dispatch(button(ButtonRelease, 5, 5)));
    // A press on a button that is released elsewhere fires nothing but is taken.
    EXPECT_TRUE(
        dispatch(button(ButtonPress, centre_x(g_refresh_button), centre_y(g_refresh_button))));
    EXPECT_TRUE(dispatch(button(ButtonRelease, 5, 5)));
    EXPECT_FALSE(g_tracking);
    // Button 3 is nobody's, also over a control.
    EXPECT_FALSE(
        dispatch(button(ButtonPress, centre_x(g_refresh_button), centre_y(g_refresh_button), 3)));
}

TEST_F(DispatchTest, EveryMotionRedraws) {
    EXPECT_TRUE(dispatch(motion(5, 5)));
    EXPECT_TRUE(g_graph->hover);
    EXPECT_EQ(g_graph->hover_x, 5);
}

// The graph takes every motion, so the entry is asked first: while it drags
// a selection the motion is the entry's and the whole frame redraws; after
// the release the graph's hover takes it and redraws the graph alone.
TEST_F(DispatchTest, AnEntryDragTakesMotionBeforeTheGraph) {
    auto parts = [&](XEvent ev) { return dispatch_event(ev, wm_delete, quit); };
    const int y = centre_y(g_top_entry);
    EXPECT_TRUE(dispatch(button(ButtonPress, g_top_entry->x1 + 1, y)));
    ASSERT_TRUE(g_top_entry->selecting);
    const int pressed_at = g_top_entry->cursor;
    EXPECT_EQ(parts(motion(g_top_entry->x2 - 1, y)), WHOLE_FRAME);
    EXPECT_NE(g_top_entry->cursor, pressed_at);
    EXPECT_FALSE(g_graph->hover);
    EXPECT_TRUE(dispatch(button(ButtonRelease, g_top_entry->x2 - 1, y)));
    EXPECT_FALSE(g_top_entry->selecting);
    EXPECT_EQ(parts(motion(5, 5)), PART_GRAPH);
    EXPECT_TRUE(g_graph->hover);
}

// ---- motion queued faster than the loop takes it ----------------------------

// Queues events as the server would deliver them, first one first.
void queue_events(Display* d, std::vector<XEvent> events) {
    XSync(d, False);
    for (auto it = events.rbegin(); it != events.rend(); ++it) XPutBackEvent(d, &*it);
}

TEST_F(DispatchTest, OnlyAnUnbrokenRunOfOneWindowsMotionIsMerged) {
    XEvent other = motion(30, 5);
    other.xmotion.window = g_window + 1;
    struct Case {
        const char* what;
        std::vector<XEvent> queued;
        std::vector<int> taken;  // the x of each event taken, in order
    } cases[] = {
        {"a run", {motion(1, 5), motion(2, 5), motion(3, 5)}, {3}},
        {"a release between", {motion(1, 5), button(ButtonRelease, 2, 5), motion(3, 5)}, {1, 2, 3}},
        {"another window between", {motion(1, 5), motion(2, 5), other, motion(4, 5)}, {2, 30, 4}},
        {"a press first", {button(ButtonPress, 1, 5), motion(2, 5), motion(3, 5)}, {1, 3}},
    };
    for (const Case& c : cases) {
        queue_events(d, c.queued);
        std::vector<int> taken;
        while (XPending(d) > 0) {
            XEvent ev;
            take_event(ev);
            taken.push_back(ev.type == MotionNotify ? ev.xmotion.x : ev.xbutton.x);
        }
        EXPECT_EQ(taken, c.taken) << c.what;
    }
}

// The graph after a queued drag, and how many events were dispatched.
struct DragOutcome {
    double panned;  // view start after the drag less before it
    double view_start;
    double view_count;
    int hover_x;
    int dispatched;
};

TEST_F(DispatchTest, AMergedDragEndsInTheViewOfEveryStep) {
    const int y = 160;
    std::vector<XEvent> drag = {button(ButtonPress, 600, y)};
    for (int x = 590; x >= 300; x -= 10) drag.push_back(motion(x, y));  // pans right
    for (int x = 310; x <= 420; x += 15) drag.push_back(motion(x, y));  // and back a bit
    drag.push_back(button(ButtonRelease, 420, y));
    for (int x = 430; x <= 700; x += 30) drag.push_back(motion(x, y));  // hover only
    auto run = [&](bool merged) {
        console_of(show_example);
        for (int i = 0; i < 3; ++i) dispatch(button(ButtonPress, 480, y, 4));  // zoom in
        double before = g_graph->view_start;
        queue_events(d, drag);
        DragOutcome out = {0, 0, 0, 0, 0};
        while (XPending(d) > 0) {
            XEvent ev;
            if (merged)
                take_event(ev);
            else
                XNextEvent(d, &ev);
            dispatch(ev);
            out.dispatched += 1;
        }
        out.panned = g_graph->view_start - before;
        out.view_start = g_graph->view_start;
        out.view_count = g_graph->visible_count();
        out.hover_x = g_graph->hover_x;
        return out;
    };
    DragOutcome stepwise = run(false);
    DragOutcome merged = run(true);
    EXPECT_GT(stepwise.panned, 0.0);  // the drag did pan the zoomed view
    EXPECT_LT(stepwise.view_count, 8.0);
    EXPECT_EQ(merged.view_start, stepwise.view_start);
    EXPECT_EQ(merged.view_count, stepwise.view_count);
    EXPECT_EQ(merged.hover_x, stepwise.hover_x);
    EXPECT_EQ(stepwise.hover_x, 700);
    EXPECT_EQ(stepwise.dispatched, (int)drag.size());
    EXPECT_EQ(merged.dispatched, 4);  // press, one motion, release, one motion
    EXPECT_FALSE(g_graph->dragging);
}

TEST_F(DispatchTest, ShowAllRestartsTrackingOnEveryToggle) {
    for (bool ticked : {true, false}) {
        g_tracking = false;
        console_of([&] { click(centre_x(g_all_check), centre_y(g_all_check)); });
        EXPECT_EQ(g_all_check->active, ticked);
        EXPECT_TRUE(g_tracking);
    }
}

TEST_F(DispatchTest, GraphWheelZoomsAndRResetsOnceTheGraphIsFocused) {
    console_of(show_example);
    EXPECT_TRUE(dispatch(button(ButtonPress, 480, 160, 4)));
    EXPECT_TRUE(g_graph->focused);
    EXPECT_LT(g_graph->visible_count(), 8.0);
    EXPECT_TRUE(dispatch(key(XK_r)));
    EXPECT_EQ(g_graph->view_start, 0.0);
    EXPECT_EQ(g_graph->view_count, 8.0);
}

TEST_F(DispatchTest, OfClientMessagesOnlyTheDeleteRequestEndsTheLoop) {
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)wm_delete + 1;
    EXPECT_FALSE(dispatch(ev));
    EXPECT_FALSE(quit);
    ev.xclient.data.l[0] = (long)wm_delete;
    EXPECT_FALSE(dispatch(ev));
    EXPECT_TRUE(quit);
}

// Ctrl+Q ends the loop as the close request does, whatever Shift, Caps Lock
// or Num Lock add, and before the focused entry could take it as text. The
// same letter without Ctrl, and other Ctrl keys, go to the widgets as before.
TEST_F(DispatchTest, CtrlQEndsTheLoopBeforeTheFocusedEntry) {
    click(centre_x(g_top_entry), centre_y(g_top_entry));
    ASSERT_TRUE(g_top_entry->focused);
    struct Case {
        KeySym keysym;
        unsigned state;
        bool quits;
    } cases[] = {
        {XK_q, ControlMask, true},
        {XK_q, ControlMask | ShiftMask, true},
        {XK_q, ControlMask | LockMask, true},
        {XK_q, ControlMask | Mod2Mask, true},
        {XK_q, 0, false},
        {XK_q, ShiftMask, false},
        {XK_w, ControlMask, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(XKeysymToString(c.keysym) + std::string(" state ") + std::to_string(c.state));
        quit = false;
        const std::string before = g_top_entry->text;
        XEvent ev = key(c.keysym);
        ev.xkey.state = c.state;
        bool redraw = dispatch(ev);
        EXPECT_EQ(quit, c.quits);
        if (c.quits) {
            EXPECT_FALSE(redraw);
            EXPECT_EQ(g_top_entry->text, before);
        }
    }
}

TEST_F(DispatchTest, StructureEventsAreDroppedWithoutARedraw) {
    for (int type : {ConfigureNotify, MapNotify, UnmapNotify, NoExpose, KeyRelease}) {
        XEvent ev = {};
        ev.type = type;
        EXPECT_FALSE(dispatch(ev)) << type;
    }
}

}  // namespace
