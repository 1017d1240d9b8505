#pragma once
// The class factory map: stream name ("Qel" + class name) -> the class's creators. Every
// engine class enters itself from a static initialiser of its own source file (see the
// ENGINE_IMPLEMENT_* macros in engine/core/Object.hpp); the stream looks names up when it
// reads a record. The map is created by the first registration and destroyed at exit.

#include <map>
#include <string>
#include <string_view>

class Object;
class Stream;

struct FactoryEntry {
  // Creates the object, its link record, and lets it load itself; null for abstract classes.
  Object* (*streamFactory)(Stream& stream) = nullptr;
  // Creates a default-constructed object; null for every class but the effect states.
  Object* (*createEmpty)() = nullptr;
};

namespace FactoryMap {

using Map = std::map<std::string, FactoryEntry, std::less<>>;

// Inserts or overwrites the entry under `name`, creating the map first when there is none.
void Register(const char* name, const FactoryEntry& entry);
// The entry under exactly `name`, null when it is no key.
const FactoryEntry* Find(std::string_view name);
// The map itself; null before the first registration and after exit.
const Map* Get();

}  // namespace FactoryMap
