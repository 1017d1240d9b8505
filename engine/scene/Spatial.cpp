/*
 * Places a scene object in the world, resolves the render states that apply to it, and streams its
 * local data. A transform update runs controllers first and then derives world values from the
 * parent's, so a parent must be updated before its children, while bounds are refreshed from the
 * object up towards the root. A render-state update pushes states on a stack, resolves them and
 * pops what was pushed. Loading takes two phases: Load reads plain values and link ids, and Link
 * later turns those ids into objects in the same order.
 */
#include "engine/scene/Spatial.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/core/Controller.hpp"
#include "engine/core/Decompose.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Renderer.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(Spatial, Object)

namespace {

Matrix4 RotationOf(const Quaternion& q) { return Matrix4::FromMatrix3(q.ToRotationMatrix()); }

// The scalar part w comes first in the stream, and WriteQuaternion keeps the same order.
void ReadQuaternion(Stream& stream, Quaternion& q) {
  stream.Read(q.w);
  stream.Read(q.x);
  stream.Read(q.y);
  stream.Read(q.z);
}

void ReadVector(Stream& stream, Vector3& v) {
  stream.Read(v.x);
  stream.Read(v.y);
  stream.Read(v.z);
}

void WriteQuaternion(Stream& stream, const Quaternion& q) {
  stream.Write(q.w);
  stream.Write(q.x);
  stream.Write(q.y);
  stream.Write(q.z);
}

void WriteVector(Stream& stream, const Vector3& v) {
  stream.Write(v.x);
  stream.Write(v.y);
  stream.Write(v.z);
}

// The depth of each type before an object pushes its states, so that it pops exactly the
// states its own pushes stored: a push dropped on a full row pops nothing of the ancestors.
struct SavedDepths {
  int depths[RenderState::TYPE_COUNT];
  explicit SavedDepths(const RenderStateStack& stack) { std::copy_n(stack.depths, RenderState::TYPE_COUNT, depths); }
};

// Entries may be null after loading, when Link could not resolve an id or dropped a link that led
// back to its holder.
void PushList(RenderStateStack& stack, const std::forward_list<SmartPointer<RenderState>>& states) {
  for (const auto& s : states)
    if (s) PushState(stack, s);
}

void PopList(RenderStateStack& stack, const std::forward_list<SmartPointer<RenderState>>& states,
             const SavedDepths& saved) {
  for (const auto& s : states) {
    if (!s) continue;
    int type = s->GetStateType();
    // The range test must come first because the type indexes both depth arrays. If a row stood at
    // 2 before the pushes and the push was stored, 3 > 2 pops it; if the push was dropped, 2 > 2
    // is false and the ancestor's entry stays.
    if (type >= 0 && type < RenderState::TYPE_COUNT && stack.depths[type] > saved.depths[type]) PopState(stack, s);
  }
}

}  // namespace

// Registers the addresses of the fields, so that controllers can animate them by id. A changed
// local value reaches the world matrices only at the next ComputeWorldTransform.
Spatial::Spatial() {
  AddParam(PARAM_LOCAL_TRANSLATE, &localTranslate);
  AddParam(PARAM_LOCAL_ROTATE, &localRotate);
  AddParam(PARAM_LOCAL_SCALE, &localScale);
  AddParam(PARAM_LOCAL_SCALE_ROTATION, &localScaleRotation);
  AddParam(PARAM_VISIBLE, &visible);
}

Spatial::~Spatial() {
  // Effect states that live on elsewhere must not keep pointing here.
  for (EffectState* e = m_firstEffect; e; e = e->GetNext())
    if (e->GetOwner() == this) e->SetOwner(nullptr);
  m_firstEffect = nullptr;
  m_renderStates.clear();
}

// ---- controllers and transforms ----

void Spatial::RunControllersOfMode(int mode, float time) {
  for (Controller* c = GetFirstController(); c; c = c->GetNext())
    if (c->GetMode() == mode) c->Update(time);
}

// ComputeWorldTransform runs only the CM_TRANSFORM controllers. Those of the preprocess and
// postprocess modes run when a caller asks for them through this method and the next.
void Spatial::RunPreprocessControllers(float time) { RunControllersOfMode(Controller::CM_PREPROCESS, time); }
void Spatial::RunPostprocessControllers(float time) { RunControllersOfMode(Controller::CM_POSTPROCESS, time); }

void Spatial::DrawIfVisible(Renderer& renderer) {
  if (forceCull) return;
  SmartPointer<Camera> camera = renderer.GetCamera();
  if (!camera) return;
  // The plane state is saved before Draw and put back afterwards, so that culling done for this
  // object does not carry over to the next one drawn with the same camera.
  uint32_t planeState = camera->GetPlaneState();
  if (visible) Draw(renderer);
  camera->SetPlaneState(planeState);
}

void Spatial::CollectRayHits(const Vector3&, const Vector3&, std::vector<RayHit*>&) {}

void Spatial::ApplyEffects() {
  for (EffectState* e = m_firstEffect; e; e = e->GetNext()) e->Draw();
}

// Must run before the matrices are computed, since transform controllers may write the local
// values that those are built from. Render states and effects are updated for the same time first.
void Spatial::RunTransformControllers(float time) {
  m_lastUpdateTime = time;
  for (const auto& s : m_renderStates)
    if (s) s->UpdateControllers(time);
  for (EffectState* e = m_firstEffect; e; e = e->GetNext()) e->Update(time);
  RunControllersOfMode(Controller::CM_TRANSFORM, time);
}

// The cached decomposition belongs to the old worldMatrix and is dropped rather than copied. Local
// values stay as they are, so the next ComputeWorldTransform overwrites what was copied here.
void Spatial::CopyWorldTransform(const Spatial& from) {
  worldRotate = from.worldRotate;
  worldTranslate = from.worldTranslate;
  worldScale = from.worldScale;
  worldMatrix = from.worldMatrix;
  offsetWorldMatrix = from.offsetWorldMatrix;
  m_lastUpdateTime = from.m_lastUpdateTime;
  m_decompositionValid = false;
}

// Keeps one uniform scale, the largest local component, while worldMatrix keeps the full scaling.
// A local scale of (1, 3, 2) under a parent scale of 2 gives 6. With an unrotated parent at (10,
// 0, 0) and scale 2, a local translation of (1, 0, 0) lands at (12, 0, 0).
void Spatial::ComputeWorldFrame() {
  Matrix3 rotate = localRotate.ToRotationMatrix();
  float scale = std::max({localScale.x, localScale.y, localScale.z});
  if (m_parent) {
    worldRotate = m_parent->worldRotate * rotate;
    worldTranslate = m_parent->worldTranslate + m_parent->worldScale * (m_parent->worldRotate * localTranslate);
    worldScale = m_parent->worldScale * scale;
  } else {
    worldRotate = rotate;
    worldTranslate = localTranslate;
    worldScale = scale;
  }
}

// The offset goes into this matrix alone. Children multiply by the parent's worldMatrix, so they
// do not inherit it.
void Spatial::ComputeOffsetWorldMatrix() {
  offsetWorldMatrix = worldMatrix * Matrix4::MakeTranslation(offsetTranslate) * RotationOf(offsetRotate);
  offsetWorldMatrix.MultiplyScaleOrientation(offsetScaleRotation, offsetScale);
}

// Factors are appended on the right, so a point is scaled first, then rotated, translated and
// finally taken through the parent's matrix. The offset matrix starts from the finished
// worldMatrix and therefore comes last.
void Spatial::ComputeWorldMatrices() {
  Matrix4 local = Matrix4::MakeTranslation(localTranslate) * RotationOf(localRotate);
  worldMatrix = m_parent ? m_parent->worldMatrix * local : local;
  worldMatrix.MultiplyScaleOrientation(localScaleRotation, localScale);
  ComputeOffsetWorldMatrix();
}

// Reads the parent's world values as they stand, so the parent must already be computed for this
// time. The decomposition is only marked stale, because DecomposeWorldMatrix rebuilds it on
// demand.
void Spatial::ComputeWorldTransform(float time) {
  RunTransformControllers(time);
  ComputeWorldMatrices();
  ComputeWorldFrame();
  m_decompositionValid = false;
}

// Climbs to the root before computing anything, so that each ancestor is current when its child
// reads it: for a root R, a node N and this object S, the order is R, N, S. Only this chain is
// visited, not the siblings along it.
void Spatial::ComputeWorldFromRoot(float time) {
  if (m_parent) m_parent->ComputeWorldFromRoot(time);
  ComputeWorldTransform(time);
  ComputeWorldBound();
}

// Starts at the parent and leaves this object's own bound alone. Going upwards means each ancestor
// is recomputed after the one below it.
void Spatial::PropagateBoundToRoot() {
  for (Spatial* p = m_parent; p; p = p->m_parent) p->ComputeWorldBound();
}

void Spatial::RefreshTransformAndBound(float time, bool propagate) {
  ComputeWorldTransform(time);
  ComputeWorldBound();
  // PropagateBoundToRoot skips the object it is called on, so the parent's bound is computed here
  // first and the call then continues from the grandparent.
  if (propagate && m_parent) {
    m_parent->ComputeWorldBound();
    m_parent->PropagateBoundToRoot();
  }
}

// Must be called before the decomposed fields are read. Repeated calls return at once until
// ComputeWorldTransform or CopyWorldTransform clears the flag; code that writes worldMatrix
// directly has to clear it as well.
void Spatial::DecomposeWorldMatrix() {
  if (m_decompositionValid) return;
  AffineParts parts;
  DecomposeAffine(worldMatrix, parts);
  m_decomposedTranslate = {parts.t.x, parts.t.y, parts.t.z};
  // The decomposition's quaternions use the engine's rotation convention with w last.
  m_decomposedRotate = Quaternion(parts.q.w, parts.q.x, parts.q.y, parts.q.z).ToRotationMatrix();
  m_decomposedScaleRotation = Quaternion(parts.u.w, parts.u.x, parts.u.y, parts.u.z);
  m_decomposedScale = {parts.k.x, parts.k.y, parts.k.z};
  m_decompositionValid = true;
}

// ---- render states ----

void Spatial::UpdateRenderStates(RenderStateStack* stack) {
  // A given stack must already hold the ancestors' states, so only this object's own are pushed,
  // and the stack goes back to the caller at its former depths. Without one, the whole path from
  // the root is pushed on a temporary stack.
  if (stack) {
    SavedDepths saved(*stack);
    PushList(*stack, m_renderStates);
    ResolveRenderStates(*stack);
    PopList(*stack, m_renderStates, saved);
    return;
  }
  auto* fresh = new (std::nothrow) RenderStateStack;
  // When memory runs out, the update is skipped and the states resolved earlier stay in use.
  if (fresh == nullptr) return;
  InitStateStack(*fresh);
  PushStatesFromRoot(*fresh);
  ResolveRenderStates(*fresh);
  PopStatesToRoot(*fresh);
  delete fresh;
}

// Parent links lead only upwards, so the path is collected first and then walked backwards. The
// root's states go in first and this object's last, above those of its ancestors.
void Spatial::PushStatesFromRoot(RenderStateStack& stack) const {
  std::vector<const Spatial*> path;
  for (const Spatial* s = this; s; s = s->m_parent) path.push_back(s);
  for (auto it = path.rbegin(); it != path.rend(); ++it) PushList(stack, (*it)->m_renderStates);
}

void Spatial::PopStatesToRoot(RenderStateStack& stack) const {
  // A fresh stack starts empty: popping down to depth 0 undoes every push from the root.
  SavedDepths empty(stack);
  // SavedDepths can only be built from a stack, so the copied depths are overwritten with zeros.
  std::fill_n(empty.depths, RenderState::TYPE_COUNT, 0);
  for (const Spatial* s = this; s; s = s->m_parent) PopList(stack, s->m_renderStates, empty);
}

// Looks only at states attached to this object, not at those it inherits from ancestors.
SmartPointer<RenderState> Spatial::FindRenderState(int type) const {
  for (const auto& s : m_renderStates)
    if (s && s->GetStateType() == type) return s;
  return nullptr;
}

// Keeps one state per type: a state of the same type is replaced in its place and returned, while
// a new type goes to the front. A null result means that nothing was replaced or that the argument
// was null.
SmartPointer<RenderState> Spatial::PutRenderState(RenderState* state) {
  if (state == nullptr) return nullptr;
  for (auto& s : m_renderStates) {
    if (s && s->GetStateType() == state->GetStateType()) {
      // This reference keeps the old state alive when the assignment below drops the list's own.
      SmartPointer<RenderState> previous = s;
      s = state;
      return previous;
    }
  }
  m_renderStates.emplace_front(state);
  return nullptr;
}

SmartPointer<RenderState> Spatial::TakeRenderStateOfType(int type) {
  auto before = m_renderStates.before_begin();
  // A forward_list can erase only the node after a given one, so `before` trails `it` by one node.
  for (auto it = m_renderStates.begin(); it != m_renderStates.end(); before = it++) {
    if (*it && (*it)->GetStateType() == type) {
      SmartPointer<RenderState> taken = *it;
      m_renderStates.erase_after(before);
      return taken;
    }
  }
  return nullptr;
}

void Spatial::ClearRenderStates() { m_renderStates.clear(); }

// Walks the whole list and counts null entries too. Save relies on this, as it writes one id for
// each entry, null or not.
int Spatial::GetRenderStateCount() const {
  return static_cast<int>(std::distance(m_renderStates.begin(), m_renderStates.end()));
}

// ---- effect states ----

bool Spatial::AppendEffectState(EffectState* effect) {
  // An effect has a single owner and a single next pointer, so it can be in one list only.
  // Appending the last effect a second time would link it to itself, and each walk over the list
  // would then run forever.
  if (effect == nullptr || effect->GetOwner() != nullptr || HoldsEffectState(effect)) return false;
  if (!m_firstEffect) {
    m_firstEffect = effect;
  } else {
    EffectState* last = m_firstEffect;
    while (last->GetNext()) last = last->GetNext();
    last->SetNext(effect);
  }
  effect->SetOwner(this);
  return true;
}

bool Spatial::TakeEffectState(EffectState* effect) {
  if (effect == nullptr || !m_firstEffect) return false;
  EffectState* previous = nullptr;
  EffectState* at = m_firstEffect;
  while (at && at != effect) {
    previous = at;
    at = at->GetNext();
  }
  if (at == nullptr) return false;
  // The list may hold the last reference, so this one keeps the effect alive until its owner and
  // next pointer are cleared. If the caller holds none, the effect is freed on return.
  SmartPointer<EffectState> keep(effect);
  if (previous)
    previous->SetNext(effect->GetNext());
  else
    m_firstEffect = effect->GetNext();
  effect->SetOwner(nullptr);
  // Cleared only after the successor has been linked to the predecessor or the head; done earlier,
  // it would lose the rest of the list.
  effect->SetNext(nullptr);
  return true;
}

bool Spatial::HoldsEffectState(const EffectState* effect) const {
  for (const EffectState* e = m_firstEffect; e; e = e->GetNext())
    if (e == effect) return true;
  return false;
}

int Spatial::PublishParams(PlayerContext*) {
  for (EffectState* e = m_firstEffect; e; e = e->GetNext()) e->Initialize();
  return 0;
}

// ---- stream ----

void Spatial::Load(Stream& stream, LinkRecord& record) {
  // The record has no field tags, so the order must match Save exactly. World values, the bound
  // and forceCull are not stored, so a loaded object needs an update before its world values are
  // used.
  Object::Load(stream, record);
  ReadQuaternion(stream, localRotate);
  ReadVector(stream, localTranslate);
  ReadVector(stream, localScale);
  ReadQuaternion(stream, localScaleRotation);
  stream.Read(visible);
  ReadQuaternion(stream, offsetRotate);
  ReadVector(stream, offsetTranslate);
  ReadVector(stream, offsetScale);
  ReadQuaternion(stream, offsetScaleRotation);
  stream.ReadLinkId(record);  // first effect state
  int32_t count = 0;
  stream.Read(count);
  // Each entry is a 4-byte link id, so the count is checked against the remaining bytes before any
  // node is allocated.
  if (!stream.CanRead(count, 4)) return;
  // Prepended empty nodes, filled from the head by Link: the saved order survives.
  for (int32_t i = 0; i < count; ++i) {
    stream.ReadLinkId(record);
    m_renderStates.emplace_front(nullptr);
  }
}

// Ids are taken in the order Load recorded them: the Object part, the first effect, then the
// render states. A change in one method needs the same change in the other.
void Spatial::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  EffectState* effect = stream.ResolveLink<EffectState>(record);
  // A link from which this object can be reached again would form a cycle of counted references
  // that never gets freed, so it becomes null. The render states below get the same test.
  m_firstEffect = effect && !Reaches(effect, this) ? effect : nullptr;
  for (auto& s : m_renderStates) {
    RenderState* state = stream.ResolveLink<RenderState>(record);
    s = state && !Reaches(state, this) ? state : nullptr;
  }
}

void Spatial::GetCountedLinks(std::vector<Object*>& links) const {
  Object::GetCountedLinks(links);
  if (m_firstEffect) links.push_back(m_firstEffect);
  for (const auto& s : m_renderStates)
    if (s) links.push_back(s);
}

// Covers the same objects whose link ids Save writes: the first effect and the non-null render
// states.
bool Spatial::Register(Stream& stream) {
  if (!Object::Register(stream)) return false;
  if (m_firstEffect) m_firstEffect->Register(stream);
  for (const auto& s : m_renderStates)
    if (s) s->Register(stream);
  return true;
}

void Spatial::Save(Stream& stream) const {
  Object::Save(stream);
  WriteQuaternion(stream, localRotate);
  WriteVector(stream, localTranslate);
  WriteVector(stream, localScale);
  WriteQuaternion(stream, localScaleRotation);
  stream.Write(visible);
  WriteQuaternion(stream, offsetRotate);
  WriteVector(stream, offsetTranslate);
  WriteVector(stream, offsetScale);
  WriteQuaternion(stream, offsetScaleRotation);
  stream.Write(stream.GetLinkId(m_firstEffect));
  stream.Write(static_cast<int32_t>(GetRenderStateCount()));
  for (const auto& s : m_renderStates) stream.Write(stream.GetLinkId(s));
}

// The 121 bytes are four quaternions (64), four vectors (48), the visible flag (1), the effect id
// (4) and the state count (4). Three render states add 12, which makes 133 after the Object part.
int Spatial::GetDiskUsed() const { return Object::GetDiskUsed() + 121 + 4 * GetRenderStateCount(); }

// Each list node is counted as two pointers, its next link and the state reference. The states and
// effects themselves are not included.
int Spatial::GetMemoryUsed() const {
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(Spatial)) +
         GetRenderStateCount() * static_cast<int>(2 * sizeof(void*));
}

std::unique_ptr<StringTree> Spatial::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Spatial&>(o).Spatial::GetStringTree(true); },
        Spatial::TYPE);
  auto tree = std::make_unique<StringTree>(12, 0, 1, 1);
  tree->SetString(0, StringTree::FormatTitle(Spatial::TYPE, GetName()));
  const Vector3& lt = localTranslate;
  const Quaternion& lr = localRotate;
  const Quaternion& lsr = localScaleRotation;
  tree->SetString(1, StringTree::FormatVector3(lt.x, lt.y, lt.z, "local translate ="));
  tree->SetString(2, StringTree::FormatQuaternion(lr.w, lr.x, lr.y, lr.z, "local rotate ="));
  tree->SetString(3, StringTree::FormatVector3(localScale.x, localScale.y, localScale.z, "local scale ="));
  tree->SetString(4, StringTree::FormatQuaternion(lsr.w, lsr.x, lsr.y, lsr.z, "local scale rotation ="));
  const Vector3& ot = offsetTranslate;
  const Quaternion& orq = offsetRotate;
  const Quaternion& osr = offsetScaleRotation;
  tree->SetString(5, StringTree::FormatVector3(ot.x, ot.y, ot.z, "offset translate ="));
  tree->SetString(6, StringTree::FormatQuaternion(orq.w, orq.x, orq.y, orq.z, "offset rotate ="));
  tree->SetString(7, StringTree::FormatVector3(offsetScale.x, offsetScale.y, offsetScale.z, "offset scale ="));
  tree->SetString(8, StringTree::FormatQuaternion(osr.w, osr.x, osr.y, osr.z, "offset scale rotation ="));
  const Sphere& b = nodeBound;
  tree->SetString(9, StringTree::FormatSphere(b.center.x, b.center.y, b.center.z, b.radius, "node bound ="));
  tree->SetString(10, StringTree::FormatBool(forceCull, "force cull ="));
  tree->SetString(11, StringTree::FormatBool(visible, "visible ="));

  // Child slots are numbered as they are filled, so leaving out the effects moves the render
  // states up and leaves no gap.
  int child = 0;
  tree->SetChild(child++, Object::GetStringTree(false));
  if (m_firstEffect) {
    auto effects = std::make_unique<StringTree>(1, 0, 0, 1);
    effects->SetString(0, StringTree::FormatText("Effect States"));
    int i = 0;
    for (EffectState* e = m_firstEffect; e; e = e->GetNext()) effects->SetChild(i++, e->GetStringTree(false));
    tree->SetChild(child++, std::move(effects));
  }
  // The list can be non-empty and still hold only nulls, in which case no heading is added.
  bool anyState = std::any_of(m_renderStates.begin(), m_renderStates.end(), [](const auto& s) { return s != nullptr; });
  if (anyState) {
    auto states = std::make_unique<StringTree>(1, 0, 0, 1);
    states->SetString(0, StringTree::FormatText("Render States"));
    int i = 0;
    for (const auto& s : m_renderStates)
      if (s) states->SetChild(i++, s->GetStringTree(false));
    tree->SetChild(child++, std::move(states));
  }
  return tree;
}

// ---- names ----

Object* Spatial::GetObjectByName(const char* name) {
  // The Object part is searched first, then the render states in list order, and the first match
  // wins. Effect states are not searched here.
  if (Object* found = Object::GetObjectByName(name)) return found;
  for (const auto& s : m_renderStates)
    if (s)
      if (Object* found = s->GetObjectByName(name)) return found;
  return nullptr;
}

void Spatial::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  // Appends to `objects` without clearing it, so one vector can gather matches over several calls.
  Object::GetAllObjectsByName(name, objects);
  for (const auto& s : m_renderStates)
    if (s) s->GetAllObjectsByName(name, objects);
}
