#pragma once
// A textured star of three crossed quads on every distinct vertex position of the mesh,
// turned by the vertex normal: quad A lies on the surface, B and C stand upright through the
// vertex. The quads are rebuilt every frame from the mesh's current positions and normals
// into an interleaved array (texture coordinates, normal, position) drawn as quads.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Vector3.hpp"
#include "engine/scene/EffectState.hpp"

class TriMesh;

class EffectSpikes : public EffectState {
  ENGINE_DECLARE_CLASS

 public:
  enum Param : int32_t {
    PARAM_A_SIZE_X = 10240,
    PARAM_A_SIZE_Y,
    PARAM_A_FLIP_X,
    PARAM_A_FLIP_Y,
    PARAM_B_SIZE_X,
    PARAM_B_SIZE_Y,
    PARAM_B_FLIP_X,
    PARAM_B_FLIP_Y,
    PARAM_C_SIZE_X,
    PARAM_C_SIZE_Y,
    PARAM_C_FLIP_X,
    PARAM_C_FLIP_Y,
    PARAM_ANGLE,
    PARAM_SMOOTH_NORMALS,
  };

  // One quad's size and its flags; a flag byte other than 0 counts as set.
  struct Quad {
    float sizeX = 5.0f;
    float sizeY = 5.0f;
    uint8_t flipX = 0;
    uint8_t flipY = 0;
  };

  // The axes of a spike: N the normal, T across it, S = T x N.
  struct Frame {
    Vector3 n, t, s;
  };
  static Frame ComputeFrame(const Vector3& normal, float angleDegrees);

  // Floats per vertex and vertices per entry of the interleaved array.
  static constexpr int FLOATS_PER_VERTEX = 8;
  static constexpr int VERTICES_PER_SPIKE = 12;

  EffectSpikes();
  ~EffectSpikes() override;

  int GetEffectType() const override { return 4; }
  bool Draw() override;

  // The GL-free part of the draw: the spike list (built once per mesh, again when its vertex
  // count changes) and the interleaved array refilled from the mesh's current arrays.
  void Refill(const TriMesh& mesh);
  int GetSpikeCount() const { return static_cast<int>(m_firstVertex.size()); }
  const std::vector<float>& GetBuffer() const { return m_buffer; }

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

  Quad a, b, c;
  float angle = 0.0f;
  uint8_t smoothNormals = 0;

 private:
  void BuildList(const TriMesh& mesh);

  const TriMesh* m_builtFor = nullptr;
  int m_builtVertexCount = -1;
  std::vector<int32_t> m_firstVertex;
  std::vector<Vector3> m_summedNormal;
  std::vector<float> m_buffer;
};
