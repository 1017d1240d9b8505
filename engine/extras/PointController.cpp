/*
 * Turns control time into steps and applies them to a Polypoint through its PointMotion member.
 * SetTarget sizes and resets the motion for the new target, so speeds and axes must be set after
 * it. Update then moves the system first and the points second, through virtual methods that a
 * subclass can replace.
 */
#include "engine/extras/PointController.hpp"

#include <algorithm>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Polypoint.hpp"

ENGINE_IMPLEMENT_CLASS(PointController, Controller)

PointController::PointController() = default;
PointController::~PointController() = default;

Polypoint* PointController::GetPoints() const {
  return m_target ? static_cast<Polypoint*>(m_target->CastTo(Polypoint::TYPE)) : nullptr;
}

// The base call comes first because GetPoints reads the stored target. No target, or one of
// another type, leaves the point arrays empty.
void PointController::SetTarget(Object* target) {
  Controller::SetTarget(target);
  Polypoint* points = GetPoints();
  ResizePointArrays(points ? points->GetStoredVertexCount() : 0);
  m_lastTime = 0.0f;
}

void PointController::ResizePointArrays(int count) {
  motion.ResetSystem();
  motion.ResizePoints(count);
}

bool PointController::Update(float time) {
  if (!m_active) return false;
  const float t = MapToControlTime(time);
  // Control times 1.0 and then 1.25 give a step of 0.25. If the mapped time goes back, the step is
  // negative and the motion runs backwards. An inactive controller leaves m_lastTime alone, so the
  // first step after reactivation spans the pause.
  const float step = t - m_lastTime;
  m_lastTime = t;
  ApplySystemMotion(step);
  ApplyPointMotion(step);
  return false;
}

void PointController::ApplySystemMotion(float step) {
  if (Polypoint* points = GetPoints()) motion.MoveSystem(*points, step);
}

void PointController::ApplyPointMotion(float step) {
  if (Polypoint* points = GetPoints()) motion.MovePoints(*points, points->activeQuantity, step);
}

// ---- stream ----

void PointController::Load(Stream& stream, LinkRecord& record) {
  Controller::Load(stream, record);
  // The time is not in the record, so stepping restarts from 0.
  m_lastTime = 0.0f;
  motion.Load(stream);
}

// Shared by Save and GetDiskUsed, so the reported size matches what is written. Without a
// Polypoint target, the motion's own count is used.
int PointController::SavedCount() const {
  const Polypoint* points = GetPoints();
  // As many points as the target holds vertices: a vertex quantity read from a stream may
  // claim far more.
  return points ? points->GetStoredVertexCount() : motion.GetCount();
}

void PointController::Save(Stream& stream) const {
  Controller::Save(stream);
  motion.Save(stream, SavedCount());
}

int PointController::GetDiskUsed() const {
  return Controller::GetDiskUsed() + PointMotion::SYSTEM_BYTES + PointMotion::POINT_BYTES * SavedCount();
}

// Counts the points held in memory, which can differ from SavedCount.
int PointController::GetMemoryUsed() const {
  return Controller::GetMemoryUsed() - static_cast<int>(sizeof(Controller)) +
         static_cast<int>(sizeof(PointController)) + PointMotion::POINT_BYTES * motion.GetCount();
}

std::unique_ptr<StringTree> PointController::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const PointController&>(o).PointController::GetStringTree(true); },
        PointController::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(PointController::TYPE, GetName()));
  tree->SetChild(0, Controller::GetStringTree(false));
  return tree;
}
