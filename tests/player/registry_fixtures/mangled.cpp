// The four functions under their C++ names. mangled_plain.cpp adds a plain-name version
// function with a refused value, which the registry must not prefer.
#include <cstdint>

#include "tests/player/registry_fixtures/fixture_class.hpp"

namespace {
FixtureDescC g_only(FIXTURE_MANGLED_UID, "Mangled");
}  // namespace

#define EXPORTED __attribute__((visibility("default")))

EXPORTED int32_t get_api_version() { return 7; }
EXPORTED PluginClass::ClassDescC* get_classdesc(int32_t index) {
  return index == 0 ? &g_only : nullptr;
}
EXPORTED int32_t get_classdesc_count() { return 1; }
EXPORTED const char* get_dll_name() { return "mangled"; }
