// The plug-in interface of "blurplugin.dll". It is to carry the blur effect.
#include "sdk/plugin_api.hpp"

int32_t get_api_version() { return PLUGIN_API_VERSION; }

// The library has no classes yet.
PluginClass::ClassDescC* get_classdesc(int32_t) { return nullptr; }

int32_t get_classdesc_count() { return 0; }

const char* get_dll_name() { return "blurplugin.dll: blur effect, by the demo team"; }
