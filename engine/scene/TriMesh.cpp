/*
 * Adds triangle indices and smoothing groups to Geometry, and from them draws the mesh, finds ray
 * hits and builds normals. Validate checks the indices against the vertex arrays and stores the
 * outcome in m_drawable, which Draw, CollectRayHits and both smoothing steps consult before they
 * use the data. The methods here that replace the arrays or the primitive type run it again, but a
 * write made directly into a container does not, so such a caller must run it. For normals,
 * SplitVerticesByGroup first lists the vertices that each triangle contributes to, and
 * ComputeNormals then adds the face normals along those lists.
 */
#include "engine/scene/TriMesh.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Renderer.hpp"
#include "platform/debug.hpp"

ENGINE_IMPLEMENT_CLASS(TriMesh, Geometry)

namespace {

// Indexed directly by the primitive type, so the order must follow that enumeration, with POLYGON
// last.
const char* const kPrimitiveNames[] = {"POINTS",         "LINES",        "LINE_LOOP", "LINE_STRIP",
                                       "TRIANGLES",      "TRIANGLE_STRIP", "TRIANGLE_FAN", "QUADS",
                                       "QUAD_STRIP",     "POLYGON"};

// An exact position key that orders every float, NaN included (by its bits; -0 is +0).
uint32_t KeyBits(float f) {
  // Negative zero equals zero but has the bits 0x80000000, so without this step two corners at the
  // same place could get different keys.
  if (f == 0.0f) f = 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

using SmoothKey = std::tuple<uint32_t, uint32_t, uint32_t, int32_t>;

// Two vertices share a key only if their positions agree exactly and their group is the same;
// there is no tolerance for nearly equal positions.
SmoothKey MakeKey(const Vector3& p, int32_t group) { return {KeyBits(p.x), KeyBits(p.y), KeyBits(p.z), group}; }

}  // namespace

// The three weights belong to the triangle's corners in index order: the hit lies at b0 * p0 + b1
// * p1 + b2 * p2 in the mesh's own space.
TriMeshRayHit::TriMeshRayHit(TriMesh* mesh, float t, int triangle_, float b0_, float b1_, float b2_)
    : RayHit(mesh, t), triangle(triangle_), b0(b0_), b1(b1_), b2(b2_) {}

TriMesh::TriMesh() : m_indices(new SmartIntDataContainer), m_groups(new SmartIntDataContainer) {}

// The temporary array of texture coordinate sets lives only until the Geometry constructor
// returns, so the base must copy the pointers out of it and not keep its address.
TriMesh::TriMesh(int vertexQuantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                 SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* texcoords0, int triangleQuantity,
                 SmartIntDataContainer* indices, SmartVector2fDataContainer* texcoords1,
                 SmartVector2fDataContainer* texcoords2, SmartVector2fDataContainer* texcoords3,
                 SmartVector2fDataContainer* texcoordsB, VertexShader* vertexShader, PixelShader* pixelShader,
                 SmartIntDataContainer* groups)
    : Geometry(vertexQuantity, vertices, normals, colors,
               std::array<SmartVector2fDataContainer*, TEXCOORD_SETS>{texcoords0, texcoords1, texcoords2, texcoords3}
                   .data(),
               texcoordsB, vertexShader, pixelShader, nullptr, nullptr),
      m_triangleQuantity(triangleQuantity),
      m_indices(indices),
      m_groups(groups) {
  Validate();
}

TriMesh::~TriMesh() = default;

// ---- validity ----

int TriMesh::NeededIndexCount() const {
  // Four triangles need 12 indices as a list but 6 as a strip, where each triangle after the first
  // adds one. Other primitive types need whatever the container holds, so the length test cannot
  // fail for them.
  if (m_triangleQuantity <= 0) return 0;
  if (m_primitiveType == TRIANGLES) return 3 * m_triangleQuantity;
  if (m_primitiveType == TRIANGLE_STRIP) return m_triangleQuantity + 2;
  return m_indices ? m_indices->GetCount() : 0;
}

bool TriMesh::Validate() {
  // The upper bound keeps 3 * m_triangleQuantity within int, so this test must come before
  // NeededIndexCount.
  bool valid = m_triangleQuantity >= 0 && m_triangleQuantity <= std::numeric_limits<int32_t>::max() / 3;
  if (valid) {
    int needed = NeededIndexCount();
    int have = m_indices ? m_indices->GetCount() : 0;
    // Indices must lie below the element count of every present per-vertex array.
    int limit = m_vertices ? m_vertices->GetCount() : 0;
    // Lowers the limit to the shortest array present: with 8 vertices and 6 normals, index 6 is
    // refused although a vertex exists for it. Absent or empty arrays do not count.
    auto lower = [&](const auto* c) {
      if (HasElements(c)) limit = std::min(limit, c->GetCount());
    };
    lower(m_normals.Get());
    lower(m_colors.Get());
    for (const auto& t : m_texcoords) lower(t.Get());
    lower(m_texcoordsB.Get());
    if (have < needed) valid = false;
    // The loop stops at the first bad index. A null index container cannot be reached here,
    // because its count of 0 has already failed against any positive need.
    for (int i = 0; valid && i < needed; ++i) {
      int32_t index = m_indices->GetElements()[static_cast<size_t>(i)];
      if (index < 0 || index >= limit) valid = false;
    }
    // Groups are optional, but if there are any, each triangle must have one, since the smoothing
    // code reads them by triangle number.
    if (valid && HasElements(m_groups.Get()) && m_groups->GetCount() < m_triangleQuantity) valid = false;
  }
  if (!valid) plat::debug_printf("TriMesh '%s': indices out of range\n", GetName() ? GetName() : "");
  m_drawable = valid;
  return valid;
}

bool TriMesh::IndicesOf(int t, int& i0, int& i1, int& i2) const {
  if (!HasTriangles() || t < 0 || t >= m_triangleQuantity || !m_indices) return false;
  // A list starts triangle 2 at entry 6, while a strip starts it at entry 2 and shares two entries
  // with the triangle before.
  size_t first = m_primitiveType == TRIANGLES ? 3 * static_cast<size_t>(t) : static_cast<size_t>(t);
  const auto& e = m_indices->GetElements();
  if (first + 2 >= e.size()) return false;
  i0 = e[first];
  i1 = e[first + 1];
  i2 = e[first + 2];
  return true;
}

bool TriMesh::GetTriangleIndices(int t, int& i0, int& i1, int& i2) const {
  int a, b, c;
  if (!IndicesOf(t, a, b, c)) return false;
  // Checked again for each triangle, independently of m_drawable. A missing vertex array counts as
  // 0 vertices and so fails, which is what lets GetTriangleVertices use m_vertices without a test
  // of its own.
  int count = m_vertices ? m_vertices->GetCount() : 0;
  if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) return false;
  // The outputs are written only on success, so a caller's values survive a failed call.
  i0 = a;
  i1 = b;
  i2 = c;
  return true;
}

bool TriMesh::GetTriangleVertices(int t, Vector3& p0, Vector3& p1, Vector3& p2) const {
  int a, b, c;
  if (!GetTriangleIndices(t, a, b, c)) return false;
  const auto& v = m_vertices->GetElements();
  p0 = v[static_cast<size_t>(a)];
  p1 = v[static_cast<size_t>(b)];
  p2 = v[static_cast<size_t>(c)];
  return true;
}

const int32_t* TriMesh::GetSmoothingList(int t) const {
  // Null means no list: the number is out of range, or the triangle was skipped as degenerate.
  // Otherwise the list ends with -1, and the pointer is valid until the lists are rebuilt or
  // emptied.
  if (t < 0 || t >= GetSmoothingListCount() || m_smoothing[static_cast<size_t>(t)].empty()) return nullptr;
  return m_smoothing[static_cast<size_t>(t)].data();
}

void TriMesh::SetPrimitiveType(int32_t type) {
  m_primitiveType = type;
  // The type decides how many indices are needed, so the same arrays may pass under one type and
  // fail under another. The arrays themselves are not converted.
  Validate();
}

// ---- arrays ----

void TriMesh::Resize(int vertexQuantity, int triangleQuantity) {
  Geometry::Resize(vertexQuantity);
  m_triangleQuantity = triangleQuantity;
  // The old indices and groups are dropped, not copied. The primitive type must be set beforehand,
  // because it sizes the new container; types other than the two below get no index container at
  // all.
  m_indices = nullptr;
  m_groups = nullptr;
  if (triangleQuantity > 0) {
    if (m_primitiveType == TRIANGLES) m_indices = new SmartIntDataContainer(3 * triangleQuantity);
    else if (m_primitiveType == TRIANGLE_STRIP) m_indices = new SmartIntDataContainer(triangleQuantity + 2);
    m_groups = new SmartIntDataContainer(triangleQuantity);
  }
  Validate();
}

void TriMesh::SetArrays(int vertexQuantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                        SmartColorRGBDataContainer* colors,
                        SmartVector2fDataContainer* const texcoords[TEXCOORD_SETS],
                        SmartVector2fDataContainer* texcoordsB, int triangleQuantity, SmartIntDataContainer* indices,
                        SmartIntDataContainer* groups) {
  Geometry::SetArrays(vertexQuantity, vertices, normals, colors, texcoords, texcoordsB);
  m_indices = indices;
  m_groups = groups;
  m_triangleQuantity = triangleQuantity;
  Validate();
}

// ---- smoothing ----

void TriMesh::FreeVertexBlocks() {
  // Empties the lists but keeps their number, so GetSmoothingList then returns null for any
  // triangle.
  for (auto& list : m_smoothing) list = {};
}

// Finds, for each triangle, the vertices its normal must reach. Take triangles 0, 1, 2 and 3, 4, 5
// of group 1, where vertices 1 and 3 coincide and so do 2 and 4: the first list becomes 0, 1, 3,
// 2, 4, -1, which smooths the common edge. In different groups the first list would be 0, 1, 2, -1
// and the edge would stay hard.
void TriMesh::SplitVerticesByGroup() {
  if (!HasElements(m_groups.Get()) || !m_drawable || !m_vertices) return;
  int triangles = std::max(0, m_triangleQuantity);
  m_smoothing.assign(static_cast<size_t>(triangles), {});
  const auto& groups = m_groups->GetElements();
  int vertexCount = m_vertices ? m_vertices->GetCount() : 0;
  std::vector<int32_t> vertexGroup(static_cast<size_t>(vertexCount), 0);
  for (int t = 0; t < triangles; ++t) {
    int i[3];
    if (!GetTriangleIndices(t, i[0], i[1], i[2])) continue;
    // Triangles that repeat an index, such as those that join strips, have no area; they set no
    // group and their list stays empty.
    if (i[0] == i[1] || i[1] == i[2] || i[0] == i[2]) continue;
    // A vertex holds one group, that of the last triangle using it, so smoothing between groups
    // relies on each group having its own vertices.
    for (int k : i) vertexGroup[static_cast<size_t>(k)] = groups[static_cast<size_t>(t)];
  }
  const auto& positions = m_vertices->GetElements();
  std::multimap<SmoothKey, int32_t> byKey;
  for (int v = 0; v < vertexCount; ++v)
    byKey.emplace(MakeKey(positions[static_cast<size_t>(v)], vertexGroup[static_cast<size_t>(v)]), v);
  for (int t = 0; t < triangles; ++t) {
    int i[3];
    if (!GetTriangleIndices(t, i[0], i[1], i[2])) continue;
    if (i[0] == i[1] || i[1] == i[2] || i[0] == i[2]) continue;
    auto& list = m_smoothing[static_cast<size_t>(t)];
    int32_t g = groups[static_cast<size_t>(t)];
    // Group 0 means no smoothing across coincident vertices: the triangle reaches just its own
    // three corners.
    if (g == 0) {
      list = {i[0], i[1], i[2]};
    } else {
      for (int k : i) {
        auto range = byKey.equal_range(MakeKey(positions[static_cast<size_t>(k)], g));
        for (auto it = range.first; it != range.second; ++it) list.push_back(it->second);
      }
    }
    list.push_back(-1);
  }
}

void TriMesh::ComputeNormals() {
  if (!HasElements(m_groups.Get()) || !HasTriangles() || !m_drawable) return;
  // The lists are rebuilt only when their number is off. After a change to positions, indices or
  // groups that keeps the triangle count, SplitVerticesByGroup must be called first.
  if (GetSmoothingListCount() != m_triangleQuantity) SplitVerticesByGroup();
  int count = GetStoredVertexCount();
  if (!HasElements(m_normals.Get())) m_normals = new SmartVector3fDataContainer(count);
  auto& normals = m_normals->GetElements();
  size_t clear = std::min(normals.size(), static_cast<size_t>(count));
  // The loop below adds to what is there, so old normals have to be cleared or they would leak
  // into the new sums.
  for (size_t v = 0; v < clear; ++v) normals[v] = Vector3();
  for (int t = 0; t < GetSmoothingListCount(); ++t) {
    const int32_t* list = GetSmoothingList(t);
    Vector3 p0, p1, p2;
    if (!list || !GetTriangleVertices(t, p0, p1, p2)) continue;
    // Odd strip triangles wind the other way.
    Vector3 n = m_primitiveType == TRIANGLE_STRIP && (t & 1) ? (p2 - p0).Cross(p1 - p0) : (p1 - p0).Cross(p2 - p0);
    // The cross product goes in at full length, so a larger triangle pulls the shared normal
    // further its way. The list's closing -1 ends the walk.
    for (; *list >= 0; ++list)
      if (static_cast<size_t>(*list) < normals.size()) normals[static_cast<size_t>(*list)] += n;
  }
}

void TriMesh::OnLoaded() {
  // Must come first, because both smoothing steps do nothing while m_drawable is false.
  Validate();
  // Normals that came with the mesh are kept; they are built only when groups are present and
  // normals are not.
  if (HasElements(m_groups.Get()) && !HasElements(m_normals.Get())) {
    SplitVerticesByGroup();
    ComputeNormals();
  }
}

// ---- passes ----

void TriMesh::SetBufferUsage() {
  Geometry::SetBufferUsage();
  if (HasElements(m_indices.Get())) m_indices->SetUsage(SmartDataContainer::USAGE_STATIC);
}

void TriMesh::Draw(Renderer& renderer) {
  // Keeps indices that failed the last check from reaching the renderer.
  if (!m_drawable) return;
  Geometry::Draw(renderer);
  renderer.DrawTriMesh(*this);
}

void TriMesh::CollectRayHits(const Vector3& origin, const Vector3& direction, std::vector<RayHit*>& hits) {
  if (!HasTriangles() || !m_drawable || worldScale == 0.0f) return;
  // The ray is moved into the mesh's space instead of moving each triangle out. Origin and
  // direction are both divided by the scale, so a distance along the ray has the same value in
  // both spaces; a scale of 0 was turned away above.
  Vector3 o = worldRotate.TransposeTimesVector(origin - worldTranslate) / worldScale;
  Vector3 d = worldRotate.TransposeTimesVector(direction) / worldScale;
  constexpr float kEpsilon = 1e-6f;
  for (int t = 0; t < m_triangleQuantity; ++t) {
    Vector3 p0, p1, p2;
    if (!GetTriangleVertices(t, p0, p1, p2)) continue;
    Vector3 e1 = p1 - p0, e2 = p2 - p0, n = e1.Cross(e2), q = o - p0;
    float dn = d.Dot(n), sign;
    // The sign folds both sides of a triangle into one case, so hits count from the front and the
    // back. A ray nearly parallel to the plane is skipped, which also keeps the divisions below
    // away from zero.
    if (dn > kEpsilon) {
      sign = 1.0f;
    } else if (dn < -kEpsilon) {
      sign = -1.0f;
      dn = -dn;
    } else {
      continue;
    }
    // The values a, b and c are the weights of p1 and p2 and the distance, each still multiplied
    // by dn, so misses are rejected before any division. For corners (0,0,0), (1,0,0), (0,1,0) and
    // a ray from (0.25,0.25,1) along (0,0,-1), dn is 1, a and b are 0.25 and c is 1: a hit at
    // distance 1 with weights 0.5, 0.25, 0.25.
    float a = sign * d.Dot(q.Cross(e2));
    if (a < 0.0f) continue;
    float b = sign * d.Dot(e1.Cross(q));
    if (b < 0.0f || a + b > dn) continue;
    float c = -sign * q.Dot(n);
    // A negative distance means the triangle lies behind the ray's origin.
    if (c < 0.0f) continue;
    float b1 = a / dn, b2 = b / dn;
    hits.push_back(new TriMeshRayHit(this, c / dn, t, 1.0f - b1 - b2, b1, b2));
  }
}

// ---- stream ----

void TriMesh::Load(Stream& stream, LinkRecord& record) {
  Geometry::Load(stream, record);
  stream.Read(m_triangleQuantity);
  stream.Read(m_primitiveType);
  // The first id is for the indices, the second for the groups; Link and Save keep this order.
  stream.ReadLinkId(record);
  stream.ReadLinkId(record);
}

void TriMesh::Link(Stream& stream, LinkRecord& record) {
  Geometry::Link(stream, record);
  m_indices = Unlooped(stream.ResolveLink<SmartIntDataContainer>(record));
  m_groups = Unlooped(stream.ResolveLink<SmartIntDataContainer>(record));
  // Every container has its elements by now.
  Validate();
}

bool TriMesh::Register(Stream& stream) {
  // Register and Save both pass StoredNormals, so the normals entered are the ones whose link is
  // written.
  if (!RegisterGeometry(stream, StoredNormals())) return false;
  if (HasElements(m_indices.Get())) m_indices->Register(stream);
  if (HasElements(m_groups.Get())) m_groups->Register(stream);
  return true;
}

void TriMesh::Save(Stream& stream) const {
  SaveGeometry(stream, StoredNormals());
  stream.Write(m_triangleQuantity);
  stream.Write(m_primitiveType);
  stream.Write(stream.GetLinkId(m_indices));
  stream.Write(stream.GetLinkId(m_groups));
}

void TriMesh::GetCountedLinks(std::vector<Object*>& links) const {
  Geometry::GetCountedLinks(links);
  // Held containers are listed even when empty, unlike in Register, which enters only those with
  // elements.
  if (m_indices) links.push_back(m_indices);
  if (m_groups) links.push_back(m_groups);
}

// Four values of 4 bytes each: triangle quantity, primitive type and two link ids.
int TriMesh::GetDiskUsed() const { return Geometry::GetDiskUsed() + 16; }

int TriMesh::GetMemoryUsed() const {
  int lists = 0;
  // The closing -1 is counted too, so a triangle of group 0 adds 4 entries, or 16 bytes.
  for (const auto& l : m_smoothing) lists += static_cast<int>(l.size() * sizeof(int32_t));
  return Geometry::GetMemoryUsed() + static_cast<int>(sizeof(TriMesh) - sizeof(Geometry)) + lists;
}

std::unique_ptr<StringTree> TriMesh::BuildMeshTree() const {
  // Must use the same tests as the SetChild calls below, so that each child has a slot; with
  // indices and groups there are 3.
  int children = 1 + (HasElements(m_indices.Get()) ? 1 : 0) + (HasElements(m_groups.Get()) ? 1 : 0);
  auto tree = std::make_unique<StringTree>(3, 0, children, 0);
  tree->SetString(0, StringTree::FormatTitle(TriMesh::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(m_triangleQuantity, "triangle quantity ="));
  // The type comes from the stream unchecked, so a value outside the table prints as an empty
  // name.
  const char* name = m_primitiveType >= 0 && m_primitiveType <= POLYGON ? kPrimitiveNames[m_primitiveType] : "";
  tree->SetString(2, StringTree::FormatString(name, "primitive type ="));
  int i = 0;
  tree->SetChild(i++, Geometry::GetStringTree(false));
  if (HasElements(m_indices.Get())) tree->SetChild(i++, m_indices->GetStringTree(false));
  if (HasElements(m_groups.Get())) tree->SetChild(i++, m_groups->GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> TriMesh::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const TriMesh&>(o).BuildMeshTree(); }, TriMesh::TYPE);
  return BuildMeshTree();
}

Object* TriMesh::Clone() {
  // The copy refers to the same index and group containers, so an edit to their elements shows in
  // both meshes. Smoothing lists are not carried over.
  auto* copy = new TriMesh(m_vertexQuantity, m_vertices, m_normals, m_colors, m_texcoords[0], m_triangleQuantity,
                           m_indices, m_texcoords[1], m_texcoords[2], m_texcoords[3], m_texcoordsB, m_vertexShader,
                           m_pixelShader, m_groups);
  // The copy reads its indices the way this mesh does.
  copy->SetPrimitiveType(m_primitiveType);
  return copy;
}
