// A window of the benchmarks' own with a current OpenGL context (RGBA 8-8-8-8, depth 24,
// stencil 8, double-buffered) and the extension entry points loaded: null when the display,
// the window, the context or the entry points are missing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/gl.hpp"
#include "platform/window.hpp"
#include "platform/x11.hpp"

namespace bench {

struct GLWindowC {
  plat::Window* window = nullptr;
  plat::GLContext* context = nullptr;
  explicit operator bool() const { return window != nullptr && context != nullptr; }
};

inline intptr_t ignore_messages(plat::Window*, uint32_t, uintptr_t, intptr_t) { return 0; }

inline GLWindowC open_gl_window(int width, int height, const char* title) {
  static constexpr plat::PixelFormat FORMAT = {32, 8, 24, 8, true};
  plat::x11_process_init();
  plat::WindowDesc desc;
  desc.width = width;
  desc.height = height;
  desc.title = title;
  desc.gl_format = &FORMAT;
  desc.proc = &ignore_messages;
  GLWindowC out;
  out.window = plat::create_window(desc);
  if (!out.window) return {};
  out.context = plat::gl_create_context(out.window, nullptr);
  if (!out.context || !plat::gl_make_current(out.window, out.context)) return {};
  plat::show_window(out.window, true);
  if (!plat::gl_init_extensions()) {
    std::fprintf(stderr, "%s: GLEW: %s\n", title, plat::gl_extensions_error());
    return {};
  }
  return out;
}

}  // namespace bench
