/*
 * Creates X windows, turns their events into messages and calls their window procedures.
 * get_message and peek_message first drain the connection through translate, which appends to the
 * thread's queue, then take out the oldest match; the caller passes it to dispatch_message, which
 * ends in send_message. Size, Create and Destroy bypass the queue and reach the procedure at once.
 * Windows and queue are thread-local, so a window has to be used on the thread that made it:
 * elsewhere is_live does not find it and the calls that test it do nothing.
 */
#include "platform/window.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/stop_signal.hpp"
#include "platform/x11_window.hpp"

namespace plat {
namespace {

// The windows of this thread and their message queue.
struct ThreadWindows {
  // A window counts as live exactly while its pointer is in this list.
  std::vector<Window*> windows;
  std::deque<Message> queue;
  Cursor blank_cursor = 0;
  XConn* cursor_conn = nullptr;  // the connection blank_cursor was made on
};
thread_local ThreadWindows t_windows;

// Shared by all threads; the pointer is hidden while this is below 0.
std::atomic<int> g_cursor_count{0};

constexpr long kTopLevelEvents = KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                 ButtonReleaseMask | PointerMotionMask | ExposureMask |
                                 StructureNotifyMask;
// A child selects no input, so the server passes key and mouse events on to its parent.
constexpr long kChildEvents = ExposureMask | StructureNotifyMask;
constexpr int kMapTimeoutMs = 5000;

// Compares the pointer without reading through it, so it can be asked about a window already
// deleted.
bool is_live(Window* w) {
  const auto& all = t_windows.windows;
  return w && std::find(all.begin(), all.end(), w) != all.end();
}

Window* find_window(::Window xid) {
  for (Window* w : t_windows.windows)
    if (w->xid == xid) return w;
  return nullptr;
}

// Keeps the low 16 bits of each value, x below y: (-1, 2) packs to 0x2FFFF. A reader must
// sign-extend each half to get negative coordinates back.
intptr_t pack_xy(int x, int y) { return (x & 0xFFFF) | (static_cast<intptr_t>(y & 0xFFFF) << 16); }

Cursor blank_cursor(XConn& xc) {
  // Made on first use and again if the thread's connection changed, since a cursor id means
  // nothing on another connection.
  if (!t_windows.blank_cursor || t_windows.cursor_conn != &xc) {
    static const char empty[1] = {0};
    Pixmap pm = XCreateBitmapFromData(xc.dpy(), xc.root(), empty, 1, 1);
    XColor black{};
    // The same empty bitmap serves as shape and mask; with no mask bit set, no pixel is drawn. The
    // pixmap can go at once, as the cursor does not depend on it.
    t_windows.blank_cursor = XCreatePixmapCursor(xc.dpy(), pm, pm, &black, &black, 0, 0);
    XFreePixmap(xc.dpy(), pm);
    t_windows.cursor_conn = &xc;
  }
  return t_windows.blank_cursor;
}

void apply_cursor(Window* w, bool hidden) {
  if (hidden)
    XDefineCursor(w->conn->dpy(), w->xid, blank_cursor(*w->conn));
  else
    XUndefineCursor(w->conn->dpy(), w->xid);
}

// The input a window of the style selects; for a top-level one also the close command,
// decorations and stacking, as the window manager reads them.
void apply_style(Window* w, WindowStyle style, bool topmost) {
  XConn& xc = *w->conn;
  // Replaces the window's whole event selection, so after a style change nothing of the former one
  // remains.
  XSelectInput(xc.dpy(), w->xid, style == WindowStyle::Child ? kChildEvents : kTopLevelEvents);
  if (style == WindowStyle::Child) return;
  Atom del = xc.atom("WM_DELETE_WINDOW");
  XSetWMProtocols(xc.dpy(), w->xid, &del, 1);
  // _MOTIF_WM_HINTS: flags (decorations given), functions, decorations, input mode, status.
  long motif[5] = {2, 0, style == WindowStyle::Framed ? 1 : 0, 0, 0};
  Atom hints = xc.atom("_MOTIF_WM_HINTS");
  XChangeProperty(xc.dpy(), w->xid, hints, hints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);
  Atom state = xc.atom("_NET_WM_STATE");
  if (topmost) {
    Atom above = xc.atom("_NET_WM_STATE_ABOVE");
    XChangeProperty(xc.dpy(), w->xid, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&above), 1);
  } else {
    XDeleteProperty(xc.dpy(), w->xid, state);
  }
}

// Asks the window manager to add or remove one _NET_WM_STATE of a mapped window.
void request_wm_state(Window* w, const char* name, bool on) {
  XConn& xc = *w->conn;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w->xid;
  ev.xclient.message_type = xc.atom("_NET_WM_STATE");
  ev.xclient.format = 32;
  // 1 adds the state and 0 removes it. The message goes to the root window, where the window
  // manager listens; slot 2 stays 0 for no second state, and the 1 in slot 3 marks a normal
  // application as the source.
  ev.xclient.data.l[0] = on ? 1 : 0;
  ev.xclient.data.l[1] = static_cast<long>(xc.atom(name));
  ev.xclient.data.l[3] = 1;
  XSendEvent(xc.dpy(), xc.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

void store_title(Window* w, const char* title) {
  XConn& xc = *w->conn;
  const char* t = title ? title : "";
  // Stored twice: as the traditional name and as the UTF-8 property that newer window managers
  // prefer.
  XStoreName(xc.dpy(), w->xid, t);
  XChangeProperty(xc.dpy(), w->xid, xc.atom("_NET_WM_NAME"), xc.atom("UTF8_STRING"), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(t),
                  static_cast<int>(std::strlen(t)));
}

bool is_mapped(Window* w) {
  XWindowAttributes attrs;
  // A window that is mapped under an unmapped ancestor counts as mapped too.
  return XGetWindowAttributes(w->conn->dpy(), w->xid, &attrs) && attrs.map_state != IsUnmapped;
}

// A new client size becomes Msg::Size, sent at once as the system sends it.
void note_size(Window* w, int width, int height) {
  // The same size can be reported more than once, for instance after a mere move; the procedure
  // hears about real changes alone.
  if (width == w->width && height == w->height) return;
  // Stored before the message is sent, so a nested report of the same size during the procedure
  // stops at the test above.
  w->width = width;
  w->height = height;
  send_message(w, msg_id(Msg::Size), 0, pack_xy(width, height));
}

void push(Window* w, Msg id, uintptr_t wparam = 0, intptr_t lparam = 0) {
  t_windows.queue.push_back(Message{w, msg_id(id), wparam, lparam});
}

// Turns one X event into messages of the window it is for.
void translate(XEvent& ev) {
  Window* w = find_window(ev.xany.window);
  // Events for a window destroyed meanwhile can still arrive; they find no entry and are dropped.
  if (!w) return;
  switch (ev.type) {
    case KeyPress: {
      char text[8];
      KeySym sym = 0;
      // The count returned is the text length, as the buffer is not null-terminated. The key "a"
      // queues KeyDown and then Char 97, while an arrow key gives no text and queues KeyDown
      // alone.
      int n = XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
      push(w, Msg::KeyDown, sym);
      for (int i = 0; i < n; ++i) push(w, Msg::Char, static_cast<unsigned char>(text[i]));
      break;
    }
    case KeyRelease:
      push(w, Msg::KeyUp, XLookupKeysym(&ev.xkey, 0));
      break;
    case ButtonPress:
    case ButtonRelease: {
      bool down = ev.type == ButtonPress;
      intptr_t at = pack_xy(ev.xbutton.x, ev.xbutton.y);
      // Other buttons, the wheel's among them, queue nothing.
      if (ev.xbutton.button == Button1) push(w, down ? Msg::LButtonDown : Msg::LButtonUp, 0, at);
      if (ev.xbutton.button == Button3) push(w, down ? Msg::RButtonDown : Msg::RButtonUp, 0, at);
      break;
    }
    case MotionNotify:
      push(w, Msg::MouseMove, 0, pack_xy(ev.xmotion.x, ev.xmotion.y));
      break;
    case Expose:
      // One Paint for a run of exposed areas, at its last event.
      if (ev.xexpose.count == 0) push(w, Msg::Paint);
      break;
    case ConfigureNotify:
      note_size(w, ev.xconfigure.width, ev.xconfigure.height);
      break;
    case ClientMessage:
      // The format is checked before the data is read as longs, the layout it has for format 32.
      if (ev.xclient.message_type == w->conn->atom("WM_PROTOCOLS") && ev.xclient.format == 32 &&
          static_cast<Atom>(ev.xclient.data.l[0]) == w->conn->atom("WM_DELETE_WINDOW"))
        push(w, Msg::Close);
      break;
    default:
      break;
  }
}

// Once a stop signal has come, each top-level window of the thread is closed as by the
// window manager, windows made later included.
void deliver_stop_signal() {
  if (!stop_signal()) return;
  for (Window* w : t_windows.windows)
    if (w->top_level && !w->stop_told) {
      // Marked because this runs on every drain: without it a window would get another Close each
      // time.
      w->stop_told = true;
      push(w, Msg::Close);
    }
}

// Moves every event the server has sent into the message queue.
void drain_events() {
  deliver_stop_signal();
  XConn* xc = XConn::this_thread();
  if (!xc) return;
  // Asked anew on each turn, since translating a resize runs a window procedure, which may cause
  // further events.
  while (XPending(xc->dpy()) > 0) {
    XEvent ev;
    XNextEvent(xc->dpy(), &ev);
    translate(ev);
  }
}

bool take(Message& out, Window* filter) {
  auto& q = t_windows.queue;
  // Finds the oldest match; messages passed over keep their place and order. A null filter also
  // matches messages posted without a window.
  auto it = std::find_if(q.begin(), q.end(),
                         [filter](const Message& m) { return !filter || m.window == filter; });
  if (it == q.end()) return false;
  out = *it;
  q.erase(it);
  return true;
}

int bits_per_pixel_of_depth(::Display* dpy, int depth) {
  // The depth itself is the answer if no format lists it. The two often differ: pixels of depth 24
  // are commonly stored in 32 bits.
  int n = 0, bpp = depth;
  if (XPixmapFormatValues* formats = XListPixmapFormats(dpy, &n)) {
    for (int i = 0; i < n; ++i)
      if (formats[i].depth == depth) bpp = formats[i].bits_per_pixel;
    XFree(formats);
  }
  return bpp;
}

// The X window itself, with its own colormap when the visual is not the default one.
// False when the server refuses it.
bool create_x_window(XConn& xc, const WindowDesc& desc, XVisualInfo* vi, ::Window* xid,
                     Colormap* colormap) {
  ::Display* dpy = xc.dpy();
  ::Window parent = xc.root();
  // A parent from this layer wins over a foreign id; with neither, or for a top-level style, the
  // parent is the root window.
  if (desc.style == WindowStyle::Child && desc.parent) parent = desc.parent->xid;
  if (desc.style == WindowStyle::Child && !desc.parent && desc.foreign_parent_xid)
    parent = desc.foreign_parent_xid;
  XSetWindowAttributes swa{};
  swa.background_pixmap = None;  // nothing is erased before a paint
  // Must be set along with the colormap: a window whose depth differs from its parent's cannot
  // inherit the border, and the server would refuse it with BadMatch.
  swa.border_pixel = 0;
  unsigned long mask = CWBackPixmap | CWBorderPixel;
  XErrorTrap trap(xc);
  *colormap = 0;
  if (vi) {
    *colormap = swa.colormap = XCreateColormap(dpy, xc.root(), vi->visual, AllocNone);
    mask |= CWColormap;
  }
  *xid = XCreateWindow(dpy, parent, desc.x, desc.y, std::max(desc.width, 1),
                       std::max(desc.height, 1), 0,
                       vi ? vi->depth : DefaultDepth(dpy, xc.screen()), InputOutput,
                       vi ? vi->visual : DefaultVisual(dpy, xc.screen()), mask, &swa);
  if (!trap.failed()) return true;
  // The colormap was made before the window was refused, so it is released here.
  if (*colormap) XFreeColormap(dpy, *colormap);
  return false;
}

}  // namespace

Window* create_window(const WindowDesc& desc) {
  XConn* xc = XConn::this_thread();
  if (!xc) return nullptr;
  ::Display* dpy = xc->dpy();

  GLXFBConfig fb = nullptr;
  XVisualInfo* vi = nullptr;
  if (desc.gl_format) {
    fb = choose_fb_config(*xc, *desc.gl_format, GLX_WINDOW_BIT);
    if (fb) vi = glXGetVisualFromFBConfig(dpy, fb);
    // No fitting configuration or no visual for it: stop before anything exists on the server.
    if (!vi) return nullptr;
  }
  ::Window xid = 0;
  Colormap colormap = 0;
  bool created = create_x_window(*xc, desc, vi, &xid, &colormap);
  // Needed just for the creation; freed ahead of the test so that both outcomes release it.
  if (vi) XFree(vi);
  if (!created) return nullptr;

  auto* w = new Window{xc, xid, colormap, fb, desc.proc, nullptr, desc.width, desc.height};
  w->top_level = desc.style != WindowStyle::Child;
  if (desc.style != WindowStyle::Child) {
    XSizeHints hints{};
    // Marks position and size as chosen by the user, which window managers honour more readily
    // than a program's wish.
    hints.flags = USPosition | USSize;
    hints.x = desc.x;
    hints.y = desc.y;
    hints.width = desc.width;
    hints.height = desc.height;
    XSetWMNormalHints(dpy, xid, &hints);
  }
  apply_style(w, desc.style, desc.topmost);
  store_title(w, desc.title);
  // A window made while the pointer is hidden must start hidden too, since show_cursor touches
  // windows when the count crosses 0 and not later.
  if (g_cursor_count.load() < 0) apply_cursor(w, true);
  // Must precede Create, because send_message ignores a window that is not in the list.
  t_windows.windows.push_back(w);

  // A procedure that answers -1 refuses the window; everything made so far is undone, and no
  // Destroy is sent.
  if (send_message(w, msg_id(Msg::Create), 0, reinterpret_cast<intptr_t>(desc.create_param)) ==
      -1) {
    t_windows.windows.erase(std::find(t_windows.windows.begin(), t_windows.windows.end(), w));
    XDestroyWindow(dpy, xid);
    if (w->colormap) XFreeColormap(dpy, w->colormap);
    XFlush(dpy);
    delete w;
    return nullptr;
  }
  return w;
}

void destroy_window(Window* w) {
  if (!is_live(w)) return;
  // Sent while the window is still listed and its X window exists, so the procedure can use both
  // for its clean-up.
  send_message(w, msg_id(Msg::Destroy));
  auto& all = t_windows.windows;
  all.erase(std::find(all.begin(), all.end(), w));
  auto& q = t_windows.queue;
  // Drops what is still queued for the window, or get_message would hand out a pointer to a
  // deleted one.
  q.erase(std::remove_if(q.begin(), q.end(), [w](const Message& m) { return m.window == w; }),
          q.end());
  ::Display* dpy = w->conn->dpy();
  XDestroyWindow(dpy, w->xid);
  if (w->colormap) XFreeColormap(dpy, w->colormap);
  XFlush(dpy);
  delete w;
}

void show_window(Window* w, bool visible, bool cover_screen) {
  if (!is_live(w)) return;
  ::Display* dpy = w->conn->dpy();
  if (!visible) {
    XUnmapWindow(dpy, w->xid);
    XFlush(dpy);
    return;
  }
  // A mapped window's state is the window manager's to change, so it is asked; for an unmapped one
  // the property is written before mapping.
  if (is_mapped(w)) {
    request_wm_state(w, "_NET_WM_STATE_FULLSCREEN", cover_screen);
  } else {
    if (cover_screen) {
      // Read by the window manager when the window is mapped.
      XConn& xc = *w->conn;
      // The write replaces the whole list, so "above" is named again beside "fullscreen".
      Atom states[2] = {xc.atom("_NET_WM_STATE_FULLSCREEN"), xc.atom("_NET_WM_STATE_ABOVE")};
      XChangeProperty(dpy, w->xid, xc.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(states), 2);
    }
    XMapWindow(dpy, w->xid);
    XEvent ev;
    // Waits at most 5 seconds and goes on either way, so a window manager that never maps the
    // window cannot hang the caller.
    x11_wait_event(dpy, w->xid, MapNotify, ev, kMapTimeoutMs);
  }
  XEvent ev;
  // Takes size reports already here, so Msg::Size is delivered before this returns; other events
  // stay queued for the next drain.
  while (XCheckTypedWindowEvent(dpy, w->xid, ConfigureNotify, &ev))
    note_size(w, ev.xconfigure.width, ev.xconfigure.height);
  XRaiseWindow(dpy, w->xid);
  XErrorTrap trap(*w->conn);  // focus fails harmlessly while the window is not yet viewable
  XSetInputFocus(dpy, w->xid, RevertToParent, CurrentTime);
}

void move_window(Window* w, int x, int y, int width, int height) {
  if (!is_live(w)) return;
  // X refuses a width or height of 0, so 0 by 0 becomes 1 by 1. Msg::Size follows when the server
  // reports the change.
  XMoveResizeWindow(w->conn->dpy(), w->xid, x, y, std::max(width, 1), std::max(height, 1));
  XFlush(w->conn->dpy());
}

void client_rect(Window* w, int* width, int* height) {
  *width = *height = 0;
  if (!is_live(w)) return;
  ::Window root;
  int x, y;
  unsigned int cw, ch, border, depth;
  // Asks the server rather than using the stored size, which lags until the resize event is read.
  if (XGetGeometry(w->conn->dpy(), w->xid, &root, &x, &y, &cw, &ch, &border, &depth)) {
    *width = static_cast<int>(cw);
    *height = static_cast<int>(ch);
  }
}

void set_parent(Window* w, Window* parent) {
  if (!is_live(w)) return;
  // Without a new parent the window goes back to the root. Style and top_level are left alone;
  // set_style changes those.
  XReparentWindow(w->conn->dpy(), w->xid, parent ? parent->xid : w->conn->root(), 0, 0);
  XFlush(w->conn->dpy());
}

void set_style(Window* w, WindowStyle style, bool topmost) {
  if (!is_live(w)) return;
  // Decides whether a stop signal closes this window.
  w->top_level = style != WindowStyle::Child;
  apply_style(w, style, topmost);
  // A mapped window's state changes go through the window manager.
  if (style != WindowStyle::Child && is_mapped(w))
    request_wm_state(w, "_NET_WM_STATE_ABOVE", topmost);
  XFlush(w->conn->dpy());
}

void set_title(Window* w, const char* title) {
  if (is_live(w)) store_title(w, title);
}

void set_user_data(Window* w, void* data) {
  // Tests for null alone, so the window must not have been destroyed.
  if (w) w->user = data;
}

void* user_data(Window* w) { return w ? w->user : nullptr; }

unsigned long window_xid(Window* w) { return w ? w->xid : 0; }

bool post_message(Window* w, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  // A null window is accepted, for a message to the thread itself; a destroyed one is refused. The
  // message goes into the calling thread's queue.
  if (w && !is_live(w)) return false;
  t_windows.queue.push_back(Message{w, id, wparam, lparam});
  return true;
}

bool peek_message(Message& out, Window* filter) {
  drain_events();
  return take(out, filter);
}

bool get_message(Message& out) {
  XConn* xc = XConn::this_thread();
  // Without a connection no event could ever arrive, so this does not wait: an empty queue gives
  // false.
  if (!xc) return take(out, nullptr);
  for (;;) {
    // Read before the drain, which delivers a signal seen here: a later one wakes the poll.
    const bool signalled = stop_signal() != 0;
    drain_events();
    if (take(out, nullptr)) return true;
    // poll knows nothing of Xlib's output buffer; a request left there could mean waiting for an
    // answer that never comes.
    XFlush(xc->dpy());
    // The stop signal's descriptor only until the signal has come: it stays readable.
    pollfd p[2] = {{xc->fd(), POLLIN, 0}, {stop_signal_fd(), POLLIN, 0}};
    const nfds_t n = signalled || p[1].fd < 0 ? 1 : 2;
    // An interrupted wait goes round again and so looks at the stop signal; other failures end the
    // message loop.
    if (::poll(p, n, -1) < 0 && errno != EINTR) return false;
  }
}

intptr_t dispatch_message(const Message& msg) {
  return send_message(msg.window, msg.id, msg.wparam, msg.lparam);
}

intptr_t send_message(Window* w, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  // The list is searched before w is read, so a message for a destroyed window yields 0.
  if (!is_live(w) || !w->proc) return 0;
  return w->proc(w, id, wparam, lparam);
}

int show_cursor(bool show) {
  int count = show ? ++g_cursor_count : --g_cursor_count;
  // Windows are touched just when the count passes between 0 and -1. Hide, hide, show counts -1,
  // -2, -1: the first call hides the pointer and the other two change nothing on screen.
  bool crossed = show ? count == 0 : count == -1;
  if (crossed)
    for (Window* w : t_windows.windows) apply_cursor(w, count < 0);
  return count;
}

int screen_bits_per_pixel() {
  XConn* xc = XConn::this_thread();
  if (!xc) return 0;
  return bits_per_pixel_of_depth(xc->dpy(), DefaultDepth(xc->dpy(), xc->screen()));
}

void screen_size(int* width, int* height) {
  *width = *height = 0;
  XConn* xc = XConn::this_thread();
  if (!xc) return;
  // Asked of the server each time: a display-mode change resizes the screen.
  ::Window root;
  int x, y;
  unsigned int w, h, border, depth;
  if (XGetGeometry(xc->dpy(), xc->root(), &root, &x, &y, &w, &h, &border, &depth)) {
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
  }
}

FontHandle load_font(const char* xlfd) {
  XConn* xc = XConn::this_thread();
  if (!xc || !xlfd) return 0;
  XFontStruct* info = XLoadQueryFont(xc->dpy(), xlfd);
  if (!info) return 0;
  // Read before the metrics are freed, as the id is stored in them.
  FontHandle id = info->fid;
  XFreeFontInfo(nullptr, info, 0);  // keeps the font loaded, drops only the metrics
  return id;
}

}  // namespace plat
