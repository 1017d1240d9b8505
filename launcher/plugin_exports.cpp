// demo's own plug-in interface: an outside tool can bind the executable like any plug-in
// library and find the classes compiled into it.
#include "sdk/plugin_api.hpp"

namespace {

PluginClass::ClassDescC* const CLASSES[] = {
    nullptr,  // the OpenGL device driver's descriptor, once the driver is built
};
constexpr int32_t CLASS_COUNT = sizeof CLASSES / sizeof CLASSES[0];

}  // namespace

int32_t get_api_version() { return PLUGIN_API_VERSION; }

PluginClass::ClassDescC* get_classdesc(int32_t index) {
  return index >= 0 && index < CLASS_COUNT ? CLASSES[index] : nullptr;
}

int32_t get_classdesc_count() { return CLASS_COUNT; }

const char* get_dll_name() { return "demo: the demo player, with its OpenGL device driver"; }
