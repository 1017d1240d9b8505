// The plug-in interface of "kvr_ps.dll": one class, the particle-system effect.
#include "ParticleSystem/particle_system_effect.hpp"
#include "sdk/plugin_api.hpp"

namespace {
ParticleSystemDescC descriptor;
}  // namespace

int32_t get_api_version() { return PLUGIN_API_VERSION; }

PluginClass::ClassDescC* get_classdesc(int32_t index) { return index == 0 ? &descriptor : nullptr; }

int32_t get_classdesc_count() { return 1; }

const char* get_dll_name() {
  return "ParticleSystem.dll - Particle System, made by the demo team";
}
