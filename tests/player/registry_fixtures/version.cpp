// Interface version 1.7, which the registry refuses.
#include "sdk/plugin_api.hpp"
#include "tests/player/registry_fixtures/fixture_class.hpp"

namespace {
FixtureDescC g_only(ClassUidC(0x53, 1), "Wrong version");
}  // namespace

// The other three functions answer normally and the one descriptor is valid, so a refusal can come
// from this value alone.
int32_t get_api_version() { return 0x00010007; }
PluginClass::ClassDescC* get_classdesc(int32_t index) { return index == 0 ? &g_only : nullptr; }
int32_t get_classdesc_count() { return 1; }
const char* get_dll_name() { return "version"; }
