/*
 * Holds a triangle mesh together with its list of edge collapses and moves the index array and the
 * shown quantities along that list. Records come from the caller, from a builder run in the
 * constructor, or from a stream; record 0 is the full mesh, and record i is the step from level i
 * - 1 to level i. SetTargetRecord only notes the wanted level, and the next Draw has SelectLevel
 * apply or undo records until the current level matches. The index array always belongs to the
 * current level, so the two must change, and be saved, together.
 */
#include "engine/surfaces/ClodMesh.hpp"

#include <algorithm>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "platform/debug.hpp"

ENGINE_IMPLEMENT_CLASS(ClodMesh, TriMesh)

namespace {

// Null when the container has no elements, which is how the builder learns that normals, colors or
// texture coordinates are absent and leaves them out of the reordering.
template <class C>
auto* ElementsOf(C* container) {
  return HasElements(container) ? container->GetElements().data() : nullptr;
}

// Whether the builder may run on these containers: every array it reads holds the vertex
// quantity, the indices cover the triangles, in range, no repeated corner.
bool BuilderTakes(int v, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                  SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* texcoords, int t,
                  SmartIntDataContainer* indices) {
  if (v < 0 || t < 0 || !HasElements(vertices) || vertices->GetCount() < v) return false;
  if ((HasElements(normals) && normals->GetCount() < v) || (HasElements(colors) && colors->GetCount() < v) ||
      (HasElements(texcoords) && texcoords->GetCount() < v))
    return false;
  if (t == 0) return true;
  // Dividing the index count, rather than multiplying t by 3, keeps a large t from overflowing
  // int; 8 indices, say, cover 2 triangles, so t = 3 is turned down.
  if (!HasElements(indices) || indices->GetCount() / 3 < t) return false;
  const auto& e = indices->GetElements();
  for (int k = 0; k < t; ++k) {
    const int a = e[3 * static_cast<size_t>(k)], b = e[3 * static_cast<size_t>(k) + 1],
              c = e[3 * static_cast<size_t>(k) + 2];
    if (a < 0 || b < 0 || c < 0 || a >= v || b >= v || c >= v || a == b || b == c || a == c) return false;
  }
  return true;
}

}  // namespace

ClodMesh::ClodMesh() = default;

ClodMesh::ClodMesh(int vertexQuantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                   SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* texcoords0, int triangleQuantity,
                   SmartIntDataContainer* indices, std::vector<CollapseRecord> records)
    : TriMesh(vertexQuantity, vertices, normals, colors, texcoords0, triangleQuantity, indices,
              new SmartVector2fDataContainer, new SmartVector2fDataContainer, new SmartVector2fDataContainer,
              new SmartVector2fDataContainer, nullptr, nullptr, new SmartIntDataContainer) {
  if (!records.empty()) {
    m_records = std::move(records);
  } else if (BuilderTakes(vertexQuantity, vertices, normals, colors, texcoords0, triangleQuantity, indices)) {
    // The temporary does all its work in its constructor: when the statement ends, the containers'
    // arrays are in collapse order, m_records is filled and the builder's tables are gone.
    ClodMeshBuilder(vertexQuantity, triangleQuantity, ElementsOf(vertices), ElementsOf(normals), ElementsOf(colors),
                    ElementsOf(texcoords0), ElementsOf(indices), m_records);
  } else {
    // A single record leaves level 0 as the one level to select, so the indices are never
    // rewritten.
    CollapseRecord full;
    full.vertexQuantity = vertexQuantity;
    full.triangleQuantity = triangleQuantity;
    m_records.push_back(full);
  }
  ComputeModelBound();
}

ClodMesh::~ClodMesh() = default;

void ClodMesh::SetTargetRecord(int target) {
  m_target = m_records.empty() ? 0 : std::clamp(target, 0, GetRecordQuantity() - 1);
}

// ---- levels ----

bool ClodMesh::RecordsFit() const {
  if (m_records.empty()) return true;
  if (GetPrimitiveType() != TRIANGLES) return false;
  const CollapseRecord& full = m_records[0];
  const SmartIntDataContainer* indices = GetIndices();
  const int indexCount = indices ? indices->GetCount() : 0;
  const int vertexCount = m_vertices ? m_vertices->GetCount() : 0;
  if (full.vertexQuantity < 0 || full.vertexQuantity > vertexCount || full.triangleQuantity < 0 ||
      full.triangleQuantity > indexCount / 3)
    return false;
  const int positionLimit = 3 * full.triangleQuantity;
  for (size_t i = 0; i < m_records.size(); ++i) {
    const CollapseRecord& r = m_records[i];
    if (r.vertexQuantity < 0 || r.vertexQuantity > full.vertexQuantity || r.triangleQuantity < 0 ||
        r.triangleQuantity > full.triangleQuantity)
      return false;
    // Stepping applies records from 1 upwards and undoes them down to 1, so the vertices and
    // positions of record 0 are never used and need no check.
    if (i == 0) continue;
    if (r.keep < 0 || r.keep >= full.vertexQuantity || r.throwVertex < 0 || r.throwVertex >= full.vertexQuantity)
      return false;
    for (int p : r.positions)
      if (p < 0 || p >= positionLimit) return false;
  }
  return m_current >= 0 && m_current < GetRecordQuantity() && m_target >= 0 && m_target < GetRecordQuantity();
}

void ClodMesh::SelectLevel() {
  // The check runs once, at the first call after construction or loading, because the loops below
  // write through the positions without testing them again.
  if (!m_recordsChecked) {
    m_recordsChecked = true;
    if (!RecordsFit()) {
      plat::debug_printf("ClodMesh '%s': collapse records do not fit the mesh, dropped\n", GetName() ? GetName() : "");
      m_records.clear();
      m_current = m_target = 0;
    }
  }
  if (m_records.empty()) return;
  const int target = GetTargetRecord();
  if (target == m_current) return;
  // Every position lies below the index count (checked above), so without indices no
  // record has any.
  int32_t* index = GetIndices() ? GetIndices()->GetElements().data() : nullptr;
  while (m_current < target) {
    const CollapseRecord& r = m_records[static_cast<size_t>(++m_current)];
    for (int p : r.positions) index[p] = r.keep;
    m_vertexQuantity = r.vertexQuantity;
    SetShownTriangleQuantity(r.triangleQuantity);
  }
  // Going finer undoes the current record, then shows the quantities of the one before it. The
  // order must be the exact reverse of applying: if position 7 went from vertex 9 to 5 in record 1
  // and from 5 to 3 in record 2, undoing 2 and then 1 gives 5 and then 9, while the other order
  // would leave 5.
  while (m_current > target) {
    const CollapseRecord& r = m_records[static_cast<size_t>(m_current)];
    for (int p : r.positions) index[p] = r.throwVertex;
    const CollapseRecord& now = m_records[static_cast<size_t>(--m_current)];
    m_vertexQuantity = now.vertexQuantity;
    SetShownTriangleQuantity(now.triangleQuantity);
  }
}

void ClodMesh::SetBufferUsage() {
  TriMesh::SetBufferUsage();
  if (HasElements(GetIndices())) GetIndices()->SetUsage(SmartDataContainer::USAGE_DYNAMIC);
}

void ClodMesh::Draw(Renderer& renderer) {
  SelectLevel();
  TriMesh::Draw(renderer);
}

// ---- stream ----

void ClodMesh::Load(Stream& stream, LinkRecord& record) {
  // Reads in the order Save writes. Whether the records fit the arrays is left to the next
  // SelectLevel, which is why the flag is cleared.
  TriMesh::Load(stream, record);
  m_records.clear();
  m_recordsChecked = false;
  int32_t quantity = 0;
  stream.Read(m_current);
  stream.Read(m_target);
  stream.Read(quantity);
  if (quantity < 0) return stream.Fail();
  // Each record takes at least five int32, 20 bytes, so the count is held against the stream
  // before the vector is sized from it.
  if (!stream.CanRead(quantity, 20)) return;
  m_records.resize(static_cast<size_t>(quantity));
  for (CollapseRecord& r : m_records) {
    int32_t fields[5] = {};
    if (!stream.ReadArray(fields, 5)) return;
    r.keep = fields[0];
    r.throwVertex = fields[1];
    r.vertexQuantity = fields[2];
    r.triangleQuantity = fields[3];
    // No positions for a count of 0 or less.
    if (fields[4] > 0) {
      if (!stream.CanRead(fields[4], 4)) return;
      r.positions.resize(static_cast<size_t>(fields[4]));
      if (!stream.ReadArray(r.positions.data(), fields[4])) return;
    }
  }
  // Without records the limit is 0, so both levels must then be 0; with 5 records they may be 0 to
  // 4.
  const int limit = quantity > 0 ? quantity - 1 : 0;
  if (m_current < 0 || m_current > limit || m_target < 0 || m_target > limit) stream.Fail();
}

void ClodMesh::Save(Stream& stream) const {
  TriMesh::Save(stream);
  stream.Write(m_current);
  stream.Write(m_target);
  stream.Write(static_cast<int32_t>(m_records.size()));
  for (const CollapseRecord& r : m_records) {
    stream.Write(static_cast<int32_t>(r.keep));
    stream.Write(static_cast<int32_t>(r.throwVertex));
    stream.Write(static_cast<int32_t>(r.vertexQuantity));
    stream.Write(static_cast<int32_t>(r.triangleQuantity));
    stream.Write(static_cast<int32_t>(r.GetIndexQuantity()));
    stream.WriteArray(r.positions.data(), r.GetIndexQuantity());
  }
}

int ClodMesh::GetDiskUsed() const {
  // The 12 bytes are the current level, the target and the record quantity; a record with 6
  // positions adds 20 + 24 = 44.
  int size = TriMesh::GetDiskUsed() + 12;
  for (const CollapseRecord& r : m_records) size += 20 + 4 * r.GetIndexQuantity();
  return size;
}

int ClodMesh::GetMemoryUsed() const {
  int size = TriMesh::GetMemoryUsed() + static_cast<int>(sizeof(ClodMesh) - sizeof(TriMesh));
  for (const CollapseRecord& r : m_records) size += 24 + 4 * r.GetIndexQuantity();
  return size;
}

std::unique_ptr<StringTree> ClodMesh::BuildClodTree() const {
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(ClodMesh::TYPE, GetName()));
  tree->SetChild(0, TriMesh::GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> ClodMesh::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const ClodMesh&>(o).BuildClodTree(); }, ClodMesh::TYPE);
  return BuildClodTree();
}
