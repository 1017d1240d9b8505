#pragma once
// One hit of a pick ray: the object met and the ray parameter t. Meshes add what they
// know of the hit in a derived record. The caller of a pick owns its records.

#include "engine/core/Object.hpp"

class Spatial;

class RayHit {
 public:
  RayHit(Spatial* object, float t);
  virtual ~RayHit();
  RayHit(const RayHit&) = delete;
  RayHit& operator=(const RayHit&) = delete;

  Spatial* GetObject() const { return m_object; }
  float GetT() const { return m_t; }

 private:
  SmartPointer<Spatial> m_object;
  float m_t;
};
