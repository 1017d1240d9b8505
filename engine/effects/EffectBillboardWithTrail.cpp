/*
 * Draws camera-facing quads at one point or at the owner mesh's distinct vertices, shifted by a
 * time-driven offset, plus a fading line trail behind each. Update records the frame time,
 * ComputeQuads prepares points and quads, and ComputeTrail then moves the owner back through past
 * times to find where those points were. Draw runs them in that order, because the trail uses the
 * points the quads left behind. While the trail is computed a flag blocks Update, so rewinding the
 * scene does not disturb the recorded frame time.
 */
#include "engine/effects/EffectBillboardWithTrail.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/core/OstiController.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/effects/EffectSupport.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/TriMesh.hpp"

ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(EffectBillboardWithTrail, EffectState)

EffectBillboardWithTrail::EffectBillboardWithTrail() {
  // Registers the address of each setting under its id; ComputeTrail uses three of these ids to
  // find the controllers of the offset settings.
  AddParam(PARAM_SOURCE, &source);
  AddParam(PARAM_SIZE_X, &sizeX);
  AddParam(PARAM_SIZE_Y, &sizeY);
  AddParam(PARAM_ANGLE, &angle);
  AddParam(PARAM_TRAIL_COLOR, &trailColor);
  AddParam(PARAM_LINE_WIDTH, &lineWidth);
  AddParam(PARAM_TRAIL_STEPS, &trailSteps);
  AddParam(PARAM_TRAIL_LENGTH, &trailLength);
  AddParam(PARAM_OFFSET_KIND, &offsetKind);
  AddParam(PARAM_OFFSET_PHASE, &offsetPhase);
  AddParam(PARAM_OFFSET_RATE, &offsetRate);
  AddParam(PARAM_OFFSET_RADIUS, &offsetRadius);
}

EffectBillboardWithTrail::~EffectBillboardWithTrail() = default;

bool EffectBillboardWithTrail::Update(float time) {
  // Rewinding the owner can call back into this effect with past times. Ignoring those calls keeps
  // m_time at the frame being drawn.
  if (m_inTrail) return true;
  EffectState::Update(time);
  m_time = time;
  return true;
}

Vector3 EffectBillboardWithTrail::Offset(int32_t kind, float a, float r) {
  // The seed is the whole part of the angle, so a random offset repeats until the angle reaches
  // the next whole number: 3.2 and 3.9 give the same one. This also lets ComputeTrail recompute an
  // earlier offset exactly.
  EffectSrand(static_cast<uint32_t>(TruncateToInt32(a)));
  // Maps a draw of 0 to -r and a draw of 32767 to r.
  auto rnd = [r] { return EffectRand() * 2.0f * r / 32767.0f - r; };
  const float s = r * std::sin(a), c = r * std::cos(a);
  Vector3 o(0, 0, 0);
  switch (kind) {
    // Kinds 1 to 3 circle in a coordinate plane, 4 to 6 swing along one axis, and 7 to 13 jump at
    // random on one, two or three axes. With a = 0 and r = 2, kind 1 gives (0, 2, 0). Any other
    // kind gives no offset.
    case 1: o = Vector3(s, c, 0); break;
    case 2: o = Vector3(s, 0, c); break;
    case 3: o = Vector3(0, s, c); break;
    case 4: o = Vector3(s, 0, 0); break;
    case 5: o = Vector3(0, s, 0); break;
    case 6: o = Vector3(0, 0, s); break;
    case 7: o.x = rnd(); break;
    case 8: o.y = rnd(); break;
    case 9: o.z = rnd(); break;
    // The order of the draws decides which axis gets which number, so reordering them changes the
    // result for a given seed.
    case 10: o.y = rnd(); o.x = rnd(); break;
    case 11: o.z = rnd(); o.x = rnd(); break;
    case 12: o.z = rnd(); o.y = rnd(); break;
    case 13: o.z = rnd(); o.y = rnd(); o.x = rnd(); break;
    default: break;
  }
  return o;
}

void EffectBillboardWithTrail::ReadPoints(const TriMesh& mesh) {
  // A single fixed point needs nothing from the mesh.
  if (!m_pointsFromVertices) return;
  if (!VertexIndicesFit(mesh, m_indices)) {
    DistinctVertexIndices(mesh, m_indices);
    m_buffer.assign(m_indices.size() * 4 * FACING_QUAD_VERTEX_FLOATS, 0.0f);
  }
  const Vector3* vertices = mesh.GetVertices() ? mesh.GetVertices()->GetArray() : nullptr;
  m_points.resize(m_indices.size());
  for (size_t p = 0; p < m_indices.size(); ++p) m_points[p] = vertices[m_indices[p]];
}

bool EffectBillboardWithTrail::ComputeQuads(const float modelView[16]) {
  Spatial* owner = GetOwner();
  auto* mesh = owner ? static_cast<TriMesh*>(owner->CastTo(TriMesh::TYPE)) : nullptr;
  if (!mesh) return false;
  // Points are set up again only when the source setting changes; an unknown value is recorded
  // too, so it is handled once.
  if (source != m_builtSource) {
    // Any other source leaves the points as they are.
    if (source == 0) {
      m_pointsFromVertices = false;
      m_indices.clear();
      m_points.assign(1, Vector3(0, 0, 0));
    } else if (source == 1) {
      m_pointsFromVertices = true;
      DistinctVertexIndices(*mesh, m_indices);
    }
    m_buffer.assign(m_points.size() * 4 * FACING_QUAD_VERTEX_FLOATS, 0.0f);
    m_hasBuffer = true;
    m_builtSource = source;
  }
  ReadPoints(*mesh);
  // For vertex points, m_points gets its new size only in ReadPoints, after the buffer was sized
  // above, so the buffer is fitted again before it is filled.
  m_buffer.resize(m_points.size() * 4 * FACING_QUAD_VERTEX_FLOATS);
  // The same angle formula is used for the trail: time 2, rate 3 and phase 1 give 7.
  const Vector3 offset = Offset(offsetKind, m_time * offsetRate + offsetPhase, offsetRadius);
  m_moved.resize(m_points.size());
  // The shifted copies go to m_moved because ComputeTrail needs the unshifted points to add its
  // own offsets.
  for (size_t p = 0; p < m_points.size(); ++p) m_moved[p] = m_points[p] + offset;
  const FacingFrame frame = CameraFacingFrame(modelView, true, angle);
  FillFacingQuadBuffer(frame, m_moved.data(), static_cast<int>(m_moved.size()), sizeX * 0.5f, sizeY * 0.5f,
                       m_buffer.data());
  return true;
}

// Requires an owner; ComputeTrail checks for one first. The parent goes before the owner, whose
// world transform builds on it, and the bound comes last.
void EffectBillboardWithTrail::WindOwnerTo(float time) {
  Spatial* owner = GetOwner();
  if (Spatial* parent = owner->GetParent()) parent->ComputeWorldFromRoot(time);
  owner->ComputeWorldTransform(time);
  owner->ComputeWorldBound();
}

int32_t EffectBillboardWithTrail::ComputeTrail(const float modelView[16], ImmediateSink& sink) {
  Spatial* owner = GetOwner();
  if (trailSteps < 1 || !owner || !owner->IsDerivedFrom(TriMesh::TYPE)) return 0;
  const int64_t points = static_cast<int64_t>(m_points.size());
  int32_t drawnSteps = std::min(trailSteps, MAX_TRAIL_STEPS);
  // Limits steps times points to the segment budget. More points than the budget make the division
  // 0, so no trail is drawn.
  if (points > 0) drawnSteps = static_cast<int32_t>(std::min<int64_t>(drawnSteps, MAX_TRAIL_SEGMENTS / points));

  m_inTrail = true;
  const FacingFrame frame = CameraFacingFrame(modelView, true, 0.0f);
  const float frameTime = m_time;
  Matrix4 previousWorld = owner->offsetWorldMatrix;
  float t = frameTime;
  float previousAngle = t * offsetRate + offsetPhase;
  float previousRadius = offsetRadius;
  // These controllers can change the offset settings over time, so they are rewound together with
  // the owner; a setting without one keeps its value.
  OstiController* controllers[3] = {FindOstiController(PARAM_OFFSET_PHASE), FindOstiController(PARAM_OFFSET_RATE),
                                    FindOstiController(PARAM_OFFSET_RADIUS)};
  // Divides by the requested steps, not the capped ones, so a cap shortens the trail instead of
  // stretching its segments. Length 2 in 4 steps from time 10 visits 9.5, 9, 8.5 and 8.
  const float step = trailLength / static_cast<float>(trailSteps);
  sink.Normal(frame.facing);
  for (int32_t i = 0; i < drawnSteps; ++i) {
    t -= step;
    WindOwnerTo(t);
    const Matrix4 world = owner->offsetWorldMatrix;
    for (OstiController* c : controllers)
      if (c) c->Update(t);
    // Read after the controllers have run, so phase, rate and radius belong to time t. The
    // previous pair is kept in locals because the fields are overwritten.
    const float currentAngle = t * offsetRate + offsetPhase;
    const float currentRadius = offsetRadius;
    const Vector3 previousOffset = Offset(offsetKind, previousAngle, previousRadius);
    const Vector3 currentOffset = Offset(offsetKind, currentAngle, currentRadius);
    // Opacity falls from 1 but stays above 0: four steps give 1, 0.75, 0.5 and 0.25.
    sink.Color(trailColor.r, trailColor.g, trailColor.b,
               1.0f - static_cast<float>(i) / static_cast<float>(trailSteps));
    for (const Vector3& p : m_points) {
      // Each segment runs from the newer position to the older one, each under its own world
      // matrix. The older end becomes the next step's newer end, so the segments join up.
      sink.Vertex(previousWorld.TransformPoint(p + previousOffset));
      sink.Vertex(world.TransformPoint(p + currentOffset));
    }
    previousWorld = world;
    previousAngle = currentAngle;
    previousRadius = currentRadius;
  }
  // Winding back left the owner, its ancestors and everything below them (their effects and
  // controllers too) in the past: bring them back to the frame before anything else draws.
  if (drawnSteps > 0) {
    WindOwnerTo(frameTime);
    for (OstiController* c : controllers)
      if (c) c->Update(frameTime);
  }
  // Cleared only after the return to the frame time, so updates caused by that return are ignored
  // as well.
  m_inTrail = false;
  return drawnSteps;
}

bool EffectBillboardWithTrail::Draw() {
  float modelView[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  // Must come before the trail, which reads the points gathered here.
  ComputeQuads(modelView);
  Spatial* owner = GetOwner();
  if (trailSteps >= 1 && owner && owner->IsDerivedFrom(TriMesh::TYPE)) {
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    // The renderer pushed once before multiplying in the mesh's matrix: popping and pushing
    // again leaves the camera matrix, so the trail is drawn in world coordinates.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPushMatrix();
    // With lighting on, colours set by the sink reach the material only through colour material;
    // the attribute push above lets this be undone.
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(lineWidth);
    // OpenGL accepts only vertex data calls between glBegin and glEnd, so nothing run by the
    // rewinding may change other GL state.
    glBegin(GL_LINES);
    GLImmediateSink sink;
    ComputeTrail(modelView, sink);
    glEnd();
    // Puts the mesh's matrix back, as the quads below are in the mesh's own coordinates.
    glLoadMatrixf(modelView);
    glPopAttrib();
  }
  if (m_hasBuffer) {
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, m_buffer.data());
    glDrawArrays(GL_QUADS, 0, GetVertexCount());
  }
  return true;
}

void EffectBillboardWithTrail::Load(Stream& stream, LinkRecord& record) {
  EffectState::Load(stream, record);
  // Field order must match Save. Only settings are stored; points and buffers are rebuilt when
  // drawing.
  stream.Read(source);
  stream.Read(sizeX);
  stream.Read(sizeY);
  stream.Read(angle);
  stream.Read(trailColor.r);
  stream.Read(trailColor.g);
  stream.Read(trailColor.b);
  stream.Read(lineWidth);
  stream.Read(trailSteps);
  stream.Read(trailLength);
  stream.Read(offsetKind);
  stream.Read(offsetPhase);
  stream.Read(offsetRate);
  stream.Read(offsetRadius);
}

void EffectBillboardWithTrail::Save(Stream& stream) const {
  EffectState::Save(stream);
  stream.Write(source);
  stream.Write(sizeX);
  stream.Write(sizeY);
  stream.Write(angle);
  stream.Write(trailColor.r);
  stream.Write(trailColor.g);
  stream.Write(trailColor.b);
  stream.Write(lineWidth);
  stream.Write(trailSteps);
  stream.Write(trailLength);
  stream.Write(offsetKind);
  stream.Write(offsetPhase);
  stream.Write(offsetRate);
  stream.Write(offsetRadius);
}

std::unique_ptr<StringTree> EffectBillboardWithTrail::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) {
          return static_cast<const EffectBillboardWithTrail&>(o).EffectBillboardWithTrail::GetStringTree(true);
        },
        EffectBillboardWithTrail::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  // Lists only the title and the base part, not the settings.
  tree->SetString(0, StringTree::FormatTitle(EffectBillboardWithTrail::TYPE, GetName()));
  tree->SetChild(0, EffectState::GetStringTree(false));
  return tree;
}

int EffectBillboardWithTrail::GetMemoryUsed() const {
  return EffectState::GetMemoryUsed() - static_cast<int>(sizeof(EffectState)) +
         static_cast<int>(sizeof(EffectBillboardWithTrail));
}

// Fourteen 4-byte values, the colour counting as three.
int EffectBillboardWithTrail::GetDiskUsed() const { return EffectState::GetDiskUsed() + 56; }
