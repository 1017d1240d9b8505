// The plug-in interface of "kvr_scr.dll": one class, the text scroller.
#include "plugins/outside/kvr_scr/scroller_effect.hpp"
#include "sdk/plugin_api.hpp"

namespace {

OutsideEffectDescT<ScrollerEffectC> scroller_desc;

}  // namespace

int32_t get_api_version() { return PLUGIN_API_VERSION; }

PluginClass::ClassDescC* get_classdesc(int32_t index) {
  return index == 0 ? &scroller_desc : nullptr;
}

int32_t get_classdesc_count() { return 1; }

const char* get_dll_name() { return "kvr_scr.dll: text-scroller effect, by the demo team"; }
