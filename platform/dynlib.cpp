/*
 * Wraps dlopen, dlsym and dlclose, with dlopen's handle itself serving as the DynLib pointer, so
 * there is no separate object to free.
 */
#include "platform/dynlib.hpp"

#include <dlfcn.h>

#include "platform/fs.hpp"

namespace plat {

namespace {

void* open_handle(const std::string& path) { return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

}  // namespace

DynLib* dynlib_open(const std::string& path) {
  if (path.empty()) return nullptr;
  void* handle = nullptr;
  if (path.find('/') == std::string::npos) handle = open_handle(join_path(executable_dir(), path));
  // Also reached when the copy beside the executable is missing or fails to load.
  if (!handle) handle = open_handle(path);
  return static_cast<DynLib*>(handle);
}

void* dynlib_symbol(DynLib* lib, const char* name) {
  if (!lib || !name) return nullptr;
  return ::dlsym(lib, name);
}

void dynlib_close(DynLib* lib) {
  if (lib) ::dlclose(lib);
}

std::string dynlib_error() {
  const char* text = ::dlerror();
  return text ? text : "";
}

}  // namespace plat
