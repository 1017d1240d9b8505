/*
 * Creates GLX pbuffers and the contexts that draw into them. pbuffer_create picks a configuration
 * and stores it in the Pbuffer, and pbuffer_create_context reuses that same one, so context and
 * drawable are compatible. Making a buffer current also records it through note_gl_current, the
 * record shared with the window contexts. The connection is the one of the creating thread and is
 * used for every later request on the buffer.
 */
#include "platform/pbuffer.hpp"

#include <algorithm>

#include "platform/x11_window.hpp"

namespace plat {

struct Pbuffer {
  XConn* conn;
  GLXFBConfig fb_config;
  GLXPbuffer drawable;
  bool lost;
};

namespace {

constexpr PixelFormat kPbufferFormat = {32, 8, 1, 1, false};

GLXFBConfig pbuffer_config(XConn& xc) {
  int major = 0, minor = 0;
  // Pbuffers and framebuffer configurations are core from GLX 1.3 on: 1.2 is turned down here, 1.3
  // and 2.0 pass.
  if (!glXQueryVersion(xc.dpy(), &major, &minor) || major < 1 || (major == 1 && minor < 3))
    return nullptr;
  return choose_fb_config(xc, kPbufferFormat, GLX_PBUFFER_BIT);
}

}  // namespace

bool pbuffer_supported() {
  XConn* xc = XConn::this_thread();
  return xc && pbuffer_config(*xc);
}

Pbuffer* pbuffer_create(int width, int height) {
  XConn* xc = XConn::this_thread();
  if (!xc) return nullptr;
  GLXFBConfig fb = pbuffer_config(*xc);
  if (!fb) return nullptr;
  // Sizes below 1 become 1. With GLX_LARGEST_PBUFFER false, a size that cannot be allocated fails
  // instead of yielding a smaller buffer.
  const int attrs[] = {GLX_PBUFFER_WIDTH, std::max(width, 1), GLX_PBUFFER_HEIGHT,
                       std::max(height, 1), GLX_LARGEST_PBUFFER, False,
                       GLX_PRESERVED_CONTENTS, True, None};
  XErrorTrap trap(*xc);
  GLXPbuffer drawable = glXCreatePbuffer(xc->dpy(), fb, attrs);
  if (trap.failed() || !drawable) return nullptr;
  return new Pbuffer{xc, fb, drawable, false};
}

GLContext* pbuffer_create_context(Pbuffer* buffer, GLContext* share) {
  if (!buffer) return nullptr;
  XConn& xc = *buffer->conn;
  XErrorTrap trap(xc);
  GLXContext glx = glXCreateNewContext(xc.dpy(), buffer->fb_config, GLX_RGBA_TYPE,
                                       share ? share->glx : nullptr, True);
  if (trap.failed() || !glx) {
    // An X error may be trapped although a handle came back; the handle is destroyed so that it
    // does not leak.
    if (glx) glXDestroyContext(xc.dpy(), glx);
    return nullptr;
  }
  return new GLContext{&xc, glx};
}

bool pbuffer_make_current(Pbuffer* buffer, GLContext* context) {
  if (!buffer || !context) return false;
  XErrorTrap trap(*buffer->conn);
  bool ok = glXMakeContextCurrent(buffer->conn->dpy(), buffer->drawable, buffer->drawable,
                                  context->glx) &&
            !trap.failed();
  // A failure records nothing as current rather than leaving the former binding on record.
  note_gl_current(ok ? GLBinding{nullptr, buffer, context} : GLBinding{nullptr, nullptr, nullptr});
  return ok;
}

void pbuffer_size(Pbuffer* buffer, int* width, int* height) {
  *width = *height = 0;
  if (!buffer) return;
  unsigned int w = 0, h = 0;
  glXQueryDrawable(buffer->conn->dpy(), buffer->drawable, GLX_WIDTH, &w);
  glXQueryDrawable(buffer->conn->dpy(), buffer->drawable, GLX_HEIGHT, &h);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
}

bool pbuffer_lost(Pbuffer* buffer) { return buffer && buffer->lost; }

void set_pbuffer_lost(Pbuffer* buffer, bool lost) {
  if (buffer) buffer->lost = lost;
}

void pbuffer_destroy(Pbuffer* buffer) {
  if (!buffer) return;
  // Has to come before the drawable and the struct go, or the record would keep pointing at a
  // deleted buffer. Contexts made for the buffer are not deleted here.
  if (gl_current().pbuffer == buffer) gl_make_current(nullptr, nullptr);
  glXDestroyPbuffer(buffer->conn->dpy(), buffer->drawable);
  delete buffer;
}

}  // namespace plat
