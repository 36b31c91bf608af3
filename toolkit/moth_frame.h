// SPDX-License-Identifier: MIT
// The frame engine: a program's widgets drawn as one frame. As st finishes
// a draw (into one buffer, then one copy), a frame goes into the retained
// frame, an off-screen pixmap the size of the layout's area, and only the
// rectangles that changed are copied to the window; Expose and the
// screenshot are answered from it. A frame with no retained frame to go into
// (the first one, every one in immediate mode, one after a resize, or when
// the server has no room for a pixmap) is drawn straight into the window,
// and the pixmaps are made afterwards, once the program is idle.
//
// The engine owns the retained pixmap, the rounded look's static chrome,
// the window's size and the damage list, and works out one FramePlan per
// frame: its target (the retained pixmap or the window), its base (the
// chrome, the faces over the cleared window, or the bare background) and
// its parts. The program hands it a scene, a plain struct with
//   FrameWindow window() const           the display, window, layout,
//                                        background, whole mask and look
//   void each(Fn fn) const               fn(widget, FrameRole) for every
//                                        widget, in drawing order
//   unsigned changed(unsigned parts) const  which of `parts` show something
//                                        new (recorded as shown); `whole`
//                                        asks for and returns every part
//   unsigned draw_alone(const FramePlan&, unsigned parts,
//                       std::vector<XRectangle>& damage) const
//                                        a changed part updated more cheaply
//                                        than by a whole draw of its widget,
//                                        what it drew added to `damage` (its
//                                        parts, 0 for none)
//   bool changed_area(const W&, std::vector<XRectangle>&) const
//                                        where a widget of a partial frame
//                                        changed, when it can tell; false:
//                                        its whole box
//   void limit_to(W&, const std::vector<XRectangle>&) const
//                                        the widget draws within those
//                                        rectangles alone (none: all of it)
// A widget has MT_WIDGET_FIELDS and draw(); one with a face also
// draw_chrome() (what depends only on chrome_key(key)) and draw_content().
//
// Index
//   the scene's records   FrameWindow, FrameRole, FramePlan
//   state                 window size, refused sizes, GC, damage list
//   the chrome            ChromeScene, composed from every face
//   executing a plan      the base, the cleared boxes, the widgets, the copy
//   planning              retained, straight into the window, its parts
//   entry points          frame_draw, frame_retain, frame_repaint_exposed
//
// Not thread-safe: the drawing thread calls it; every entry point holds the
// display lock, which a capture takes too, so none sees half a frame.
#pragma once

#include "moth_x.h"
#include "moth_cache.h"
#include "moth_card.h"
#include "moth_damage.h"
#include "moth_design.h"
#include "moth_frame_request.h"
#include "moth_widget.h"
#include "moth_xerror.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace xf {

// ---- the scene's records -----------------------------------------------------

// The window a scene is drawn on.
struct FrameWindow {
    Display* display = nullptr;
    Window window = 0;
    int layout_width = 0;  // the most that is drawn: a larger window shows background
    int layout_height = 0;
    unsigned long background = 0;  // the window's background pixel
    unsigned whole = 0;            // every part: a whole frame
    long look = 0;                 // what, besides the faces, the chrome is composed from
    long style = 0;
};

// A widget's place in the frame: the part it belongs to, and whether it
// paints no background of its own, so that it is cleared before it draws
// (unless a base of chrome or faces lies under it).
struct FrameRole {
    unsigned part = 0;
    bool cleared = false;
};

// One frame, worked out before anything is drawn.
struct FramePlan {
    Drawable target = 0;  // the retained pixmap or the window; 0: nothing to draw
    bool chrome = false;  // over the composed chrome: widgets draw their content alone
    bool faces = false;   // on the cleared window, every face first over its known fill
    bool whole = false;
    bool copy = false;  // the target is the retained frame: copy the damage to the window
    unsigned parts = 0;
    FrameArea area;
    int known_width = 0;  // the target's size told to the cards; 0: not told
    int known_height = 0;
};

// The screenshot thread captures under the display lock; holding it for a
// whole frame keeps a half-drawn one out of the picture. The lock nests.
struct DisplayLock {
    Display* display;
    explicit DisplayLock(Display* d) : display(d) { XLockDisplay(display); }
    ~DisplayLock() { XUnlockDisplay(display); }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;
};

// ---- state -------------------------------------------------------------------

namespace frame_detail {

// The window's size and depth as it was made and as every ConfigureNotify
// since reports it, so that a frame asks the server nothing.
struct WindowSize {
    Window window = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
};

// A size the server could not make a pixmap of, not asked for again.
struct RefusedSize {
    Window window = 0;
    FrameArea area;
};

struct State {
    WindowSize size;
    RefusedSize refused_retained;
    RefusedSize refused_chrome;
    GC gc = nullptr;  // copies and fills: a pixmap source is always complete
    Display* gc_display = nullptr;
    bool retain_pending = false;
    // Buffers reused by every frame: nothing is allocated once they have grown.
    std::vector<long> chrome_key;
    std::vector<XRectangle> damage;  // what the frame changed, copied to the window
    std::vector<XRectangle> area;    // where the widget being drawn changed
};

inline State& state() {
    static State s;
    return s;
}

// The window's size: noted, or asked once for a window the program did not
// make itself (a test's).
inline bool window_size(const FrameWindow& fw, WindowSize& out) {
    WindowSize& size = state().size;
    if (size.window != fw.window) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(fw.display, fw.window, &attrs)) return false;
        size = WindowSize{fw.window, attrs.width, attrs.height, attrs.depth};
    }
    out = size;
    return true;
}

// The window's size, worked out at most once per frame.
struct FrameSize {
    bool asked = false;
    bool known = false;
    WindowSize size;
    bool read(const FrameWindow& fw) {
        if (!asked) {
            asked = true;
            known = window_size(fw, size);
        }
        return known;
    }
    FrameArea area(const FrameWindow& fw) const {
        return frame_area(size.width, size.height, fw.layout_width, fw.layout_height);
    }
};

inline GC frame_gc(const FrameWindow& fw) {
    State& s = state();
    if (!s.gc || s.gc_display != fw.display) {
        XGCValues values;
        std::memset(&values, 0, sizeof values);
        values.graphics_exposures = False;
        s.gc = XCreateGC(fw.display, fw.window, GCGraphicsExposures, &values);
        s.gc_display = fw.display;
    }
    return s.gc;
}

// A pixmap of the window's depth at `area`, or 0 when the server refused
// it, now or before at this size.
inline Pixmap make_pixmap(const FrameWindow& fw, RefusedSize& refused, FrameArea area, int depth) {
    if (refused.window == fw.window && refused.area.width == area.width &&
        refused.area.height == area.height)
        return 0;
    Pixmap p = mt_create_pixmap_soft(fw.display, fw.window, (unsigned)area.width,
                                     (unsigned)area.height, (unsigned)depth);
    if (!p) refused = RefusedSize{fw.window, area};
    return p;
}

// ---- widgets with and without a face

template <class W, class = void>
struct has_face : std::false_type {};
template <class W>
struct has_face<W, std::void_t<decltype(std::declval<W&>().draw_chrome())>> : std::true_type {};

template <class W>
inline void add_face_key(const W& widget, std::vector<long>& key) {
    if constexpr (has_face<W>::value) widget.chrome_key(key);
}

template <class W>
inline void draw_face_on(W& widget, Drawable d) {
    if constexpr (has_face<W>::value) {
        Drawable shown = widget.window;
        widget.window = d;
        widget.draw_chrome();
        widget.window = shown;
    }
}

// The area a widget's update repaints: its rectangle and the outline's last
// column and row. Widgets do not overlap, so a whole draw puts nothing else
// there.
template <class W>
inline XRectangle damage_of(const W& w) {
    return XRectangle{(short)w.x1, (short)w.y1, (unsigned short)(w.x2 - w.x1 + 1),
                      (unsigned short)(w.y2 - w.y1 + 1)};
}

}  // namespace frame_detail

// Set when a frame went straight to the window: the retained frame is to
// be made (again) by frame_retain once the program is idle.
inline bool frame_retain_pending() { return frame_detail::state().retain_pending; }

inline void frame_note_window(Window window, int width, int height, int depth) {
    frame_detail::state().size = frame_detail::WindowSize{window, width, height, depth};
}

inline void frame_note_resized(const XConfigureEvent& configure) {
    frame_detail::WindowSize& size = frame_detail::state().size;
    if (size.window != configure.window) return;  // not known yet: asked when needed
    size.width = configure.width;
    size.height = configure.height;
}

// ---- the chrome --------------------------------------------------------------

// The rounded look's static parts (background, cards, shadows, control
// faces) composed once off-screen; a frame copies them and draws only what
// changes on top. `key` lists everything they were composed from: window,
// size, depth, look and the state of every widget's face.
struct ChromeScene {
    Pixmap pixmap = 0;
    GC gc = nullptr;  // no GraphicsExpose/NoExpose: a pixmap source is always complete
    Window window = 0;
    int width = 0;
    int height = 0;
    std::vector<long> key;
};

inline ChromeScene& chrome_scene() {
    static ChromeScene scene;
    return scene;
}

// On unless MOTH_NO_CACHE turns the caches off; tests turn it off to draw
// every frame whole.
inline bool& chrome_cache_on() {
    static bool on = !caches_off();
    return on;
}

inline void free_chrome(Display* display) {
    ChromeScene& scene = chrome_scene();
    if (scene.pixmap) XFreePixmap(display, scene.pixmap);
    if (scene.gc) XFreeGC(display, scene.gc);
    scene = ChromeScene{};
}

namespace frame_detail {

// Immediate mode keeps no pixmap, and the caches off mean every frame is
// drawn whole; without true colour there are no cards to keep.
inline bool faces_over_known_fill(Display* display) {
    return rounded_mode() && chrome_cache_on() && card_detail::card_capable(display);
}

inline bool chrome_in_use(Display* display) {
    return faces_over_known_fill(display) && render_mode_state() != RENDER_IMMEDIATE;
}

// Every face, in drawing order, on d just cleared to the window's
// background: each card's read-back is worked out from that fill.
template <class Scene>
inline void draw_faces_on(const Scene& scene, const FrameWindow& fw, Drawable d, FrameArea area) {
    KnownDrawableSize size(d, area.width, area.height);
    KnownCanvasScope known(fw.display, d, fw.background);
    scene.each([d](auto* widget, FrameRole) { draw_face_on(*widget, d); });
}

template <class Scene>
inline const std::vector<long>& chrome_key(const Scene& scene, const FrameWindow& fw, int depth,
                                           FrameArea area) {
    std::vector<long>& key = state().chrome_key;
    key.clear();
    key.insert(key.end(), {(long)fw.window, area.width, area.height, depth, fw.look, fw.style});
    scene.each([&key](auto* widget, FrameRole) { add_face_key(*widget, key); });
    return key;
}

inline bool make_chrome_pixmap(const FrameWindow& fw, FrameArea area, int depth) {
    ChromeScene& chrome = chrome_scene();
    if (made_for(chrome, fw.window, area)) return true;
    free_chrome(fw.display);
    chrome.pixmap = make_pixmap(fw, state().refused_chrome, area, depth);
    if (!chrome.pixmap) return false;
    XGCValues values;
    std::memset(&values, 0, sizeof values);
    values.graphics_exposures = False;
    chrome.gc = XCreateGC(fw.display, chrome.pixmap, GCGraphicsExposures, &values);
    chrome.window = fw.window;
    chrome.width = area.width;
    chrome.height = area.height;
    return true;
}

// The cleared window with every face on it; composed again only when
// something it depends on changed (then `recomposed` is set). A frame over
// it equals one drawn whole because what each face blends with is the same:
// a whole draw puts only texts and plots of earlier widgets there besides,
// and none lies under a later face or its shadow. Each widget's content draw
// sets the line width its face leaves in the GC.
template <class Scene>
inline bool compose_chrome(const Scene& scene, const FrameWindow& fw, const WindowSize& size,
                           bool& recomposed) {
    FrameArea area = frame_area(size.width, size.height, fw.layout_width, fw.layout_height);
    const std::vector<long>& key = chrome_key(scene, fw, size.depth, area);
    ChromeScene& chrome = chrome_scene();
    if (chrome.pixmap && chrome.key == key) return true;
    recomposed = true;
    chrome.key.clear();
    if (!make_chrome_pixmap(fw, area, size.depth)) return false;
    XSetForeground(fw.display, chrome.gc, fw.background);
    XFillRectangle(fw.display, chrome.pixmap, chrome.gc, 0, 0, (unsigned)chrome.width,
                   (unsigned)chrome.height);
    draw_faces_on(scene, fw, chrome.pixmap, area);
    chrome.key = key;
    return true;
}

// ---- executing a plan ----------------------------------------------------------

// The window's background over a rectangle of the target: the server paints
// a window's, a pixmap is filled.
inline void clear_rect(const FrameWindow& fw, const FramePlan& plan, int x, int y, int w, int h) {
    if (plan.target == fw.window) {
        XClearArea(fw.display, fw.window, x, y, (unsigned)w, (unsigned)h, False);
        return;
    }
    GC gc = frame_gc(fw);
    XSetForeground(fw.display, gc, fw.background);
    XFillRectangle(fw.display, plan.target, gc, x, y, (unsigned)w, (unsigned)h);
}

inline void copy_rect(const FrameWindow& fw, Drawable from, Drawable to, const XRectangle& r) {
    XCopyArea(fw.display, from, to, frame_gc(fw), r.x, r.y, r.width, r.height, r.x, r.y);
}

// Copies disjoint rectangles to the same place. More than a few go as one
// copy of their bounds through a clip to them: one request for the server
// to take instead of one each.
inline void copy_rects(const FrameWindow& fw, Drawable from, Drawable to,
                       const std::vector<XRectangle>& rects) {
    if (rects.size() <= 2) {
        for (const XRectangle& r : rects) copy_rect(fw, from, to, r);
        return;
    }
    int x1 = 32767, y1 = 32767, x2 = -32768, y2 = -32768;
    for (const XRectangle& r : rects) {
        x1 = std::min<int>(x1, r.x), y1 = std::min<int>(y1, r.y);
        x2 = std::max(x2, r.x + r.width), y2 = std::max(y2, r.y + r.height);
    }
    GC gc = frame_gc(fw);
    mt_clip_to_rects(fw.display, gc, rects);
    copy_rect(fw, from, to, mt_rect_of(x1, y1, x2, y2));
    XSetClipMask(fw.display, gc, None);
}

// What a whole frame starts from: the chrome, the faces over the cleared
// window, or in the rounded look the bare background (cards blend over what
// is there, so each frame would otherwise darken the last one's shadows).
template <class Scene>
inline void lay_base(const Scene& scene, const FrameWindow& fw, const FramePlan& plan) {
    const XRectangle all{0, 0, (unsigned short)plan.area.width, (unsigned short)plan.area.height};
    if (plan.chrome) {
        copy_rect(fw, chrome_scene().pixmap, plan.target, all);
    } else if (plan.faces) {
        clear_rect(fw, plan, 0, 0, plan.area.width, plan.area.height);
        draw_faces_on(scene, fw, plan.target, plan.area);
    } else if (rounded_mode()) {
        clear_rect(fw, plan, 0, 0, plan.area.width, plan.area.height);
    }
}

// What lies under a widget of the plan's parts before it draws again, over
// `area` (its damage, or where it changed): the chrome, or for a widget that
// paints no background the background, within its box.
template <class W>
inline void restore_under(const FrameWindow& fw, const FramePlan& plan, const W& w, FrameRole role,
                          const std::vector<XRectangle>& area) {
    if (plan.chrome) {
        if (!plan.whole) copy_rects(fw, chrome_scene().pixmap, plan.target, area);
        return;
    }
    if (plan.faces || !role.cleared) return;
    for (const XRectangle& r : area) {
        int width = std::min<int>(r.width, w.x2 - r.x),
            height = std::min<int>(r.height, w.y2 - r.y);
        // A width or height of 0 would clear a window to its edge.
        if (width > 0 && height > 0) clear_rect(fw, plan, r.x, r.y, width, height);
    }
}

// Every widget draws into d instead of the window for the scope's life.
template <class Scene>
struct DrawInto {
    const Scene& scene;
    Window window;
    DrawInto(const Scene& s, Window w, Drawable d) : scene(s), window(w) {
        if (d != window) scene.each([d](auto* widget, FrameRole) { widget->window = d; });
    }
    ~DrawInto() {
        Window shown = window;
        scene.each([shown](auto* widget, FrameRole) { widget->window = shown; });
    }
    DrawInto(const DrawInto&) = delete;
    DrawInto& operator=(const DrawInto&) = delete;
};

}  // namespace frame_detail

// A widget as the plan draws it: its content alone over a base of faces,
// the whole widget otherwise.
template <class W>
inline void frame_draw_widget(const FramePlan& plan, W& widget) {
    if constexpr (frame_detail::has_face<W>::value) {
        if (plan.chrome || plan.faces) {
            widget.draw_content();
            return;
        }
    }
    widget.draw();
}

// For a scene's draw_alone: the chrome put back under disjoint rectangles
// (nothing without it), and pixels moved within the target (a scroll).
inline void frame_put_chrome_under(const FrameWindow& fw, const FramePlan& plan,
                                   const std::vector<XRectangle>& rects) {
    if (plan.chrome) frame_detail::copy_rects(fw, chrome_scene().pixmap, plan.target, rects);
}

inline void frame_move_pixels(const FrameWindow& fw, const FramePlan& plan, const XRectangle& from,
                              int to_x, int to_y) {
    XCopyArea(fw.display, plan.target, plan.target, frame_detail::frame_gc(fw), from.x, from.y,
              from.width, from.height, to_x, to_y);
}

namespace frame_detail {

// A widget of a partial frame, where it changed when the scene can tell:
// what lies under that area put back, the widget drawn within it, the area
// added to the damage.
template <class Scene, class W>
inline void update_widget(const Scene& scene, const FrameWindow& fw, const FramePlan& plan,
                          W& widget, FrameRole role) {
    static const std::vector<XRectangle> everywhere;
    std::vector<XRectangle>& area = state().area;
    const bool limited = scene.changed_area(widget, area);
    if (!limited) area.assign(1, damage_of(widget));
    restore_under(fw, plan, widget, role, area);
    if (limited) scene.limit_to(widget, area);
    frame_draw_widget(plan, widget);
    if (limited) scene.limit_to(widget, everywhere);
    if (plan.copy) state().damage.insert(state().damage.end(), area.begin(), area.end());
}

// Draws a plan. A whole frame: the base, what lies under each widget, then
// the widgets. A partial one: what the scene draws alone, then each widget
// of its parts where it changed. Then the copy of the damage to the window.
template <class Scene>
inline void draw_plan(const Scene& scene, const FrameWindow& fw, const FramePlan& plan) {
    if (!plan.target) return;
    KnownDrawableSize size(plan.known_width ? plan.target : 0, plan.known_width, plan.known_height);
    DrawInto<Scene> into(scene, fw.window, plan.target);
    std::vector<XRectangle>& damage = state().damage;
    damage.clear();
    unsigned parts = plan.parts;
    if (plan.whole) {
        lay_base(scene, fw, plan);
        scene.each([&](auto* widget, FrameRole role) {
            if (!(role.part & parts)) return;
            std::vector<XRectangle>& area = state().area;
            area.assign(1, damage_of(*widget));
            restore_under(fw, plan, *widget, role, area);
        });
        scene.each([&](auto* widget, FrameRole role) {
            if (role.part & parts) frame_draw_widget(plan, *widget);
        });
        damage.push_back(mt_rect_of(0, 0, plan.area.width, plan.area.height));
    } else {
        parts &= ~scene.draw_alone(plan, parts, damage);
        scene.each([&](auto* widget, FrameRole role) {
            if (role.part & parts) update_widget(scene, fw, plan, *widget, role);
        });
    }
    if (!plan.copy) return;
    mt_make_disjoint(damage);
    copy_rects(fw, plan.target, fw.window, damage);
}

// ---- planning ------------------------------------------------------------------

// Into the retained frame, over the chrome in the rounded look. A
// recomposed chrome, the caches off (every frame whole) or a rounded look
// without cards make it a whole frame; parts that show nothing new are left
// out.
template <class Scene>
inline FramePlan plan_retained(const Scene& scene, const FrameWindow& fw, const WindowSize& size,
                               unsigned parts) {
    const RetainedScene& retained = retained_scene();
    FramePlan plan;
    bool recomposed = false;
    plan.chrome = chrome_in_use(fw.display) && compose_chrome(scene, fw, size, recomposed);
    if (recomposed || !chrome_cache_on() || (rounded_mode() && !plan.chrome)) parts = fw.whole;
    plan.parts = scene.changed(parts);
    plan.target = plan.parts ? retained.pixmap : 0;
    plan.whole = plan.parts == fw.whole;
    plan.copy = true;
    plan.area = FrameArea{retained.width, retained.height};
    plan.known_width = retained.width;
    plan.known_height = retained.height;
    return plan;
}

// Straight into the window. Immediate mode keeps no frame: there the flat
// look's changed parts are drawn over the last frame on the window, the
// labels cleared first. Anything else (a whole frame, the rounded look, the
// caches off, a window whose last frame is not known) draws the whole frame,
// in the rounded look its faces first over the cleared window, so no card
// reads back; the retained frame no longer holds what the window shows.
template <class Scene>
inline FramePlan plan_direct(const Scene& scene, const FrameWindow& fw, FrameSize& win,
                             unsigned parts) {
    FramePlan plan;
    plan.target = fw.window;
    const bool over_last = render_mode_state() == RENDER_IMMEDIATE && !rounded_mode() &&
                           chrome_cache_on() && parts != fw.whole;
    plan.parts = scene.changed(over_last ? parts : fw.whole);
    if (plan.parts != fw.whole) return plan;
    plan.whole = true;
    retained_scene().valid = false;
    state().retain_pending = render_mode_state() != RENDER_IMMEDIATE;
    plan.area = FrameArea{fw.layout_width, fw.layout_height};
    if (!rounded_mode() || !win.read(fw)) return plan;
    plan.area = win.area(fw);
    plan.faces = faces_over_known_fill(fw.display);
    plan.known_width = win.size.width;  // asked once here rather than by each card
    plan.known_height = win.size.height;
    return plan;
}

template <class Scene>
inline FramePlan plan_frame(const Scene& scene, const FrameWindow& fw, unsigned parts) {
    FrameSize win;
    if (render_mode_state() != RENDER_IMMEDIATE && win.read(fw) &&
        holds_window(retained_scene(), fw.window, win.size.width, win.size.height))
        return plan_retained(scene, fw, win.size, parts);
    return plan_direct(scene, fw, win, parts);
}

// The retained pixmap at the frame's area, started as the bare background.
// False when the server cannot make it (then frames go straight to the
// window).
inline bool make_retained_pixmap(const FrameWindow& fw, const WindowSize& size) {
    RetainedScene& scene = retained_scene();
    FrameArea area = frame_area(size.width, size.height, fw.layout_width, fw.layout_height);
    if (made_for(scene, fw.window, area)) return true;
    if (scene.pixmap) XFreePixmap(fw.display, scene.pixmap);
    bool exposed = scene.exposed;
    scene = RetainedScene{};
    scene.exposed = exposed;
    scene.pixmap = make_pixmap(fw, state().refused_retained, area, size.depth);
    if (!scene.pixmap) return false;
    scene.window = fw.window;
    scene.width = area.width;
    scene.height = area.height;
    scene.layout_width = fw.layout_width;
    scene.layout_height = fw.layout_height;
    scene.background = fw.background;
    FramePlan fill;
    fill.target = scene.pixmap;
    clear_rect(fw, fill, 0, 0, area.width, area.height);
    return true;
}

}  // namespace frame_detail

// ---- entry points ----------------------------------------------------------------

// Draws the parts of the frame that changed (the scene's whole: all of it).
template <class Scene>
inline void frame_draw(const Scene& scene, unsigned parts) {
    const FrameWindow fw = scene.window();
    DisplayLock lock(fw.display);
    MtFlushBatch one_flush;
    frame_detail::draw_plan(scene, fw, frame_detail::plan_frame(scene, fw, parts));
    XFlush(fw.display);
}

// Makes the retained frame for the window's present size (and the chrome in
// the rounded look) and draws the whole frame into it. The window shows that
// frame already, drawn straight into it, so nothing is copied. Before the
// first Expose nothing is kept unless `now` asks for it (a screenshot).
template <class Scene>
inline void frame_retain(const Scene& scene, bool now) {
    using namespace frame_detail;
    const FrameWindow fw = scene.window();
    DisplayLock lock(fw.display);
    MtFlushBatch one_flush;
    state().retain_pending = false;
    RetainedScene& retained = retained_scene();
    WindowSize size;
    if (!window_size(fw, size) || (!now && !retained.exposed)) return;
    if (holds_window(retained, fw.window, size.width, size.height)) return;
    if (!make_retained_pixmap(fw, size)) return;
    FramePlan plan;
    bool recomposed = false;
    plan.chrome = chrome_in_use(fw.display) && compose_chrome(scene, fw, size, recomposed);
    plan.target = retained.pixmap;
    plan.whole = true;
    plan.parts = scene.changed(fw.whole);
    plan.area = FrameArea{retained.width, retained.height};
    plan.known_width = retained.width;
    plan.known_height = retained.height;
    draw_plan(scene, fw, plan);
    retained.valid = true;
    XFlush(fw.display);
}

// A screenshot wants the window's pixels off-screen, in any render mode.
template <class Scene>
inline void frame_answer_request(const Scene& scene) {
    frame_retain(scene, true);
    mt_frame_answered();
}

// Answers an Expose of (ex, ey, ew, eh) from the retained frame when it
// can: in dirty mode only the exposed rectangle, clipped to the frame,
// otherwise (or for an empty rectangle) the whole frame. True when the
// frame must be redrawn instead.
inline bool frame_repaint_exposed(const FrameWindow& fw, int ex, int ey, int ew, int eh) {
    using namespace frame_detail;
    DisplayLock lock(fw.display);
    RetainedScene& scene = retained_scene();
    scene.exposed = true;
    const int mode = render_mode_state();
    WindowSize size;
    if (mode == RENDER_IMMEDIATE || !scene.valid || !scene.pixmap || scene.window != fw.window ||
        !window_size(fw, size))
        return true;
    if (!holds_window(scene, fw.window, size.width, size.height)) {
        scene.valid = false;
        return true;
    }
    int x0 = 0, y0 = 0, x1 = scene.width, y1 = scene.height;
    if (mode == RENDER_DIRTY && ew > 0 && eh > 0) {
        x0 = std::max(0, ex);
        y0 = std::max(0, ey);
        x1 = std::min(scene.width, ex + ew);
        y1 = std::min(scene.height, ey + eh);
    }
    if (x1 > x0 && y1 > y0)
        copy_rect(
            fw, scene.pixmap, fw.window,
            XRectangle{(short)x0, (short)y0, (unsigned short)(x1 - x0), (unsigned short)(y1 - y0)});
    XFlush(fw.display);
    return false;
}

// What the window shows is no longer the retained frame's (a GraphicsExpose
// came): the next Expose redraws.
inline void frame_distrust(Display* display) {
    DisplayLock lock(display);
    retained_scene().valid = false;
}

}  // namespace xf
