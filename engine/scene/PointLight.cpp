/*
 * Computes per-vertex light from a single location, adding diffuse and specular terms to the
 * caller's colours, and streams that location. Both lighting methods first bring the location into
 * the model's space with ToModelSpace, so vertices and normals are used untransformed.
 */
#include "engine/scene/PointLight.hpp"

#include <cmath>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(PointLight, Light)

PointLight::PointLight() = default;
PointLight::~PointLight() = default;

void PointLight::SetTargetFromMatrix(const Matrix4& world) {
  m_targetLocation = {world(0, 3), world(1, 3), world(2, 3)};
}

void PointLight::SetFrameFromMatrix(const Matrix4& world) { location = {world(0, 3), world(1, 3), world(2, 3)}; }

Vector3 PointLight::ToModelSpace(const Vector3& location, const Matrix3& rotation, const Vector3& translation,
                                 float scale) {
  // The transpose serves as the inverse, which holds for a pure rotation. With no rotation,
  // translation (4, 0, 0) and scale 2, location (10, 0, 0) becomes (3, 0, 0). The scale must not
  // be zero.
  return rotation.TransposeTimesVector(location - translation) * (1.0f / scale);
}

void PointLight::AddDiffuse(const Matrix3& rotation, const Vector3& translation, float scale, const Vector3* vertices,
                            const Vector3* normals, int count, const uint8_t* flags, ColorRGB* colors) const {
  if (!vertices || !normals || !flags || !colors) return;
  Vector3 p = ToModelSpace(location, rotation, translation, scale);
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    Vector3 toLight = p - vertices[i];
    float w = normals[i].Dot(toLight);
    // For a unit normal the division gives the cosine: normal (0, 0, 1) and toLight (0, 3, 4) give
    // 4 / 5 = 0.8. A positive w also rules out a zero length.
    if (w > 0.0f) colors[i] += (w / toLight.Length()) * intensity * diffuse;
  }
}

void PointLight::AddSpecular(const Matrix3& rotation, const Vector3& translation, float scale,
                             const Vector3* vertices, const Vector3* normals, int count, const uint8_t* flags,
                             const Vector3& eye, ColorRGB* colors) const {
  if (!vertices || !normals || !flags || !colors) return;
  Vector3 p = ToModelSpace(location, rotation, translation, scale);
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    Vector3 l = p - vertices[i];
    // Mirrors l about the normal, which must have unit length: (0, 3, 4) about (0, 0, 1) becomes
    // (0, -3, 4).
    Vector3 reflected = 2.0f * normals[i].Dot(l) * normals[i] - l;
    // The eye has to be given in model space, since the vertices are.
    Vector3 toEye = eye - vertices[i];
    float c = reflected.Dot(toEye);
    // A positive c means that neither vector is zero, so the root can be divided by. The cosine is
    // used without an exponent.
    if (c > 0.0f)
      colors[i] += c / std::sqrt(toEye.SquaredLength() * reflected.SquaredLength()) * intensity * specular;
  }
}

void PointLight::Load(Stream& stream, LinkRecord& record) {
  Light::Load(stream, record);
  stream.Read(location.x);
  stream.Read(location.y);
  stream.Read(location.z);
}

void PointLight::Save(Stream& stream) const {
  Light::Save(stream);
  stream.Write(location.x);
  stream.Write(location.y);
  stream.Write(location.z);
}

int PointLight::GetMemoryUsed() const {
  return Light::GetMemoryUsed() - static_cast<int>(sizeof(Light)) + static_cast<int>(sizeof(PointLight));
}

int PointLight::GetDiskUsed() const { return Light::GetDiskUsed() + 12; }

std::unique_ptr<StringTree> PointLight::GetStringTree(bool expand) const {
  // The qualified call in the callback bypasses virtual dispatch, so an object of a derived class
  // still yields just this class's part here.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const PointLight&>(o).PointLight::GetStringTree(true); },
        PointLight::TYPE);
  auto tree = std::make_unique<StringTree>(2, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(PointLight::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatVector3(location.x, location.y, location.z, "location ="));
  tree->SetChild(0, Light::GetStringTree(false));
  return tree;
}
