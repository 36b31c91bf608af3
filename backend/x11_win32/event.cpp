// SPDX-License-Identifier: MIT
// Events and keys: the event queue and its bounded key text, filled by the
// message pump and window procedure (and by XClearArea); the queue calls and
// key translation after them read it.

#include "internal.h"
#include "keys.h"

using namespace x11_win32;

namespace {

// Drops the key texts of old events that have left the queue, once the
// table has grown well past the window kept; so it stays small in a long
// session while every event a caller can still hold is readable.
void prune_key_text() {
    // A key press adds two entries and a release one. Below four times the window nothing is
    // scanned, so a short table costs a key event no full pass.
    if (g_key_text.size() < 4 * kKeyTextKeep) return;
    std::unordered_map<unsigned long, bool> queued;
    if (g_display)
        for (const XEvent& e : g_display->queue)
            if (e.type == KeyPress || e.type == KeyRelease) queued[e.xany.serial] = true;
    // The subtraction is unsigned, so a key above g_serial wraps to a huge number and counts as
    // old. With g_serial at 1000, serial 990 gives an age of 10, while 1005 gives a value near the
    // type's maximum.
    auto keep = [&queued](unsigned long serial) {
        return g_serial - serial < kKeyTextKeep || queued.count(serial) != 0;
    };
    for (auto it = g_key_text.begin(); it != g_key_text.end();) {
        unsigned long k = it->first;
        // k is the serial of a text entry or serial + kKeysymKey of a keysym
        // entry; only the right reading can be recent or queued.
        bool live = keep(k) || keep(k - kKeysymKey);
        // erase returns the entry after the one removed, which keeps the iterator valid while the
        // map shrinks.
        it = live ? std::next(it) : g_key_text.erase(it);
    }
}

// Builds the protocol message by which a close request reaches the client: data0 is the protocol
// atom, data1 a time stamp. on_close passes the tick count, pump_messages passes 0 for WM_QUIT.
XEvent make_client_message(Window w, long data0, long data1) {
    XEvent ev = new_event(ClientMessage, w);
    ev.xclient.message_type = XInternAtom(g_display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = data0;
    ev.xclient.data.l[1] = data1;
    return ev;
}

// The modifiers and buttons held, read in one call: each GetKeyState is a
// round trip to the window system under Wine, and every motion needs them.
unsigned state_mask() {
    BYTE keys[256];
    if (!GetKeyboardState(keys)) return 0;
    auto down = [&](int vk) { return (keys[vk] & 0x80) != 0; };
    unsigned s = 0;
    if (down(VK_SHIFT)) s |= ShiftMask;
    if (keys[VK_CAPITAL] & 0x01) s |= LockMask;
    if (down(VK_CONTROL)) s |= ControlMask;
    if (down(VK_MENU)) s |= Mod1Mask;
    if (down(VK_LBUTTON)) s |= Button1Mask;
    if (down(VK_MBUTTON)) s |= Button2Mask;
    if (down(VK_RBUTTON)) s |= Button3Mask;
    return s;
}

// Follows a new client size, packed as width in the low word and height in the high word:
// 0x012C0190 is 400 by 300.
void on_size(Window id, DrawableImpl* r, LPARAM lparam) {
    int width = LOWORD(lparam);
    int height = HIWORD(lparam);
    // A minimised window reports 0 by 0. Returning here keeps the old pixels and sends the client
    // no empty size.
    if (!width || !height || !r) return;
    if (width == r->width && height == r->height) return;
    resize_dib(*r, width, height);
    // The mask is tested only after resize_dib, because the pixels must follow the window even
    // when the client did not ask for ConfigureNotify.
    if (!(r->event_mask & StructureNotifyMask)) return;
    XEvent ev = new_event(ConfigureNotify, id);  // zeroed: at (0, 0), not override-redirect
    ev.xconfigure.window = id;
    ev.xconfigure.width = width;
    ev.xconfigure.height = height;
    enqueue(ev);
}

void on_paint(HWND hwnd, Window id, DrawableImpl* r) {
    PAINTSTRUCT ps;
    HDC pdc = BeginPaint(hwnd, &ps);
    if (!r) {
        EndPaint(hwnd, &ps);
        return;
    }
    if (pdc) show_painted(pdc, *r, ps.rcPaint);
    EndPaint(hwnd, &ps);
    if (!(r->event_mask & ExposureMask)) return;
    enqueue_expose(id, ps.rcPaint.left, ps.rcPaint.top,
                   std::max(0L, ps.rcPaint.right - ps.rcPaint.left),
                   std::max(0L, ps.rcPaint.bottom - ps.rcPaint.top));
}

// Turns a close request into a WM_DELETE_WINDOW message and leaves the window open. wnd_proc
// returns 0 afterwards, since DefWindowProcW would destroy the window before the client could
// decide.
void on_close(Window id, DrawableImpl* r) {
    Atom atom =
        (r && r->delete_atom) ? r->delete_atom : XInternAtom(g_display, "WM_DELETE_WINDOW", False);
    enqueue(make_client_message(id, static_cast<long>(atom), static_cast<long>(GetTickCount())));
}

bool shift_down() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// Looks up the character for a punctuation key in a fixed table. Keysyms in the Latin-1 range
// equal the character codes, so VK_OEM_2 with Shift gives '?', 0x3F. The table does not depend on
// the active layout; typed_text does.
KeySym punctuation_keysym(WPARAM vk, bool shift) {
    struct Pair {
        WPARAM vk;
        char plain, shifted;
    };
    static const Pair kPairs[] = {
        {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'},
        {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
        {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},
        {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},
    };
    for (const Pair& p : kPairs)
        if (p.vk == vk) return static_cast<unsigned char>(shift ? p.shifted : p.plain);
    return NoSymbol;
}

// The navigation keys come twice: the keypad's (with Num Lock off) and the
// dedicated block, which alone sets the extended-key bit. X names the
// keypad's as KP_ keysyms; Clear is the keypad's 5, X's KP_Begin.
KeySym navigation_keysym(WPARAM vk, LPARAM lparam) {
    struct Twin {
        WPARAM vk;
        KeySym main, keypad;
    };
    static const Twin kTwins[] = {
        {VK_PRIOR, XK_Page_Up, XK_KP_Page_Up}, {VK_NEXT, XK_Page_Down, XK_KP_Page_Down},
        {VK_END, XK_End, XK_KP_End},           {VK_HOME, XK_Home, XK_KP_Home},
        {VK_LEFT, XK_Left, XK_KP_Left},        {VK_UP, XK_Up, XK_KP_Up},
        {VK_RIGHT, XK_Right, XK_KP_Right},     {VK_DOWN, XK_Down, XK_KP_Down},
        {VK_INSERT, XK_Insert, XK_KP_Insert},  {VK_DELETE, XK_Delete, XK_KP_Delete},
        {VK_CLEAR, NoSymbol, XK_KP_Begin},     {VK_RETURN, XK_Return, XK_KP_Enter},
    };
    const bool extended = (lparam & (1 << 24)) != 0;
    for (const Twin& t : kTwins)
        if (t.vk == vk) return extended ? t.main : t.keypad;
    return NoSymbol;
}

// Keysym of a virtual key, NoSymbol for keys that are not translated.
KeySym vk_to_keysym(WPARAM vk, LPARAM lparam) {
    bool shift = shift_down();
    if (vk >= '0' && vk <= '9') return vk;
    if (vk >= 'A' && vk <= 'Z') {
        bool caps = (GetKeyState(VK_CAPITAL) & 0x0001) != 0;
        return shift != caps ? vk : vk + 0x20;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return XK_KP_0 + (vk - VK_NUMPAD0);
    if (vk >= VK_F1 && vk <= VK_F24) return XK_F1 + (vk - VK_F1);
    if (KeySym nav = navigation_keysym(vk, lparam)) return nav;
    switch (vk) {
        case VK_BACK: return XK_BackSpace;
        case VK_TAB: return shift ? XK_ISO_Left_Tab : XK_Tab;
        case VK_SHIFT: return XK_Shift_L;
        case VK_CONTROL: return XK_Control_L;
        case VK_MENU: return XK_Alt_L;
        case VK_CAPITAL: return XK_Caps_Lock;
        case VK_ESCAPE: return XK_Escape;
        case VK_SPACE: return XK_space;
        case VK_MULTIPLY: return XK_KP_Multiply;
        case VK_ADD: return XK_KP_Add;
        case VK_SUBTRACT: return XK_KP_Subtract;
        case VK_DECIMAL: return XK_KP_Decimal;
        case VK_DIVIDE: return XK_KP_Divide;
        default: return punctuation_keysym(vk, shift);
    }
}

// UTF-8 text that a key press types with the current keyboard state.
std::string typed_text(WPARAM vk, LPARAM lparam) {
    BYTE state[256];
    if (!GetKeyboardState(state)) return std::string();
    wchar_t wide[8] = {0};
    // Bits 16 to 23 of lParam hold the scan code, which ToUnicodeEx wants beside the virtual key.
    UINT scan = (lparam >> 16) & 0xFF;
    int n = ToUnicodeEx(static_cast<UINT>(vk), scan, state, wide, 7, 0, GetKeyboardLayout(0));
    // Zero means the key types nothing in this state, and a negative count means a dead key
    // waiting for its letter. Both give empty text.
    if (n <= 0) return std::string();
    char out[32] = {0};
    // At most 7 UTF-16 units come in, and each needs at most 3 bytes of UTF-8, so 21 bytes fit
    // well within the limit of 31.
    int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, out, 31, nullptr, nullptr);
    if (m <= 0) return std::string();
    return std::string(out, strnlen(out, static_cast<size_t>(m)));
}

// Queues the key event; false for keys that are not translated.
bool on_key(HWND hwnd, Window id, UINT message, WPARAM vk, LPARAM lparam) {
    KeySym keysym = vk_to_keysym(vk, lparam);
    // Returning false sends the message on to DefWindowProcW. A translated key stops here, so Alt
    // combinations with such keys go to the client and not to the system's own handling.
    if (keysym == NoSymbol) return false;
    bool press = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    POINT pt = {0, 0};
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    XEvent ev = new_event(press ? KeyPress : KeyRelease, id);
    ev.xkey.root = 1;
    ev.xkey.time = GetTickCount();
    ev.xkey.x = pt.x;
    ev.xkey.y = pt.y;
    ev.xkey.state = state_mask();
    ev.xkey.keycode = static_cast<unsigned>(vk);
    ev.xkey.same_screen = True;
    enqueue(ev);
    // Must follow enqueue, which advances g_serial and stamps it on the event. If g_serial was 41,
    // the event and its text both get 42, and the keysym goes under 42 + kKeysymKey. A release
    // stores no text, so XLookupString returns 0 characters for it but still finds its keysym.
    if (press) g_key_text[g_serial] = typed_text(vk, lparam);
    g_key_text[g_serial + kKeysymKey] = std::to_string(keysym);
    prune_key_text();
    return true;
}

// Signed client or screen coordinates packed in lParam.
int lparam_x(LPARAM lparam) { return static_cast<short>(LOWORD(lparam)); }
// HIWORD is unsigned, and the cast to short restores the sign: 0xFFFB becomes -5, not 65531.
// Negative values occur when a captured drag leaves the window at the top, or on a monitor above
// the primary one.
int lparam_y(LPARAM lparam) { return static_cast<short>(HIWORD(lparam)); }

// Fills what button and motion events have in common. MotionNotify can go through xbutton as well,
// because XMotionEvent keeps these members at the same places. The root coordinates stay 0 for the
// caller to set.
XEvent pointer_event(int type, Window id, int x, int y) {
    XEvent ev = new_event(type, id);
    ev.xbutton.root = 1;
    ev.xbutton.time = GetTickCount();
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.state = state_mask();
    ev.xbutton.same_screen = True;
    return ev;
}

const WPARAM kMouseButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2;

// X reports motion only when the pointer moves: a WM_MOUSEMOVE where the
// pointer was last seen with the same buttons held is the system's repeat
// (after a window appeared, moved or changed under it), not a motion.
void on_motion(HWND hwnd, Window id, DrawableImpl* r, WPARAM wparam, LPARAM lparam) {
    POINT pt = {lparam_x(lparam), lparam_y(lparam)};
    XEvent ev = pointer_event(MotionNotify, id, pt.x, pt.y);
    ClientToScreen(hwnd, &pt);
    const WPARAM buttons = wparam & kMouseButtons;
    if (r) {
        if (pt.x == r->pointer.x && pt.y == r->pointer.y && buttons == r->pointer_buttons) return;
        r->pointer = pt;
        r->pointer_buttons = buttons;
    }
    ev.xmotion.x_root = pt.x;
    ev.xmotion.y_root = pt.y;
    ev.xmotion.is_hint = 0;
    enqueue(ev);
}

// What a mouse message means in X terms: buttons 1, 2 and 3 are left, middle and right, and press
// is false for a release.
struct MouseButton {
    unsigned button;
    bool press;
};

// X has no double click: the double-click messages (which a sender may still
// post) are presses like any other. The side buttons are 8 and 9, as X
// servers number them.
MouseButton mouse_button(UINT message, WPARAM wparam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: return {1, true};
        case WM_LBUTTONUP: return {1, false};
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK: return {2, true};
        case WM_MBUTTONUP: return {2, false};
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK: return {3, true};
        case WM_RBUTTONUP: return {3, false};
        default: break;  // a side-button message: the button is in wParam
    }
    // The high word of wParam names the side button. Here anything but WM_XBUTTONUP counts as a
    // press, so a new message passed to this function needs its own case above.
    unsigned side = HIWORD(wparam) == XBUTTON2 ? 9 : 8;
    return {side, message != WM_XBUTTONUP};
}

void on_button(HWND hwnd, Window id, DrawableImpl* r, UINT message, WPARAM wparam, LPARAM lparam) {
    MouseButton mb = mouse_button(message, wparam);
    if (mb.press)
        SetCapture(hwnd);
    else if (!(wparam & kMouseButtons))
        ReleaseCapture();
    POINT pt = {lparam_x(lparam), lparam_y(lparam)};
    XEvent ev = pointer_event(mb.press ? ButtonPress : ButtonRelease, id, pt.x, pt.y);
    ClientToScreen(hwnd, &pt);
    if (r) {  // the press or release reports this place and these buttons
        r->pointer = pt;
        r->pointer_buttons = wparam & kMouseButtons;
    }
    ev.xbutton.x_root = pt.x;
    ev.xbutton.y_root = pt.y;
    ev.xbutton.button = mb.button;
    enqueue(ev);
}

// Turns wheel movement into clicks of button 4 (up) or 5 (down), the way X reports a wheel.
void on_wheel(HWND hwnd, Window id, WPARAM wparam, LPARAM lparam) {
    int delta = static_cast<short>(HIWORD(wparam));
    POINT pt = {lparam_x(lparam), lparam_y(lparam)};
    // Unlike the other mouse messages handled here, WM_MOUSEWHEEL carries screen coordinates.
    ScreenToClient(hwnd, &pt);
    int magnitude = std::abs(delta);
    // One notch is 120. Smaller movements still count as one step, and larger ones round down: 60
    // and 200 give 1, 240 gives 2. A delta of -360 queues three press and release pairs of button
    // 5.
    int steps = magnitude > 239 ? magnitude / 120 : 1;
    unsigned button = delta > 0 ? 4 : 5;
    for (int i = 0; i < steps; ++i) {
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent ev = pointer_event(type, id, pt.x, pt.y);
            ev.xbutton.button = button;
            enqueue(ev);
        }
    }
}

// The hints' minimum is a client size; the system's limits are the outer
// window's. X sets no maximum the hints do not ask for (and they ask none),
// so the size last asked for is allowed even when it exceeds the screen,
// which is the system's default limit.
void on_get_min_max_info(const DrawableImpl* r, LPARAM lparam) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    if (r->asked_client.cx > 0 && r->asked_client.cy > 0) {
        SIZE asked = outer_size(r->asked_client.cx, r->asked_client.cy);
        for (POINT* limit : {&info->ptMaxTrackSize, &info->ptMaxSize}) {
            limit->x = std::max<LONG>(limit->x, asked.cx);
            limit->y = std::max<LONG>(limit->y, asked.cy);
        }
    }
    if (r->min_client.cx <= 0 && r->min_client.cy <= 0) return;
    SIZE outer = outer_size(r->min_client.cx, r->min_client.cy);
    info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, outer.cx);
    info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, outer.cy);
}

// Gives the selection mask that matches an event type, for XCheckMaskEvent. ClientMessage falls to
// 0, so no mask can pick it out.
long mask_of_type(int type) {
    switch (type) {
        case KeyPress: return KeyPressMask;
        case KeyRelease: return KeyReleaseMask;
        case ButtonPress: return ButtonPressMask;
        case ButtonRelease: return ButtonReleaseMask;
        case MotionNotify: return PointerMotionMask;
        case Expose: return ExposureMask;
        case ConfigureNotify: return StructureNotifyMask;
        default: return 0;
    }
}

// Removes the first queued event that `match` accepts into *event.
template <typename Match>
Bool take_first(XEvent* event, Match match) {
    Lock lock(g_mu);
    // Pumping first lets messages that Windows already holds take part in the search. The call
    // does not wait: with no match it returns False.
    pump_messages();
    if (!g_display) return False;
    auto& q = g_display->queue;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!match(*it)) continue;
        // Copied before the erase, which destroys the element. With a null `event` the match is
        // still removed; the events around it keep their order.
        if (event) *event = *it;
        q.erase(it);
        return True;
    }
    return False;
}

}  // namespace

namespace x11_win32 {

// A zeroed event of `type` for window w (each event's window, or for a
// ConfigureNotify its event window, is where XAnyEvent has it).
XEvent new_event(int type, Window w) {
    XEvent ev;
    // Members that a caller does not set read as zero. The serial and display are filled in later
    // by enqueue.
    std::memset(&ev, 0, sizeof ev);
    ev.type = type;
    ev.xany.window = w;
    return ev;
}

// An Expose of one rectangle (count 0: no more follow).
void enqueue_expose(Window w, int x, int y, int width, int height) {
    XEvent ev = new_event(Expose, w);
    ev.xexpose.x = x;
    ev.xexpose.y = y;
    ev.xexpose.width = width;
    ev.xexpose.height = height;
    enqueue(ev);
}

// Stamps the event with the next serial and appends it. The serial advances even when there is no
// display to queue on, and on_key relies on g_serial being that of the event it just passed in.
void enqueue(XEvent ev) {
    g_serial += 1;
    ev.xany.serial = g_serial;
    ev.xany.send_event = False;
    ev.xany.display = g_display;
    if (!g_display) return;
    g_display->queue.push_back(ev);
}

// The pointer's place and buttons as the window is shown, so that the
// system's WM_MOUSEMOVE for a window appearing under a resting pointer is
// known for what it is.
void remember_pointer(DrawableImpl& r) {
    if (!GetCursorPos(&r.pointer)) r.pointer = {-1, -1};
    const struct {
        int vk;
        WPARAM mk;
    } kButtons[] = {{VK_LBUTTON, MK_LBUTTON},
                    {VK_RBUTTON, MK_RBUTTON},
                    {VK_MBUTTON, MK_MBUTTON},
                    {VK_XBUTTON1, MK_XBUTTON1},
                    {VK_XBUTTON2, MK_XBUTTON2}};
    r.pointer_buttons = 0;
    for (const auto& b : kButtons)
        if (GetKeyState(b.vk) & 0x8000) r.pointer_buttons |= b.mk;
}

// Handles every message waiting for this thread without blocking; wnd_proc then fills the event
// queue. Windows delivers messages to the thread that created the window, so only that thread's
// calls bring in its input. The caller must hold g_mu.
void pump_messages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // WM_QUIT belongs to no window, so it becomes a close request for window 0 with time
            // 0. The pump then goes on with the remaining messages.
            long del = static_cast<long>(XInternAtom(g_display, "WM_DELETE_WINDOW", False));
            enqueue(make_client_message(0, del, 0));
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Called by the system (DispatchMessageW, or a window operation such as
// CreateWindowExW or SetWindowPos) on the window's thread, always inside a
// backend call that already holds g_mu.
LRESULT CALLBACK wnd_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Window id = static_cast<Window>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    bool registered = id != 0 && id <= g_drawables.size();
    DrawableImpl* r = registered ? g_drawables[id - 1].get() : nullptr;
    switch (message) {
        case WM_DESTROY: return 0;
        case WM_SIZE:
            if (registered) on_size(id, r, lparam);
            return 0;
        case WM_PAINT:
            if (registered) {
                on_paint(hwnd, id, r);
            } else {
                PAINTSTRUCT ps;
                BeginPaint(hwnd, &ps);
                EndPaint(hwnd, &ps);
            }
            return 0;
        case WM_CLOSE: on_close(id, r); return 0;
        case WM_GETMINMAXINFO:
            if (registered) on_get_min_max_info(r, lparam);  // the system filled in its defaults
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            if (on_key(hwnd, id, message, wparam, lparam)) return 0;
            break;
        case WM_MOUSEMOVE: on_motion(hwnd, id, r, wparam, lparam); return 0;
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
        case WM_RBUTTONUP: on_button(hwnd, id, r, message, wparam, lparam); return 0;
        case WM_XBUTTONDOWN:
        case WM_XBUTTONDBLCLK:
        case WM_XBUTTONUP: on_button(hwnd, id, r, message, wparam, lparam); return TRUE;
        case WM_MOUSEWHEEL: on_wheel(hwnd, id, wparam, lparam); return 0;
        default: break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace x11_win32

extern "C" {

// XPending and XNextEvent pump messages only when no event is queued: each
// pump costs a round trip to the window system even when it finds nothing,
// and a caller that drains the queue comes back for more.
int XPending(Display*) {
    Lock lock(g_mu);
    if (!g_display || g_display->queue.empty()) pump_messages();
    return g_display ? static_cast<int>(g_display->queue.size()) : 0;
}

int XNextEvent(Display*, XEvent* event) {
    for (;;) {
        {
            Lock lock(g_mu);
            if (!g_display || g_display->queue.empty()) pump_messages();
            if (g_display && !g_display->queue.empty()) {
                if (event) *event = g_display->queue.front();
                g_display->queue.pop_front();
                return 0;
            }
        }
        WaitMessage();
    }
}

int XPeekEvent(Display* display, XEvent* event) {
    XEvent ev;
    XNextEvent(display, &ev);
    Lock lock(g_mu);
    // Goes back to the front without enqueue, which would give it a new serial and cut it off from
    // its key text.
    if (g_display) g_display->queue.push_front(ev);
    if (event) *event = ev;
    return 0;
}

Bool XCheckTypedEvent(Display*, int event_type, XEvent* event) {
    return take_first(event, [event_type](const XEvent& e) { return e.type == event_type; });
}

// Takes the oldest event whose type is covered by the mask. With KeyPressMask | ExposureMask, a
// MotionNotify at the front is skipped and stays queued.
Bool XCheckMaskEvent(Display*, long event_mask, XEvent* event) {
    return take_first(
        event, [event_mask](const XEvent& e) { return (mask_of_type(e.type) & event_mask) != 0; });
}

// Finds the text and keysym that on_key stored under the event's serial, so the serial must be
// unchanged in the caller's copy. The bytes are UTF-8 without a closing NUL; the return value is
// their count.
int XLookupString(XKeyEvent* event, char* buffer, int bytes, KeySym* keysym_return,
                  XComposeStatus*) {
    Lock lock(g_mu);
    if (!event) return 0;
    unsigned long s = event->serial;
    // Done before the buffer is checked, since XLookupKeysym passes no buffer and wants only the
    // keysym.
    if (keysym_return) {
        auto sym = g_key_text.find(s + kKeysymKey);
        *keysym_return =
            sym != g_key_text.end() ? std::strtoul(sym->second.c_str(), nullptr, 10) : NoSymbol;
    }
    auto text = g_key_text.find(s);
    if (text == g_key_text.end() || !buffer || bytes <= 0) return 0;
    size_t n = std::min(static_cast<size_t>(bytes), text->second.size());
    std::memcpy(buffer, text->second.data(), n);
    return static_cast<int>(n);
}

// Returns the keysym chosen when the event arrived, with Shift and Caps Lock already applied. The
// index argument has no effect.
KeySym XLookupKeysym(XKeyEvent* event, int) {
    KeySym keysym = NoSymbol;
    XLookupString(event, nullptr, 0, &keysym, nullptr);
    return keysym;
}

KeySym XStringToKeysym(const char* string) {
    if (!string || !*string) return NoSymbol;
    // A one-character name is its own keysym: "a" gives 97. Longer names must match the table
    // exactly, including case.
    if (!string[1]) return static_cast<unsigned char>(string[0]);
    for (const KeyName& k : kKeyNames)
        if (std::strcmp(k.name, string) == 0) return k.keysym;
    return NoSymbol;
}

// The result points into a buffer of the calling thread. The next call on that thread overwrites
// it, and the caller must not free it.
char* XKeysymToString(KeySym keysym) {
    thread_local std::string buf;
    if (keysym >= 0x20 && keysym <= 0x7E) {
        buf.assign(1, static_cast<char>(keysym));
        return &buf[0];
    }
    if (keysym >= XK_F1 && keysym <= 0xFFE0) {
        // XK_F1 is 0xFFBE, so subtracting 0xFFBD gives the number: 0xFFC9 becomes "F12" and the
        // upper limit 0xFFE0 "F35".
        buf = "F" + std::to_string(keysym - 0xFFBD);
        return &buf[0];
    }
    for (const KeyName& k : kKeyNames) {
        if (k.keysym != keysym || k.keysym == XK_space) continue;
        buf = k.name;
        return &buf[0];
    }
    return nullptr;
}

}  // extern "C"
