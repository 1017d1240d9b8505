// The plug-in interface of "plasma.dll": the plasma effect and the effect-file importer.
#include "plugins/outside/plasma/effect_importer.hpp"
#include "plugins/outside/plasma/plasma_effect.hpp"
#include "sdk/plugin_api.hpp"

namespace {

OutsideEffectDescT<PlasmaEffectC> plasma_desc;

const char* const effect_extensions[] = {"cgfx"};
PluginClass::ClassDescT<EffectImportC> effect_desc({.type = CLASS_TYPE_IMPORTER,
                                                    .uid = EffectImportC::UID,
                                                    .kind = CLASS_KIND_CGFX,
                                                    .name = EffectImportC::NAME,
                                                    .description = EffectImportC::DESCRIPTION,
                                                    .extensions = effect_extensions,
                                                    .required_device_count = 1});

}  // namespace

int32_t get_api_version() { return PLUGIN_API_VERSION; }

// Both descriptors are file-level statics, so the returned pointers last as long as the module
// stays loaded and the caller must not delete them. Index 0 is the plasma effect and 1 the
// importer; any other index, negative ones included, gives null.
PluginClass::ClassDescC* get_classdesc(int32_t index) {
  switch (index) {
    case 0: return &plasma_desc;
    case 1: return &effect_desc;
    default: return nullptr;
  }
}

// Has to match the cases of get_classdesc: a new descriptor needs both a case there and a higher
// count here.
int32_t get_classdesc_count() { return 2; }

const char* get_dll_name() { return "plasma.dll: plasma effect and effect-file importer, by the demo team"; }
