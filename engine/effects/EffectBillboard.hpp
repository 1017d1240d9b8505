#pragma once
// A camera-facing textured quad on every distinct vertex position of the owner mesh: a
// sprite cloud that follows the mesh's vertices. The distinct positions are found at the
// first draw on a mesh (and again when a stored vertex no longer exists); the quads are
// rebuilt on every draw from the current model-view matrix and drawn with the mesh's
// texture and render states through an interleaved array. Right and up come from the
// model-view unnormalised, so under a world scale s the quads grow by s in each direction.
//
// Stream record after the EffectState part: float size x, size y, angle (degrees).

#include <vector>

#include "engine/scene/EffectState.hpp"

class EffectBillboard : public EffectState {
  ENGINE_DECLARE_CLASS

 public:
  enum ParamId : int32_t { PARAM_SIZE_X = 10240, PARAM_SIZE_Y = 10241, PARAM_ANGLE = 10242 };

  EffectBillboard();
  ~EffectBillboard() override;

  int GetEffectType() const override { return 1; }
  bool Draw() override;

  // The quad buffer for the model-view matrix (column-major): finds the distinct positions
  // when they are not built yet or no longer fit the mesh, then fills 4 vertices per
  // position. False, and nothing changed, without an owner mesh.
  bool ComputeQuads(const float modelView[16]);
  bool IsBuilt() const { return m_built; }
  // T2F_N3F_V3F, 4 vertices per distinct position.
  const std::vector<float>& GetQuadBuffer() const { return m_buffer; }
  int GetVertexCount() const { return static_cast<int>(m_buffer.size()) / 8; }
  const std::vector<int32_t>& GetPointIndices() const { return m_indices; }

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

  float sizeX = 100.0f;
  float sizeY = 100.0f;
  float angle = 0.0f;

 private:
  bool m_built = false;
  std::vector<int32_t> m_indices;
  std::vector<Vector3> m_points;
  std::vector<float> m_buffer;
};
