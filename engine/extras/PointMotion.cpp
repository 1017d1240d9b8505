/*
 * Stores speeds and axes for a whole system and for its single points, and applies them for a
 * given time step. The four point arrays run in parallel and are indexed together, so they must
 * keep equal lengths, as ResizePoints leaves them. Load and Save use the same field order, with
 * each array stored whole.
 */
#include "engine/extras/PointMotion.hpp"

#include <algorithm>

#include "engine/core/Stream.hpp"
#include "engine/scene/Geometry.hpp"

// Load reads n axes as 3n consecutive floats from the first x; padding in Vector3 would shift
// every axis after the first.
static_assert(sizeof(Vector3) == 3 * sizeof(float), "point axes are read and written as float triples");

namespace {

constexpr float EPSILON = 1.1920929e-7f;

template <class T>
T At(const std::vector<T>& values, int i, const T& fallback) {
  return i < static_cast<int>(values.size()) ? values[i] : fallback;
}

void WriteVector(Stream& stream, const Vector3& v) {
  stream.Write(v.x);
  stream.Write(v.y);
  stream.Write(v.z);
}

}  // namespace

void PointMotion::ResetSystem() {
  systemLinearSpeed = 0.0f;
  systemAngularSpeed = 0.0f;
  systemLinearAxis = Vector3::UNIT_Z;
  systemAngularAxis = Vector3::UNIT_Z;
}

// Overwrites all entries, so existing speeds and axes are lost even when the count is unchanged. A
// negative count gives empty arrays.
void PointMotion::ResizePoints(int count) {
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  pointLinearSpeeds.assign(n, 0.0f);
  pointAngularSpeeds.assign(n, 0.0f);
  pointLinearAxes.assign(n, Vector3::UNIT_Z);
  pointAngularAxes.assign(n, Vector3::UNIT_Z);
}

void PointMotion::MoveSystem(Spatial& node, float step) const {
  // The axis is used as given, so its length scales the distance: speed 2, step 0.5 and a unit z
  // axis move the node by 1 along z.
  node.localTranslate += (step * systemLinearSpeed) * systemLinearAxis;
  Matrix3 turn;
  turn.FromAxisAngle(systemAngularAxis, step * systemAngularSpeed);
  // The turn multiplies from the left, so its axis is in the parent's frame and does not rotate
  // with the node.
  node.localRotate.FromRotationMatrix(turn * node.localRotate.ToRotationMatrix());
}

int PointMotion::MovablePoints(const Geometry& geometry, int active) const {
  return std::max(0, std::min({active, GetCount(), geometry.GetStoredVertexCount()}));
}

void PointMotion::MovePoints(Geometry& geometry, int active, float step) const {
  const int m = MovablePoints(geometry, active);
  // The container is touched only when there is a point to move, since an empty geometry may have
  // none.
  Vector3* positions = m > 0 ? geometry.GetVertices()->GetArray() : nullptr;
  for (int i = 0; i < m; ++i) positions[i] += (step * pointLinearSpeeds[i]) * pointLinearAxes[i];

  SmartVector3fDataContainer* normals = geometry.GetNormals();
  if (!HasElements(normals)) return;
  const int turned = std::min(m, normals->GetCount());
  Vector3* n = normals->GetArray();
  Matrix3 turn;
  for (int i = 0; i < turned; ++i) {
    turn.FromAxisAngle(pointAngularAxes[i], step * pointAngularSpeeds[i]);
    Vector3 v = turn * n[i];
    const float length = v.Length();
    // Renormalising stops rounding errors from building up over many updates. A normal too short
    // to divide by becomes zero.
    n[i] = length > EPSILON ? v / length : Vector3();
  }
}

bool PointMotion::Load(Stream& stream) {
  stream.Read(systemLinearSpeed);
  stream.Read(systemAngularSpeed);
  stream.ReadArray(&systemLinearAxis.x, 3);
  stream.ReadArray(&systemAngularAxis.x, 3);
  int32_t n = 0;
  stream.Read(n);
  if (n < 0) {
    stream.Fail();
    return false;
  }
  // Tested before ResizePoints, so a damaged count does not cause a huge allocation. Each point
  // takes eight floats over the four arrays.
  if (!stream.CanRead(n, POINT_BYTES)) return false;
  ResizePoints(n);
  // Leaves before the code below takes element 0 of the axis arrays, which does not exist when n
  // is 0.
  if (n == 0) return !stream.HasFailed();
  stream.ReadArray(pointLinearSpeeds.data(), n);
  stream.ReadArray(pointAngularSpeeds.data(), n);
  stream.ReadArray(&pointLinearAxes[0].x, 3 * n);
  stream.ReadArray(&pointAngularAxes[0].x, 3 * n);
  return !stream.HasFailed();
}

// Writes exactly count entries per array. With count 3 and 2 points held, the third gets zero
// speeds and z axes; points beyond count are left out.
void PointMotion::Save(Stream& stream, int count) const {
  stream.Write(systemLinearSpeed);
  stream.Write(systemAngularSpeed);
  WriteVector(stream, systemLinearAxis);
  WriteVector(stream, systemAngularAxis);
  stream.Write(static_cast<int32_t>(count));
  for (int i = 0; i < count; ++i) stream.Write(At(pointLinearSpeeds, i, 0.0f));
  for (int i = 0; i < count; ++i) stream.Write(At(pointAngularSpeeds, i, 0.0f));
  for (int i = 0; i < count; ++i) WriteVector(stream, At(pointLinearAxes, i, Vector3::UNIT_Z));
  for (int i = 0; i < count; ++i) WriteVector(stream, At(pointAngularAxes, i, Vector3::UNIT_Z));
}
