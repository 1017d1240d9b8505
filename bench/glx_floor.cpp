// The floor of the start-up benchmark: the least a program must do before its first frame is
// on the screen the way the player's OpenGL device puts it there. It makes the same framed
// window with the same pixel format through the platform layer, the device's two contexts
// (a main one and one sharing with it), shows the window, clears it and swaps once.
#include <GL/gl.h>

#include <cstdlib>

#include "platform/gl.hpp"
#include "platform/window.hpp"
#include "platform/x11.hpp"

namespace {

constexpr plat::PixelFormat FORMAT = {32, 8, 24, 8, true};

intptr_t window_proc(plat::Window*, uint32_t, uintptr_t, intptr_t) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 640;
  const int height = argc > 2 ? std::atoi(argv[2]) : 480;
  plat::x11_process_init();
  if (!plat::gl_format_available(FORMAT)) return 1;
  plat::WindowDesc desc;
  desc.width = width;
  desc.height = height;
  desc.title = "floor";
  desc.gl_format = &FORMAT;
  desc.proc = &window_proc;
  plat::Window* window = plat::create_window(desc);
  if (!window) return 1;
  plat::GLContext* main_context = plat::gl_create_context(window, nullptr);
  plat::GLContext* context = plat::gl_create_context(window, main_context);
  if (!context || !plat::gl_make_current(window, context)) return 1;
  plat::show_window(window, true);
  glViewport(0, 0, width, height);
  glClearColor(0.125f, 0.25f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  plat::gl_swap_buffers(window);
  plat::gl_delete_context(context);
  plat::gl_delete_context(main_context);
  plat::destroy_window(window);
  return 0;
}
