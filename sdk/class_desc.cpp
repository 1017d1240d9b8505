#include "sdk/class_desc.hpp"

namespace PluginClass {

ClassDescC::~ClassDescC() = default;

const char* ClassDescC::extension_at(const char* const* extensions, int32_t count,
                                     int32_t index) {
  if (!extensions || index < 0 || index >= count) return nullptr;
  return extensions[index];
}

const ClassUidC& ClassDescC::opengl_device_at(int32_t required_count, int32_t index) {
  return (index == 0 && required_count > 0) ? CLASS_UID_OPENGL_DEVICE : CLASS_UID_NULL;
}

}  // namespace PluginClass
