/*
 * Solves the chain by testing one axis of one joint at a time. Update first brings the joints'
 * world fields up to date and sums the squared gaps into a running error. TryTranslation and
 * TryRotation take that error by reference, predict what a step would leave and write to the node
 * only if the error falls. After an accepted step RefreshFrom recomputes the world fields down the
 * chain, which the next trial reads. Save, Load and Link share one fixed order, joints before
 * goals, and keep empty slots.
 */
#include "engine/extras/IKController.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Spatial.hpp"

ENGINE_IMPLEMENT_CLASS(IKController, Controller)

namespace {

// Cut-off below which the summed weights, or the squared length of (x, y) in TryRotation, are too
// small to give a step.
constexpr float EPSILON = 1.1920929e-7f;

// Cuts the step t from the current value c to the limits; the new value.
float ClampStep(float c, float& t, float min, float max) {
  // The step comes back through t, so the caller can predict with what was really applied: c =
  // 0.5, t = 1 and max = 1 return 1 and leave t = 0.5. With min > max the result is one of the two
  // limits: for min = 2 and max = 1 a sum of 3 gives 1 and a sum of 0 gives 2.
  if (c + t > min) {
    if (c + t < max) return c + t;
    t = max - c;
    return max;
  }
  t = min - c;
  return min;
}

// R = Rz(z) Ry(y) Rx(x).
Matrix3 FromEulerZYX(float z, float y, float x) {
  Matrix3 rz, ry, rx;
  rz.FromAxisAngle(Vector3::UNIT_Z, z);
  ry.FromAxisAngle(Vector3::UNIT_Y, y);
  rx.FromAxisAngle(Vector3::UNIT_X, x);
  // The x turn acts first on a vector and the z turn last. This has to match ToEulerAnglesZYX in
  // TryRotation, which splits a rotation into the same three angles.
  return rz * (ry * rx);
}

}  // namespace

IKController::IKController() = default;

IKController::IKController(std::vector<SmartPointer<IKJoint>> joints, std::vector<SmartPointer<IKGoal>> goals,
                           int iterations_, int order_)
    : iterations(iterations_), order(order_), m_joints(std::move(joints)), m_goals(std::move(goals)) {}

IKController::~IKController() = default;

// Weights are left out here and in both trial sums, so that the numbers can be compared. A weight
// steers the size of a step but has no say in whether it is accepted.
float IKController::SummedError() const {
  float error = 0.0f;
  for (const auto& goal : m_goals)
    if (IsUsable(goal)) error += goal->SquaredGap();
  return error;
}

// Must run upward from the moved joint, because a joint reads the world fields of its node's
// parent. Joints before it are unaffected, and scales are left alone since a step changes only a
// local translate or rotate.
void IKController::RefreshFrom(int joint) {
  for (int k = joint; k < GetJointQuantity(); ++k)
    if (m_joints[k]) m_joints[k]->UpdateWorldRotateAndTranslate();
}

// The weighted mean of the gaps, projected on the axis u, is the shift that minimizes the weighted
// squared distance. One goal of weight 1 whose target lies 3 further along u gives 3 / 1 = 3; a
// damping of 0.5 makes it 1.5. The caller must have checked that the joint and its node exist.
bool IKController::TryTranslation(int j, int i, float& error) {
  IKJoint& joint = *m_joints[j];
  Spatial& node = *joint.GetObject();
  const Vector3 u = joint.GetAxis(i);
  float numerator = 0.0f, denominator = 0.0f;
  for (const auto& goal : m_goals) {
    if (!IsUsable(goal)) continue;
    numerator += goal->weight * u.Dot(goal->TargetWorldPosition() - goal->EffectorWorldPosition());
    denominator += goal->weight;
  }
  // Also reached when no goal is usable or the weights cancel out; it guards the division below.
  if (std::fabs(denominator) <= EPSILON) return false;

  float t = numerator / denominator;
  if (joint.dampTranslation[i] < 1.0f) t *= joint.dampTranslation[i];
  Vector3 translate = node.localTranslate;
  // Treats x, y and z as three adjacent floats. The change goes to a copy, so a refused step
  // leaves the node as it was.
  float& c = (&translate.x)[i];
  c = ClampStep(c, t, joint.minTranslation[i], joint.maxTranslation[i]);

  // Uses t after the cut to the limits. The gaps are predicted from the present effector
  // positions, without touching a node.
  float newError = 0.0f;
  for (const auto& goal : m_goals) {
    if (!IsUsable(goal)) continue;
    newError += (goal->TargetWorldPosition() - (goal->EffectorWorldPosition() + t * u)).SquaredLength();
  }
  // An equal error is refused too, so a step of zero length neither writes the node nor causes a
  // refresh.
  if (newError >= error) return false;
  error = newError;
  node.localTranslate = translate;
  return true;
}

// Finds the angle that best turns the effector offsets e towards the target offsets g. The
// weighted sum of g.Dot(turned e) varies with the angle as x * cos + y * sin, which peaks at
// atan2(y, x). With u = (0, 0, 1), e = (1, 0, 0) and g = (0, 1, 0), y is 1 and x is 0, so theta is
// a quarter turn.
bool IKController::TryRotation(int j, int i, float& error) {
  IKJoint& joint = *m_joints[j];
  Spatial& node = *joint.GetObject();
  const Vector3 u = joint.GetAxis(i);
  const Vector3 at = node.worldTranslate;
  float x = 0.0f, y = 0.0f;
  for (const auto& goal : m_goals) {
    if (!IsUsable(goal)) continue;
    const Vector3 e = goal->EffectorWorldPosition() - at;
    const Vector3 g = goal->TargetWorldPosition() - at;
    const Vector3 ue = u.Cross(e);
    y += goal->weight * g.Dot(ue);
    x -= goal->weight * g.Dot(u.Cross(ue));
  }
  // No angle is better than another here, for example when the effector lies on the axis through
  // the joint or no goal is usable.
  if (x * x + y * y <= EPSILON) return false;

  float theta = std::atan2(y, x);
  if (joint.dampRotation[i] < 1.0f) theta *= joint.dampRotation[i];
  float angles[3] = {0.0f, 0.0f, 0.0f};  // about x, y, z
  node.localRotate.ToRotationMatrix().ToEulerAnglesZYX(angles[2], angles[1], angles[0]);
  // Only the angle of axis i changes. ClampStep also shortens theta, so the trial turn below
  // respects the limits.
  angles[i] = ClampStep(angles[i], theta, joint.minRotation[i], joint.maxRotation[i]);

  Matrix3 turn;
  turn.FromAxisAngle(u, theta);
  float newError = 0.0f;
  for (const auto& goal : m_goals) {
    if (!IsUsable(goal)) continue;
    const Vector3 moved = at + turn * (goal->EffectorWorldPosition() - at);
    newError += (goal->TargetWorldPosition() - moved).SquaredLength();
  }
  if (newError >= error) return false;
  error = newError;
  node.localRotate.FromRotationMatrix(FromEulerZYX(angles[2], angles[1], angles[0]));
  return true;
}

bool IKController::Update(float) {
  if (!m_active) return false;
  // Relies on the root-to-end order: a child's world fields are built from its parent's, scale
  // included. The scales are set only here, as the passes do not change them.
  for (const auto& joint : m_joints) {
    if (!joint) continue;
    joint->UpdateWorldScale();
    joint->UpdateWorldRotateAndTranslate();
  }
  float error = SummedError();
  // The count may come from a stream: -5 runs no pass and 5000 runs 1024.
  const int passes = std::min<int32_t>(std::max<int32_t>(iterations, 0), MAX_ITERATIONS);
  const int n = GetJointQuantity();
  for (int pass = 0; pass < passes; ++pass) {
    for (int k = 0; k < n; ++k) {
      // For three joints END_TO_ROOT visits 2, 1, 0; any other value of order visits 0, 1, 2.
      const int j = order != END_TO_ROOT ? k : n - 1 - k;
      IKJoint* joint = m_joints[j];
      if (!joint || !joint->GetObject()) continue;
      // Each accepted step is refreshed before the next axis is tried, since the trials read world
      // positions and the error must belong to the current pose.
      for (int i = 0; i < 3; ++i)
        if (joint->allowTranslation[i] && TryTranslation(j, i, error)) RefreshFrom(j);
      for (int i = 0; i < 3; ++i)
        if (joint->allowRotation[i] && TryRotation(j, i, error)) RefreshFrom(j);
    }
  }
  return false;
}

// ---- stream ----

void IKController::Load(Stream& stream, LinkRecord& record) {
  Controller::Load(stream, record);
  int32_t jointQuantity = 0, goalQuantity = 0;
  stream.Read(jointQuantity);
  stream.Read(goalQuantity);
  stream.Read(iterations);
  stream.Read(order);
  // A negative count would become a huge size in the casts below.
  if (jointQuantity < 0 || goalQuantity < 0) {
    stream.Fail();
    return;
  }
  // The sum is taken in 64 bits because two large int32 counts could overflow, and it is checked
  // before memory is set aside for the slots.
  if (!stream.CanRead(static_cast<int64_t>(jointQuantity) + goalQuantity, 4)) return;
  // The slots stay null until Link; their number tells Link how many ids belong to joints and how
  // many to goals.
  m_joints.assign(static_cast<size_t>(jointQuantity), nullptr);
  m_goals.assign(static_cast<size_t>(goalQuantity), nullptr);
  for (int i = 0; i < jointQuantity + goalQuantity; ++i) stream.ReadLinkId(record);
}

void IKController::Link(Stream& stream, LinkRecord& record) {
  Controller::Link(stream, record);
  // A joint or goal that would hold this controller in return is refused.
  for (auto& joint : m_joints) {
    IKJoint* linked = stream.ResolveLink<IKJoint>(record);
    // Counted links in a ring would keep each other alive, so such a slot is left null. The lists
    // keep their length and the later ids stay in step.
    joint = linked && !Reaches(linked, this) ? linked : nullptr;
  }
  for (auto& goal : m_goals) {
    IKGoal* linked = stream.ResolveLink<IKGoal>(record);
    goal = linked && !Reaches(linked, this) ? linked : nullptr;
  }
}

bool IKController::Register(Stream& stream) {
  if (!Controller::Register(stream)) return false;
  for (const auto& joint : m_joints)
    if (joint) joint->Register(stream);
  for (const auto& goal : m_goals)
    if (goal) goal->Register(stream);
  return true;
}

void IKController::Save(Stream& stream) const {
  Controller::Save(stream);
  // Null slots are counted and written too, so positions in the lists survive a save and a load.
  stream.Write(static_cast<int32_t>(m_joints.size()));
  stream.Write(static_cast<int32_t>(m_goals.size()));
  stream.Write(iterations);
  stream.Write(order);
  for (const auto& joint : m_joints) stream.Write(stream.GetLinkId(joint));
  for (const auto& goal : m_goals) stream.Write(stream.GetLinkId(goal));
}

int IKController::GetDiskUsed() const {
  // Four 4-byte fields and one 4-byte id per slot: 3 joints and 2 goals add 16 + 20 = 36 bytes.
  return Controller::GetDiskUsed() + 16 + 4 * (GetJointQuantity() + GetGoalQuantity());
}

int IKController::GetMemoryUsed() const {
  return Controller::GetMemoryUsed() - static_cast<int>(sizeof(Controller)) + static_cast<int>(sizeof(IKController)) +
         4 * (GetJointQuantity() + GetGoalQuantity());
}

void IKController::GetCountedLinks(std::vector<Object*>& links) const {
  Controller::GetCountedLinks(links);
  for (const auto& joint : m_joints)
    if (joint) links.push_back(joint);
  for (const auto& goal : m_goals)
    if (goal) links.push_back(goal);
}

std::unique_ptr<StringTree> IKController::GetStringTree(bool expand) const {
  // The short form holds a callback that builds the full tree on demand. The qualified call inside
  // it bypasses virtual dispatch, so a derived object still shows this class's part.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const IKController&>(o).IKController::GetStringTree(true); },
        IKController::TYPE);
  auto tree = std::make_unique<StringTree>(5, 0, 3, 0);
  tree->SetString(0, StringTree::FormatTitle(IKController::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(GetJointQuantity(), "joint quantity ="));
  tree->SetString(2, StringTree::FormatInt(GetGoalQuantity(), "goal quantity ="));
  tree->SetString(3, StringTree::FormatInt(iterations, "iterations ="));
  // Any other value of order leaves string 4 unset.
  if (order == END_TO_ROOT) tree->SetString(4, StringTree::FormatText("order = END_TO_ROOT"));
  if (order == ROOT_TO_END) tree->SetString(4, StringTree::FormatText("order = ROOT_TO_END"));
  tree->SetChild(0, Controller::GetStringTree(false));

  auto joints = std::make_unique<StringTree>(1, 0, GetJointQuantity(), 0);
  joints->SetString(0, StringTree::FormatText("joints"));
  for (int i = 0; i < GetJointQuantity(); ++i)
    if (m_joints[i]) joints->SetChild(i, m_joints[i]->GetStringTree(false));
  tree->SetChild(1, std::move(joints));
  auto goals = std::make_unique<StringTree>(1, 0, GetGoalQuantity(), 0);
  goals->SetString(0, StringTree::FormatText("goals"));
  for (int i = 0; i < GetGoalQuantity(); ++i)
    if (m_goals[i]) goals->SetChild(i, m_goals[i]->GetStringTree(false));
  tree->SetChild(2, std::move(goals));
  return tree;
}
