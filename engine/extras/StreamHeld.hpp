#pragma once
// The plain (uncounted) links of the solver's and the skin's records: a loaded link must
// name an object that something else keeps alive. An object that no top-level object of the
// load reaches through counted links dies when the load ends, so such a link is dropped
// after the link pass, while the stream still holds its top-level list (Link remembers the
// stream, CheckBackPointers asks it).

#include <unordered_set>
#include <vector>

#include "engine/core/Stream.hpp"

namespace extras {

// Every object reached from the stream's top-level objects through counted links.
inline std::unordered_set<const Object*> ReachedFromTopLevel(const Stream& stream) {
  std::unordered_set<const Object*> seen;
  std::vector<Object*> pending;
  std::vector<Object*> links;
  for (int i = 0; i < stream.GetObjectCount(); ++i)
    if (Object* top = stream.GetObjectAt(i); top && seen.insert(top).second) pending.push_back(top);
  while (!pending.empty()) {
    Object* at = pending.back();
    pending.pop_back();
    links.clear();
    at->GetCountedLinks(links);
    for (Object* link : links)
      if (link && seen.insert(link).second) pending.push_back(link);
  }
  return seen;
}

// Clears `link` when it names an object the load does not keep alive.
template <class T>
void KeepIfHeld(const std::unordered_set<const Object*>& held, T*& link) {
  if (link && !held.count(link)) link = nullptr;
}

}  // namespace extras
