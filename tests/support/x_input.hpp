#pragma once
// Synthetic X input for tests: key events and the window manager's close request, sent
// straight to a window with XSendEvent (no window manager runs under Xvfb). Include after
// gtest: Xlib's macros break it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace testx {

// One key event of `type` (KeyPress or KeyRelease) for `key`.
inline void send_key_event(::Display* dpy, ::Window window, KeySym key, int type,
                           bool propagate = false) {
  XEvent ev{};
  ev.xkey.type = type;
  ev.xkey.display = dpy;
  ev.xkey.window = window;
  ev.xkey.root = DefaultRootWindow(dpy);
  ev.xkey.time = CurrentTime;
  ev.xkey.same_screen = True;
  ev.xkey.keycode = XKeysymToKeycode(dpy, key);
  XSendEvent(dpy, window, propagate ? True : False,
             type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
}

// A press of `key` alone.
inline void send_key_press(::Display* dpy, ::Window window, KeySym key) {
  send_key_event(dpy, window, key, KeyPress);
  XSync(dpy, False);
}

// A press and a release of `key`.
inline void send_key(::Display* dpy, ::Window window, KeySym key, bool propagate = false) {
  send_key_event(dpy, window, key, KeyPress, propagate);
  send_key_event(dpy, window, key, KeyRelease, propagate);
  XSync(dpy, False);
}

// The window manager's close request (WM_DELETE_WINDOW).
inline void send_close_request(::Display* dpy, ::Window window) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window, False, NoEventMask, &ev);
  XSync(dpy, False);
}

}  // namespace testx
