#pragma once
// A point light that shines in a cone about its direction.

#include "engine/scene/PointLight.hpp"

class SpotLight : public PointLight {
  ENGINE_DECLARE_CLASS

 public:
  enum : int32_t { PARAM_ROLL = 1774, PARAM_ANGLE = 1775, PARAM_EXPONENT = 1776 };

  SpotLight();
  ~SpotLight() override;

  int32_t GetLightType() const override { return KIND_SPOT; }
  void SetTargetFromMatrix(const Matrix4& world) override;
  void AimAtTarget() override { direction = m_targetLocation - location; }
  void UpdateTargetDistance() override { m_targetDistance = (m_targetLocation - location).Length(); }
  void SetFrameFromMatrix(const Matrix4& world) override;
  // A spot light adds no software terms.
  void AddDiffuse(const Matrix3&, const Vector3&, float, const Vector3*, const Vector3*, int, const uint8_t*,
                  ColorRGB*) const override {}
  void AddSpecular(const Matrix3&, const Vector3&, float, const Vector3*, const Vector3*, int, const uint8_t*,
                   const Vector3&, ColorRGB*) const override {}

  // Stream part after the PointLight part: direction, angle, exponent, view axis, view
  // flip, inherit target's up vector (23 bytes). Roll is not stored.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  void SetAngle(float degrees) { angle = degrees; }

  Vector3 direction{0.0f, 0.0f, -1.0f};
  float angle = 90.0f;  // degrees
  float exponent = 0.0f;
  uint8_t viewAxis = 2;
  bool viewFlip = false;
  bool inheritTargetUp = false;
  float roll = 0.0f;  // degrees about the aiming axis
};
