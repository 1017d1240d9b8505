#pragma once
// The plain (uncounted) links of the solver's and the skin's records: a loaded link must
// name an object that something else keeps alive. An object that no top-level object of the
// load reaches through counted links dies when the load ends, so such a link is dropped
// after the link pass, while the stream still holds its top-level list (Link remembers the
// stream, CheckBackPointers asks it).

#include <optional>
#include <unordered_set>
#include <vector>

#include "engine/core/Stream.hpp"
#include "engine/scene/Spatial.hpp"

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

// Answers, for the spatials of one load, whether the load keeps them alive: a spatial whose
// topmost ancestor is a top-level object is (its parents hold it); any other one is looked
// up in the set of objects the top-level objects reach, walked once when first needed.
class HeldCheck {
 public:
  explicit HeldCheck(const Stream& stream) : m_stream(stream) {}

  bool Holds(const Spatial* spatial) {
    if (!spatial) return false;
    const Spatial* root = spatial;
    while (root->GetParent()) root = root->GetParent();
    if (m_stream.IsTopLevel(root)) return true;
    if (!m_reached) m_reached = ReachedFromTopLevel(m_stream);
    return m_reached->count(spatial) != 0;
  }
  // Clears `link` when it names a spatial the load does not keep alive.
  void Keep(Spatial*& link) {
    if (link && !Holds(link)) link = nullptr;
  }

 private:
  const Stream& m_stream;
  std::optional<std::unordered_set<const Object*>> m_reached;
};

}  // namespace extras
