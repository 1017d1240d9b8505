#pragma once
// Small scene classes for the scene tests and the scene fuzzer: a leaf whose bound is given
// in world space, a render state of any type number, an effect state and a controller that
// append what they do to one log, and a renderer that counts its scenes.

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/Controller.hpp"
#include "engine/scene/EffectState.hpp"
#include "engine/scene/RenderState.hpp"
#include "engine/scene/Renderer.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/RecordingRenderer.hpp"
#include "engine/scene/Spatial.hpp"

// What the sample objects did, in order ("transform a", "bound a", "draw a", ...).
std::vector<std::string>& SceneLog();
// Sample objects alive, to see that loads release what they create.
extern int g_liveSceneSamples;

class TestLeaf : public Spatial {
  ENGINE_DECLARE_CLASS

 public:
  TestLeaf();
  ~TestLeaf() override;

  void Draw(Renderer& renderer) override;
  void ComputeWorldTransform(float time) override;
  void ComputeWorldBound() override;
  void ResolveRenderStates(RenderStateStack& stack) override;
  void CollectRayHits(const Vector3& origin, const Vector3& direction, std::vector<RayHit*>& hits) override;

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;

  Sphere worldBound;  // becomes the node bound
  SmartPointer<RenderState> effective[RenderState::TYPE_COUNT];
  int resolved = 0;
};

class TestState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  explicit TestState(int type = 0);
  ~TestState() override;
  int GetStateType() const override { return m_type; }
  void UpdateControllers(float time) override;
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;

 private:
  int32_t m_type;
};

class TestEffect : public EffectState {
  ENGINE_DECLARE_CLASS

 public:
  TestEffect();
  ~TestEffect() override;
  int GetEffectType() const override { return 0; }
  bool Update(float time) override;
  bool Draw() override;
};

class LogController : public Controller {
  ENGINE_DECLARE_CLASS

 public:
  LogController();
  ~LogController() override;
  bool Update(float time) override;
};

class LogRenderer : public RecordingRenderer {
 public:
  LogRenderer() : RecordingRenderer(64, 48) {}
};

// The Spatial part after the Object part: every transform at its default except the local
// translate, visible set.
inline ByteBuilder& SpatialPart(ByteBuilder& b, int32_t effect, std::initializer_list<int32_t> states,
                         Vector3 translate = {}) {
  b.F32(0).F32(0).F32(0).F32(0);                      // local rotate
  b.F32(translate.x).F32(translate.y).F32(translate.z);  // local translate
  b.F32(1).F32(1).F32(1);                             // local scale
  b.F32(0).F32(0).F32(0).F32(0);                      // local scale rotation
  b.U8(1);                                            // visible
  b.F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).F32(0).F32(0).F32(0).F32(0);
  b.I32(effect).I32(static_cast<int32_t>(states.size()));
  for (int32_t s : states) b.I32(s);
  return b;
}

// One frame of the scene protocol on a root, drawn through the renderer.
void RunFrame(Spatial& root, float time, Renderer& renderer);
