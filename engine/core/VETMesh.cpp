/*
 * Keeps a triangle mesh as three linked tables: vertices know their edges and triangles, edges
 * know their triangles, and each entry has a slot for user data. AddTriangle and DeleteTriangle
 * are where the tables change; they update the links first and then call the On... hooks, which do
 * nothing here. The queries, component walks and text output read those links, and neighbours are
 * found through shared edges. Split and flipped meshes are new objects from NewMesh, filled
 * through AddTriangle, so user data is not copied into them.
 */
#include "engine/core/VETMesh.hpp"

#include <algorithm>

// Rotates the corners so that the smallest comes first and keeps their cyclic order, so for
// distinct corners each rotation gives the same key. (7, 2, 5) becomes (2, 5, 7), while the
// opposite winding (7, 5, 2) becomes (2, 7, 5).
VETMesh::Triangle::Triangle(int a, int b, int c) {
  if (a < b && a < c) {
    first = a, second = b, third = c;
  } else if (b <= a && b < c) {
    first = b, second = c, third = a;
  } else {
    first = c, second = a, third = b;
  }
}

// Destruction calls none of the removal hooks; data that a hook would release has to be dealt with
// earlier, for example through DeleteAllTriangles.
VETMesh::~VETMesh() = default;

// Insert hooks get the data slot by reference so that they can fill it; remove hooks get its
// value. The bool tells whether the entry was just created, or is about to go; with false the
// entry existed before, or stays.
void VETMesh::OnVertexInsert(int, bool, void*&) {}
void VETMesh::OnVertexRemove(int, bool, void*) {}
void VETMesh::OnEdgeInsert(const Edge&, bool, void*&) {}
void VETMesh::OnEdgeRemove(const Edge&, bool, void*) {}
void VETMesh::OnTriangleInsert(const Triangle&, bool, void*&) {}
void VETMesh::OnTriangleRemove(const Triangle&, bool, void*) {}

// FlippedCopy and both methods that split into meshes get their result meshes from here.
std::unique_ptr<VETMesh> VETMesh::NewMesh() const { return std::make_unique<VETMesh>(); }

// ---- adding and deleting ----

void VETMesh::AddTriangle(const Triangle& triangle) { AddTriangle(triangle.first, triangle.second, triangle.third); }

// Adding a triangle that is already present keeps its data and still calls the hooks, with false
// for the entries that existed.
void VETMesh::AddTriangle(int a, int b, int c) {
  const Triangle triangle(a, b, c);
  const Edge edges[3] = {Edge(a, b), Edge(b, c), Edge(c, a)};
  auto [tri, triangleCreated] = m_triangles.emplace(triangle, nullptr);

  // Same order as the parameters, because the table below pairs corner k with its edges by
  // position.
  const int corners[3] = {a, b, c};
  // The two edges of this triangle at each corner, in the order ab, bc, ca.
  const int cornerEdges[3][2] = {{0, 2}, {0, 1}, {1, 2}};
  VertexMap::iterator vertexAt[3];
  bool vertexCreated[3];
  for (int k = 0; k < 3; ++k) {
    auto [it, created] = m_vertices.try_emplace(corners[k]);
    // The iterators are used again after further insertions, so the map types must keep iterators
    // valid when they grow.
    vertexAt[k] = it;
    vertexCreated[k] = created;
    it->second.edges.InsertEdge(edges[cornerEdges[k][0]]);
    it->second.edges.InsertEdge(edges[cornerEdges[k][1]]);
    it->second.triangles.InsertTriangle(triangle);
  }
  EdgeMap::iterator edgeAt[3];
  bool edgeCreated[3];
  for (int k = 0; k < 3; ++k) {
    auto [it, created] = m_edges.try_emplace(edges[k], 2, 2);
    edgeAt[k] = it;
    edgeCreated[k] = created;
    it->second.triangles.InsertTriangle(triangle);
  }

  // The hooks run after all links are in place, so a hook that looks at the mesh sees the new
  // triangle complete.
  for (int k = 0; k < 3; ++k) OnVertexInsert(corners[k], vertexCreated[k], vertexAt[k]->second.data);
  for (int k = 0; k < 3; ++k) OnEdgeInsert(edges[k], edgeCreated[k], edgeAt[k]->second.data);
  OnTriangleInsert(triangle, triangleCreated, tri->second);
}

void VETMesh::DeleteTriangle(const Triangle& triangle) {
  DeleteTriangle(triangle.first, triangle.second, triangle.third);
}

// Unlinks the triangle, then reports and erases what nothing uses any more. With triangles (0, 1,
// 2) and (0, 2, 3), deleting the first destroys vertex 1 and edges 0-1 and 1-2; edge 0-2 and
// vertices 0 and 2 stay and are reported with false.
void VETMesh::DeleteTriangle(int a, int b, int c) {
  const Triangle triangle(a, b, c);
  auto tri = m_triangles.find(triangle);
  // An unknown triangle changes nothing and calls no hook.
  if (tri == m_triangles.end()) return;
  const Edge edges[3] = {Edge(a, b), Edge(b, c), Edge(c, a)};
  const int corners[3] = {a, b, c};

  EdgeMap::iterator edgeAt[3];
  for (int k = 0; k < 3; ++k) {
    edgeAt[k] = m_edges.find(edges[k]);
    if (edgeAt[k] != m_edges.end()) edgeAt[k]->second.triangles.RemoveTriangle(triangle);
  }
  VertexMap::iterator vertexAt[3];
  for (int k = 0; k < 3; ++k) {
    vertexAt[k] = m_vertices.find(corners[k]);
    if (vertexAt[k] != m_vertices.end()) vertexAt[k]->second.triangles.RemoveTriangle(triangle);
  }
  // An emptied edge leaves the edge sets of its two end vertices.
  for (int k = 0; k < 3; ++k) {
    if (edgeAt[k] == m_edges.end() || edgeAt[k]->second.triangles.GetQuantity() > 0) continue;
    // This has to come before the vertex loop, which decides by the size of these sets whether a
    // vertex goes.
    for (int end : {edges[k].first, edges[k].second}) {
      auto v = m_vertices.find(end);
      if (v != m_vertices.end()) v->second.edges.RemoveEdge(edges[k]);
    }
  }

  for (int k = 0; k < 3; ++k) {
    // A repeated corner was handled at its first occurrence.
    if (vertexAt[k] == m_vertices.end() || (k > 0 && corners[k] == corners[0]) || (k > 1 && corners[k] == corners[1]))
      continue;
    const auto& attr = vertexAt[k]->second;
    const bool destroyed = attr.edges.GetQuantity() == 0 && attr.triangles.GetQuantity() == 0;
    // The hook comes before the erase because `attr` refers into the entry.
    OnVertexRemove(corners[k], destroyed, attr.data);
    if (destroyed) m_vertices.erase(vertexAt[k]);
  }
  for (int k = 0; k < 3; ++k) {
    if (edgeAt[k] == m_edges.end() || (k > 0 && edges[k] == edges[0]) || (k > 1 && edges[k] == edges[1])) continue;
    // The edge table still held its emptied edges during the vertex hooks; they leave it only
    // here, each after its own hook.
    const bool destroyed = edgeAt[k]->second.triangles.GetQuantity() == 0;
    OnEdgeRemove(edges[k], destroyed, edgeAt[k]->second.data);
    if (destroyed) m_edges.erase(edgeAt[k]);
  }
  // The data is copied out first, since the triangle's hook runs once its entry is gone.
  void* data = tri->second;
  m_triangles.erase(tri);
  OnTriangleRemove(triangle, true, data);
}

void VETMesh::DeleteAllTriangles() {
  for (auto it = m_triangles.begin(); it != m_triangles.end();) {
    // Copies the key and steps on before deleting, because DeleteTriangle erases the entry the
    // iterator stood on.
    const Triangle t = it->first;
    ++it;
    DeleteTriangle(t.first, t.second, t.third);
  }
}

// ---- look-ups ----

void* VETMesh::FindVertexData(int v) const {
  // Null means either an unknown vertex or an empty slot; the edge and triangle data look-ups
  // share this ambiguity.
  auto it = m_vertices.find(v);
  return it == m_vertices.end() ? nullptr : it->second.data;
}

const SmallSet<VETMesh::Edge>* VETMesh::FindVertexEdges(int v) const {
  // The returned set lives inside the vertex entry: it changes as triangles come and go and dies
  // with the vertex.
  auto it = m_vertices.find(v);
  return it == m_vertices.end() ? nullptr : &it->second.edges;
}

const SmallSet<VETMesh::Triangle>* VETMesh::FindVertexTriangles(int v) const {
  auto it = m_vertices.find(v);
  return it == m_vertices.end() ? nullptr : &it->second.triangles;
}

void* VETMesh::FindEdgeData(int a, int b) const { return FindEdgeData(Edge(a, b)); }

void* VETMesh::FindEdgeData(const Edge& edge) const {
  auto it = m_edges.find(edge);
  return it == m_edges.end() ? nullptr : it->second.data;
}

const SmallSet<VETMesh::Triangle>* VETMesh::FindEdgeTriangles(int a, int b) const {
  auto it = m_edges.find(Edge(a, b));
  return it == m_edges.end() ? nullptr : &it->second.triangles;
}

void* VETMesh::FindTriangleData(int a, int b, int c) const { return FindTriangleData(Triangle(a, b, c)); }

void* VETMesh::FindTriangleData(const Triangle& triangle) const {
  auto it = m_triangles.find(triangle);
  return it == m_triangles.end() ? nullptr : it->second;
}

// The corners may be given from any starting point: (2, 0, 1) finds (0, 1, 2), since the Triangle
// constructor rotates both to the same key.
bool VETMesh::HasTriangle(int a, int b, int c) const { return m_triangles.count(Triangle(a, b, c)) != 0; }

// ---- queries ----

VETMesh::Statistics VETMesh::ComputeStatistics() const {
  Statistics s;
  s.vertices = GetVertexQuantity();
  s.edges = GetEdgeQuantity();
  s.triangles = GetTriangleQuantity();
  // The sums count links, not entries: an edge counts once at each end. Two triangles sharing an
  // edge have 4 vertices and 5 edges, which gives 10 / 4 = 2.5 edges and 6 / 4 = 1.5 triangles per
  // vertex, and 6 / 5 = 1.2 triangles per edge.
  long edgeSum = 0, triangleSum = 0, edgeTriangleSum = 0;
  for (const auto& [v, attr] : m_vertices) {
    edgeSum += attr.edges.GetQuantity();
    triangleSum += attr.triangles.GetQuantity();
    s.mostEdgesAtVertex = std::max(s.mostEdgesAtVertex, attr.edges.GetQuantity());
    s.mostTrianglesAtVertex = std::max(s.mostTrianglesAtVertex, attr.triangles.GetQuantity());
  }
  for (const auto& [e, attr] : m_edges) {
    edgeTriangleSum += attr.triangles.GetQuantity();
    s.mostTrianglesAtEdge = std::max(s.mostTrianglesAtEdge, attr.triangles.GetQuantity());
  }
  // Guards the divisions; in an empty mesh the averages keep their initial values.
  if (s.vertices > 0) {
    s.edgesPerVertex = static_cast<float>(edgeSum) / static_cast<float>(s.vertices);
    s.trianglesPerVertex = static_cast<float>(triangleSum) / static_cast<float>(s.vertices);
  }
  if (s.edges > 0) s.trianglesPerEdge = static_cast<float>(edgeTriangleSum) / static_cast<float>(s.edges);
  return s;
}

// Border edges with one triangle pass, and so does an empty mesh. Only edges are examined, not how
// triangles meet at a vertex.
bool VETMesh::IsEdgeManifold() const {
  for (const auto& [e, attr] : m_edges)
    if (attr.triangles.GetQuantity() > 2) return false;
  return true;
}

// Stricter than IsEdgeManifold: a single border edge fails it. An empty mesh counts as closed.
bool VETMesh::IsClosedMesh() const {
  for (const auto& [e, attr] : m_edges)
    if (attr.triangles.GetQuantity() != 2) return false;
  return true;
}

// Appends to `out` every triangle reachable from `start` across shared edges; touching at a vertex
// alone does not connect. `visited` carries over between calls, which lets SplitComponents skip
// finished components.
void VETMesh::WalkComponent(const Triangle& start, TriangleSet& visited, std::vector<Triangle>& out) const {
  // An explicit stack: large meshes would overflow the call stack.
  std::vector<Triangle> stack{start};
  // Triangles are marked when pushed, not when popped, so none gets onto the stack twice.
  visited.insert(start);
  while (!stack.empty()) {
    const Triangle t = stack.back();
    stack.pop_back();
    out.push_back(t);
    const Edge edges[3] = {Edge(t.first, t.second), Edge(t.second, t.third), Edge(t.third, t.first)};
    for (const Edge& e : edges) {
      auto it = m_edges.find(e);
      if (it == m_edges.end()) continue;
      const auto& set = it->second.triangles;
      for (int i = 0; i < set.GetQuantity(); ++i)
        if (visited.insert(set[i]).second) stack.push_back(set[i]);
    }
  }
}

bool VETMesh::IsSingleComponent() const {
  if (m_triangles.empty()) return true;
  TriangleSet visited;
  std::vector<Triangle> reached;
  WalkComponent(m_triangles.begin()->first, visited, reached);
  // One walk from an arbitrary triangle is enough: if it misses any triangle, there is a second
  // component.
  return reached.size() == m_triangles.size();
}

void VETMesh::CollectVertices(std::set<int>& vertices) const {
  vertices.clear();
  for (const auto& [v, attr] : m_vertices) vertices.insert(v);
}

void VETMesh::CollectEdges(EdgeSet& edges) const {
  edges.clear();
  for (const auto& [e, attr] : m_edges) edges.insert(e);
}

void VETMesh::CollectTriangles(TriangleSet& triangles) const {
  triangles.clear();
  for (const auto& [t, data] : m_triangles) triangles.insert(t);
}

// ---- components ----

std::unique_ptr<VETMesh> VETMesh::FlippedCopy() const {
  auto mesh = NewMesh();
  // Swapping the last two corners reverses the winding: (2, 5, 7) becomes (2, 7, 5).
  for (const auto& [t, data] : m_triangles) mesh->AddTriangle(t.first, t.third, t.second);
  return mesh;
}

// Appends one new mesh per component and leaves both this mesh and the meshes already in the list
// alone.
void VETMesh::SplitComponents(std::vector<std::unique_ptr<VETMesh>>& components) const {
  TriangleSet visited;
  std::vector<Triangle> walk;
  for (const auto& [t, data] : m_triangles) {
    if (visited.count(t)) continue;
    walk.clear();
    WalkComponent(t, visited, walk);
    auto mesh = NewMesh();
    for (const Triangle& w : walk) mesh->AddTriangle(w);
    components.push_back(std::move(mesh));
  }
}

// Splits like SplitComponents, but also makes windings agree with the first triangle of each
// component. It turns triangles in this mesh as well, and the hooks run for each turn. With more
// than two triangles at some edge it returns false before changing anything.
bool VETMesh::SplitOrientedComponents(std::vector<std::unique_ptr<VETMesh>>& components) {
  if (!IsEdgeManifold()) return false;
  TriangleSet visited;
  for (;;) {
    // The search restarts from the beginning each time, because turning triangles erases and
    // inserts entries in the table being searched.
    auto first = m_triangles.begin();
    while (first != m_triangles.end() && visited.count(first->first)) ++first;
    if (first == m_triangles.end()) break;
    auto mesh = NewMesh();
    std::vector<Triangle> stack{first->first};
    visited.insert(first->first);
    while (!stack.empty()) {
      const Triangle t = stack.back();
      stack.pop_back();
      mesh->AddTriangle(t);
      const int corner[3] = {t.first, t.second, t.third};
      for (int k = 0; k < 3; ++k) {
        const int p = corner[k], q = corner[(k + 1) % 3];
        const SmallSet<Triangle>* set = FindEdgeTriangles(p, q);
        // A border edge has no triangle on its other side to compare with.
        if (!set || set->GetQuantity() != 2) continue;
        // A copy, because turning the triangle alters the set it is read from.
        const Triangle other = (*set)[0] == t ? (*set)[1] : (*set)[0];
        // A visited neighbour keeps its winding, so each triangle is turned at most once.
        if (visited.count(other)) continue;
        // A neighbour that also runs p -> q is wound against t: turn it here first.
        const int o[3] = {other.first, other.second, other.third};
        bool same = false;
        // Consistent neighbours run along their shared edge in opposite directions. With t = (0,
        // 1, 2), a neighbour (0, 1, 3) also runs 0 -> 1, so it is turned into (0, 3, 1), which
        // runs 1 -> 0.
        for (int j = 0; j < 3; ++j) same = same || (o[j] == p && o[(j + 1) % 3] == q);
        Triangle next = other;
        if (same) {
          DeleteTriangle(other);
          AddTriangle(other.second, other.first, other.third);
          next = Triangle(other.second, other.first, other.third);
        }
        // The turned triangle has a new key, and it is that key which must be marked, or the outer
        // search would find it again.
        visited.insert(next);
        stack.push_back(next);
      }
    }
    components.push_back(std::move(mesh));
  }
  return true;
}

// Component i occupies indices[starts[i]] up to, but not including, indices[starts[i + 1]].
// Components of 2 and 1 triangles give starts 0, 6, 9. An empty mesh leaves both lists empty,
// without a closing entry.
void VETMesh::SplitComponentIndices(std::vector<int>& starts, std::vector<int>& indices) const {
  starts.clear();
  indices.clear();
  if (m_triangles.empty()) return;
  indices.reserve(3 * m_triangles.size());
  std::vector<std::unique_ptr<VETMesh>> components;
  SplitComponents(components);
  for (const auto& component : components) {
    starts.push_back(static_cast<int>(indices.size()));
    for (const auto& [t, data] : component->GetTriangles()) {
      indices.push_back(t.first);
      indices.push_back(t.second);
      indices.push_back(t.third);
    }
  }
  // The closing entry lets the last component's end be read like the others.
  starts.push_back(static_cast<int>(indices.size()));
}

// Appends corner indices to the list and deletes the triangles it lists from this mesh. The result
// is the number of indices appended, three per triangle, and is 0 only for an empty mesh.
int VETMesh::ExtractComponent(std::vector<int>& indices) {
  if (m_triangles.empty()) return 0;
  int count = 0;
  TriangleSet work{m_triangles.begin()->first};
  while (!work.empty()) {
    const Triangle t = *work.begin();
    const Edge edges[3] = {Edge(t.first, t.second), Edge(t.second, t.third), Edge(t.third, t.first)};
    // Neighbours must be gathered before DeleteTriangle, which unlinks the triangle and may erase
    // its edges.
    for (const Edge& e : edges) {
      auto it = m_edges.find(e);
      if (it == m_edges.end()) continue;
      const auto& set = it->second.triangles;
      for (int i = 0; i < set.GetQuantity(); ++i)
        if (!(set[i] == t)) work.insert(set[i]);
    }
    indices.push_back(t.first);
    indices.push_back(t.second);
    indices.push_back(t.third);
    count += 3;
    work.erase(work.begin());
    DeleteTriangle(t);
  }
  return count;
}

// ---- text ----

bool VETMesh::WriteText(const char* fileName) const {
  std::FILE* file = fileName ? std::fopen(fileName, "w") : nullptr;
  if (!file) return false;
  // The overload for an open file leaves it open; closing is up to whoever opened it.
  WriteText(file);
  return std::fclose(file) == 0;
}

void VETMesh::WriteText(std::FILE* file) const {
  auto triangles = [file](const SmallSet<Triangle>& set) {
    for (int i = 0; i < set.GetQuantity(); ++i) std::fprintf(file, "<%d,%d,%d> ", set[i].first, set[i].second, set[i].third);
  };
  // Flushes after each line, so the lines written so far have left the program's buffer if it
  // stops midway.
  auto end = [file] {
    std::fputc('\n', file);
    std::fflush(file);
  };
  std::fprintf(file, "vertex quantity = %d", GetVertexQuantity());
  end();
  for (const auto& [v, attr] : m_vertices) {
    std::fprintf(file, "v<%d> : e ", v);
    for (int i = 0; i < attr.edges.GetQuantity(); ++i) std::fprintf(file, "<%d,%d> ", attr.edges[i].first, attr.edges[i].second);
    std::fputs(": t ", file);
    triangles(attr.triangles);
    end();
  }
  end();
  std::fprintf(file, "edge quantity = %d", GetEdgeQuantity());
  end();
  for (const auto& [e, attr] : m_edges) {
    std::fprintf(file, "e<%d,%d> : t ", e.first, e.second);
    triangles(attr.triangles);
    end();
  }
  end();
  std::fprintf(file, "triangle quantity = %d", GetTriangleQuantity());
  end();
  for (const auto& [t, data] : m_triangles) {
    std::fprintf(file, "t<%d,%d,%d>", t.first, t.second, t.third);
    end();
  }
  end();
}
