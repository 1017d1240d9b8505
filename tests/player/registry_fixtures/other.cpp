// Plain-name exports; its one class has the identifier of "Plain first".
#include "sdk/plugin_api.hpp"
#include "tests/player/registry_fixtures/fixture_class.hpp"

namespace {
FixtureDescC g_first(FIXTURE_SHARED_UID, "Other first");
}  // namespace

int32_t get_api_version() { return PLUGIN_API_VERSION; }
PluginClass::ClassDescC* get_classdesc(int32_t index) { return index == 0 ? &g_first : nullptr; }
int32_t get_classdesc_count() { return 1; }
const char* get_dll_name() { return "other"; }
