/*
 * Gives each thread its own X connection, opened on first request, and its own error record. Xlib
 * calls one handler for the whole process; it writes to the record of the thread it runs on.
 * XErrorTrap reads that record after a sync, and saves and restores it so that traps can nest.
 */
#include "platform/x11.hpp"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>

namespace plat {
namespace {

struct TrapState {
  bool active = false;
  unsigned char code = 0;
};
thread_local TrapState t_trap;
thread_local std::unique_ptr<XConn> t_conn;
thread_local bool t_tried = false;

int record_error(::Display*, XErrorEvent* ev) {
  // Errors outside a trap are recorded too; they are not fatal to the process.
  if (t_trap.code == 0) t_trap.code = ev->error_code;
  return 0;
}

}  // namespace

void x11_process_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(record_error);
  });
}

bool x11_wait_event(::Display* dpy, ::Window window, int type, XEvent& out, int timeout_ms) {
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Flushes our requests and reads what the server has sent, without blocking.
    if (XCheckTypedWindowEvent(dpy, window, type, &out)) return true;
    // The time left is measured against the fixed end, so other events or interrupted polls that
    // wake the loop don't lengthen the wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
}

XConn* XConn::this_thread() {
  // A failed open is remembered as well, so later calls return null without retrying until
  // close_this_thread clears the flag.
  if (!t_conn && !t_tried) {
    t_tried = true;
    x11_process_init();
    if (::Display* d = XOpenDisplay(nullptr)) t_conn = std::make_unique<XConn>(d);
  }
  return t_conn.get();
}

void XConn::close_this_thread() {
  t_conn.reset();
  t_tried = false;
}

XConn::~XConn() { XCloseDisplay(dpy_); }

XErrorTrap::XErrorTrap(XConn& conn)
    : conn_(conn), outer_active_(t_trap.active), outer_code_(t_trap.code) {
  // Errors of earlier requests must arrive before the clear, or this trap would report them as its
  // own.
  XSync(conn_.dpy(), False);
  t_trap.active = true;
  t_trap.code = 0;
}

XErrorTrap::~XErrorTrap() {
  XSync(conn_.dpy(), False);
  t_trap.active = outer_active_;
  t_trap.code = outer_code_;
}

bool XErrorTrap::failed() {
  XSync(conn_.dpy(), False);
  return t_trap.code != 0;
}

unsigned char XErrorTrap::code() const { return t_trap.code; }

}  // namespace plat
