#pragma once
// A light from a direction, infinitely far away. It keeps a location for aiming and for
// the software terms, which the light node sets and the stream does not store.

#include "engine/scene/Light.hpp"

class DirectionalLight : public Light {
  ENGINE_DECLARE_CLASS

 public:
  enum : int32_t { PARAM_ROLL = 1724 };

  DirectionalLight();
  ~DirectionalLight() override;

  int32_t GetLightType() const override { return KIND_DIRECTIONAL; }
  void SetTargetFromMatrix(const Matrix4& world) override;
  void AimAtTarget() override { direction = m_targetLocation - location; }
  void UpdateTargetDistance() override { m_targetDistance = (m_targetLocation - location).Length(); }
  void SetFrameFromMatrix(const Matrix4& world) override;
  void AddDiffuse(const Matrix3& rotation, const Vector3& translation, float scale, const Vector3* vertices,
                  const Vector3* normals, int count, const uint8_t* flags, ColorRGB* colors) const override;
  void AddSpecular(const Matrix3& rotation, const Vector3& translation, float scale, const Vector3* vertices,
                   const Vector3* normals, int count, const uint8_t* flags, const Vector3& eye,
                   ColorRGB* colors) const override;

  // Stream part after the Light part: direction, view axis, view flip, inherit target's up
  // vector (15 bytes). Location and roll are not stored.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  Vector3 location;
  Vector3 direction = Vector3::UNIT_Z;
  uint8_t viewAxis = 2;
  bool viewFlip = false;
  bool inheritTargetUp = false;
  float roll = 0.0f;  // degrees about the aiming axis
};
