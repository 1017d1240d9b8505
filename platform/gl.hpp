#pragma once
// OpenGL rendering contexts over GLX, for windows made with a PixelFormat (and, through
// platform/pbuffer.hpp, for off-screen buffers). All calls run on the thread of the window.
#include "platform/window.hpp"

namespace plat {

struct GLContext;
struct Pbuffer;

// Whether the display has GLX at all, and whether it has a window configuration for
// `format` (create_window with that format fails when it has not).
bool gl_available();
bool gl_format_available(const PixelFormat& format);

// A context for the window's configuration; `share` (may be null) shares its display lists
// and textures with the new one. Null when the window has no OpenGL visual or GLX refuses.
GLContext* gl_create_context(Window* window, GLContext* share);
// Makes the context current on the window; (null, null) releases the current one.
bool gl_make_current(Window* window, GLContext* context);
// Releases the context first when it is current.
void gl_delete_context(GLContext* context);
bool gl_swap_buffers(Window* window);

// What is current on this thread through this layer: a window or an off-screen buffer
// (at most one of the two) and a context, all null when nothing is.
struct GLBinding {
  Window* window;
  Pbuffer* pbuffer;
  GLContext* context;
};
GLBinding gl_current();
// Makes a binding taken with gl_current() current again.
bool gl_restore(const GLBinding& binding);
GLContext* gl_current_context();
Window* gl_current_window();

// Loads the extension entry points (GLEW) with the current context. Runs the loader once per
// process: a success is remembered and later calls return true at once; a failure returns
// false, leaves its reason in gl_extensions_error() and is tried again on the next call.
bool gl_init_extensions();
// The reason of the last failed gl_init_extensions(), "" when none failed.
const char* gl_extensions_error();
// Replaces the loader gl_init_extensions() runs (null puts GLEW's back) and forgets a
// remembered success, so that a test can make it fail. The loader returns true on success
// or false with `*error` set to its reason.
using GLExtensionLoader = bool (*)(const char** error);
void gl_set_extension_loader(GLExtensionLoader loader);

// An OpenGL entry point by name, or null.
void* gl_proc_address(const char* name);
// Builds `count` bitmap display lists from `list_base` on, one per character from `first`,
// out of a core X font, in the current context. Clears the GL error flag afterwards (Mesa
// leaves a spurious one behind). False without a current context or for a bad font.
bool gl_use_font_bitmaps(FontHandle font, unsigned first, unsigned count, unsigned list_base);

}  // namespace plat
