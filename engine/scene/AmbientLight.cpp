/*
 * Gives the ambient light its type record, an empty response to a target matrix, and a string tree
 * that nests Light's.
 */
#include "engine/scene/AmbientLight.hpp"

#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(AmbientLight, Light)

AmbientLight::AmbientLight() = default;
AmbientLight::~AmbientLight() = default;

void AmbientLight::SetTargetFromMatrix(const Matrix4&) {}

std::unique_ptr<StringTree> AmbientLight::GetStringTree(bool expand) const {
  // The qualified call in the callback bypasses virtual dispatch, so a derived object still yields
  // this class's level here.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const AmbientLight&>(o).AmbientLight::GetStringTree(true); },
        AmbientLight::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(AmbientLight::TYPE, GetName()));
  tree->SetChild(0, Light::GetStringTree(false));
  return tree;
}
