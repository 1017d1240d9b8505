/*
 * Reorders a triangle mesh so that each coarser level is the front part of the same arrays, by
 * collapsing the cheapest edge again and again. The base class keeps the vertex, edge and triangle
 * tables and reports changes through the hooks; an edge's data is its heap record, a triangle's
 * data the number of its input triangle. The constructor runs every phase: fill the tables, build
 * the heap, collapse, place what is left, rewrite the arrays, write the records. New places are
 * handed out from the back of the arrays, so what vanishes first ends up last.
 */
#include "engine/surfaces/ClodMeshBuilder.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "engine/scene/SmartDataContainer.hpp"

namespace {

// The metric of an edge that must not collapse for now. In a min-heap a root with this value means
// that all others have it too, so the collapse loop stops; its negative lies below every metric an
// edge can have.
constexpr float kMax = std::numeric_limits<float>::max();

template <class T>
void Permute(T* values, const std::vector<int>& permutation) {
  if (!values) return;
  std::vector<T> moved(permutation.size());
  for (size_t i = 0; i < permutation.size(); ++i) moved[i] = values[permutation[i]];
  std::copy(moved.begin(), moved.end(), values);
}

}  // namespace

int ClodMeshBuilder::heapCheckFailures = 0;
bool ClodMeshBuilder::checkHeap = false;

// Indices are used unchecked as subscripts, so the caller must keep them within 0 to
// vertexQuantity - 1. Without positions or indices the triangle quantity becomes 0, nothing
// collapses, and the records hold a single level.
ClodMeshBuilder::ClodMeshBuilder(int vertexQuantity, int triangleQuantity, Vector3* vertices, Vector3* normals,
                                 ColorRGB* colors, Vector2f* texcoords, int* indices,
                                 std::vector<CollapseRecord>& records, PhaseSeconds* phases)
    : m_vertexQuantity(std::max(0, vertexQuantity)),
      m_triangleQuantity(indices && vertices ? std::max(0, triangleQuantity) : 0),
      m_positions(vertices),
      m_normals(normals),
      m_colors(colors),
      m_texcoords(texcoords),
      m_indices(indices),
      m_permutation(static_cast<size_t>(m_vertexQuantity), -1),
      m_inverse(static_cast<size_t>(m_vertexQuantity), -1),
      m_newTriangles(3 * static_cast<size_t>(m_triangleQuantity), 0),
      m_vertexPlaced(static_cast<size_t>(m_vertexQuantity), 0),
      m_trianglePlaced(static_cast<size_t>(m_triangleQuantity), 0),
      m_repeats(static_cast<size_t>(m_triangleQuantity)),
      m_vertexFill(m_vertexQuantity - 1),
      m_triangleFill(m_triangleQuantity - 1) {
  using Clock = std::chrono::steady_clock;
  auto lap = [last = Clock::now()]() mutable {
    const auto now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - last).count();
    last = now;
    return seconds;
  };
  for (int t = 0; t < m_triangleQuantity; ++t) {
    const int* i = m_indices + 3 * t;
    AddTriangle(i[0], i[1], i[2]);
    // A repeat of an earlier input triangle is one table entry; the repeat goes wherever the
    // first one goes.
    if (int* record = static_cast<int*>(FindTriangleData(i[0], i[1], i[2]))) {
      if (*record >= 0) m_repeats[static_cast<size_t>(*record)].push_back(t);
      else *record = t;
    }
  }

  // The heap in edge-table order, then ordered bottom-up.
  m_heap.reserve(2 * static_cast<size_t>(GetEdgeQuantity()));
  // Metrics wait until all triangles are in, because an edge's metric depends on the triangles
  // that share it; until m_collapsing is set, OnEdgeInsert only allocates the record.
  for (const auto& [edge, attr] : GetEdges()) {
    auto* record = static_cast<HeapRecord*>(attr.data);
    record->a = edge.first;
    record->b = edge.second;
    record->heapIndex = static_cast<int>(m_heap.size());
    record->metric = Metric(edge.first, edge.second);
    m_heap.push_back(record);
  }
  if (!m_heap.empty())
    for (int i = (static_cast<int>(m_heap.size()) - 1) / 2; i >= 0; --i) SiftDown(i);

  if (phases) phases->insert = lap();
  m_collapsing = true;
  // Each round either takes an edge out or parks it at kMax. A later collapse next to a parked
  // edge computes its metric afresh, so it may get another turn.
  while (!m_heap.empty() && m_heap[0]->metric != kMax) {
    CollapseRoot();
    if (checkHeap && !HeapIsValid()) ++heapCheckFailures;
  }
  // Whatever is left is the coarsest level: the vertices still unplaced, used or not, in
  // ascending order, and the remaining triangles in key order, then any input triangle that
  // no table entry stands for (a repeat of an earlier one).
  for (int v = 0; v < m_vertexQuantity; ++v)
    if (!m_vertexPlaced[static_cast<size_t>(v)]) PlaceVertex(v);
  for (const auto& [triangle, data] : GetTriangles()) {
    const int input = data ? *static_cast<int*>(data) : -1;
    if (input >= 0 && !m_trianglePlaced[static_cast<size_t>(input)]) PlaceTriangle(input);
  }
  for (int t = 0; t < m_triangleQuantity; ++t)
    if (!m_trianglePlaced[static_cast<size_t>(t)]) PlaceTriangle(t);
  m_collapsing = false;
  if (phases) phases->collapse = lap();

  Rewrite();
  BuildRecords(records);
  if (phases) phases->records = lap();
}

ClodMeshBuilder::~ClodMeshBuilder() {
  m_collapsing = false;
  // The triangles are deleted here and not left to the base destructor, since by then virtual
  // calls no longer reach this class's hooks, which free the heap records and triangle numbers.
  // The iterator moves on before the delete, which erases the entry it stood on.
  for (auto it = GetTriangles().begin(); it != GetTriangles().end();) {
    const Triangle t = it->first;
    ++it;
    VETMesh::DeleteTriangle(t.first, t.second, t.third);
  }
}

// ---- notifications ----

void ClodMeshBuilder::OnVertexInsert(int vertex, bool created, void*&) {
  // A vertex can lose its last triangle and get one back while a collapse moves triangles; only
  // those still absent at its end count as removed.
  if (created && m_collapsing) m_removed.erase(vertex);
}

void ClodMeshBuilder::OnVertexRemove(int vertex, bool destroyed, void*) {
  if (destroyed && m_collapsing) m_removed.insert(vertex);
}

void ClodMeshBuilder::OnEdgeInsert(const Edge& edge, bool created, void*& data) {
  if (created) {
    auto* record = new HeapRecord;
    data = record;
    if (m_collapsing) {
      record->a = edge.first;
      record->b = edge.second;
      record->heapIndex = static_cast<int>(m_heap.size());
      record->metric = Metric(edge.first, edge.second);
      m_heap.push_back(record);
      SiftUp(record->heapIndex);
    }
  } else if (m_collapsing) {
    auto* record = static_cast<HeapRecord*>(data);
    if (record && record->heapIndex >= 0) Update(record->heapIndex, Metric(edge.first, edge.second));
  }
}

void ClodMeshBuilder::OnEdgeRemove(const Edge&, bool destroyed, void* data) {
  if (!destroyed) return;
  auto* record = static_cast<HeapRecord*>(data);
  // The heap can only drop its root, so the record is first lifted there with a metric below all
  // others. An index of -1 marks an edge that CollapseRoot has already taken out.
  if (record && record->heapIndex >= 0) {
    Update(record->heapIndex, -kMax);
    RemoveRoot();
  }
  delete record;
}

void ClodMeshBuilder::OnTriangleInsert(const Triangle&, bool created, void*& data) {
  if (created) data = new int(-1);
}

void ClodMeshBuilder::OnTriangleRemove(const Triangle&, bool destroyed, void* data) {
  if (destroyed) delete static_cast<int*>(data);
}

// For triangles that vanish for good, as opposed to those merely moved to another vertex. The
// number is read before the deletion, which frees it.
void ClodMeshBuilder::DeleteTriangle(const Triangle& triangle) {
  const int* record = static_cast<const int*>(FindTriangleData(triangle));
  if (record && *record >= 0 && !m_trianglePlaced[static_cast<size_t>(*record)]) PlaceTriangle(*record);
  VETMesh::DeleteTriangle(triangle.first, triangle.second, triangle.third);
}

// ---- metric and heap ----

float ClodMeshBuilder::Metric(int a, int b) const {
  // Only an edge with exactly two triangles is a candidate; border edges and edges shared by more
  // get kMax. The cross product of the two unnormalized normals grows with both areas and with the
  // sine of the fold: two right triangles with legs of 1 that share a leg cost 10 when flat and 1
  // + 10 = 11 when folded at a right angle.
  const SmallSet<Triangle>* set = FindEdgeTriangles(a, b);
  if (!set || set->GetQuantity() != 2) return kMax;
  const Triangle& t0 = (*set)[0];
  const Triangle& t1 = (*set)[1];
  const Vector3* p = m_positions;
  Vector3 n0 = (p[t0.second] - p[t0.first]).Cross(p[t0.third] - p[t0.first]);
  Vector3 n1 = (p[t1.second] - p[t1.first]).Cross(p[t1.third] - p[t1.first]);
  return n0.Cross(n1).Length() + 10.0f * (p[b] - p[a]).Length();
}

void ClodMeshBuilder::SiftDown(int i) {
  const int count = static_cast<int>(m_heap.size());
  HeapRecord* sinking = m_heap[static_cast<size_t>(i)];
  for (int child = 2 * i + 1; child < count; child = 2 * i + 1) {
    // The right child only when the left one is strictly greater.
    if (child + 1 < count && m_heap[static_cast<size_t>(child)]->metric > m_heap[static_cast<size_t>(child + 1)]->metric)
      ++child;
    HeapRecord* moving = m_heap[static_cast<size_t>(child)];
    if (!(moving->metric < sinking->metric)) break;
    m_heap[static_cast<size_t>(i)] = moving;
    moving->heapIndex = i;
    i = child;
  }
  m_heap[static_cast<size_t>(i)] = sinking;
  sinking->heapIndex = i;
}

void ClodMeshBuilder::SiftUp(int i) {
  HeapRecord* rising = m_heap[static_cast<size_t>(i)];
  while (i > 0) {
    const int parent = (i - 1) / 2;
    HeapRecord* above = m_heap[static_cast<size_t>(parent)];
    if (!(above->metric > rising->metric)) break;
    m_heap[static_cast<size_t>(i)] = above;
    above->heapIndex = i;
    i = parent;
  }
  m_heap[static_cast<size_t>(i)] = rising;
  rising->heapIndex = i;
}

void ClodMeshBuilder::Update(int i, float metric) {
  HeapRecord* record = m_heap[static_cast<size_t>(i)];
  const float old = record->metric;
  record->metric = metric;
  if (metric > old) SiftDown(i);
  else if (metric < old) SiftUp(i);
}

void ClodMeshBuilder::RemoveRoot() {
  HeapRecord* root = m_heap[0];
  HeapRecord* last = m_heap.back();
  m_heap.pop_back();
  // With a single record, last is the root itself and must not be put back. The record is not
  // freed, as its edge still owns it.
  if (last != root) {
    m_heap[0] = last;
    SiftDown(0);
  }
  root->heapIndex = -1;
}

bool ClodMeshBuilder::HeapIsValid() const {
  for (size_t i = 0; i < m_heap.size(); ++i) {
    if (m_heap[i]->heapIndex != static_cast<int>(i)) return false;
    if (i > 0 && m_heap[(i - 1) / 2]->metric > m_heap[i]->metric) return false;
  }
  return true;
}

bool ClodMeshBuilder::WriteHeapText(const char* fileName) const {
  std::FILE* file = fileName ? std::fopen(fileName, "w") : nullptr;
  if (!file) return false;
  for (size_t i = 0; i < m_heap.size(); ++i) {
    const HeapRecord* r = m_heap[i];
    std::fprintf(file, "%d= <%d,%d> %g\n", r->heapIndex, r->a, r->b, static_cast<double>(r->metric));
    if (((i + 1) & i) == 0) std::fputc('\n', file);
    std::fflush(file);
  }
  return std::fclose(file) == 0;
}

// ---- collapse ----

void ClodMeshBuilder::PlaceVertex(int v) {
  // Slots are handed out from the back: with 10 vertices the first one placed gets slot 9.
  // m_permutation maps new numbers to old, m_inverse old to new.
  m_permutation[static_cast<size_t>(m_vertexFill)] = v;
  m_inverse[static_cast<size_t>(v)] = m_vertexFill--;
  m_vertexPlaced[static_cast<size_t>(v)] = 1;
}

void ClodMeshBuilder::PlaceTriangle(int input) {
  // Copies the input's original corners, even if collapses have since moved the triangle in the
  // tables, because the finished array must show the full level.
  std::copy_n(m_indices + 3 * input, 3, m_newTriangles.begin() + 3 * m_triangleFill--);
  m_trianglePlaced[static_cast<size_t>(input)] = 1;
  for (int repeat : m_repeats[static_cast<size_t>(input)])
    if (!m_trianglePlaced[static_cast<size_t>(repeat)]) PlaceTriangle(repeat);
}

void ClodMeshBuilder::CollapseRoot() {
  HeapRecord* root = m_heap[0];
  const int a = root->a, b = root->b;
  // A vertex may be thrown only if each of its edges has exactly two triangles, so vertices on a
  // border stay where they are. When neither end qualifies, the edge is parked at kMax.
  auto allShared = [this](int v) {
    const SmallSet<Edge>* edges = FindVertexEdges(v);
    if (!edges) return false;
    for (int i = 0; i < edges->GetQuantity(); ++i) {
      const SmallSet<Triangle>* set = FindEdgeTriangles((*edges)[i].first, (*edges)[i].second);
      if (!set || set->GetQuantity() != 2) return false;
    }
    return true;
  };
  int throwVertex;
  if (allShared(a)) throwVertex = a;
  else if (allShared(b)) throwVertex = b;
  else return Update(0, kMax);
  const int keep = throwVertex == a ? b : a;

  // Refused when it would make a triangle the mesh already has, in either winding.
  const SmallSet<Triangle> around = *FindVertexTriangles(throwVertex);
  for (int i = 0; i < around.GetQuantity(); ++i) {
    const int c[3] = {around[i].first, around[i].second, around[i].third};
    if (c[0] == keep || c[1] == keep || c[2] == keep) continue;
    for (int k = 0; k < 3; ++k) {
      if (c[k] != throwVertex) continue;
      // Reading on from the thrown corner keeps the winding: for (2, 5, 9) with 5 thrown, u = 9
      // and w = 2, so the first test is for (keep, 9, 2).
      const int u = c[(k + 1) % 3], w = c[(k + 2) % 3];
      if (HasTriangle(keep, u, w) || HasTriangle(keep, w, u)) return Update(0, kMax);
    }
  }

  // The edge leaves the heap before its triangles go, since deleting them destroys the edge and
  // frees root; a and b were copied for the same reason.
  RemoveRoot();
  m_removed.clear();
  const SmallSet<Triangle> shared = *FindEdgeTriangles(a, b);
  const int fillBefore = m_triangleFill;
  for (int i = 0; i < shared.GetQuantity(); ++i) DeleteTriangle(shared[i]);
  // Two, and the repeats of those two in the input.
  const int removedTriangles = fillBefore - m_triangleFill;

  if (const SmallSet<Triangle>* left = FindVertexTriangles(throwVertex)) {
    const SmallSet<Triangle> moving = *left;
    for (int i = 0; i < moving.GetQuantity(); ++i) {
      const Triangle t = moving[i];
      // The moved triangle becomes a new table entry, so its input number is read before the old
      // entry is freed and written into the new one. The base's deletion is called directly
      // because this triangle lives on and must not be placed yet.
      const int* record = static_cast<const int*>(FindTriangleData(t));
      const int input = record ? *record : -1;
      VETMesh::DeleteTriangle(t.first, t.second, t.third);
      int c[3] = {t.first, t.second, t.third};
      for (int& corner : c)
        if (corner == throwVertex) {
          corner = keep;
          break;
        }
      AddTriangle(c[0], c[1], c[2]);
      if (int* added = static_cast<int*>(FindTriangleData(c[0], c[1], c[2]))) *added = input;
    }
  }

  // Metrics taken inside the hooks saw the triangles half moved. The edges of the kept vertex's
  // triangles, including those opposite to it, are now measured on the final state, each once
  // thanks to the set.
  EdgeSet edges;
  if (const SmallSet<Triangle>* kept = FindVertexTriangles(keep))
    for (int i = 0; i < kept->GetQuantity(); ++i) {
      const Triangle& t = (*kept)[i];
      edges.insert(Edge(t.first, t.second));
      edges.insert(Edge(t.second, t.third));
      edges.insert(Edge(t.third, t.first));
    }
  for (const Edge& e : edges) {
    auto* record = static_cast<HeapRecord*>(FindEdgeData(e));
    if (record && record->heapIndex >= 0) Update(record->heapIndex, Metric(e.first, e.second));
  }

  for (int v : m_removed)
    if (!m_vertexPlaced[static_cast<size_t>(v)]) PlaceVertex(v);
  // m_removed holds the thrown vertex and any other left without triangles, so one collapse may
  // remove several vertices.
  m_collapses.push_back({keep, throwVertex, static_cast<int>(m_removed.size()), removedTriangles});
}

// ---- output ----

void ClodMeshBuilder::Rewrite() {
  Permute(m_positions, m_permutation);
  Permute(m_normals, m_permutation);
  Permute(m_colors, m_permutation);
  Permute(m_texcoords, m_permutation);
  // Until now m_indices still held the input that PlaceTriangle copies from; from here on it uses
  // the new vertex numbers, as BuildRecords expects.
  for (size_t k = 0; k < m_newTriangles.size(); ++k) m_indices[k] = m_inverse[static_cast<size_t>(m_newTriangles[k])];
  for (Collapse& c : m_collapses) {
    c.keep = m_inverse[static_cast<size_t>(c.keep)];
    c.throwVertex = m_inverse[static_cast<size_t>(c.throwVertex)];
  }
}

void ClodMeshBuilder::BuildRecords(std::vector<CollapseRecord>& records) {
  records.clear();
  records.reserve(m_collapses.size() + 1);
  CollapseRecord full;
  full.vertexQuantity = m_vertexQuantity;
  full.triangleQuantity = m_triangleQuantity;
  records.push_back(full);

  // Per vertex, the index positions that hold it now, ascending: a collapse takes the
  // thrown vertex's positions below the level's index count and hands them to the kept
  // vertex, the same positions a scan of the whole array would find.
  std::vector<std::vector<int>> at(static_cast<size_t>(m_vertexQuantity));
  for (int k = 0; k < 3 * m_triangleQuantity; ++k) at[static_cast<size_t>(m_indices[k])].push_back(k);

  int vq = m_vertexQuantity, tq = m_triangleQuantity;
  for (const Collapse& c : m_collapses) {
    vq -= c.removedVertices;
    tq -= c.removedTriangles;
    CollapseRecord record;
    record.keep = c.keep;
    record.throwVertex = c.throwVertex;
    record.vertexQuantity = vq;
    record.triangleQuantity = tq;
    if (tq >= 1) {
      auto& from = at[static_cast<size_t>(c.throwVertex)];
      // With tq = 14 the limit is 42, so a list of 3, 11, 45 gives up 3 and 11; position 45
      // belongs to a triangle already dropped and keeps its vertex.
      auto split = std::lower_bound(from.begin(), from.end(), 3 * tq);
      record.positions.assign(from.begin(), split);
      from.erase(from.begin(), split);
      for (int p : record.positions) m_indices[p] = c.keep;
      auto& to = at[static_cast<size_t>(c.keep)];
      std::vector<int> merged;
      merged.reserve(to.size() + record.positions.size());
      // Merging keeps the list ascending, as lower_bound needs if the kept vertex is itself thrown
      // later.
      std::merge(to.begin(), to.end(), record.positions.begin(), record.positions.end(), std::back_inserter(merged));
      to = std::move(merged);
    }
    records.push_back(std::move(record));
  }
  // Undoes the collapses from last to first, since a position may have changed hands several
  // times. The array ends at the full level, the one record 0 describes.
  for (size_t i = records.size(); i-- > 1;)
    for (int p : records[i].positions) m_indices[p] = records[i].throwVertex;
}
