#pragma once
// A light at a location that shines in every direction.

#include "engine/scene/Light.hpp"

class PointLight : public Light {
  ENGINE_DECLARE_CLASS

 public:
  PointLight();
  ~PointLight() override;

  int32_t GetLightType() const override { return KIND_POINT; }
  void SetTargetFromMatrix(const Matrix4& world) override;
  void AimAtTarget() override {}
  void UpdateTargetDistance() override { m_targetDistance = 0.0f; }
  // The location is column 3 of the light node's world matrix.
  void SetFrameFromMatrix(const Matrix4& world) override;
  void AddDiffuse(const Matrix3& rotation, const Vector3& translation, float scale, const Vector3* vertices,
                  const Vector3* normals, int count, const uint8_t* flags, ColorRGB* colors) const override;
  void AddSpecular(const Matrix3& rotation, const Vector3& translation, float scale, const Vector3* vertices,
                   const Vector3* normals, int count, const uint8_t* flags, const Vector3& eye,
                   ColorRGB* colors) const override;

  // Stream part after the Light part: location (12 bytes).
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  // The location in the model space of a model with rotation R, translation t and scale s:
  // (1/s)·Rᵀ·(location − t).
  static Vector3 ToModelSpace(const Vector3& location, const Matrix3& rotation, const Vector3& translation,
                              float scale);

  Vector3 location;
};
