#pragma once
// Camera-facing quads like the billboard effect's, one at the owner mesh's origin (source 0)
// or one on every distinct vertex (source 1), each moved by a time-driven offset (a circle,
// a swing along an axis or a random jitter), and behind them fading line trails of where
// those points were during the last moments. The trail is found by winding the owner's
// world transform back step by step inside the draw; afterwards the scene is wound forward
// to the frame time again, so that whatever is drawn later shows the current frame.
//
// Stream record after the EffectState part: int32 source, float size x, size y, angle,
// 3 x float trail colour, float line width, int32 trail steps, float trail length, int32
// offset kind, float offset phase, rate, radius.

#include <vector>

#include "engine/core/ColorRGB.hpp"
#include "engine/core/Vector3.hpp"
#include "engine/scene/EffectState.hpp"

class ImmediateSink;

class EffectBillboardWithTrail : public EffectState {
  ENGINE_DECLARE_CLASS

 public:
  enum ParamId : int32_t {
    PARAM_SOURCE = 10240,
    PARAM_SIZE_X,
    PARAM_SIZE_Y,
    PARAM_ANGLE,
    PARAM_TRAIL_COLOR,
    PARAM_LINE_WIDTH,
    PARAM_TRAIL_STEPS,
    PARAM_TRAIL_LENGTH,
    PARAM_OFFSET_KIND,
    PARAM_OFFSET_PHASE,
    PARAM_OFFSET_RATE,
    PARAM_OFFSET_RADIUS,
  };
  // Work drawn per frame at most: trail steps, and segments (steps x points).
  static constexpr int32_t MAX_TRAIL_STEPS = 256;
  static constexpr int64_t MAX_TRAIL_SEGMENTS = 1 << 18;

  EffectBillboardWithTrail();
  ~EffectBillboardWithTrail() override;

  int GetEffectType() const override { return 6; }
  // Runs the controllers and keeps the time; does nothing while the trail is being drawn.
  bool Update(float time) override;
  bool Draw() override;

  // The offset of kind 1..13 at angle a and radius r (none for any other kind). Reseeds the
  // effects' generator with trunc(a) first; random components are drawn z, y, x.
  static Vector3 Offset(int32_t kind, float a, float r);
  // Rebuilds the points when the source changed (or a stored vertex no longer exists) and
  // fills the quad buffer for the model-view matrix, each point moved by its offset at the
  // stored time. False, and nothing changed, without an owner mesh.
  bool ComputeQuads(const float modelView[16]);
  // The trail's segments into the sink: the normal, then per step its colour and two
  // vertices per point, in world space. Winds the owner back through the trail and forward
  // to the stored time again. The number of steps drawn.
  int32_t ComputeTrail(const float modelView[16], ImmediateSink& sink);

  const std::vector<Vector3>& GetPoints() const { return m_points; }
  const std::vector<float>& GetQuadBuffer() const { return m_buffer; }
  int GetVertexCount() const { return static_cast<int>(m_buffer.size()) / 8; }
  bool HasQuadBuffer() const { return m_hasBuffer; }
  float GetTime() const { return m_time; }
  bool IsInTrail() const { return m_inTrail; }

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

  int32_t source = 0;
  float sizeX = 5.0f;
  float sizeY = 5.0f;
  float angle = 0.0f;
  ColorRGB trailColor{1.0f, 1.0f, 1.0f};
  float lineWidth = 1.0f;
  int32_t trailSteps = 5;
  float trailLength = 1.0f;
  int32_t offsetKind = 0;
  float offsetPhase = 0.0f;
  float offsetRate = 1.0f;
  float offsetRadius = 10.0f;

 private:
  // Rereads the point positions of source 1 from the mesh.
  void ReadPoints(const class TriMesh& mesh);
  // The owner and its ancestors at `time`.
  void WindOwnerTo(float time);

  int32_t m_builtSource = -1;
  bool m_pointsFromVertices = false;
  std::vector<int32_t> m_indices;
  std::vector<Vector3> m_points;
  std::vector<Vector3> m_moved;
  std::vector<float> m_buffer;
  bool m_hasBuffer = false;
  float m_time = 0.0f;
  bool m_inTrail = false;
};
