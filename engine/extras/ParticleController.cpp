/*
 * Turns control time into steps and applies them to a Particles target. SetTarget sizes the point
 * arrays to the target's stored vertices, and Update then passes the time since the last update to
 * ApplySystemMotion and ApplyPointMotion. The PointMotion member does the moving, while this class
 * handles the sizes. Both Apply methods look the target up anew and do nothing if it is no
 * Particles.
 */
#include "engine/extras/ParticleController.hpp"

#include <algorithm>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/extras/Particles.hpp"

ENGINE_IMPLEMENT_CLASS(ParticleController, Controller)

ParticleController::ParticleController() = default;
ParticleController::~ParticleController() = default;

Particles* ParticleController::GetParticles() const {
  return m_target ? static_cast<Particles*>(m_target->CastTo(Particles::TYPE)) : nullptr;
}

void ParticleController::SetTarget(Object* target) {
  // Has to run before GetParticles, which reads the stored target.
  Controller::SetTarget(target);
  Particles* particles = GetParticles();
  ResizePointArrays(particles ? particles->GetStoredVertexCount() : 0);
  m_lastTime = 0.0f;
}

void ParticleController::ResizePointArrays(int count) {
  motion.ResetSystem();
  systemSizeChange = 0.0f;
  motion.ResizePoints(count);
  // Takes the count from the motion after its resize, so both sets of arrays have the same length.
  pointSizeChanges.assign(static_cast<size_t>(motion.GetCount()), 0.0f);
}

bool ParticleController::Update(float time) {
  if (!m_active) return false;
  const float t = MapToControlTime(time);
  // Control times 2.0 and then 2.5 give a step of 0.5; a control time that falls back gives a
  // negative step, which runs the changes in reverse. While the controller is inactive m_lastTime
  // stands still, so the first update afterwards covers the whole pause.
  const float step = t - m_lastTime;
  m_lastTime = t;
  ApplySystemMotion(step);
  ApplyPointMotion(step);
  return false;
}

void ParticleController::ApplySystemMotion(float step) {
  Particles* particles = GetParticles();
  if (!particles) return;
  // A size adjust of 0.2 with a change of -1 over a step of 0.5 would reach -0.3 and is held at 0.
  particles->sizeAdjust = std::max(particles->sizeAdjust + step * systemSizeChange, 0.0f);
  motion.MoveSystem(*particles, step);
}

void ParticleController::ApplyPointMotion(float step) {
  Particles* particles = GetParticles();
  if (!particles) return;
  std::vector<float>& sizes = particles->GetSizes();
  // The smallest of the three counts bounds the loop, as the target's arrays may have changed
  // length since SetTarget.
  const int m = std::min({motion.MovablePoints(*particles, particles->activeQuantity),
                          static_cast<int>(sizes.size()), static_cast<int>(pointSizeChanges.size())});
  for (int i = 0; i < m; ++i) sizes[i] += step * pointSizeChanges[i];
  motion.MovePoints(*particles, m, step);
}

// ---- stream ----

void ParticleController::Load(Stream& stream, LinkRecord& record) {
  Controller::Load(stream, record);
  m_lastTime = 0.0f;
  if (!motion.Load(stream)) return;
  stream.Read(systemSizeChange);
  // Older streams carry one more 4-byte field here; without the skip the size changes would be
  // read from the wrong place.
  if (stream.GetVersion().Value() < 104) stream.Skip(4);
  const int n = motion.GetCount();
  // Checked before the array is allocated, so a false count cannot claim memory the stream has no
  // data for.
  if (!stream.CanRead(n, 4)) return;
  pointSizeChanges.assign(static_cast<size_t>(n), 0.0f);
  if (n > 0) stream.ReadArray(pointSizeChanges.data(), n);
}

int ParticleController::SavedCount() const {
  const Particles* particles = GetParticles();
  // As many points as the target holds vertices: a vertex quantity read from a stream may
  // claim far more.
  return particles ? particles->GetStoredVertexCount() : motion.GetCount();
}

void ParticleController::Save(Stream& stream) const {
  Controller::Save(stream);
  const int n = SavedCount();
  motion.Save(stream, n);
  stream.Write(systemSizeChange);
  // The target's count decides the length: with 10 vertices and 8 size changes, the last two are
  // written as 0, and surplus changes are left out.
  for (int i = 0; i < n; ++i)
    stream.Write(i < static_cast<int>(pointSizeChanges.size()) ? pointSizeChanges[i] : 0.0f);
}

int ParticleController::GetDiskUsed() const {
  // Uses SavedCount like Save, so that the size agrees with what is written, whereas GetMemoryUsed
  // goes by the points actually held.
  return Controller::GetDiskUsed() + PointMotion::SYSTEM_BYTES + 4 + (PointMotion::POINT_BYTES + 4) * SavedCount();
}

int ParticleController::GetMemoryUsed() const {
  return Controller::GetMemoryUsed() - static_cast<int>(sizeof(Controller)) +
         static_cast<int>(sizeof(ParticleController)) + (PointMotion::POINT_BYTES + 4) * motion.GetCount();
}

std::unique_ptr<StringTree> ParticleController::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) {
          return static_cast<const ParticleController&>(o).ParticleController::GetStringTree(true);
        },
        ParticleController::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(ParticleController::TYPE, GetName()));
  tree->SetChild(0, Controller::GetStringTree(false));
  return tree;
}
