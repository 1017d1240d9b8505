/*
 * Draws the owner mesh's indexed triangles with a single glDrawElements call. The work sits in a
 * free function, so that other effects can issue the same draw; the effect's Draw merely passes
 * its owner on and reports success whether or not anything was drawn.
 */
#include "engine/effects/EffectModel.hpp"

#include <GL/gl.h>

#include "engine/core/StringTree.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/TriMesh.hpp"

ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(EffectModel, EffectState)

EffectModel::EffectModel() = default;
EffectModel::~EffectModel() = default;

bool DrawMeshTriangles(Spatial* owner) {
  auto* mesh = owner ? static_cast<TriMesh*>(owner->CastTo(TriMesh::TYPE)) : nullptr;
  // A mesh whose counts or indices do not fit its arrays is not drawable: drawing it would
  // read past the index container or the vertex arrays.
  if (!mesh || !mesh->IsDrawable() || mesh->GetTriangleQuantity() <= 0) return false;
  SmartIntDataContainer* indices = mesh->GetIndices();
  if (!indices) return false;
  const int32_t type = mesh->GetPrimitiveType();
  const GLsizei quantity = mesh->GetTriangleQuantity();
  // OpenGL reads the pointer argument as an offset while an index buffer is bound, so the binding
  // must match GetDrawPointer at the call.
  indices->BindBuffer();
  // Four triangles take 12 indices as a list but 6 as a strip, where each one after the first adds
  // a single index.
  if (type == TriMesh::TRIANGLES)
    glDrawElements(GL_TRIANGLES, 3 * quantity, GL_UNSIGNED_INT, indices->GetDrawPointer());
  else if (type == TriMesh::TRIANGLE_STRIP)
    glDrawElements(GL_TRIANGLE_STRIP, quantity + 2, GL_UNSIGNED_INT, indices->GetDrawPointer());
  indices->UnbindBuffer();
  return type == TriMesh::TRIANGLES || type == TriMesh::TRIANGLE_STRIP;
}

bool EffectModel::Draw() {
  DrawMeshTriangles(GetOwner());
  return true;
}

// The collapsed form defers to a callback that builds this class's level, with the base state as
// its only child.
std::unique_ptr<StringTree> EffectModel::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const EffectModel&>(o).EffectModel::GetStringTree(true); },
        EffectModel::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(EffectModel::TYPE, GetName()));
  tree->SetChild(0, EffectState::GetStringTree(false));
  return tree;
}

int EffectModel::GetMemoryUsed() const {
  return EffectState::GetMemoryUsed() - static_cast<int>(sizeof(EffectState)) + static_cast<int>(sizeof(EffectModel));
}
