/*
 * Fills in Light's interface for a light that has nothing to aim: the calls that set its target or
 * frame leave it unchanged, and the diffuse and specular calls contribute nothing.
 */
#pragma once
// A light without position or direction: only its ambient colour counts.

#include "engine/scene/Light.hpp"

class AmbientLight : public Light {
  ENGINE_DECLARE_CLASS

 public:
  AmbientLight();
  ~AmbientLight() override;

  int32_t GetLightType() const override { return KIND_AMBIENT; }
  void SetTargetFromMatrix(const Matrix4& world) override;
  void AimAtTarget() override {}
  // Reset to zero on each update, as there is no position to measure from.
  void UpdateTargetDistance() override { m_targetDistance = 0.0f; }
  void SetFrameFromMatrix(const Matrix4&) override {}
  // Leaves the colour array untouched, so what other lights have summed there survives.
  void AddDiffuse(const Matrix3&, const Vector3&, float, const Vector3*, const Vector3*, int, const uint8_t*,
                  ColorRGB*) const override {}
  void AddSpecular(const Matrix3&, const Vector3&, float, const Vector3*, const Vector3*, int, const uint8_t*,
                   const Vector3&, ColorRGB*) const override {}

  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
};
