#pragma once
// Windows and their messages.
//
// A window belongs to the thread that created it and lives on that thread's X connection.
// Each thread has one message queue for its windows: X events are turned into messages
// when the thread peeks or gets, and posted messages wait in the same queue in order.
// A window procedure receives the messages; send_message calls it directly.
//
// No X11 header is included here (their macros break much that is included later).
#include <cstdint>

namespace plat {

struct Window;

// Message ids. Private message numbers (the device's stop message, dialog messages) sit
// above User.
enum class Msg : uint32_t {
  Create = 1,   // sent inside create_window; lparam = the creation parameter; −1 refuses
  Destroy,      // sent inside destroy_window, before the X window goes
  Size,         // client size changed; lparam = width | height << 16
  Paint,        // the window was exposed
  Close,        // the window manager's close command (WM_DELETE_WINDOW)
  Char,         // a typed character; wparam = its code (Esc is 27)
  KeyDown,      // wparam = the X keysym
  KeyUp,        // wparam = the X keysym
  MouseMove,    // lparam = x | y << 16, in client pixels
  LButtonDown,
  LButtonUp,
  RButtonDown,
  RButtonUp,
  SetCursor,
  User = 0x400,
};

constexpr uint32_t msg_id(Msg m) { return static_cast<uint32_t>(m); }

struct Message {
  Window* window;  // null for a message posted to the thread
  uint32_t id;
  uintptr_t wparam;
  intptr_t lparam;
};

using WindowProc = intptr_t (*)(Window* window, uint32_t id, uintptr_t wparam, intptr_t lparam);

enum class WindowStyle {
  Framed,  // decorated top-level window with a title
  Popup,   // undecorated top-level window
  Child,   // inside a parent window; input events go on to the parent
};

// What an OpenGL window needs of its visual. Sizes are minimums, as with GLX; colour_bits
// 24 or 32 mean 8 bits per channel, 0 the screen's own.
struct PixelFormat {
  int color_bits;
  int alpha_bits;
  int depth_bits;
  int stencil_bits;
  bool double_buffer;
};

struct WindowDesc {
  WindowStyle style = WindowStyle::Framed;
  Window* parent = nullptr;              // a Child's parent, or
  unsigned long foreign_parent_xid = 0;  // the X id of a parent window made elsewhere
  int x = 0, y = 0, width = 1, height = 1;  // client area
  const char* title = "";
  bool topmost = false;
  const PixelFormat* gl_format = nullptr;  // null: a plain window; else an OpenGL visual
  WindowProc proc = nullptr;
  void* create_param = nullptr;
};

// Creates the window (not shown) and sends it Msg::Create with desc.create_param. Returns
// null when there is no display, no visual for gl_format, the server refuses the window,
// or the procedure answers −1 to Msg::Create (it cleans up after itself; no Destroy follows).
Window* create_window(const WindowDesc& desc);
// Sends Msg::Destroy, destroys the X window, and drops the messages still queued for it.
void destroy_window(Window* window);
// Shows (maps) or hides the window. Showing waits until the window is mapped, delivers the
// size changes already reported as Msg::Size, then raises and focuses it. cover_screen asks
// the window manager for full screen.
void show_window(Window* window, bool visible, bool cover_screen = false);
void move_window(Window* window, int x, int y, int width, int height);
void client_rect(Window* window, int* width, int* height);
// Moves the window under another one, or makes it top-level again (null).
void set_parent(Window* window, Window* parent);
void set_style(Window* window, WindowStyle style, bool topmost);
void set_title(Window* window, const char* title);
void set_user_data(Window* window, void* data);
void* user_data(Window* window);
// The X window id, for windows made inside this one elsewhere.
unsigned long window_xid(Window* window);

// Queues a message for a window of this thread (or for the thread itself, window null).
// False when the window is not a live window of this thread.
bool post_message(Window* window, uint32_t id, uintptr_t wparam = 0, intptr_t lparam = 0);
// Takes the oldest waiting message of `filter` (of any window when null), if there is one.
bool peek_message(Message& out, Window* filter);
// Waits for a message of any window of this thread, and takes it. Without a display it
// takes only what was posted, and is false when nothing was.
bool get_message(Message& out);
// Calls the procedure of the message's window; 0 when the window is gone or has none.
intptr_t dispatch_message(const Message& msg);
intptr_t send_message(Window* window, uint32_t id, uintptr_t wparam = 0, intptr_t lparam = 0);

// The cursor display count: show_cursor(false) lowers it, show_cursor(true) raises it, and
// the new count is returned. While it is below 0 the windows of the layer show no cursor,
// windows made later included.
int show_cursor(bool show);

// The bits per pixel of the screen's root depth (32 on a depth-24 screen); 0 without display.
int screen_bits_per_pixel();
void screen_size(int* width, int* height);

// A core X font by name ("fixed" always exists); 0 when there is none of that name.
using FontHandle = unsigned long;
FontHandle load_font(const char* xlfd);

}  // namespace plat
