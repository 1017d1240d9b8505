#pragma once
// The motion the particle and point controllers share: a system motion that shifts and
// turns the whole node, and per point a shift along its own axis and a turn of its normal
// about its own axis. Axes are used as given (an axis of length 2 doubles the shift).
// Every motion is applied for a step of control time, so that the state at a control time
// does not depend on how many updates led there.

#include <vector>

#include "engine/core/Vector3.hpp"

class Geometry;
class Spatial;
class Stream;

struct PointMotion {
  float systemLinearSpeed = 0.0f;
  float systemAngularSpeed = 0.0f;  // radians per unit of control time
  Vector3 systemLinearAxis = Vector3::UNIT_Z;
  Vector3 systemAngularAxis = Vector3::UNIT_Z;
  std::vector<float> pointLinearSpeeds;
  std::vector<float> pointAngularSpeeds;
  std::vector<Vector3> pointLinearAxes;
  std::vector<Vector3> pointAngularAxes;

  int GetCount() const { return static_cast<int>(pointLinearSpeeds.size()); }
  void ResetSystem();
  // `count` points of the defaults (none for count < 1).
  void ResizePoints(int count);

  // The node's local translate and local rotate moved by `step`.
  void MoveSystem(Spatial& node, float step) const;
  // Positions, then normals (when the geometry has some), of the points below `active`
  // that every array holds.
  void MovePoints(Geometry& geometry, int active, float step) const;
  // How many points of the geometry the motion may move.
  int MovablePoints(const Geometry& geometry, int active) const;

  // The system values, the count n and the four point arrays; false, with the stream
  // failed, on a negative or oversized count.
  bool Load(Stream& stream);
  // The same record with `count` points (missing points written with the defaults).
  void Save(Stream& stream, int count) const;
  static constexpr int SYSTEM_BYTES = 36;
  static constexpr int POINT_BYTES = 32;
};
