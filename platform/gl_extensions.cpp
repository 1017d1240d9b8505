/*
 * Runs the extension loader until it first succeeds, then answers from an atomic flag without
 * locking. One mutex covers the loader pointer, the stored reason and the run itself, so two
 * threads never load at once, and swapping the loader clears flag and reason together.
 */
#include <GL/glew.h>

#include <atomic>
#include <mutex>

#include "platform/gl.hpp"

namespace plat {
namespace {

bool glew_loader(const char** error) {
  const GLenum status = glewInit();
  if (status == GLEW_OK) return true;
  const GLubyte* text = glewGetErrorString(status);
  *error = text ? reinterpret_cast<const char*>(text) : "unknown error";
  return false;
}

std::mutex g_mutex;
GLExtensionLoader g_loader = &glew_loader;
std::atomic<bool> g_ready{false};
const char* g_error = "";

}  // namespace

bool gl_init_extensions() {
  if (g_ready.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Tested again under the lock: another thread may have finished loading while this one waited.
  if (g_ready.load(std::memory_order_relaxed)) return true;
  const char* error = "unknown error";
  if (!g_loader(&error)) {
    // Keeps the pointer, not a copy, so the loader's text must outlive this call.
    g_error = error ? error : "unknown error";
    return false;
  }
  g_error = "";
  g_ready.store(true, std::memory_order_release);
  return true;
}

const char* gl_extensions_error() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_error;
}

void gl_set_extension_loader(GLExtensionLoader loader) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_loader = loader ? loader : &glew_loader;
  g_error = "";
  g_ready.store(false, std::memory_order_release);
}

}  // namespace plat
