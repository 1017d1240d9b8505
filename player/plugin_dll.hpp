#pragma once
// One plug-in library bound through the system loader, with the four interface functions.
#include <cstdint>
#include <string>

#include "platform/dynlib.hpp"
#include "sdk/plugin_api.hpp"

class PluginDllC {
 public:
  PluginDllC() = default;
  PluginDllC(const PluginDllC&) = delete;
  PluginDllC& operator=(const PluginDllC&) = delete;
  // Frees the library if it is loaded.
  virtual ~PluginDllC();

  // Opens the library and binds the four functions, each by its C++ (mangled) name first and
  // then by its plain name. A library lacking one is freed again, with a debugger line naming
  // the first function missing; false.
  bool load(const std::string& file_name);

  // The bound functions; 0 or null while nothing is loaded.
  int32_t get_classdesc_count();
  PluginClass::ClassDescC* get_classdesc(int32_t index);
  int32_t get_api_version();

 private:
  void unload();

  plat::DynLib* module_ = nullptr;
  GetClassDescCountFn count_ = nullptr;
  GetClassDescFn classdesc_ = nullptr;
  GetApiVersionFn version_ = nullptr;
  GetDllNameFn name_ = nullptr;
};
