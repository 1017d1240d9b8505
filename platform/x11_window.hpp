#pragma once
// Inside the platform layer only: what window.cpp, gl.cpp and pbuffer.cpp share about a
// window and its OpenGL visual. Includes Xlib and GLX.
#include <GL/glx.h>

#include "platform/gl.hpp"
#include "platform/window.hpp"
#include "platform/x11.hpp"

namespace plat {

// A window of the thread whose connection it lives on.
struct Window {
  XConn* conn;
  ::Window xid;
  Colormap colormap;          // own colormap of an OpenGL visual, or 0
  GLXFBConfig fb_config;      // the OpenGL configuration, or null for a plain window
  WindowProc proc;
  void* user;
  int width, height;          // last client size reported
  bool top_level = true;      // not a Child: the window manager's close reaches it
  bool stop_told = false;     // Msg::Close for the stop signal queued already
};

struct GLContext {
  XConn* conn;
  GLXContext glx;
};

// Records what gl_current() reports; every make-current of the layer calls it.
void note_gl_current(const GLBinding& binding);

// The first frame-buffer configuration that fits `format` for `drawable_bits`
// (GLX_WINDOW_BIT, GLX_PBUFFER_BIT), preferring the exact channel sizes; null when none.
GLXFBConfig choose_fb_config(XConn& conn, const PixelFormat& format, int drawable_bits);

}  // namespace plat
