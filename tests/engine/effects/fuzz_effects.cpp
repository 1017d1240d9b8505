// Scenes with procedural effects come from documents: whatever a stream image loads, the
// effects on its meshes must update and compute their geometry without reading or writing
// outside what they own. Each loaded effect is updated at a few times and its GL-free
// geometry computed with a fixed model-view matrix; effects that ask for more loop work than
// this target's budget are skipped so that a run stays short.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/Stream.hpp"
#include "engine/effects/EffectBillboard.hpp"
#include "engine/effects/EffectBillboardWithTrail.hpp"
#include "engine/effects/EffectStream.hpp"
#include "engine/effects/EffectSupport.hpp"
#include "engine/effects/EffectTexDisplacement.hpp"
#include "engine/scene/TriMesh.hpp"

namespace {

constexpr int64_t kLoopBudget = 4096;

// Counts what an effect hands over and touches every value.
class CountingSink : public ImmediateSink {
 public:
  void Normal(const Vector3& n) override { Take(n.x + n.y + n.z); }
  void Color(float r, float g, float b, float a) override { Take(r + g + b + a); }
  void TexCoord(float s, float t) override { Take(s + t); }
  void Vertex(const Vector3& v) override { Take(v.x + v.y + v.z); }
  int64_t calls = 0;
  float sum = 0;

 private:
  void Take(float v) {
    ++calls;
    sum += v;
  }
};

// A view turned about two axes, so that no axis of the frame is degenerate.
constexpr float kModelView[16] = {0.7071068f, 0.3535534f, -0.6123725f, 0, 0, 0.8660254f, 0.5f, 0,
                                  0.7071068f, -0.3535534f, 0.6123725f, 0, 0, 0, -50, 1};

int64_t Product(int64_t a, int64_t b) { return a <= 0 || b <= 0 ? 0 : a * b; }

void Exercise(EffectState& effect) {
  Spatial* owner = effect.GetOwner();
  if (!owner) return;
  const bool onMesh = owner->IsDerivedFrom(TriMesh::TYPE);
  CountingSink sink;
  for (float time : {0.0f, 0.4f, 2.5f}) {
    if (auto* billboard = static_cast<EffectBillboard*>(effect.CastTo(EffectBillboard::TYPE))) {
      if (!onMesh) return;
      billboard->Update(time);
      billboard->ComputeQuads(kModelView);
    } else if (auto* stream = static_cast<EffectStream*>(effect.CastTo(EffectStream::TYPE))) {
      if (Product(stream->flares, stream->threads) > kLoopBudget) return;
      stream->Update(time);
      stream->ComputeFlares(kModelView, sink);
    } else if (auto* boxes = static_cast<EffectTexDisplacement*>(effect.CastTo(EffectTexDisplacement::TYPE))) {
      if (!onMesh || Product(boxes->columns, boxes->rows) > kLoopBudget) return;
      boxes->Update(time);
      boxes->ComputeBoxes(boxes->FindPicture(), sink);
    } else if (auto* trail = static_cast<EffectBillboardWithTrail*>(effect.CastTo(EffectBillboardWithTrail::TYPE))) {
      if (!onMesh || trail->trailSteps > 64) return;
      trail->Update(time);
      trail->ComputeQuads(kModelView);
      const int64_t points = static_cast<int64_t>(trail->GetPoints().size());
      if (Product(trail->trailSteps, points) > kLoopBudget) return;
      trail->ComputeTrail(kModelView, sink);
      if (trail->IsInTrail()) std::abort();
    } else {
      effect.Update(time);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setenv("DEMO_MSGBOX", "stderr", 0);
  if (size > (1u << 20)) return 0;
  Stream stream;
  const bool file = size >= static_cast<size_t>(Stream::HEADER_SIZE) && std::memcmp(data, Stream::HEADER, 16) == 0;
  const bool loaded = file ? stream.LoadWithHeader(static_cast<int>(size), data)
                           : stream.Load(0, static_cast<int>(size), data);
  if (!loaded) return 0;
  stream.RegisterAll();
  std::vector<SmartPointer<Object>> objects;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) objects.emplace_back(stream.GetRegisteredAt(i));
  stream.ClearRegistry();
  for (Object* object : objects)
    if (object->IsDerivedFrom(EffectState::TYPE)) Exercise(*static_cast<EffectState*>(object));
  return 0;
}
