/*
 * Supplies the shared groundwork of the effects: one generator whose state all callers advance,
 * quads turned to the camera, and vertex lists with repeated positions removed. CameraFacingFrame
 * yields the axes that FacingQuadCorners spans into corners, and FillFacingQuadBuffer writes those
 * corners out as an array. DistinctVertexIndices builds on DistinctPositions, and both it and
 * VertexIndicesFit take their limit from ReadableVertexCount, so a list built by one can be
 * checked by the other after the mesh changes.
 */
#include "engine/effects/EffectSupport.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "engine/core/Quaternion.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/TriMesh.hpp"
#include "sdk/random.hpp"

// The generator is created on the first call, so code running during static initialisation can use
// it too.
RandomC& EffectRandom() {
  static RandomC random(1);
  return random;
}

void EffectSrand(uint32_t seed) { EffectRandom().seed(seed); }

int32_t EffectRand() { return EffectRandom().next(); }

FacingFrame CameraFacingFrame(const float m[16], bool normaliseFacing, float angleDegrees) {
  FacingFrame frame;
  // These are the first two rows of the matrix's upper 3x3 part: for a rotation, the camera's
  // right and up directions in model space. Any scale in the matrix stays in them.
  frame.right = Vector3(m[0], m[4], m[8]);
  frame.up = Vector3(m[1], m[5], m[9]);
  // The length is not 1 under scaling: a uniform scale of 2 gives a facing of length 4.
  frame.facing = frame.right.Cross(frame.up);
  if (normaliseFacing) frame.facing.Normalize();
  if (angleDegrees != 0.0f) {
    const float half = angleDegrees * 0.01745329252f * 0.5f;
    const float s = std::sin(half);
    const Quaternion turn(std::cos(half), s * frame.facing.x, s * frame.facing.y, s * frame.facing.z);
    const Matrix3 rotation = turn.ToRotationMatrix();
    frame.right = rotation * frame.right;
    frame.up = rotation * frame.up;
  }
  return frame;
}

void FacingQuadCorners(const FacingFrame& frame, const Vector3& centre, float hx, float hy, Vector3 corners[4]) {
  const Vector3 r = frame.right * hx;
  const Vector3 u = frame.up * hy;
  corners[0] = centre - r - u;
  corners[1] = centre + r - u;
  corners[2] = centre + r + u;
  corners[3] = centre - r + u;
}

namespace {

// Comparing bits rather than floats lets a NaN position equal itself, which a float comparison
// would deny, and keeps equality in step with the hash.
struct PositionBits {
  uint32_t x, y, z;
  bool operator==(const PositionBits&) const = default;
};

struct PositionHash {
  size_t operator()(const PositionBits& p) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : {p.x, p.y, p.z}) h = (h ^ v) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

}  // namespace

// For positions A, B, A it gives distinct = A, B and entryOf = 0, 1, 0. Null or empty input leaves
// both outputs empty.
void DistinctPositions(const Vector3* positions, int count, std::vector<Vector3>& distinct,
                       std::vector<int32_t>* entryOf) {
  distinct.clear();
  if (entryOf) entryOf->clear();
  if (!positions || count <= 0) return;
  std::unordered_map<PositionBits, int32_t, PositionHash> seen;
  seen.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Vector3& p = positions[i];
    // The size before the push is the index a new entry will get; for a known position it is
    // ignored and the stored index stays.
    const auto [it, added] = seen.try_emplace(PositionBits{Bits(p.x), Bits(p.y), Bits(p.z)},
                                              static_cast<int32_t>(distinct.size()));
    if (added) distinct.push_back(p);
    if (entryOf) entryOf->push_back(it->second);
  }
}

// The range is tested before the cast because converting a float that does not fit an int32 is
// undefined in C++.
int32_t TruncateToInt32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int ReadableVertexCount(const TriMesh& mesh) {
  const SmartVector3fDataContainer* vertices = mesh.GetVertices();
  if (!vertices) return 0;
  return std::max(0, std::min(mesh.GetVertexQuantity(), vertices->GetCount()));
}

// If the vertices map to entries 0, 1, 0, 2, the result is 0, 1, 3.
void DistinctVertexIndices(const TriMesh& mesh, std::vector<int32_t>& indices) {
  indices.clear();
  const int count = ReadableVertexCount(mesh);
  if (count == 0) return;
  std::vector<Vector3> distinct;
  std::vector<int32_t> entryOf;
  DistinctPositions(mesh.GetVertices()->GetArray(), count, distinct, &entryOf);
  indices.reserve(distinct.size());
  // Entries are numbered in order of first occurrence, so a new entry is the next number.
  for (int i = 0; i < count; ++i)
    if (entryOf[static_cast<size_t>(i)] == static_cast<int32_t>(indices.size())) indices.push_back(i);
}

// An empty list fits any mesh.
bool VertexIndicesFit(const TriMesh& mesh, const std::vector<int32_t>& indices) {
  const int count = ReadableVertexCount(mesh);
  for (int32_t index : indices)
    if (index < 0 || index >= count) return false;
  return true;
}

void FillFacingQuadBuffer(const FacingFrame& frame, const Vector3* points, int count, float hx, float hy,
                          float* buffer) {
  Vector3 corners[4];
  for (int p = 0; p < count; ++p) {
    FacingQuadCorners(frame, points[p], hx, hy, corners);
    for (int k = 0; k < 4; ++k) {
      // Point 1, corner 2 starts at float (4 + 2) * 8 = 48. The size_t arithmetic keeps large
      // counts from overflowing int.
      float* v = buffer + (4 * static_cast<size_t>(p) + k) * FACING_QUAD_VERTEX_FLOATS;
      v[0] = FACING_QUAD_TEXCOORDS[k][0];
      v[1] = FACING_QUAD_TEXCOORDS[k][1];
      v[2] = frame.facing.x;
      v[3] = frame.facing.y;
      v[4] = frame.facing.z;
      v[5] = corners[k].x;
      v[6] = corners[k].y;
      v[7] = corners[k].z;
    }
  }
}

void GLImmediateSink::Normal(const Vector3& n) { glNormal3f(n.x, n.y, n.z); }
void GLImmediateSink::Color(float r, float g, float b, float a) { glColor4f(r, g, b, a); }
void GLImmediateSink::TexCoord(float s, float t) { glTexCoord2f(s, t); }
void GLImmediateSink::Vertex(const Vector3& v) { glVertex3f(v.x, v.y, v.z); }
