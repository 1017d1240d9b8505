/*
 * Opens a plug-in library through the platform loader, resolves its four entry points into typed
 * function pointers and forwards calls to them. The pointers are usable only from a successful
 * load until the next unload, which closes the library and clears them together. Loading again
 * gives up the library already held, even if the new one fails to open.
 */
#include "player/plugin_dll.hpp"

#include "platform/debug.hpp"

namespace {

// The slot is written even when both lookups fail, so a false result leaves it null.
template <typename F>
bool bind(plat::DynLib* module, const char* mangled, const char* plain, F& slot) {
  void* p = plat::dynlib_symbol(module, mangled);
  if (!p) p = plat::dynlib_symbol(module, plain);
  slot = reinterpret_cast<F>(p);
  return p != nullptr;
}

}  // namespace

PluginDllC::~PluginDllC() { unload(); }

void PluginDllC::unload() {
  plat::dynlib_close(module_);
  module_ = nullptr;
  count_ = nullptr;
  classdesc_ = nullptr;
  version_ = nullptr;
  name_ = nullptr;
}

bool PluginDllC::load(const std::string& file_name) {
  unload();
  module_ = plat::dynlib_open(file_name);
  if (!module_) return false;
  const char* missing = nullptr;
  if (!bind(module_, "_Z19get_classdesc_countv", "get_classdesc_count", count_))
    missing = "DLL_IFACE: class_desc_count failed\n";
  else if (!bind(module_, "_Z15get_api_versionv", "get_api_version", version_))
    missing = "DLL_IFACE: class_api_version failed\n";
  else if (!bind(module_, "_Z12get_dll_namev", "get_dll_name", name_))
    missing = "DLL_IFACE: class_dll_name failed\n";
  else if (!bind(module_, "_Z13get_classdesci", "get_classdesc", classdesc_))
    missing = "DLL_IFACE: class_classdesc failed\n";
  if (!missing) return true;
  // Also clears the pointers bound before the failing one, so the getters answer 0 or null
  // afterwards.
  unload();
  plat::debug_out(missing);
  return false;
}

int32_t PluginDllC::get_classdesc_count() { return count_ ? count_() : 0; }

PluginClass::ClassDescC* PluginDllC::get_classdesc(int32_t index) {
  return classdesc_ ? classdesc_(index) : nullptr;
}

int32_t PluginDllC::get_api_version() { return version_ ? version_() : 0; }
