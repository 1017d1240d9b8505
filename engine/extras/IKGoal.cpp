/*
 * Gives the solver the world positions of a target and an effector node and the squared distance
 * between them. The nodes are plain pointers, so a load takes two steps: Link resolves them and
 * remembers the stream, then CheckBackPointers passes them through a HeldCheck and forgets it.
 */
#include "engine/extras/IKGoal.hpp"

#include "engine/core/StringTree.hpp"
#include "engine/extras/StreamHeld.hpp"
#include "engine/scene/Spatial.hpp"

ENGINE_IMPLEMENT_CLASS(IKGoal, Object)

IKGoal::IKGoal() = default;
IKGoal::IKGoal(Spatial* target, Spatial* effector, float weight_)
    : weight(weight_), m_target(target), m_effector(effector) {}
IKGoal::~IKGoal() = default;

// A missing node yields the default vector instead of a failure; IKController filters out such
// goals before it asks.
Vector3 IKGoal::TargetWorldPosition() const { return m_target ? m_target->worldTranslate : Vector3(); }
Vector3 IKGoal::EffectorWorldPosition() const { return m_effector ? m_effector->worldTranslate : Vector3(); }

float IKGoal::SquaredGap() const {
  // The weight is not applied here.
  const Vector3 d = TargetWorldPosition() - EffectorWorldPosition();
  return d.SquaredLength();
}

void IKGoal::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  stream.Read(weight);
  stream.ReadLinkId(record);
  stream.ReadLinkId(record);
}

void IKGoal::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  // Same order as the ids in Load and Save, target first; swapping them would exchange the two
  // nodes.
  m_target = stream.ResolveLink<Spatial>(record);
  m_effector = stream.ResolveLink<Spatial>(record);
  m_linking = &stream;
}

void IKGoal::CheckBackPointers() {
  // Does nothing unless a Link came before, so a second call has no effect.
  if (!m_linking) return;
  extras::HeldCheck held(*m_linking);
  held.Keep(m_target);
  held.Keep(m_effector);
  m_linking = nullptr;
}

bool IKGoal::Register(Stream& stream) {
  if (!Object::Register(stream)) return false;
  // The nodes are registered although they are not counted, because Save writes their link ids.
  if (m_target) m_target->Register(stream);
  if (m_effector) m_effector->Register(stream);
  return true;
}

void IKGoal::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(weight);
  stream.Write(stream.GetLinkId(m_target));
  stream.Write(stream.GetLinkId(m_effector));
}

// The weight and two link ids, 4 bytes each.
int IKGoal::GetDiskUsed() const { return Object::GetDiskUsed() + 12; }

int IKGoal::GetMemoryUsed() const {
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(IKGoal));
}

std::unique_ptr<StringTree> IKGoal::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const IKGoal&>(o).IKGoal::GetStringTree(true); },
        IKGoal::TYPE);
  auto tree = std::make_unique<StringTree>(2, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(IKGoal::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatFloat(weight, "weight ="));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}
