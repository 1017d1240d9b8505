#pragma once
// The effect that draws the triangles of the mesh it hangs on: a mesh shows its surface only
// through such an effect. The renderer has bound the mesh's arrays, world matrix and render
// states before it calls the effect; the effect binds the mesh's index container, issues one
// draw of the triangle list or strip, and changes no other state.

#include "engine/scene/EffectState.hpp"

// The draw of the mesh's triangles that every effect drawing them calls: nothing without an
// owner that is a drawable mesh with triangles of a list or a strip; true when it drew.
bool DrawMeshTriangles(Spatial* owner);

class EffectModel : public EffectState {
  ENGINE_DECLARE_CLASS

 public:
  EffectModel();
  ~EffectModel() override;

  int GetEffectType() const override { return 0; }
  // Nothing without a drawable owner mesh that has triangles of a list or a strip; true.
  bool Draw() override;

  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
};
