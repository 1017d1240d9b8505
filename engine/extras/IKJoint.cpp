/*
 * Holds a joint's limits and computes its node's world fields straight from the local transform
 * and the parent, without a scene update. The controller calls UpdateWorldScale and
 * UpdateWorldRotateAndTranslate along the chain before it solves, then only the latter after each
 * accepted step, and asks GetAxis for the directions to try. Link stores the node pointer and
 * CheckBackPointers completes its load.
 */
#include "engine/extras/IKJoint.hpp"

#include <algorithm>
#include <cfloat>
#include <string>

#include "engine/core/Math.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/extras/StreamHeld.hpp"
#include "engine/scene/Spatial.hpp"

ENGINE_IMPLEMENT_CLASS(IKJoint, Object)

namespace {

StringTree::Text FlagsLine(const char* label, const bool flags[3]) {
  std::string text = std::string(label) + " ( ";
  for (int i = 0; i < 3; ++i) text += flags[i] ? "true " : "false ";
  text += ")";
  return StringTree::FormatText(text.c_str());
}

StringTree::Text VectorLine(const char* label, const float v[3]) {
  return StringTree::FormatVector3(v[0], v[1], v[2], label);
}

void ReadFlags(Stream& stream, bool flags[3]) {
  for (int i = 0; i < 3; ++i) {
    // Reading a byte and comparing it accepts any nonzero value as true; a bool must not be filled
    // with raw values other than 0 and 1.
    uint8_t byte = 0;
    stream.Read(byte);
    flags[i] = byte != 0;
  }
}

}  // namespace

IKJoint::IKJoint(Spatial* object) : m_object(object) {
  for (int i = 0; i < 3; ++i) {
    // The header gives the limit arrays no initial values, so they must be set here. Shifts start
    // practically unlimited and turns within half a turn either way.
    minTranslation[i] = -FLT_MAX;
    maxTranslation[i] = FLT_MAX;
    minRotation[i] = -Math::PI;
    maxRotation[i] = Math::PI;
  }
}

IKJoint::~IKJoint() = default;

void IKJoint::SetTranslationRange(int axis, float min, float max) {
  // An axis outside 0 to 2 is ignored, which keeps the writes inside the arrays.
  if (axis < 0 || axis > 2) return;
  minTranslation[axis] = min;
  maxTranslation[axis] = max;
}

void IKJoint::SetRotationRange(int axis, float min, float max) {
  if (axis < 0 || axis > 2) return;
  minRotation[axis] = min;
  maxRotation[axis] = max;
}

// A column of a rotation matrix is the image of a unit axis. Under a parent turned a quarter about
// z, axis 0 is (0, 1, 0), so the joint's x direction points along world y. The parent's world
// rotate must be current.
Vector3 IKJoint::GetAxis(int i) const {
  const Spatial* parent = m_object ? m_object->GetParent() : nullptr;
  if (!parent) return i == 0 ? Vector3::UNIT_X : i == 1 ? Vector3::UNIT_Y : Vector3::UNIT_Z;
  const Matrix3& m = parent->worldRotate;
  return {m(0, i), m(1, i), m(2, i)};
}

void IKJoint::UpdateWorldScale() {
  if (!m_object) return;
  const Vector3& s = m_object->localScale;
  // The world scale is one number, so the largest local factor stands for all three: a local scale
  // of (1, 2, 3) under a parent of scale 2 gives 6.
  float scale = std::max({s.x, s.y, s.z});
  if (const Spatial* parent = m_object->GetParent()) scale *= parent->worldScale;
  m_object->worldScale = scale;
}

void IKJoint::UpdateWorldRotateAndTranslate() {
  if (!m_object) return;
  const Matrix3 rotate = m_object->localRotate.ToRotationMatrix();
  if (const Spatial* parent = m_object->GetParent()) {
    m_object->worldRotate = parent->worldRotate * rotate;
    // The local shift is turned and scaled by the parent before its position is added. With an
    // unturned parent at (1, 0, 0) of scale 2, a local translate of (0, 3, 0) lands at (1, 6, 0).
    // A parent with stale world fields would pass its error on to this node.
    m_object->worldTranslate =
        parent->worldTranslate + parent->worldScale * (parent->worldRotate * m_object->localTranslate);
  } else {
    m_object->worldRotate = rotate;
    m_object->worldTranslate = m_object->localTranslate;
  }
}

void IKJoint::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  // Reads the fields in exactly the order Save writes them; the record has no tags, so a change in
  // one must be made in the other and in GetDiskUsed.
  ReadFlags(stream, allowTranslation);
  stream.ReadArray(minTranslation, 3);
  stream.ReadArray(maxTranslation, 3);
  stream.ReadArray(dampTranslation, 3);
  ReadFlags(stream, allowRotation);
  stream.ReadArray(minRotation, 3);
  stream.ReadArray(maxRotation, 3);
  stream.ReadArray(dampRotation, 3);
  stream.ReadLinkId(record);
}

void IKJoint::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  m_object = stream.ResolveLink<Spatial>(record);
  // Marks the pointer as not yet checked; CheckBackPointers acts only while this is set.
  m_linking = &stream;
}

void IKJoint::CheckBackPointers() {
  if (!m_linking) return;
  extras::HeldCheck(*m_linking).Keep(m_object);
  // Dropped at once, so no pointer to the stream is kept after the load.
  m_linking = nullptr;
}

bool IKJoint::Register(Stream& stream) {
  if (!Object::Register(stream)) return false;
  // Registers the node even though the joint holds no count on it, since its link id is part of
  // the record.
  if (m_object) m_object->Register(stream);
  return true;
}

void IKJoint::Save(Stream& stream) const {
  Object::Save(stream);
  for (bool flag : allowTranslation) stream.Write(flag);
  stream.WriteArray(minTranslation, 3);
  stream.WriteArray(maxTranslation, 3);
  stream.WriteArray(dampTranslation, 3);
  for (bool flag : allowRotation) stream.Write(flag);
  stream.WriteArray(minRotation, 3);
  stream.WriteArray(maxRotation, 3);
  stream.WriteArray(dampRotation, 3);
  stream.Write(stream.GetLinkId(m_object));
}

// Two groups of 3 flag bytes and 9 floats, 2 * (3 + 36) = 78, and the 4-byte link id.
int IKJoint::GetDiskUsed() const { return Object::GetDiskUsed() + 82; }

int IKJoint::GetMemoryUsed() const {
  // Exchanges the base's size for the full size, so the Object part is not counted twice.
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(IKJoint));
}

std::unique_ptr<StringTree> IKJoint::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const IKJoint&>(o).IKJoint::GetStringTree(true); },
        IKJoint::TYPE);
  auto tree = std::make_unique<StringTree>(9, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(IKJoint::TYPE, GetName()));
  tree->SetString(1, FlagsLine("allow trn =", allowTranslation));
  tree->SetString(2, VectorLine("min trn =", minTranslation));
  tree->SetString(3, VectorLine("max trn =", maxTranslation));
  tree->SetString(4, VectorLine("damp trn =", dampTranslation));
  tree->SetString(5, FlagsLine("allow rot =", allowRotation));
  tree->SetString(6, VectorLine("min rot =", minRotation));
  tree->SetString(7, VectorLine("max rot =", maxRotation));
  tree->SetString(8, VectorLine("damp rot =", dampRotation));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}
