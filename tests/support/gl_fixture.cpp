/*
 * Builds an X window and a current GLX context for each test, and reads the back buffer for its
 * checks. SetUp fills the handles in order, and a failed ASSERT leaves the later ones at zero;
 * GoogleTest still runs TearDown then, which is why that tests each handle.
 */
#include "tests/support/gl_fixture.hpp"

#include <GL/glx.h>

#include <cstdlib>

namespace testgl {

void GLTest::SetUp() {
  dpy_ = XOpenDisplay(nullptr);
  ASSERT_NE(dpy_, nullptr) << "no X display (GL tests run under xvfb-run)";
  int screen = DefaultScreen(dpy_);
  const int attrs[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                       GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                       GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 24,
                       GLX_STENCIL_SIZE, 8, GLX_DOUBLEBUFFER, True, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(dpy_, screen, attrs, &count);
  ASSERT_TRUE(configs && count > 0) << "no RGBA8 depth/stencil FB config";
  GLXFBConfig fb = configs[0];
  // Frees only the array; the chosen config was copied out first and remains usable.
  XFree(configs);
  XVisualInfo* vi = glXGetVisualFromFBConfig(dpy_, fb);
  ASSERT_NE(vi, nullptr);
  ::Window root = RootWindow(dpy_, screen);
  cmap_ = XCreateColormap(dpy_, root, vi->visual, AllocNone);
  XSetWindowAttributes swa{};
  swa.colormap = cmap_;
  // X rejects a window whose depth differs from its parent's unless a border pixel or pixmap is
  // given.
  swa.border_pixel = 0;
  win_ = XCreateWindow(dpy_, root, 0, 0, kWidth, kHeight, 0, vi->depth, InputOutput, vi->visual,
                       CWColormap | CWBorderPixel, &swa);
  XFree(vi);
  ctx_ = glXCreateNewContext(dpy_, fb, GLX_RGBA_TYPE, nullptr, True);
  ASSERT_NE(ctx_, nullptr);
  ASSERT_TRUE(glXMakeCurrent(dpy_, win_, ctx_));
  glViewport(0, 0, kWidth, kHeight);
  glReadBuffer(GL_BACK);
  glDrawBuffer(GL_BACK);
}

void GLTest::TearDown() {
  if (!dpy_) return;
  // The context is released from the thread before it and its window are destroyed.
  glXMakeCurrent(dpy_, None, nullptr);
  if (ctx_) glXDestroyContext(dpy_, ctx_);
  if (win_) XDestroyWindow(dpy_, win_);
  if (cmap_) XFreeColormap(dpy_, cmap_);
  XCloseDisplay(dpy_);
}

std::vector<Rgba> GLTest::read_pixels(int x, int y, int w, int h) const {
  std::vector<Rgba> out(static_cast<size_t>(w) * static_cast<size_t>(h));
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

Rgba GLTest::pixel(int x, int y) const { return read_pixels(x, y, 1, 1)[0]; }

bool near(Rgba a, Rgba b, int tol) {
  // The channels are promoted to int before subtracting, so 0 against 1 gives -1 and a distance of
  // 1, with no wrap to 255.
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
         std::abs(a.a - b.a) <= tol;
}

}  // namespace testgl
