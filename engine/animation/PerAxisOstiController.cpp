/*
 * Runs three child controllers, one per axis, and folds the numbers they leave in m_values into a
 * single value in the target's field. Each frame UpdateChildren has to run first: it refreshes
 * m_values and returns the address of the target field, and the derived Update then stores a
 * quaternion or a 3-vector there. A null address means there is nothing to write. The axis
 * accessors forward to the children after checking their class, while Load and Save keep only the
 * composite's own values after the base part.
 */
#include "engine/animation/PerAxisOstiController.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/core/Math.hpp"
#include "engine/core/Quaternion.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/core/Vector3.hpp"

ENGINE_IMPLEMENT_CLASS(EulerOstiController, OstiController)
ENGINE_IMPLEMENT_CLASS(IVector3OstiController, OstiController)

PerAxisOstiController::PerAxisOstiController() {
  // The addresses of the array elements are handed out under the three IDs, so m_values must stay
  // a fixed member array and not become storage that can reallocate.
  SetChildCount(3);
  AddParam(PARAM_FIRST, &m_values[0]);
  AddParam(PARAM_SECOND, &m_values[1]);
  AddParam(PARAM_THIRD, &m_values[2]);
}

// The class test comes before the static_cast because a child slot can hold another kind of
// object. A new class derived from RawKeyOstiController must be added to this list, or its keys
// stay unreachable through the axis accessors.
RawKeyOstiController* PerAxisOstiController::GetAxisController(int axis) const {
  Object* child = GetChild(axis);
  // The raw-key classes are the five that derive from RawKeyOstiController.
  for (const TypeRecord* type : {&FloatOstiController::TYPE, &IntOstiController::TYPE, &ColorRGBOstiController::TYPE,
                                 &Vector3OstiController::TYPE, &Vector2OstiController::TYPE})
    if (child != nullptr && child->IsDerivedFrom(*type)) return static_cast<RawKeyOstiController*>(child);
  return nullptr;
}

RawKeyList* PerAxisOstiController::GetAxisKeys(int axis) const {
  RawKeyOstiController* child = GetAxisController(axis);
  return child != nullptr ? child->GetKeys() : nullptr;
}

// The list is taken by value, so without a suitable child it is destroyed when the call returns
// false.
bool PerAxisOstiController::SetAxisKeys(int axis, std::unique_ptr<RawKeyList> keys) {
  RawKeyOstiController* child = GetAxisController(axis);
  return child != nullptr && child->SetKeys(std::move(keys));
}

// Accepts a wider range of children than GetAxisController: deriving from OstiController is
// enough. The answer is 0 when there is no such child.
int32_t PerAxisOstiController::GetAxisType(int axis) const {
  Object* child = GetChild(axis);
  return child != nullptr && child->IsDerivedFrom(OstiController::TYPE) ? static_cast<OstiController*>(child)->GetType()
                                                                        : 0;
}

void PerAxisOstiController::SetAxisType(int axis, int32_t type) {
  Object* child = GetChild(axis);
  if (child != nullptr && child->IsDerivedFrom(OstiController::TYPE)) static_cast<OstiController*>(child)->SetType(type);
}

const char* PerAxisOstiController::GetAxisTrackName(int axis) const {
  static char s_buffer[256];
  static const char* const FORMATS[] = {"%s X", "%s Y", "%s Z"};
  if (axis < 0 || axis > 2) {
    s_buffer[0] = '\0';
  } else {
    // The result is cut at 255 characters, and a long name loses its suffix first. A controller
    // named "Arm" gives "Arm Y" for axis 1.
    std::snprintf(s_buffer, sizeof s_buffer, FORMATS[axis], GetName() != nullptr ? GetName() : "");
  }
  return s_buffer;
}

int PerAxisOstiController::PublishParams(PlayerContext*) { return 0; }

// The caller casts the returned pointer, so the type it casts to must match the requested `type`.
// A zero m_flag stops the children as well, whereas a missing target only makes the result null
// after they have run.
void* PerAxisOstiController::UpdateChildren(float seconds, ParamType type) {
  if (m_flag == 0) return nullptr;
  for (int axis = 0; axis < 3; ++axis) {
    Object* child = GetChild(axis);
    if (child != nullptr && child->IsDerivedFrom(Controller::TYPE)) static_cast<Controller*>(child)->Update(seconds);
  }
  return m_target != nullptr ? m_target->GetParam(m_paramID, type) : nullptr;
}

bool PerAxisOstiController::Update(float seconds) {
  UpdateChildren(seconds, ParamType::Untyped);
  return false;
}

void PerAxisOstiController::UpdateTimeRange() {
  m_minTime = Math::MAX_REAL;
  m_maxTime = FLT_MIN;
  for (int i = 0; i < GetChildCount(); ++i) {
    Object* child = GetChild(i);
    if (child == nullptr || !child->IsDerivedFrom(OstiController::TYPE)) continue;
    auto* controller = static_cast<OstiController*>(child);
    // A child's range must be refreshed before it is read here. Children covering 0 to 2 and 1 to
    // 5 seconds give the composite 0 to 5.
    controller->UpdateTimeRange();
    m_minTime = std::min(m_minTime, controller->GetMinTime());
    m_maxTime = std::max(m_maxTime, controller->GetMaxTime());
  }
}

int PerAxisOstiController::GetMemoryUsed() const { return MemoryOf(static_cast<int>(sizeof(EulerOstiController))); }

std::unique_ptr<StringTree> PerAxisOstiController::BuildTree(const TypeRecord& type, int ordering) const {
  // The number of strings is fixed at construction, so the test on `ordering` here must agree with
  // the one that guards string 1.
  auto tree = std::make_unique<StringTree>(ordering >= 0 ? 2 : 1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(type, GetName()));
  if (ordering >= 0) tree->SetString(1, StringTree::FormatUChar(static_cast<uint8_t>(ordering), "ordering ="));
  tree->SetChild(0, GetBaseTree());
  return tree;
}

// ---- Euler angles ----

const int EulerOstiController::ORDERINGS[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

EulerOstiController::EulerOstiController() = default;

// Builds one matrix per axis from angles in radians and multiplies them in the chosen order. The
// stored ordering is unsigned, so one upper bound check is enough to keep the table index valid.
Quaternion EulerOstiController::ComputeRotation() const {
  const int* axes = ORDERINGS[m_ordering < 6 ? m_ordering : 0];
  Matrix3 m = Matrix3::Identity();
  for (int i = 0; i < 3; ++i) {
    const int a = axes[i];
    const float c = std::cos(m_values[a]), s = std::sin(m_values[a]);
    Matrix3 r;
    if (a == 0)
      r = Matrix3(1, 0, 0, 0, c, -s, 0, s, c);
    else if (a == 1)
      r = Matrix3(c, 0, s, 0, 1, 0, -s, 0, c);
    else
      r = Matrix3(c, -s, 0, s, c, 0, 0, 0, 1);
    // Multiplying from the left makes the axis handled first act first on a column vector.
    // Ordering 1 lists axes 0, 2, 1 and so yields Ry * Rz * Rx.
    m = r * m;
  }
  Quaternion q;
  q.FromRotationMatrix(m);
  return q;
}

bool EulerOstiController::Update(float seconds) {
  // ComputeRotation reads the angles the children have just written, so it must follow
  // UpdateChildren.
  if (auto* field = static_cast<Quaternion*>(UpdateChildren(seconds, ParamType::Quaternion)))
    *field = ComputeRotation();
  return false;
}

void EulerOstiController::Load(Stream& stream, LinkRecord& record) {
  OstiController::Load(stream, record);
  stream.Read(m_ordering);
  for (float& v : m_values) stream.Read(v);
}

void EulerOstiController::Save(Stream& stream) const {
  OstiController::Save(stream);
  stream.Write(m_ordering);
  for (float v : m_values) stream.Write(v);
}

// One ordering byte plus three 4-byte angles make 13, which must match what Save writes.
int EulerOstiController::GetDiskUsed() const { return OstiController::GetDiskUsed() + 13; }

// The collapsed form carries a callback that asks for the expanded tree, so the details are built
// only when requested.
std::unique_ptr<StringTree> EulerOstiController::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return o.GetStringTree(true); }, EulerOstiController::TYPE);
  return BuildTree(EulerOstiController::TYPE, m_ordering);
}

// ---- independent 3-vector ----

IVector3OstiController::IVector3OstiController() = default;

bool IVector3OstiController::Update(float seconds) {
  if (auto* field = static_cast<Vector3*>(UpdateChildren(seconds, ParamType::Vector3)))
    *field = Vector3(m_values[0], m_values[1], m_values[2]);
  return false;
}

void IVector3OstiController::Load(Stream& stream, LinkRecord& record) {
  OstiController::Load(stream, record);
  for (float& v : m_values) stream.Read(v);
}

void IVector3OstiController::Save(Stream& stream) const {
  OstiController::Save(stream);
  for (float v : m_values) stream.Write(v);
}

// Three 4-byte floats, with no ordering byte.
int IVector3OstiController::GetDiskUsed() const { return OstiController::GetDiskUsed() + 12; }

std::unique_ptr<StringTree> IVector3OstiController::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return o.GetStringTree(true); }, IVector3OstiController::TYPE);
  // The negative ordering leaves out the "ordering =" line.
  return BuildTree(IVector3OstiController::TYPE, -1);
}
