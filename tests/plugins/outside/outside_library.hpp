#pragma once
// An outside plug-in library mapped from the test's resources, with its initialisers run, and
// the effects its one descriptor makes.
#include <cstdint>

#include "launcher/mem_image.hpp"
#include "platform/resources.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/plugin_api.hpp"

namespace outside {

inline const char* const LIBRARIES[] = {"blurplugin.dll", "plasma.dll", "kvr_scr.dll"};

class MappedLibrary {
 public:
  explicit MappedLibrary(const char* name) {
    const plat::Blob blob = plat::load_resource("DLL", name);
    if (blob.data) module_ = image_map(blob.data, blob.size, 0);
  }
  ~MappedLibrary() { image_free(module_); }
  MappedLibrary(const MappedLibrary&) = delete;
  MappedLibrary& operator=(const MappedLibrary&) = delete;

  void* module() const { return module_; }
  int32_t count() const {
    auto fn = reinterpret_cast<GetClassDescCountFn>(image_get_proc(module_, "get_classdesc_count"));
    return fn ? fn() : -1;
  }
  PluginClass::ClassDescC* desc(int32_t index) const {
    auto fn = reinterpret_cast<GetClassDescFn>(image_get_proc(module_, "get_classdesc"));
    return fn ? fn(index) : nullptr;
  }
  // A new effect of the library's class, or null; the caller releases it before the library
  // goes.
  LayerEffectC* create_effect() const {
    PluginClass::ClassDescC* d = desc(0);
    return d ? static_cast<LayerEffectC*>(d->create()) : nullptr;
  }

 private:
  void* module_ = nullptr;
};

}  // namespace outside
