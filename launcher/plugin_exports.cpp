// demo's own plug-in interface: an outside tool can bind the executable like any plug-in
// library and find the classes compiled into it.
#include "gldevice/opengl_device.hpp"
#include "sdk/plugin_api.hpp"

namespace {

// The descriptors are static objects; the table is filled on first use.
PluginClass::ClassDescC* class_at(int32_t index) {
  static PluginClass::ClassDescC* const classes[] = {get_opengl_device_desc()};
  return classes[index];
}
constexpr int32_t CLASS_COUNT = 1;

}  // namespace

int32_t get_api_version() { return PLUGIN_API_VERSION; }

PluginClass::ClassDescC* get_classdesc(int32_t index) {
  return index >= 0 && index < CLASS_COUNT ? class_at(index) : nullptr;
}

int32_t get_classdesc_count() { return CLASS_COUNT; }

const char* get_dll_name() { return "demo: the demo player, with its OpenGL device driver"; }
