#pragma once
// One X connection per thread. A thread that owns windows talks to the server through
// its own connection only, which gives each thread its own event queue.
#include <X11/Xlib.h>

namespace plat {

// First call of main, before any thread opens a connection: makes Xlib thread-safe and
// installs the process-wide error handler that records errors per thread (Xlib's default
// handler would end the process on the first BadMatch).
void x11_process_init();

// Waits up to timeout_ms for the next event of `type` on `window` and takes it out of the
// queue; other events stay where they are. False on timeout.
bool x11_wait_event(::Display* dpy, ::Window window, int type, XEvent& out, int timeout_ms);

class XConn {
 public:
  // This thread's connection, opened on first use; null when no display can be opened.
  static XConn* this_thread();
  // Closes this thread's connection, if open (after all its windows and GL contexts).
  static void close_this_thread();

  ::Display* dpy() const { return dpy_; }
  int screen() const { return screen_; }
  int fd() const { return ConnectionNumber(dpy_); }
  ::Window root() const { return RootWindow(dpy_, screen_); }
  Atom atom(const char* name) { return XInternAtom(dpy_, name, False); }

  explicit XConn(::Display* dpy) : dpy_(dpy), screen_(DefaultScreen(dpy)) {}
  ~XConn();
  XConn(const XConn&) = delete;
  XConn& operator=(const XConn&) = delete;

 private:
  ::Display* dpy_;
  int screen_;
};

// Scoped capture of X errors raised on this thread's connection: construction syncs and
// clears, failed() syncs and tells whether an error arrived since.
class XErrorTrap {
 public:
  explicit XErrorTrap(XConn& conn);
  ~XErrorTrap();
  bool failed();
  unsigned char code() const;

 private:
  XConn& conn_;
  bool outer_active_;
  unsigned char outer_code_;
};

}  // namespace plat
