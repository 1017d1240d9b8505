/*
 * Chooses framebuffer configurations, manages GLX contexts and remembers what is current on each
 * thread. A context is made from the configuration stored in its window, and binding, releasing or
 * deleting it goes through gl_make_current(), which keeps the thread's record in step with GLX.
 * Callers can save that record with gl_current() and hand it to gl_restore() later.
 */
#include "platform/gl.hpp"

#include <vector>

#include "platform/pbuffer.hpp"
#include "platform/x11_window.hpp"

namespace plat {
namespace {

// One per thread, as GLX itself keeps the current context per thread.
thread_local GLBinding t_current{nullptr, nullptr, nullptr};

// Bits per colour channel for a total depth: 24 and 32 give 8, 15 and 16 give 5, and anything
// lower asks for at least 1.
int channel_bits(int color_bits) {
  if (color_bits >= 24) return 8;
  if (color_bits >= 15) return 5;
  return 1;
}

}  // namespace

GLXFBConfig choose_fb_config(XConn& conn, const PixelFormat& format, int drawable_bits) {
  const int bits = format.color_bits ? format.color_bits : DefaultDepth(conn.dpy(), conn.screen());
  const int channel = channel_bits(bits);
  std::vector<int> attrs = {GLX_DRAWABLE_TYPE, drawable_bits,
                            GLX_RENDER_TYPE, GLX_RGBA_BIT,
                            GLX_RED_SIZE, channel,
                            GLX_GREEN_SIZE, channel,
                            GLX_BLUE_SIZE, channel,
                            GLX_ALPHA_SIZE, format.alpha_bits,
                            GLX_DEPTH_SIZE, format.depth_bits,
                            GLX_STENCIL_SIZE, format.stencil_bits,
                            GLX_DOUBLEBUFFER, format.double_buffer ? True : False};
  if (drawable_bits & GLX_WINDOW_BIT) {
    attrs.insert(attrs.end(), {GLX_X_RENDERABLE, True, GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR});
  }
  attrs.push_back(None);
  int n = 0;
  GLXFBConfig* list = glXChooseFBConfig(conn.dpy(), conn.screen(), attrs.data(), &n);
  if (!list) return nullptr;
  // GLX puts deeper colour first; the channel size asked for is the better match.
  GLXFBConfig chosen = n > 0 ? list[0] : nullptr;
  // GLX_RED_SIZE is only a minimum in the request, so a list may start with 10-bit channels when 8
  // were wanted; the first exact match wins. Without one, the first entry of the list stands.
  for (int i = 0; i < n; ++i) {
    int red = 0;
    glXGetFBConfigAttrib(conn.dpy(), list[i], GLX_RED_SIZE, &red);
    if (red == channel) {
      chosen = list[i];
      break;
    }
  }
  // Frees the array only; the chosen configuration remains valid.
  XFree(list);
  return chosen;
}

void note_gl_current(const GLBinding& binding) { t_current = binding; }

bool gl_available() {
  XConn* xc = XConn::this_thread();
  int error_base = 0, event_base = 0;
  return xc && glXQueryExtension(xc->dpy(), &error_base, &event_base);
}

bool gl_format_available(const PixelFormat& format) {
  // gl_available() has to come first, as it establishes that this thread has a connection to
  // dereference.
  return gl_available() && choose_fb_config(*XConn::this_thread(), format, GLX_WINDOW_BIT);
}

GLContext* gl_create_context(Window* window, GLContext* share) {
  if (!window || !window->fb_config) return nullptr;
  XConn& xc = *window->conn;
  XErrorTrap trap(xc);
  GLXContext glx = glXCreateNewContext(xc.dpy(), window->fb_config, GLX_RGBA_TYPE,
                                       share ? share->glx : nullptr, True);
  // GLX can report a failure as an X error and still return a handle, so both are checked and a
  // leftover handle is destroyed.
  if (trap.failed() || !glx) {
    if (glx) glXDestroyContext(xc.dpy(), glx);
    return nullptr;
  }
  return new GLContext{&xc, glx};
}

bool gl_make_current(Window* window, GLContext* context) {
  XConn* xc = window ? window->conn : context ? context->conn : XConn::this_thread();
  if (!xc) return false;
  if (!window || !context) {
    // A window without a context, or the reverse, is refused and leaves the current binding as it
    // was.
    if (window || context) return false;
    bool ok = glXMakeCurrent(xc->dpy(), None, nullptr);
    note_gl_current({nullptr, nullptr, nullptr});
    return ok;
  }
  XErrorTrap trap(*xc);
  bool ok = glXMakeCurrent(xc->dpy(), window->xid, context->glx) && !trap.failed();
  // After a failure the record says that nothing is current, not that the earlier binding still
  // holds.
  note_gl_current(ok ? GLBinding{window, nullptr, context} : GLBinding{nullptr, nullptr, nullptr});
  return ok;
}

void gl_delete_context(GLContext* context) {
  if (!context) return;
  // Released first, because t_current would otherwise keep pointing at the deleted object.
  if (t_current.context == context) gl_make_current(nullptr, nullptr);
  glXDestroyContext(context->conn->dpy(), context->glx);
  delete context;
}

bool gl_swap_buffers(Window* window) {
  if (!window || !window->fb_config) return false;
  glXSwapBuffers(window->conn->dpy(), window->xid);
  return true;
}

GLBinding gl_current() { return t_current; }

bool gl_restore(const GLBinding& binding) {
  // A binding saved while nothing was current has three nulls and ends as a release in
  // gl_make_current().
  if (binding.pbuffer) return pbuffer_make_current(binding.pbuffer, binding.context);
  return gl_make_current(binding.window, binding.context);
}

GLContext* gl_current_context() { return t_current.context; }

Window* gl_current_window() { return t_current.window; }

void* gl_proc_address(const char* name) {
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

bool gl_use_font_bitmaps(FontHandle font, unsigned first, unsigned count, unsigned list_base) {
  XConn* xc = XConn::this_thread();
  if (!xc || !glXGetCurrentContext() || count == 0) return false;
  XErrorTrap trap(*xc);
  glXUseXFont(font, static_cast<int>(first), static_cast<int>(count), static_cast<int>(list_base));
  // glXUseXFont() returns no status, so success is read from the error trap and from the existence
  // of the first list.
  bool ok = !trap.failed() && glIsList(list_base);
  // Empties the GL error flags, so that none raised here turns up in the caller's next check.
  // Without a current context this loop might not end, which is one reason for the test at the
  // top.
  while (glGetError() != GL_NO_ERROR) {
  }
  return ok;
}

}  // namespace plat
