// SPDX-License-Identifier: MIT
// What a screenshot reads of the frame, and how it asks for one. The frame
// engine (moth_frame.h) keeps the finished frame off-screen, the retained
// frame; the capture reads the window's own pixels from it. When there is
// none (immediate mode, or a frame drawn straight to the window and not yet
// retained) the capturing thread asks the drawing thread, which alone may
// draw the widgets, to draw one. A program whose drawing thread answers says
// so with mt_serve_frame_requests(); without it a capture reads the window.
#pragma once

#include "moth_x.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace xf {

// What a frame covers: the layout's area clipped to the window.
struct FrameArea {
    int width = 0;
    int height = 0;
};

inline FrameArea frame_area(int window_width, int window_height, int layout_width,
                            int layout_height) {
    return {std::min(layout_width, window_width), std::min(layout_height, window_height)};
}

// Whether a pixmap record (the retained frame, the chrome) was made for this
// window at this area: the one test of "this pixmap fits this window".
template <class Record>
inline bool made_for(const Record& record, Window window, FrameArea area) {
    return record.pixmap && record.window == window && record.width == area.width &&
           record.height == area.height;
}

// The finished frame off-screen: frames are drawn into it and copied to the
// window where they changed, Expose is answered from it, and a screenshot
// reads it. It holds the window's top-left width x height, at most the
// layout's size; the window's background covers the rest. Only the frame
// engine changes it, on the drawing thread under the display lock, which a
// capture holds too.
struct RetainedScene {
    Pixmap pixmap = 0;
    int width = 0;
    int height = 0;
    bool valid = false;
    bool exposed = false;
    Window window = 0;
    int layout_width = 0;  // the most that is drawn: a wider window shows background
    int layout_height = 0;
    unsigned long background = 0;  // the window's background pixel
};

// True when scene holds every pixel of a window of this size that is not
// the window's background.
inline bool holds_window(const RetainedScene& scene, Window window, int width, int height) {
    return scene.valid &&
           made_for(scene, window,
                    frame_area(width, height, scene.layout_width, scene.layout_height));
}

inline RetainedScene& retained_scene() {
    static RetainedScene scene;
    return scene;
}

}  // namespace xf

namespace mt_frame_request_detail {

struct Requests {
    std::mutex mu;
    std::condition_variable answered;
    std::atomic<bool> served{false};
    std::atomic<bool> wanted{false};
    unsigned long answers = 0;
};

// Never destroyed: the capturing thread may still wait on it at exit.
inline Requests& requests() {
    static Requests* r = new Requests;
    return *r;
}

}  // namespace mt_frame_request_detail

// Called once by the drawing thread of a program that answers requests.
inline void mt_serve_frame_requests() { mt_frame_request_detail::requests().served = true; }

// Polled by the drawing thread between events: true when a frame is wanted.
inline bool mt_frame_wanted() { return mt_frame_request_detail::requests().wanted.load(); }

// The drawing thread has retained a frame (or found it could not); called
// without the display lock held.
inline void mt_frame_answered() {
    mt_frame_request_detail::Requests& r = mt_frame_request_detail::requests();
    std::lock_guard<std::mutex> lock(r.mu);
    r.wanted = false;
    ++r.answers;
    r.answered.notify_all();
}

// Asks for a retained frame of `window` and waits for the answer, at most
// `seconds`. The display must not be locked by the caller: the drawing
// thread needs it. A client message to the window wakes a drawing thread
// that waits for X events. False when nobody answers requests or in time.
inline bool mt_request_frame(Display* display, Window window, double seconds) {
    mt_frame_request_detail::Requests& r = mt_frame_request_detail::requests();
    if (!r.served) return false;
    std::unique_lock<std::mutex> lock(r.mu);
    const unsigned long before = r.answers;
    r.wanted = true;
    lock.unlock();  // Xlib takes the display lock: never hold both at once
#ifndef _WIN32
    XEvent wake;
    std::memset(&wake, 0, sizeof wake);
    wake.xclient.type = ClientMessage;
    wake.xclient.window = window;
    wake.xclient.format = 32;
    XSendEvent(display, window, False, NoEventMask, &wake);
    XFlush(display);
#else
    (void)display;  // the backend's event loop wakes every second anyway
    (void)window;
#endif
    lock.lock();
    return r.answered.wait_for(lock, std::chrono::duration<double>(seconds),
                               [&] { return r.answers != before; });
}
