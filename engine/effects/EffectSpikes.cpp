/*
 * Draws three mutually perpendicular textured quads at each distinct vertex position of the owner
 * mesh, oriented by the vertex normal. Draw calls Refill, which has BuildList regroup the vertices
 * when the mesh or its vertex count changes, then rewrites the whole interleaved buffer from the
 * current positions and settings. ComputeFrame supplies the three axes for each spike, and
 * AppendQuad writes one quad from two of them.
 */
#include "engine/effects/EffectSpikes.hpp"

#include <GL/gl.h>

#include <cmath>

#include "engine/core/Quaternion.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/effects/EffectSupport.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/StateFields.hpp"
#include "engine/scene/TriMesh.hpp"

ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(EffectSpikes, EffectState)

namespace {

constexpr float DEGENERATE_LENGTH = 1.1920929e-7f;

// The unit vector, or zero when the length is at most DEGENERATE_LENGTH.
Vector3 UnitOrZero(const Vector3& v) {
  const float length = v.Length();
  return length <= DEGENERATE_LENGTH ? Vector3(0, 0, 0) : v / length;
}

// Takes four consecutive ids starting at id, so each quad's enumerators must leave room for them
// in this order.
void RegisterQuad(Object& o, int32_t id, EffectSpikes::Quad& q) {
  o.AddParam(id, &q.sizeX);
  o.AddParam(id + 1, &q.sizeY);
  o.AddParam(id + 2, static_cast<void*>(&q.flipX), ParamType::Bool);
  o.AddParam(id + 3, static_cast<void*>(&q.flipY), ParamType::Bool);
}

void ReadQuad(Stream& stream, EffectSpikes::Quad& q) {
  stream.Read(q.sizeX);
  stream.Read(q.sizeY);
  stream.Read(q.flipX);
  stream.Read(q.flipY);
}

void WriteQuad(Stream& stream, const EffectSpikes::Quad& q) {
  stream.Write(q.sizeX);
  stream.Write(q.sizeY);
  stream.Write(q.flipX);
  stream.Write(q.flipY);
}

// Four corners around p along u (half extent hu) and v (half extent hv), with the quad's
// flipped texture coordinates, appended to the array.
void AppendQuad(float*& out, const Vector3& p, const Vector3& u, float hu, const Vector3& v, float hv,
                const Vector3& normal, const EffectSpikes::Quad& q) {
  const Vector3 du = u * hu, dv = v * hv;
  // The corners run around the outline, as GL_QUADS requires, and corner i pairs with texture
  // coordinate i. Each call advances out by 4 x 8 = 32 floats.
  const Vector3 corners[4] = {p - du - dv, p + du - dv, p + du + dv, p - du + dv};
  for (int i = 0; i < 4; ++i) {
    const float s = FACING_QUAD_TEXCOORDS[i][0], t = FACING_QUAD_TEXCOORDS[i][1];
    *out++ = q.flipX ? 1 - s : s;
    *out++ = q.flipY ? 1 - t : t;
    *out++ = normal.x;
    *out++ = normal.y;
    *out++ = normal.z;
    *out++ = corners[i].x;
    *out++ = corners[i].y;
    *out++ = corners[i].z;
  }
}

}  // namespace

EffectSpikes::EffectSpikes() {
  RegisterQuad(*this, PARAM_A_SIZE_X, a);
  RegisterQuad(*this, PARAM_B_SIZE_X, b);
  RegisterQuad(*this, PARAM_C_SIZE_X, c);
  AddParam(PARAM_ANGLE, &angle);
  AddParam(PARAM_SMOOTH_NORMALS, static_cast<void*>(&smoothNormals), ParamType::Bool);
}

EffectSpikes::~EffectSpikes() = default;

// Builds the axes from a normal that should have unit length: t and s are normalised here, n is
// passed on as it is. For n = (0, 1, 0) and angle 0, t is (1, 0, 0) and s is (0, 0, 1).
EffectSpikes::Frame EffectSpikes::ComputeFrame(const Vector3& normal, float angleDegrees) {
  Frame f;
  f.n = normal;
  f.t = UnitOrZero(normal.Cross(Vector3(0, 0, 1)));
  // The cross product vanishes when the normal runs along z, or is zero, so the x axis stands in.
  if (f.t == Vector3(0, 0, 0)) f.t = Vector3(1, 0, 0);
  if (angleDegrees != 0.0f) {
    // Degrees to radians, then halved, since a quaternion holds the half angle. The turn is about
    // the normal, so t stays perpendicular to it.
    const float half = angleDegrees * 0.01745329252f * 0.5f;
    const float s = std::sin(half);
    const Quaternion turn(std::cos(half), s * normal.x, s * normal.y, s * normal.z);
    f.t = turn.ToRotationMatrix() * f.t;
  }
  f.s = UnitOrZero(f.t.Cross(f.n));
  return f;
}

// Merges vertices that share a position into one spike, keeping the first vertex as its
// representative and summing the normals of all. A cube with 24 vertices on 8 corners gives 8
// spikes, whose summed normals point diagonally outwards.
void EffectSpikes::BuildList(const TriMesh& mesh) {
  m_builtFor = &mesh;
  m_builtVertexCount = mesh.GetStoredVertexCount();
  const SmartVector3fDataContainer* vertices = mesh.GetVertices();
  const SmartVector3fDataContainer* normals = mesh.GetNormals();
  const Vector3* positions = vertices ? vertices->GetArray() : nullptr;
  std::vector<Vector3> distinct;
  std::vector<int32_t> entryOf;
  DistinctPositions(positions, m_builtVertexCount, distinct, &entryOf);
  m_firstVertex.assign(distinct.size(), -1);
  m_summedNormal.assign(distinct.size(), Vector3(0, 0, 0));
  const int normalCount = normals ? normals->GetCount() : 0;
  for (int i = 0; i < static_cast<int>(entryOf.size()); ++i) {
    const int32_t entry = entryOf[static_cast<size_t>(i)];
    if (m_firstVertex[static_cast<size_t>(entry)] < 0) m_firstVertex[static_cast<size_t>(entry)] = i;
    m_summedNormal[static_cast<size_t>(entry)] += i < normalCount ? normals->GetArray()[i] : Vector3(0, 0, 1);
  }
  // Opposed normals such as (0, 0, 1) and (0, 0, -1) cancel out; dividing by that length would
  // give NaN.
  for (Vector3& n : m_summedNormal) {
    const float length = n.Length();
    if (length > 1e-6f) n /= length;
  }
  // Refill writes through a raw pointer without bounds checks, so this size must cover three
  // quads, 96 floats, for each spike.
  m_buffer.assign(m_firstVertex.size() * VERTICES_PER_SPIKE * FLOATS_PER_VERTEX, 0.0f);
}

void EffectSpikes::Refill(const TriMesh& mesh) {
  // The grouping and summed normals stay as built until the mesh or its count changes, while
  // positions, single normals, sizes and angle are read afresh on each call.
  if (m_builtFor != &mesh || m_builtVertexCount != mesh.GetStoredVertexCount()) BuildList(mesh);
  const SmartVector3fDataContainer* vertices = mesh.GetVertices();
  const SmartVector3fDataContainer* normals = mesh.GetNormals();
  const int vertexCount = vertices ? vertices->GetCount() : 0;
  const int normalCount = normals ? normals->GetCount() : 0;
  float* out = m_buffer.data();
  for (size_t e = 0; e < m_firstVertex.size(); ++e) {
    const int32_t v = m_firstVertex[e];
    // The containers are measured again because the stored index may lie beyond the present array;
    // such a spike goes to the origin.
    const Vector3 p = v < vertexCount ? vertices->GetArray()[v] : Vector3(0, 0, 0);
    // A vertex without a normal of its own stands along +z.
    const Vector3 n = smoothNormals ? m_summedNormal[e] : (v < normalCount ? normals->GetArray()[v] : Vector3(0, 0, 1));
    const Frame f = ComputeFrame(n, angle);
    // Quad a lies across the normal, while b and c contain it and cross along it. Each is centred
    // on the vertex, so a size of 4 reaches 2 to either side, also below the surface.
    AppendQuad(out, p, f.t, a.sizeX / 2, f.s, a.sizeY / 2, f.n, a);
    AppendQuad(out, p, f.n, b.sizeX / 2, f.s, b.sizeY / 2, f.t, b);
    AppendQuad(out, p, f.t, c.sizeX / 2, f.n, c.sizeY / 2, f.s, c);
  }
}

bool EffectSpikes::Draw() {
  Spatial* owner = GetOwner();
  auto* mesh = owner ? static_cast<TriMesh*>(owner->CastTo(TriMesh::TYPE)) : nullptr;
  if (mesh) Refill(*mesh);
  // m_builtFor serves only as a sign that a buffer was filled; if the owner is not a mesh now, the
  // last contents are drawn again.
  if (m_builtFor) {
    // The layout named here must match the order in AppendQuad: two texture coordinates, three
    // normal components, three position components. The arrays are read from m_buffer during
    // glDrawArrays, so it must not be resized in between.
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, m_buffer.data());
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(m_firstVertex.size() * VERTICES_PER_SPIKE));
  }
  return true;
}

void EffectSpikes::Load(Stream& stream, LinkRecord& record) {
  EffectState::Load(stream, record);
  ReadQuad(stream, a);
  ReadQuad(stream, b);
  ReadQuad(stream, c);
  stream.Read(angle);
  stream.Read(smoothNormals);
}

void EffectSpikes::Save(Stream& stream) const {
  EffectState::Save(stream);
  WriteQuad(stream, a);
  WriteQuad(stream, b);
  WriteQuad(stream, c);
  stream.Write(angle);
  stream.Write(smoothNormals);
}

// Three quads of 10 bytes (two floats, two one-byte flags), 4 for the angle and 1 for
// smoothNormals make 35.
int EffectSpikes::GetDiskUsed() const { return EffectState::GetDiskUsed() + 35; }

int EffectSpikes::GetMemoryUsed() const {
  return EffectState::GetMemoryUsed() - static_cast<int>(sizeof(EffectState)) + static_cast<int>(sizeof(EffectSpikes));
}

std::unique_ptr<StringTree> EffectSpikes::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const EffectSpikes&>(o).EffectSpikes::GetStringTree(true); },
        EffectSpikes::TYPE);
  // The 14 matches the number of Add calls below, so a new line needs it raised.
  auto tree = std::make_unique<StringTree>(14, 0, 1, 0);
  state_fields::Lines lines(*tree);
  lines.Add(StringTree::FormatTitle(EffectSpikes::TYPE, GetName()));
  // Shows 0 until a draw with a mesh has built the list.
  lines.Add(StringTree::FormatUInt(static_cast<uint32_t>(m_firstVertex.size()), "spikes count ="));
  lines.Add(StringTree::FormatFloat(a.sizeX, "A size x ="));
  lines.Add(StringTree::FormatFloat(a.sizeY, "A size y ="));
  lines.Add(StringTree::FormatBool(a.flipX != 0, "A flip x ="));
  lines.Add(StringTree::FormatBool(a.flipY != 0, "A flip y ="));
  lines.Add(StringTree::FormatFloat(b.sizeX, "B size x ="));
  lines.Add(StringTree::FormatFloat(b.sizeY, "B size y ="));
  lines.Add(StringTree::FormatBool(b.flipX != 0, "B flip x ="));
  lines.Add(StringTree::FormatBool(b.flipY != 0, "B flip y ="));
  lines.Add(StringTree::FormatFloat(c.sizeX, "C size x ="));
  lines.Add(StringTree::FormatFloat(c.sizeY, "C size y ="));
  lines.Add(StringTree::FormatFloat(angle, "angle ="));
  lines.Add(StringTree::FormatBool(smoothNormals != 0, "smooth normals ="));
  tree->SetChild(0, EffectState::GetStringTree(false));
  return tree;
}
