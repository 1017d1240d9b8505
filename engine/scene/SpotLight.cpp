/*
 * Adds a cone to a point light: a direction, an angle, an exponent and the settings for aiming at
 * a target. The matrix setters pass these fields by name to the aiming helpers, while the
 * constructor registers angle, exponent and roll as parameters. Load, Save and GetDiskUsed
 * describe one stream layout and must change together.
 */
#include "engine/scene/SpotLight.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(SpotLight, PointLight)

SpotLight::SpotLight() {
  AddParam(PARAM_ANGLE, &angle);
  AddParam(PARAM_EXPONENT, &exponent);
  AddParam(PARAM_ROLL, &roll);
}

SpotLight::~SpotLight() = default;

void SpotLight::SetTargetFromMatrix(const Matrix4& world) {
  AimFromTargetMatrix(world, location, direction, viewAxis, viewFlip, inheritTargetUp, roll);
}

void SpotLight::SetFrameFromMatrix(const Matrix4& world) { PlaceFromFrameMatrix(world, location, direction); }

void SpotLight::Load(Stream& stream, LinkRecord& record) {
  // The base part comes first, and the reads below must follow the order and types of the writes
  // in Save, or every later value in the stream shifts.
  PointLight::Load(stream, record);
  stream.Read(direction.x);
  stream.Read(direction.y);
  stream.Read(direction.z);
  stream.Read(angle);
  stream.Read(exponent);
  stream.Read(viewAxis);
  stream.Read(viewFlip);
  stream.Read(inheritTargetUp);
}

void SpotLight::Save(Stream& stream) const {
  PointLight::Save(stream);
  stream.Write(direction.x);
  stream.Write(direction.y);
  stream.Write(direction.z);
  stream.Write(angle);
  stream.Write(exponent);
  stream.Write(viewAxis);
  stream.Write(viewFlip);
  stream.Write(inheritTargetUp);
}

int SpotLight::GetMemoryUsed() const {
  // The base count already includes sizeof(PointLight), so that is swapped for the full object
  // size to avoid counting the base fields twice.
  return PointLight::GetMemoryUsed() - static_cast<int>(sizeof(PointLight)) + static_cast<int>(sizeof(SpotLight));
}

// Five floats (three for direction, then angle and exponent) take 20 bytes, and the view axis and
// two flags take one each: 20 + 3 = 23.
int SpotLight::GetDiskUsed() const { return PointLight::GetDiskUsed() + 23; }

std::unique_ptr<StringTree> SpotLight::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const SpotLight&>(o).SpotLight::GetStringTree(true); },
        SpotLight::TYPE);
  bool target = m_type == LT_TARGET;
  auto tree = std::make_unique<StringTree>(target ? 7 : 4, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(SpotLight::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatVector3(direction.x, direction.y, direction.z, "direction ="));
  tree->SetString(2, StringTree::FormatFloat(angle, "angle ="));
  tree->SetString(3, StringTree::FormatFloat(exponent, "exponent ="));
  if (target) SetAimLines(*tree, 4, viewAxis, viewFlip, inheritTargetUp);
  tree->SetChild(0, PointLight::GetStringTree(false));
  return tree;
}
