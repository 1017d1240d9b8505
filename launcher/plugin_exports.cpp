// demo's own plug-in interface: an outside tool can bind the executable like any plug-in
// library and find the classes compiled into it.
#include "gldevice/gldevice_classes.hpp"
#include "sdk/plugin_api.hpp"

namespace {

// The descriptors are static objects; the table is filled on first use.
const std::vector<PluginClass::ClassDescC*>& classes() {
  static const std::vector<PluginClass::ClassDescC*> table = gldevice_classes();
  return table;
}

}  // namespace

int32_t get_api_version() { return PLUGIN_API_VERSION; }

PluginClass::ClassDescC* get_classdesc(int32_t index) {
  return index >= 0 && size_t(index) < classes().size() ? classes()[size_t(index)] : nullptr;
}

int32_t get_classdesc_count() { return int32_t(classes().size()); }

const char* get_dll_name() { return "demo: the demo player, with its OpenGL device driver"; }
