// Plain-name exports, three descriptors with a gap at index 1.
#include "sdk/plugin_api.hpp"
#include "tests/player/registry_fixtures/fixture_class.hpp"

namespace {
FixtureDescC g_first(FIXTURE_SHARED_UID, "Plain first");
FixtureDescC g_third(FIXTURE_PLAIN_THIRD_UID, "Plain third");
}  // namespace

int32_t get_api_version() { return PLUGIN_API_VERSION; }
PluginClass::ClassDescC* get_classdesc(int32_t index) {
  if (index == 0) return &g_first;
  if (index == 2) return &g_third;
  return nullptr;
}
// The count includes the null slot at index 1; a count of 2 would end a caller's loop before index
// 2 and lose g_third.
int32_t get_classdesc_count() { return 3; }
const char* get_dll_name() { return "plain"; }
