#pragma once
// Helpers of the device tests: a framed device window of a given size, its pixels, and the
// messages its window posts.
#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "gldevice/opengl_device.hpp"
#include "gldevice/opengl_viewport.hpp"
#include "tests/support/gl_fixture.hpp"

namespace devtest {

inline Box2C box(float x0, float y0, float x1, float y1) {
  return Box2C(Vec2C(x0, y0), Vec2C(x1, y1));
}

// A framed device window whose composition is width x height layout units, as the player
// opens it for a scene of that size.
inline bool open_framed(OpenGLDeviceC& device, int width, int height) {
  device.get_viewport()->set_viewport(box(0, 0, width, height));
  return device.init(nullptr, nullptr, 0, DEVICE_MODE_WINDOW, width, height, 0, nullptr);
}

// Pixels of the current context's `buffer` (GL_BACK or GL_FRONT), from the bottom left.
inline std::vector<testgl::Rgba> read_rgba(GLenum buffer, int x, int y, int w, int h) {
  std::vector<testgl::Rgba> out(static_cast<size_t>(w) * static_cast<size_t>(h));
  glFinish();
  glReadBuffer(buffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

inline testgl::Rgba back_pixel(int x, int y) { return read_rgba(GL_BACK, x, y, 1, 1)[0]; }

inline testgl::Rgba to_rgba(const RgbaC& c) {
  auto byte = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

}  // namespace devtest
