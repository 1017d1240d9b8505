/*
 * Registration and lookup share one heap map, reached through a pointer that lookups test for
 * null.
 */
#include "engine/core/FactoryMap.hpp"

#include <cstdlib>

namespace {

// Constant-initialised, so already null when another file's static initialiser calls Register.
FactoryMap::Map* g_factoryMap = nullptr;

void DestroyFactoryMap() {
  delete g_factoryMap;
  g_factoryMap = nullptr;
}

}  // namespace

namespace FactoryMap {

void Register(const char* name, const FactoryEntry& entry) {
  if (g_factoryMap == nullptr) {
    g_factoryMap = new Map;
    std::atexit(DestroyFactoryMap);
  }
  (*g_factoryMap)[name] = entry;
}

const FactoryEntry* Find(std::string_view name) {
  if (g_factoryMap == nullptr) return nullptr;
  // The transparent std::less<> compares the view directly, building no std::string.
  auto it = g_factoryMap->find(name);
  return it == g_factoryMap->end() ? nullptr : &it->second;
}

const Map* Get() { return g_factoryMap; }

}  // namespace FactoryMap
