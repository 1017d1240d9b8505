#pragma once
// The random Kochanek-Bartels curves that the curve field and the curve morph draw: their
// fields, their construction from the shared effect generator and their sampled points.
// The curves are rebuilt only when a construction field changes (bit for bit, so a NaN does
// not rebuild every frame) and resampled only when start or end changes.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Curve.hpp"
#include "engine/core/Vector3.hpp"

class Object;
class Spatial;
class Stream;

class TCBCurveSet {
 public:
  // Key and sample totals beyond which no curves are built.
  static constexpr int64_t MAX_KEYS = int64_t{1} << 20;
  static constexpr int64_t MAX_SAMPLE_POINTS = int64_t{1} << 21;

  enum Layout : int32_t { BOX = 0, CONE = 1, BUNDLE = 2, CHAIN = 3 };

  TCBCurveSet();
  ~TCBCurveSet();
  TCBCurveSet(const TCBCurveSet&) = delete;
  TCBCurveSet& operator=(const TCBCurveSet&) = delete;

  // Enters the fields under 10240 onward.
  void RegisterParams(Object& owner);
  void Read(Stream& stream);
  void Write(Stream& stream) const;
  static constexpr int RECORD_BYTES = 56;

  // Rebuilds and resamples as due; `vertices` are the mesh's distinct positions.
  void Refresh(const Vector3* vertices, int vertexCount);
  // The draw's common steps: the owner's distinct positions at the first call, the refresh,
  // then the line state (enables and line width pushed, the owner's material colour kept,
  // colour material on) that EndDraw pops.
  void BeginDraw(Spatial* owner);
  void EndDraw();
  // One strip of `count` points fading from alpha 1 by 1/count per point, each point
  // (1 - w) a[k] + w b[k] (b may be null for w = 0).
  void DrawStrip(const Vector3* a, const Vector3* b, float w, int count) const;

  int GetCurveCount() const { return static_cast<int>(m_curves.size()); }
  const KochanekBartelsSpline* GetCurve(int i) const { return m_curves[static_cast<size_t>(i)].get(); }
  // The samples of curve i (GetSampleCount points).
  const Vector3* GetSamples(int i) const { return m_samples[static_cast<size_t>(i)].data(); }
  int GetSampleCount() const { return m_sampledCount; }
  int GetBuildCount() const { return m_buildCount; }

  // The strip's curves for a morph value: index = floor(morph) mod count in [0, count),
  // next = index + 1 (0 after the last), weight = morph - floor(morph); a morph that is not
  // finite gives curve 0 unblended. False for count < 1.
  static bool PickMorph(float morph, int count, int& index, int& next, float& weight);

  int32_t layout = BOX;
  int32_t curves = 10;
  int32_t segments = 8;
  float size[3] = {100.0f, 100.0f, 100.0f};
  float tension = 0.0f;
  float continuity = 0.0f;
  float bias = 0.0f;
  int32_t seed = 0;
  int32_t samples = 50;
  float start = 0.0f;
  float end = 1.0f;
  float lineWidth = 1.0f;

 private:
  void Build(const Vector3* vertices, int vertexCount);
  void Sample();

  std::vector<Vector3> m_vertices;
  bool m_verticesBuilt = false;
  float m_colour[3] = {1.0f, 1.0f, 1.0f};
  std::vector<std::unique_ptr<KochanekBartelsSpline>> m_curves;
  std::vector<std::vector<Vector3>> m_samples;
  int m_sampledCount = 0;
  int m_buildCount = 0;
  // What the curves were built and sampled for: integers, then float bit patterns.
  int32_t m_builtInts[5];
  uint32_t m_builtFloats[6];
  uint32_t m_sampledFor[2];
};
