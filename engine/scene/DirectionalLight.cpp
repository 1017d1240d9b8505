/*
 * Computes software diffuse and specular terms for a light with parallel rays, and streams its
 * direction and aiming settings. Both lighting methods turn the direction into the model's space
 * once and then add to the colours of the flagged vertices, so earlier contributions stay in
 * place. Translation and scale play no part in these terms.
 */
#include "engine/scene/DirectionalLight.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(DirectionalLight, Light)

DirectionalLight::DirectionalLight() { AddParam(PARAM_ROLL, &roll); }
DirectionalLight::~DirectionalLight() = default;

void DirectionalLight::SetTargetFromMatrix(const Matrix4& world) {
  AimFromTargetMatrix(world, location, direction, viewAxis, viewFlip, inheritTargetUp, roll);
}

void DirectionalLight::SetFrameFromMatrix(const Matrix4& world) { PlaceFromFrameMatrix(world, location, direction); }

void DirectionalLight::AddDiffuse(const Matrix3& rotation, const Vector3&, float, const Vector3* vertices,
                                  const Vector3* normals, int count, const uint8_t* flags, ColorRGB* colors) const {
  if (!vertices || !normals || !flags || !colors) return;
  // The transpose undoes a pure rotation, so one vector is turned here instead of a normal per
  // vertex.
  Vector3 d = rotation.TransposeTimesVector(direction);
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    // A negative product means the light runs against the normal: -0.5 adds half of intensity
    // times diffuse, while zero or more adds nothing.
    float w = d.Dot(normals[i]);
    if (w < 0.0f) colors[i] += (-w) * intensity * diffuse;
  }
}

void DirectionalLight::AddSpecular(const Matrix3& rotation, const Vector3&, float, const Vector3* vertices,
                                   const Vector3* normals, int count, const uint8_t* flags, const Vector3& eye,
                                   ColorRGB* colors) const {
  if (!vertices || !normals || !flags || !colors) return;
  Vector3 d = rotation.TransposeTimesVector(direction);
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    // Mirrors the direction at the surface: d = (1, -1, 0) with normal (0, 1, 0) gives (1, 1, 0).
    // The formula relies on unit normals.
    Vector3 reflected = d - 2.0f * d.Dot(normals[i]) * normals[i];
    Vector3 toEye = eye - vertices[i];
    float c = toEye.Dot(reflected);
    // Squaring c and dividing by the squared eye distance avoids a square root. The test for c
    // above zero also keeps out a vertex at the eye itself, where the division would be by zero.
    if (c > 0.0f) colors[i] += (c * c / toEye.SquaredLength()) * intensity * specular;
  }
}

void DirectionalLight::Load(Stream& stream, LinkRecord& record) {
  Light::Load(stream, record);
  stream.Read(direction.x);
  stream.Read(direction.y);
  stream.Read(direction.z);
  stream.Read(viewAxis);
  stream.Read(viewFlip);
  stream.Read(inheritTargetUp);
}

void DirectionalLight::Save(Stream& stream) const {
  Light::Save(stream);
  stream.Write(direction.x);
  stream.Write(direction.y);
  stream.Write(direction.z);
  stream.Write(viewAxis);
  stream.Write(viewFlip);
  stream.Write(inheritTargetUp);
}

int DirectionalLight::GetMemoryUsed() const {
  return Light::GetMemoryUsed() - static_cast<int>(sizeof(Light)) + static_cast<int>(sizeof(DirectionalLight));
}

// Three floats and three single-byte fields: 12 + 3.
int DirectionalLight::GetDiskUsed() const { return Light::GetDiskUsed() + 15; }

std::unique_ptr<StringTree> DirectionalLight::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const DirectionalLight&>(o).DirectionalLight::GetStringTree(true); },
        DirectionalLight::TYPE);
  bool target = m_type == LT_TARGET;
  auto tree = std::make_unique<StringTree>(target ? 5 : 2, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(DirectionalLight::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatVector3(direction.x, direction.y, direction.z, "direction ="));
  if (target) SetAimLines(*tree, 2, viewAxis, viewFlip, inheritTargetUp);
  tree->SetChild(0, Light::GetStringTree(false));
  return tree;
}
