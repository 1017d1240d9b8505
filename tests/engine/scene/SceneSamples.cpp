/*
 * Implements the sample scene objects, which note their calls in one shared log, and the routine
 * that takes a scene through a frame. Constructors and destructors keep a common count of live
 * samples, so zero means that all of them were released. Where a class stores data of its own,
 * Load and Save run the base part first and then the same fields in the same order, and
 * GetDiskUsed adds their size; the three have to change together.
 */
#include "SceneSamples.hpp"

#include "engine/core/Stream.hpp"
#include "engine/scene/RayHit.hpp"
#include "engine/scene/SphereOps.hpp"

int g_liveSceneSamples = 0;

ENGINE_IMPLEMENT_CLASS(TestLeaf, Spatial)
ENGINE_IMPLEMENT_CLASS(TestState, RenderState)
ENGINE_IMPLEMENT_CLASS(TestEffect, EffectState)
ENGINE_IMPLEMENT_CLASS(LogController, Controller)

std::vector<std::string>& SceneLog() {
  // Created on the first call, so it does not depend on the order in which static objects of
  // different files are set up. Entries stay until a caller clears them.
  static std::vector<std::string> log;
  return log;
}

namespace {
// An unnamed object has a null name, from which no std::string may be built.
std::string NameOf(const Object& o) { return o.GetName() ? o.GetName() : "?"; }
void Note(const char* what, const Object& o) { SceneLog().push_back(std::string(what) + " " + NameOf(o)); }
}  // namespace

// ---- TestLeaf: the Spatial record, then its world bound (4 floats) ----

TestLeaf::TestLeaf() { ++g_liveSceneSamples; }
TestLeaf::~TestLeaf() { --g_liveSceneSamples; }

void TestLeaf::Draw(Renderer&) { Note("draw", *this); }

void TestLeaf::ComputeWorldTransform(float time) {
  Note("transform", *this);
  Spatial::ComputeWorldTransform(time);
}

void TestLeaf::ComputeWorldBound() {
  Note("bound", *this);
  // Takes the bound as given, without applying the transform: moving a leaf does not move its
  // bound.
  nodeBound = worldBound;
}

void TestLeaf::ResolveRenderStates(RenderStateStack& stack) {
  CopyEffectiveStates(stack, effective);
  ++resolved;
}

void TestLeaf::CollectRayHits(const Vector3& origin, const Vector3& direction, std::vector<RayHit*>& hits) {
  // Reports a distance of 0 for a hit, wherever the ray meets the sphere.
  if (SphereMeetsRay(nodeBound, origin, direction)) hits.push_back(new RayHit(this, 0.0f));
}

void TestLeaf::Load(Stream& stream, LinkRecord& record) {
  Spatial::Load(stream, record);
  stream.Read(worldBound.center.x);
  stream.Read(worldBound.center.y);
  stream.Read(worldBound.center.z);
  stream.Read(worldBound.radius);
}

void TestLeaf::Save(Stream& stream) const {
  Spatial::Save(stream);
  stream.Write(worldBound.center.x);
  stream.Write(worldBound.center.y);
  stream.Write(worldBound.center.z);
  stream.Write(worldBound.radius);
}

// Four floats of 4 bytes each.
int TestLeaf::GetDiskUsed() const { return Spatial::GetDiskUsed() + 16; }

// ---- TestState: the Object part, then its type number ----

TestState::TestState(int type) : m_type(type) { ++g_liveSceneSamples; }
TestState::~TestState() { --g_liveSceneSamples; }

void TestState::UpdateControllers(float time) {
  Note("state", *this);
  RenderState::UpdateControllers(time);
}

void TestState::Load(Stream& stream, LinkRecord& record) {
  RenderState::Load(stream, record);
  stream.Read(m_type);
}

void TestState::Save(Stream& stream) const {
  RenderState::Save(stream);
  stream.Write(m_type);
}

int TestState::GetDiskUsed() const { return RenderState::GetDiskUsed() + 4; }

// ---- TestEffect and LogController: their bases' records ----

TestEffect::TestEffect() { ++g_liveSceneSamples; }
TestEffect::~TestEffect() { --g_liveSceneSamples; }

bool TestEffect::Update(float time) {
  Note("effect", *this);
  return EffectState::Update(time);
}

bool TestEffect::Draw() {
  Note("effect draw", *this);
  return true;
}

LogController::LogController() { ++g_liveSceneSamples; }
LogController::~LogController() { --g_liveSceneSamples; }

bool LogController::Update(float) {
  static const char* const MODES[] = {"pre", "transform", "post"};
  // The range check comes before the lookup, so a mode outside 0 to 2 is logged as "mode?" and
  // does not read past the table.
  Note(GetMode() >= 0 && GetMode() <= 2 ? MODES[GetMode()] : "mode?", *this);
  return true;
}

void RunFrame(Spatial& root, float time, Renderer& renderer) {
  root.UpdateRenderStates(nullptr);
  root.RunPreprocessControllers(time);
  // Transforms come before bounds, because a bound in world space depends on them.
  root.ComputeWorldTransform(time);
  root.ComputeWorldBound();
  // A root that sits inside a larger scene can change the bounds above it, so its parent is
  // recomputed and the change passed upwards before anything is drawn.
  if (Spatial* parent = root.GetParent()) {
    parent->ComputeWorldBound();
    parent->PropagateBoundToRoot();
  }
  root.RunPostprocessControllers(time);
  renderer.DrawScene(root);
}
