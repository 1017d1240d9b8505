// The plug-in interface less the one function named by LACKS_<function>.
#include "sdk/plugin_api.hpp"
#include "tests/player/registry_fixtures/fixture_class.hpp"

namespace {
FixtureDescC g_only(ClassUidC(0x54, 1), "Lacking");
}  // namespace

#ifndef LACKS_VERSION
int32_t get_api_version() { return PLUGIN_API_VERSION; }
#endif
#ifndef LACKS_CLASSDESC
PluginClass::ClassDescC* get_classdesc(int32_t index) { return index == 0 ? &g_only : nullptr; }
#endif
#ifndef LACKS_COUNT
int32_t get_classdesc_count() { return 1; }
#endif
#ifndef LACKS_NAME
const char* get_dll_name() { return "lacking"; }
#endif
