#pragma once
// A scene part that a multi-pass node draws itself: a counted reference whose force-cull
// flag the node keeps set, so that the ordinary traversal skips the part wherever else it
// hangs, with the flag the part had before the node took it.

#include <cstdint>

#include "engine/core/SmartPointer.hpp"
#include "engine/scene/SphereOps.hpp"
#include "engine/scene/Spatial.hpp"

template <class T>
class HiddenPart {
 public:
  // Stores the part, saves its flag and sets it.
  void Take(T* part) {
    m_part = part;
    if (part) {
      savedCull = part->forceCull ? 1 : 0;
      part->forceCull = true;
    }
  }
  // The flag as it was, for the length of the node's own draw or for good.
  void Restore() const {
    if (m_part) m_part->forceCull = savedCull != 0;
  }
  void Hide() const {
    if (m_part) m_part->forceCull = true;
  }
  // Restores the flag and drops the reference.
  void Release() {
    Restore();
    m_part = nullptr;
  }
  T* Get() const { return m_part; }

  uint8_t savedCull = 0;

 private:
  SmartPointer<T> m_part;
};

// The bound of a node drawn from two parts: the merge of the parts' bounds, the one there is,
// or `bound` as it was when neither is there.
inline void MergePartBounds(const Spatial* a, const Spatial* b, Sphere& bound) {
  if (a && b) {
    bound = a->nodeBound;
    SphereMerge(b->nodeBound, bound);
  } else if (a || b) {
    bound = (a ? a : b)->nodeBound;
  }
}
