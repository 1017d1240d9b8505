#pragma once
// A GoogleTest fixture with a real GLX context on the X display: a hidden window with an
// RGBA 8-8-8-8, depth 24, stencil 8, double-buffered compatibility-profile context, made
// current for the test body. Pixels are read back from the back buffer.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct _XDisplay;
struct __GLXcontextRec;

namespace testgl {

struct Rgba {
  uint8_t r, g, b, a;
};

class GLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 64;

  void SetUp() override;
  void TearDown() override;

  // The pixel at (x, y), counted from the bottom left as in OpenGL.
  Rgba pixel(int x, int y) const;
  std::vector<Rgba> read_pixels(int x, int y, int w, int h) const;

  // Xlib and GLX stay out of this header: their macros (None, Bool, Status) break gtest
  // and much else that is included after them.
  ::_XDisplay* dpy_ = nullptr;
  unsigned long win_ = 0;
  unsigned long cmap_ = 0;
  ::__GLXcontextRec* ctx_ = nullptr;
};

// True when the two colours differ by at most `tol` in every channel.
bool near(Rgba a, Rgba b, int tol = 1);

}  // namespace testgl

namespace testgl {
inline std::ostream& operator<<(std::ostream& os, Rgba c) {
  return os << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}
}  // namespace testgl
