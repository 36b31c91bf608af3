// SPDX-License-Identifier: MIT
// Window messages turned into X events, the keyboard translation and atoms.
// Mouse, size, paint and close requests are posted or sent to the window;
// keys go through SendInput, since posted keys leave the keyboard state stale.
#include "tests/win/win_fixture.h"

#include <vector>

namespace {

// A mapped, focused window selecting every event the backend gates.
struct Fixture {
    Session s;
    Window w;
    HWND hwnd;
    Fixture() {
        w = XCreateSimpleWindow(s.d, 1, 40, 40, 320, 240, 1, 0, 0xFFFFFF);
        XSelectInput(s.d, w, ExposureMask | StructureNotifyMask | KeyPressMask);
        XMapWindow(s.d, w);
        hwnd = record(w)->hwnd;
        XRaiseWindow(s.d, w);
        settle();
        XSync(s.d, True);
    }
    // Gives the system time to deliver input, pumping meanwhile.
    void settle() {
        for (int i = 0; i < 10; ++i) {
            XPending(s.d);
            Sleep(10);
        }
    }
    // Pumps until at least `count` events are queued: input sent through the
    // system's queue can take long to arrive on a loaded machine (5 s at most).
    void wait_for(int count) {
        for (int waited = 0; XPending(s.d) < count && waited < 5000; waited += 10) Sleep(10);
    }
    // Every event queued once `at_least` have arrived and a settle has passed
    // for any that follow them.
    std::vector<XEvent> drain(int at_least = 0) {
        wait_for(at_least);
        settle();
        std::vector<XEvent> events;
        while (XPending(s.d)) {
            XEvent ev;
            XNextEvent(s.d, &ev);
            events.push_back(ev);
        }
        return events;
    }
};

void key(WORD vk, bool up, bool extended = false) {
    INPUT in;
    std::memset(&in, 0, sizeof in);
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    SendInput(1, &in, sizeof in);
}

void tap(WORD vk, bool extended = false) {
    key(vk, false, extended);
    key(vk, true, extended);
}

struct Key {
    int type;
    KeySym keysym;
    std::string text;
    unsigned state;
};

// The key events among `events`, with what XLookupString says of them.
std::vector<Key> keys_of(const std::vector<XEvent>& events) {
    std::vector<Key> out;
    for (XEvent ev : events) {
        if (ev.type != KeyPress && ev.type != KeyRelease) continue;
        char buf[32];
        KeySym keysym = 0;
        int n = XLookupString(&ev.xkey, buf, 31, &keysym, nullptr);
        out.push_back({ev.type, keysym, std::string(buf, static_cast<size_t>(n)), ev.xkey.state});
    }
    return out;
}

// The first press of `keysym` in `keys`, or null.
const Key* press_of(const std::vector<Key>& keys, KeySym keysym) {
    for (const Key& k : keys)
        if (k.type == KeyPress && k.keysym == keysym) return &k;
    return nullptr;
}

}  // namespace

// Must stay the first case: it sees the process's first atom.
TEST(atoms_start_at_100_and_are_kept) {
    CHECK_EQ(XInternAtom(nullptr, "QLEVEL_ONLY_IF_EXISTS", True), 0u);  // interns nothing
    Atom first = XInternAtom(nullptr, "WM_PROTOCOLS", False);
    CHECK_EQ(first, 100u);
    CHECK_EQ(XInternAtom(nullptr, "WM_PROTOCOLS", True), 100u);
    CHECK_EQ(XInternAtom(nullptr, "WM_DELETE_WINDOW", False), 101u);
    CHECK_EQ(XInternAtom(nullptr, nullptr, False), 0u);
    char* name = XGetAtomName(nullptr, 101);
    CHECK(name && std::strcmp(name, "WM_DELETE_WINDOW") == 0);
    XFree(name);
    CHECK(XGetAtomName(nullptr, 99) == nullptr);
}

// A batch agrees with single lookups, old names and new alike; a name that
// only_if_exists cannot find is None and makes the status zero, but the
// names after it are still looked up.
TEST(atoms_interned_in_a_batch_match_single_lookups) {
    Atom known = XInternAtom(nullptr, "QLEVEL_BATCH_KNOWN", False);
    char known_name[] = "QLEVEL_BATCH_KNOWN";
    char fresh_name[] = "QLEVEL_BATCH_FRESH";
    char missing_name[] = "QLEVEL_BATCH_MISSING";
    char* names[] = {known_name, fresh_name};
    Atom got[2] = {0, 0};
    CHECK_EQ(XInternAtoms(nullptr, names, 2, False, got), 1);
    CHECK_EQ(got[0], known);
    CHECK(got[1] != None && got[1] != known);
    CHECK_EQ(XInternAtom(nullptr, "QLEVEL_BATCH_FRESH", True), got[1]);

    char* lookups[] = {missing_name, known_name};
    Atom found[2] = {12345, 0};
    CHECK_EQ(XInternAtoms(nullptr, lookups, 2, True, found), 0);
    CHECK_EQ(found[0], 0u);
    CHECK_EQ(found[1], known);
    CHECK_EQ(XInternAtom(nullptr, "QLEVEL_BATCH_MISSING", True), 0u);  // still not interned
    CHECK_EQ(XInternAtoms(nullptr, nullptr, 1, False, found), 0);
}
TEST(wheel_steps) {
    struct Case {
        short delta;
        unsigned button;
        int pairs;
    };
    const Case cases[] = {{120, 4, 1}, {-360, 5, 3}, {60, 4, 1}, {-239, 5, 1}, {240, 4, 2}};
    Fixture f;
    POINT screen = {30, 50};
    ClientToScreen(f.hwnd, &screen);
    for (const Case& c : cases) {
        PostMessageW(f.hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(c.delta)),
                     MAKELPARAM(screen.x, screen.y));
        std::vector<XEvent> events = f.drain(2 * c.pairs);
        CHECK_EQ(events.size(), static_cast<size_t>(2 * c.pairs));
        for (size_t i = 0; i < events.size(); ++i) {
            const XButtonEvent& b = events[i].xbutton;
            CHECK_EQ(b.type, i % 2 ? ButtonRelease : ButtonPress);
            CHECK_EQ(b.button, c.button);
            CHECK_EQ(b.window, f.w);
            CHECK_EQ(b.x, 30);
            CHECK_EQ(b.y, 50);
            CHECK_EQ(b.x_root, 0);
            CHECK_EQ(b.root, 1u);
            CHECK_EQ(b.same_screen, True);
        }
    }
}

TEST(button_press_and_release_with_capture_and_state) {
    Fixture f;
    POINT at = {100, 60};
    ClientToScreen(f.hwnd, &at);
    SetCursorPos(at.x, at.y);
    INPUT in;
    std::memset(&in, 0, sizeof in);
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendInput(1, &in, sizeof in);
    f.wait_for(1);
    CHECK(GetCapture() == f.hwnd);
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof in);
    std::vector<XEvent> events = f.drain(2);
    CHECK(GetCapture() == nullptr);
    const XButtonEvent* press = nullptr;
    const XButtonEvent* release = nullptr;
    for (const XEvent& ev : events) {
        if (ev.type == ButtonPress) press = &ev.xbutton;
        if (ev.type == ButtonRelease) release = &ev.xbutton;
    }
    CHECK(press && release);
    if (!press || !release) return;
    CHECK_EQ(press->button, 1u);
    CHECK_EQ(press->x, 100);
    CHECK_EQ(press->y, 60);
    CHECK_EQ(press->x_root, at.x);
    CHECK(press->state & Button1Mask);
    CHECK_EQ(release->button, 1u);
    CHECK(!(release->state & Button1Mask));
    // Posted right button and motion messages.
    PostMessageW(f.hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    PostMessageW(f.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(7, 8));
    PostMessageW(f.hwnd, WM_RBUTTONUP, 0, MAKELPARAM(7, 8));
    events = f.drain(3);
    CHECK_EQ(events.size(), 3u);
    if (events.size() != 3) return;
    CHECK_EQ(events[0].xbutton.button, 3u);
    CHECK_EQ(events[1].type, MotionNotify);
    CHECK_EQ(events[1].xmotion.x, 7);
    CHECK_EQ(events[1].xmotion.is_hint, 0);
    CHECK_EQ(events[2].type, ButtonRelease);
}

// X reports motion only when the pointer moves. The system also sends
// WM_MOUSEMOVE when a window appears under a resting pointer, and again at
// the same place: neither is a motion, while a move or a change of buttons
// held is.
TEST(motion_only_when_the_pointer_moved) {
    SetCursorPos(120, 110);  // where the window will appear
    Session s;
    Window w = XCreateSimpleWindow(s.d, 1, 40, 40, 320, 240, 1, 0, 0xFFFFFF);
    XMapWindow(s.d, w);
    HWND hwnd = record(w)->hwnd;
    XRaiseWindow(s.d, w);
    // The motions queued once `at_least` have come and 400 ms have passed
    // (5 s at most: input can take long to arrive on a loaded machine).
    auto motions = [&s](size_t at_least) {
        std::vector<XMotionEvent> out;
        for (int waited = 0; waited < 5000; waited += 10) {
            while (XPending(s.d)) {
                XEvent ev;
                XNextEvent(s.d, &ev);
                if (ev.type == MotionNotify) out.push_back(ev.xmotion);
            }
            if (waited >= 400 && out.size() >= at_least) break;
            Sleep(10);
        }
        return out;
    };
    CHECK_EQ(motions(0).size(), 0u);
    POINT rest = {120, 110};
    ScreenToClient(hwnd, &rest);
    const LPARAM here = MAKELPARAM(rest.x, rest.y), next = MAKELPARAM(rest.x + 1, rest.y);
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, here);           // where it rests: none
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, next);           // moved: a motion
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, next);           // the same again: none
    PostMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, next);  // a button now held: a motion
    std::vector<XMotionEvent> got = motions(2);
    CHECK_EQ(got.size(), 2u);
    for (const XMotionEvent& m : got) CHECK(m.x == rest.x + 1 && m.y == rest.y);
}

// A quick double click of each button through the system's input queue:
// X reports both presses, so the second must not vanish into a double-click
// message. The side buttons are X's 8 and 9.
TEST(double_clicks_give_two_presses_of_every_button) {
    struct Case {
        const char* name;
        DWORD down, up, data;
        unsigned button;
    };
    const Case cases[] = {
        {"left", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 0, 1},
        {"middle", MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, 0, 2},
        {"right", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 0, 3},
        {"first side", MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON1, 8},
        {"second side", MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON2, 9},
    };
    Fixture f;
    POINT at = {120, 70};
    ClientToScreen(f.hwnd, &at);
    SetCursorPos(at.x, at.y);
    f.drain();
    for (const Case& c : cases) {
        int failures_before = wt::failures();
        INPUT in[4];
        std::memset(in, 0, sizeof in);
        for (int i = 0; i < 4; ++i) {
            in[i].type = INPUT_MOUSE;
            in[i].mi.dwFlags = i % 2 ? c.up : c.down;
            in[i].mi.mouseData = c.data;
        }
        SendInput(4, in, sizeof in[0]);  // one call: well inside the double-click time
        std::vector<XEvent> events = f.drain(4);
        std::vector<XButtonEvent> buttons;
        for (const XEvent& ev : events)
            if (ev.type == ButtonPress || ev.type == ButtonRelease) buttons.push_back(ev.xbutton);
        CHECK_EQ(buttons.size(), 4u);
        for (size_t i = 0; i < buttons.size() && i < 4; ++i) {
            CHECK_EQ(buttons[i].type, i % 2 ? ButtonRelease : ButtonPress);
            CHECK_EQ(buttons[i].button, c.button);
            CHECK_EQ(buttons[i].x, 120);
            CHECK_EQ(buttons[i].y, 70);
        }
        CHECK(GetCapture() == nullptr);
        if (wt::failures() != failures_before) std::printf("  (the %s button)\n", c.name);
    }
}

// Double-click messages from any sender are presses, with the press's fields.
TEST(double_click_messages_are_presses) {
    struct Case {
        UINT message;
        WPARAM wparam;
        unsigned button;
    };
    const Case cases[] = {
        {WM_LBUTTONDBLCLK, MK_LBUTTON, 1},
        {WM_MBUTTONDBLCLK, MK_MBUTTON, 2},
        {WM_RBUTTONDBLCLK, MK_RBUTTON, 3},
        {WM_XBUTTONDBLCLK, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), 8},
        {WM_XBUTTONDBLCLK, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), 9},
    };
    Fixture f;
    for (const Case& c : cases) {
        PostMessageW(f.hwnd, c.message, c.wparam, MAKELPARAM(11, 12));
        // Only the button events: the pointer the earlier tests moved may still
        // bring a crossing or motion event, which is not what is checked here.
        std::vector<XEvent> events;
        for (const XEvent& ev : f.drain(1))
            if (ev.type == ButtonPress || ev.type == ButtonRelease) events.push_back(ev);
        CHECK_EQ(events.size(), 1u);
        if (events.size() != 1) continue;
        const XButtonEvent& b = events[0].xbutton;
        CHECK_EQ(b.type, ButtonPress);
        CHECK_EQ(b.button, c.button);
        CHECK_EQ(b.window, f.w);
        CHECK_EQ(b.x, 11);
        CHECK_EQ(b.y, 12);
        CHECK(GetCapture() == f.hwnd);
        ReleaseCapture();
    }
}

TEST(keys_give_keysyms_and_typed_text) {
    Fixture f;
    key(VK_SHIFT, false);
    tap(VK_TAB);
    tap('1');
    key(VK_SHIFT, true);
    tap(VK_RETURN, true);  // keypad Enter is the extended Return key
    tap(VK_RETURN);
    tap(VK_F5);
    std::vector<Key> keys = keys_of(f.drain(10));
    const Key* shift_tab = press_of(keys, 0xFE20);
    CHECK(shift_tab && (shift_tab->state & ShiftMask));
    const Key* bang = press_of(keys, '1');
    CHECK(bang && bang->text == "!");
    CHECK(press_of(keys, XK_KP_Enter) != nullptr);
    const Key* ret = press_of(keys, XK_Return);
    CHECK(ret && ret->text == "\r");
    const Key* f5 = press_of(keys, XK_F5);
    CHECK(f5 && f5->text.empty());
    for (const Key& k : keys)
        if (k.type == KeyRelease) CHECK(k.text.empty() && k.keysym != 0);
}

// With Num Lock off the keypad sends the navigation keys' virtual keys; only
// the dedicated block sets the extended-key bit, and X names the keypad's
// keys apart, as KP_ keysyms.
TEST(keypad_navigation_keys_are_their_kp_twins) {
    struct Case {
        WORD vk;
        KeySym dedicated, keypad;
    };
    const Case cases[] = {
        {VK_LEFT, XK_Left, XK_KP_Left},
        {VK_RIGHT, XK_Right, XK_KP_Right},
        {VK_UP, XK_Up, XK_KP_Up},
        {VK_DOWN, XK_Down, XK_KP_Down},
        {VK_HOME, XK_Home, XK_KP_Home},
        {VK_END, XK_End, XK_KP_End},
        {VK_PRIOR, XK_Page_Up, XK_KP_Page_Up},
        {VK_NEXT, XK_Page_Down, XK_KP_Page_Down},
        {VK_INSERT, XK_Insert, XK_KP_Insert},
        {VK_DELETE, XK_Delete, XK_KP_Delete},
    };
    Fixture f;
    for (const Case& c : cases) {
        tap(c.vk, true);
        tap(c.vk, false);
        std::vector<Key> keys = keys_of(f.drain(4));
        std::vector<KeySym> presses;
        for (const Key& k : keys)
            if (k.type == KeyPress) presses.push_back(k.keysym);
        CHECK(presses.size() == 2);
        CHECK(presses.size() == 2 && presses[0] == c.dedicated && presses[1] == c.keypad);
    }
    tap(VK_CLEAR);  // the keypad's 5 with Num Lock off
    CHECK(press_of(keys_of(f.drain(2)), XK_KP_Begin) != nullptr);
}

// The system's own handling of these keys would close the window (Alt+F4)
// or enter the window menu and swallow the next key (F10, Alt alone).
TEST(alt_f4_and_f10_are_only_key_events) {
    Fixture f;
    key(VK_MENU, false);
    tap(VK_F4);
    key(VK_MENU, true);
    tap(VK_F10);
    tap('A');
    tap(VK_MENU);
    tap('B');
    std::vector<XEvent> events = f.drain(8);
    for (const XEvent& ev : events) CHECK(ev.type != ClientMessage);
    CHECK(IsWindow(f.hwnd));
    std::vector<Key> keys = keys_of(events);
    const Key* f4 = press_of(keys, XK_F4);
    CHECK(f4 && (f4->state & Mod1Mask));
    CHECK(press_of(keys, XK_F10) != nullptr);
    CHECK(press_of(keys, 'a') != nullptr);
    CHECK(press_of(keys, 'b') != nullptr);
}

TEST(caps_lock_letters) {
    Fixture f;
    tap(VK_CAPITAL);
    tap('A');
    key(VK_SHIFT, false);
    tap('B');
    key(VK_SHIFT, true);
    tap(VK_CAPITAL);
    tap('C');
    std::vector<Key> keys = keys_of(f.drain(6));
    const Key* a = press_of(keys, 'A');
    CHECK(a && a->text == "A" && (a->state & LockMask));
    const Key* b = press_of(keys, 'b');
    CHECK(b && b->text == "b");
    const Key* c = press_of(keys, 'c');
    CHECK(c && c->text == "c" && !(c->state & LockMask));
}

TEST(lookup_string_copies_at_most_the_buffer) {
    Fixture f;
    tap('Q');
    f.wait_for(2);
    XEvent ev;
    CHECK(XCheckTypedEvent(f.s.d, KeyPress, &ev));
    g_key_text[ev.xkey.serial] = "\xC3\xA4";  // as a key typing a two-byte character
    char buf[4] = {'x', 'x', 'x', 'x'};
    KeySym keysym = 0;
    CHECK_EQ(XLookupString(&ev.xkey, buf, 1, &keysym, nullptr), 1);
    CHECK_EQ(static_cast<unsigned char>(buf[0]), 0xC3);
    CHECK_EQ(buf[1], 'x');  // no terminator written
    CHECK_EQ(keysym, static_cast<KeySym>('q'));
    CHECK_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>('q'));
    CHECK_EQ(XLookupString(&ev.xkey, nullptr, 4, nullptr, nullptr), 0);
    XKeyEvent stranger;
    std::memset(&stranger, 0, sizeof stranger);
    stranger.serial = 0x7FFFFFF0;
    CHECK_EQ(XLookupString(&stranger, buf, 4, &keysym, nullptr), 0);
    CHECK_EQ(keysym, 0u);
}

TEST(close_requests_become_client_messages) {
    Fixture f;
    Atom wm_delete = XInternAtom(f.s.d, "WM_DELETE_WINDOW", False);
    Atom protocols = XInternAtom(f.s.d, "WM_PROTOCOLS", False);
    PostMessageW(f.hwnd, WM_CLOSE, 0, 0);  // no protocols set: the standard atom
    Atom mine = XInternAtom(f.s.d, "QLEVEL_DELETE", False);
    std::vector<XEvent> events = f.drain(1);
    XSetWMProtocols(f.s.d, f.w, &mine, 1);
    PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    std::vector<XEvent> more = f.drain(1);
    events.insert(events.end(), more.begin(), more.end());
    CHECK_EQ(events.size(), 2u);
    if (events.size() != 2) return;
    for (const XEvent& ev : events) {
        CHECK_EQ(ev.type, ClientMessage);
        CHECK_EQ(ev.xclient.window, f.w);
        CHECK_EQ(ev.xclient.message_type, protocols);
        CHECK_EQ(ev.xclient.format, 32);
    }
    CHECK_EQ(static_cast<Atom>(events[0].xclient.data.l[0]), wm_delete);
    CHECK_EQ(static_cast<Atom>(events[1].xclient.data.l[0]), mine);
    CHECK(IsWindow(f.hwnd));  // the application decides

    PostQuitMessage(0);
    events = f.drain(1);
    CHECK_EQ(events.size(), 1u);
    if (events.empty()) return;
    CHECK_EQ(events[0].type, ClientMessage);
    CHECK_EQ(events[0].xclient.window, 0u);
    CHECK_EQ(static_cast<Atom>(events[0].xclient.data.l[0]), wm_delete);
    CHECK_EQ(events[0].xclient.data.l[1], 0);
}

TEST(size_changes_and_paints) {
    Fixture f;
    SendMessageW(f.hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 240));
    CHECK_EQ(XPending(f.s.d), 0);  // same size: nothing
    SendMessageW(f.hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 0));
    CHECK_EQ(XPending(f.s.d), 0);  // minimised
    SendMessageW(f.hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    XEvent ev;
    CHECK(XCheckTypedEvent(f.s.d, ConfigureNotify, &ev));
    CHECK_EQ(ev.xconfigure.width, 300);
    CHECK_EQ(ev.xconfigure.height, 200);
    CHECK_EQ(ev.xconfigure.x, 0);
    CHECK_EQ(ev.xconfigure.event, f.w);
    CHECK_EQ(record(f.w)->width, 300);
    RECT dirty = {10, 20, 50, 60};
    InvalidateRect(f.hwnd, &dirty, FALSE);
    CHECK(XCheckMaskEvent(f.s.d, ExposureMask, &ev));
    CHECK_EQ(ev.type, Expose);
    CHECK_EQ(ev.xexpose.x, 10);
    CHECK_EQ(ev.xexpose.y, 20);
    CHECK_EQ(ev.xexpose.width, 40);
    CHECK_EQ(ev.xexpose.height, 40);
    // Without the masks neither event is queued, but the buffer still follows.
    XSelectInput(f.s.d, f.w, 0);
    SendMessageW(f.hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(280, 190));
    InvalidateRect(f.hwnd, nullptr, FALSE);
    CHECK_EQ(XPending(f.s.d), 0);
    CHECK_EQ(record(f.w)->width, 280);
}

TEST(queue_calls_pick_by_type_and_mask) {
    Fixture f;
    PostMessageW(f.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    PostMessageW(f.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(f.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    f.settle();
    CHECK_EQ(XPending(f.s.d), 3);
    XEvent ev;
    CHECK(XCheckMaskEvent(f.s.d, ButtonReleaseMask | KeyPressMask, &ev));
    CHECK_EQ(ev.type, ButtonRelease);
    CHECK(!XCheckTypedEvent(f.s.d, KeyPress, &ev));
    CHECK_EQ(XPeekEvent(f.s.d, &ev), 0);
    CHECK_EQ(ev.type, MotionNotify);
    CHECK_EQ(XPending(f.s.d), 2);  // peeking leaves it queued
    unsigned long first = ev.xany.serial;
    XNextEvent(f.s.d, &ev);
    CHECK_EQ(ev.xany.serial, first);
    XNextEvent(f.s.d, &ev);
    CHECK_EQ(ev.xany.serial, first + 1);  // serials count queued events
    CHECK_EQ(ev.xany.send_event, False);
    CHECK(ev.xany.display == f.s.d);
    PostMessageW(f.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    CHECK_EQ(XSync(f.s.d, True), 0);  // pumps, then drops everything
    CHECK_EQ(XPending(f.s.d), 0);
}

TEST(key_text_stays_bounded_but_keeps_queued_events) {
    Fixture f;
    SendMessageW(f.hwnd, WM_KEYDOWN, VK_F1, 0);  // stays queued throughout
    XEvent ev;
    XEvent early;
    std::deque<XEvent>& queue = f.s.d->queue;
    for (int i = 0; i < 5000; ++i) {           // past the 4096 entries that start a prune
        wnd_proc(f.hwnd, WM_KEYUP, VK_F5, 0);  // as DispatchMessageW would, without the trips
        if (i == 0) early = queue.back();
        queue.pop_back();  // taken by the application
        CHECK(g_key_text.size() <= 4 * kKeyTextKeep);
    }
    CHECK(XCheckTypedEvent(f.s.d, KeyPress, &ev));
    CHECK_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>(XK_F1));
    CHECK_EQ(XLookupKeysym(&early.xkey, 0), 0u);  // long gone
}

TEST(keysym_names) {
    struct Case {
        KeySym keysym;
        const char* name;  // null: none
    };
    const Case cases[] = {
        {0xFFBE, "F1"},  {0xFFE0, "F35"},       {0xFFE1, nullptr},   {0x20, " "},
        {'a', "a"},      {0xFF08, "BackSpace"}, {0xFF55, "Page_Up"}, {0xFFFF, "Delete"},
        {0x7F, nullptr}, {0xFF8D, nullptr},
    };
    for (const Case& c : cases) {
        const char* got = XKeysymToString(c.keysym);
        if (!c.name)
            CHECK(got == nullptr);
        else
            CHECK(got && std::strcmp(got, c.name) == 0);
    }
    CHECK_EQ(XStringToKeysym("space"), 0x20u);
    CHECK_EQ(XStringToKeysym("Page_Down"), 0xFF56u);
    CHECK_EQ(XStringToKeysym("x"), static_cast<KeySym>('x'));
    CHECK_EQ(XStringToKeysym("F1"), 0u);
    CHECK_EQ(XStringToKeysym("return"), 0u);
    CHECK_EQ(XStringToKeysym(""), 0u);
    CHECK_EQ(XStringToKeysym(nullptr), 0u);
}
