// The plug-in interface of "blurplugin.dll": one class, the blur effect.
#include "plugins/outside/blurplugin/blur_effect.hpp"
#include "sdk/plugin_api.hpp"

namespace {

OutsideEffectDescT<BlurEffectC> blur_desc;

}  // namespace

int32_t get_api_version() { return PLUGIN_API_VERSION; }

PluginClass::ClassDescC* get_classdesc(int32_t index) {
  return index == 0 ? &blur_desc : nullptr;
}

int32_t get_classdesc_count() { return 1; }

const char* get_dll_name() { return "blurplugin.dll: blur effect, by the demo team"; }
