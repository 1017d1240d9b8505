#pragma once
// What every light has: colours, attenuation, intensity, switches and, for lights that aim
// at a target node, the target's position. AmbientLight, PointLight, DirectionalLight and
// SpotLight derive from it; a light node places a light from its world matrix each update
// and a target node gives an aimed light the point it looks at.

#include <cstdint>

#include "engine/core/ColorRGB.hpp"
#include "engine/core/Matrix3.hpp"
#include "engine/core/Matrix4.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Vector3.hpp"

class Light : public Object {
  ENGINE_DECLARE_CLASS

 public:
  enum AimType : int32_t { LT_FREE = 0, LT_TARGET = 1 };
  enum Kind : int32_t { KIND_AMBIENT = 0, KIND_DIRECTIONAL = 1, KIND_POINT = 2, KIND_SPOT = 3 };
  enum : int32_t {
    PARAM_AMBIENT = 1124,
    PARAM_DIFFUSE = 1125,
    PARAM_SPECULAR = 1126,
    PARAM_ATTENUATION_CONSTANT = 1127,
    PARAM_ATTENUATION_LINEAR = 1128,
    PARAM_ATTENUATION_QUADRATIC = 1129,
    PARAM_INTENSITY = 1130,
    PARAM_ATTENUATE = 1131,
    PARAM_ON = 1132,
    PARAM_SPECULAR_AFTER_TEXTURE = 1133,
  };

  ~Light() override;

  virtual int32_t GetLightType() const = 0;
  // From the target node's world matrix: stores the target location; aimed lights of type
  // TARGET then turn towards it.
  virtual void SetTargetFromMatrix(const Matrix4& world) = 0;
  virtual void AimAtTarget() = 0;
  virtual void UpdateTargetDistance() = 0;
  // From the light node's world matrix.
  virtual void SetFrameFromMatrix(const Matrix4& world) = 0;
  // Software lighting terms for a model with world rotation, translation and uniform scale:
  // each vertex whose flag is non-zero gets the term added to its colour.
  virtual void AddDiffuse(const Matrix3& rotation, const Vector3& translation, float scale, const Vector3* vertices,
                          const Vector3* normals, int count, const uint8_t* flags, ColorRGB* colors) const = 0;
  virtual void AddSpecular(const Matrix3& rotation, const Vector3& translation, float scale,
                           const Vector3* vertices, const Vector3* normals, int count, const uint8_t* flags,
                           const Vector3& eye, ColorRGB* colors) const = 0;
  // Runs every attached controller whatever its mode.
  virtual void UpdateControllers(float time);

  // Stream part after the Object part (63 bytes): ambient, diffuse, specular, attenuation
  // constant, linear and quadratic, intensity, the three flags, type, target distance.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  int32_t GetAimType() const { return m_type; }
  void SetAimType(int32_t type) { m_type = type; }
  const Vector3& GetTargetLocation() const { return m_targetLocation; }
  float GetTargetDistance() const { return m_targetDistance; }

  ColorRGB ambient;
  ColorRGB diffuse;
  ColorRGB specular;
  float attenuationConstant = 1.0f;
  float attenuationLinear = 0.0f;
  float attenuationQuadratic = 0.0f;
  float intensity = 1.0f;
  bool attenuate = false;
  bool on = true;
  bool specularAfterTexture = true;

 protected:
  Light();

  // The direction of an aimed light: d = target − location turned by the view axis and
  // flip, then rolled about the aiming axis by sign × roll degrees. A view axis other than
  // 0, 1 and 2 aims as axis 2 without flip.
  static Vector3 AimDirection(const Vector3& d, const Vector3& up, uint8_t viewAxis, bool viewFlip, float rollDegrees);
  // The target node's matrix for an aimed light: stores the target location and, for a
  // TARGET light, turns `direction` towards it.
  void AimFromTargetMatrix(const Matrix4& world, const Vector3& location, Vector3& direction, uint8_t viewAxis,
                           bool viewFlip, bool inheritUp, float rollDegrees);
  // The light node's matrix for an aimed light: the location is column 3; a TARGET light
  // aims at its target, a FREE one along −column 2.
  void PlaceFromFrameMatrix(const Matrix4& world, Vector3& location, Vector3& direction) const;
  // The three extra lines of an aimed TARGET light's tree, from `line` on.
  static void SetAimLines(StringTree& tree, int line, uint8_t viewAxis, bool viewFlip, bool inheritUp);

  int32_t m_type = LT_FREE;
  Vector3 m_targetLocation;
  float m_targetDistance = 0.0f;
};
