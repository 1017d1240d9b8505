#pragma once
// What the procedural effects share: their own random generator, the camera-facing frame
// and quad, the distinct positions of a mesh, and a float-to-int truncation defined for
// every float.

#include <cstdint>
#include <vector>

#include "engine/core/Vector3.hpp"

class RandomC;

// The one generator of all engine effects (start value 1), apart from the image effect's
// and the particle library's: EffectSrand(1) then EffectRand() gives 41, 18467, 6334.
RandomC& EffectRandom();
void EffectSrand(uint32_t seed);
// 0 .. 32767.
int32_t EffectRand();

// The axes of a quad that faces the camera, from the column-major model-view matrix m:
// right = (m0, m4, m8), up = (m1, m5, m9), facing = right x up (normalised only when asked).
// A non-zero angle (degrees) turns right and up about the facing axis.
struct FacingFrame {
  Vector3 right;
  Vector3 up;
  Vector3 facing;
};
FacingFrame CameraFacingFrame(const float modelView[16], bool normaliseFacing, float angleDegrees);

// The corners of a quad of half extents hx, hy around `centre`: -right-up, +right-up,
// +right+up, -right+up, in that order, with the texture coordinates of FACING_QUAD_TEXCOORDS.
void FacingQuadCorners(const FacingFrame& frame, const Vector3& centre, float hx, float hy, Vector3 corners[4]);
inline constexpr float FACING_QUAD_TEXCOORDS[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// The distinct positions among the first `count` (bit for bit: 0.0 and -0.0 differ), in the
// order of their first occurrence, and for each input position the index of its entry.
void DistinctPositions(const Vector3* positions, int count, std::vector<Vector3>& distinct,
                       std::vector<int32_t>* entryOf = nullptr);

// Truncation toward zero defined for every float: NaN gives 0, values beyond the int32
// range saturate.
int32_t TruncateToInt32(float value);

class TriMesh;

// The vertices of a mesh an effect may read: the vertex quantity, but no more than the
// position container holds (a container can be shorter after a corrupt load or a resize).
int ReadableVertexCount(const TriMesh& mesh);

// For each distinct position among the mesh's readable vertices (bit for bit, order of first
// occurrence) the index of the vertex where it first occurs.
void DistinctVertexIndices(const TriMesh& mesh, std::vector<int32_t>& indices);

// Whether every stored index still names a readable vertex of the mesh.
bool VertexIndicesFit(const TriMesh& mesh, const std::vector<int32_t>& indices);

// One vertex of an interleaved T2F_N3F_V3F array: s, t, normal, position.
inline constexpr int FACING_QUAD_VERTEX_FLOATS = 8;

// Four vertices per point into `buffer` (4 * count * FACING_QUAD_VERTEX_FLOATS floats): the
// quad of half extents hx, hy around the point, normal the frame's facing, with the
// corners and texture coordinates of FacingQuadCorners.
void FillFacingQuadBuffer(const FacingFrame& frame, const Vector3* points, int count, float hx, float hy,
                          float* buffer);

// Where an effect's immediate-mode geometry goes: the OpenGL calls of the same names while
// drawing, a recorder in the tests and the fuzz targets.
class ImmediateSink {
 public:
  virtual ~ImmediateSink() = default;
  virtual void Normal(const Vector3& n) = 0;
  virtual void Color(float r, float g, float b, float a) = 0;
  virtual void TexCoord(float s, float t) = 0;
  virtual void Vertex(const Vector3& v) = 0;
};

// glNormal3f, glColor4f, glTexCoord2f and glVertex3f.
class GLImmediateSink : public ImmediateSink {
 public:
  void Normal(const Vector3& n) override;
  void Color(float r, float g, float b, float a) override;
  void TexCoord(float s, float t) override;
  void Vertex(const Vector3& v) override;
};
