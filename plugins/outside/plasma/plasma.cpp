// The plug-in interface of "plasma.dll": one class, the plasma effect.
#include "plugins/outside/plasma/plasma_effect.hpp"
#include "sdk/plugin_api.hpp"

namespace {

OutsideEffectDescT<PlasmaEffectC> plasma_desc;

}  // namespace

int32_t get_api_version() { return PLUGIN_API_VERSION; }

PluginClass::ClassDescC* get_classdesc(int32_t index) {
  return index == 0 ? &plasma_desc : nullptr;
}

int32_t get_classdesc_count() { return 1; }

const char* get_dll_name() { return "plasma.dll: plasma effect, by the demo team"; }
