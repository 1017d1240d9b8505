#pragma once
// The vertex-edge-triangle connectivity mesh: three ordered tables of the vertices, edges
// and triangles in use, and per vertex and per edge the small sets of the edges and
// triangles touching it. The six notification hooks do nothing here and let a derived mesh
// attach its own data to the entries; the add and delete operations are virtual so that a
// derived mesh sees every change.
//
// Vertices are plain indices. Triangles with a repeated index are outside the supported
// input; their keys are still defined by the rules below. The mesh keeps the invariant
// that a vertex is in its table exactly while a triangle uses it, and an edge exactly
// while a triangle uses it.

#include <concepts>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

template <class T>
class SmallSet;

class VETMesh {
 public:
  // An edge between vertices a and b, stored as (min, max).
  struct Edge {
    int first = 0, second = 0;

    Edge() = default;
    Edge(int a, int b) : first(a < b ? a : b), second(a < b ? b : a) {}
    bool operator==(const Edge&) const = default;
  };

  // A triangle rotated so that its smallest index comes first, the winding kept: (a, b, c)
  // when a < b and a < c, (b, c, a) when b <= a and b < c, otherwise (c, a, b).
  struct Triangle {
    int first = 0, second = 0, third = 0;

    Triangle() = default;
    Triangle(int a, int b, int c);
    // Equal stored forms: the same vertices in the same winding. A triangle and its
    // reverse are two entries everywhere, in the table and in the sets.
    bool operator==(const Triangle&) const = default;
  };

  // Table orders: edges by (second, first), triangles by (third, second, first).
  struct EdgeLess {
    bool operator()(const Edge& x, const Edge& y) const {
      return x.second != y.second ? x.second < y.second : x.first < y.first;
    }
  };
  struct TriangleLess {
    bool operator()(const Triangle& x, const Triangle& y) const {
      if (x.third != y.third) return x.third < y.third;
      return x.second != y.second ? x.second < y.second : x.first < y.first;
    }
  };
  using EdgeSet = std::set<Edge, EdgeLess>;
  using TriangleSet = std::set<Triangle, TriangleLess>;

  class VertexAttribute;
  class EdgeAttribute;
  using VertexPair = std::pair<int, VertexAttribute>;
  using EdgePair = std::pair<Edge, EdgeAttribute>;

  using VertexMap = std::map<int, VertexAttribute>;
  using EdgeMap = std::map<Edge, EdgeAttribute, EdgeLess>;
  using TriangleMap = std::map<Triangle, void*, TriangleLess>;

  struct Statistics {
    int vertices = 0, edges = 0, triangles = 0;
    // Set sizes summed over the vertices or edges and divided by their number; 0 for none.
    float edgesPerVertex = 0.0f, trianglesPerVertex = 0.0f, trianglesPerEdge = 0.0f;
    int mostEdgesAtVertex = 0, mostTrianglesAtVertex = 0, mostTrianglesAtEdge = 0;
  };

  VETMesh() = default;
  VETMesh(const VETMesh&) = delete;
  VETMesh& operator=(const VETMesh&) = delete;
  // Frees the tables without notifying: a derived mesh that keeps records in the data
  // pointers deletes its triangles first.
  virtual ~VETMesh();

  // A new, empty plain mesh; components and copies are always plain meshes.
  virtual std::unique_ptr<VETMesh> NewMesh() const;

  // Enters the triangle, its vertices and edges (an entry already present stays as it is)
  // and notifies vertices a, b, c, edges ab, bc, ca, then the triangle, each with whether
  // this call created the entry.
  virtual void AddTriangle(const Triangle& triangle);
  virtual void AddTriangle(int a, int b, int c);
  // Nothing when the triangle is absent. Otherwise takes it out of its edges' and vertices'
  // sets, drops emptied edges from their end vertices, and notifies vertices a, b, c,
  // edges ab, bc, ca and the triangle, each with whether it left the mesh.
  virtual void DeleteTriangle(const Triangle& triangle);
  virtual void DeleteTriangle(int a, int b, int c);
  // Every triangle in key order through the three-index delete.
  virtual void DeleteAllTriangles();

  int GetVertexQuantity() const { return static_cast<int>(m_vertices.size()); }
  int GetEdgeQuantity() const { return static_cast<int>(m_edges.size()); }
  int GetTriangleQuantity() const { return static_cast<int>(m_triangles.size()); }
  const VertexMap& GetVertices() const { return m_vertices; }
  const EdgeMap& GetEdges() const { return m_edges; }
  const TriangleMap& GetTriangles() const { return m_triangles; }

  // Look-ups: null when the key is absent. Edges are found with their indices in either
  // order, triangles in any rotation of the same winding.
  void* FindVertexData(int v) const;
  const SmallSet<Edge>* FindVertexEdges(int v) const;
  const SmallSet<Triangle>* FindVertexTriangles(int v) const;
  void* FindEdgeData(int a, int b) const;
  void* FindEdgeData(const Edge& edge) const;
  const SmallSet<Triangle>* FindEdgeTriangles(int a, int b) const;
  void* FindTriangleData(int a, int b, int c) const;
  void* FindTriangleData(const Triangle& triangle) const;
  bool HasTriangle(int a, int b, int c) const;

  Statistics ComputeStatistics() const;
  // No edge with more than two triangles; true for an empty mesh.
  bool IsEdgeManifold() const;
  // Every edge with exactly two triangles; true for an empty mesh.
  bool IsClosedMesh() const;
  // Every triangle reached from the first one over shared edges; true for an empty mesh.
  bool IsSingleComponent() const;

  void CollectVertices(std::set<int>& vertices) const;
  void CollectEdges(EdgeSet& edges) const;
  void CollectTriangles(TriangleSet& triangles) const;

  // Every triangle with its winding reversed.
  std::unique_ptr<VETMesh> FlippedCopy() const;
  // Appends one mesh per edge-connected component, in the order of their first triangles.
  void SplitComponents(std::vector<std::unique_ptr<VETMesh>>& components) const;
  // False, nothing done, when an edge has more than two triangles. Otherwise as
  // SplitComponents, crossing only edges with two triangles; a neighbour wound against the
  // current triangle is turned in this mesh first, so every component comes out
  // consistently wound.
  bool SplitOrientedComponents(std::vector<std::unique_ptr<VETMesh>>& components);
  // The components' triangles as index triples, component after component, each in key
  // order; `starts` gets each component's first offset and then the total. Empty for an
  // empty mesh.
  void SplitComponentIndices(std::vector<int>& starts, std::vector<int>& indices) const;
  // Removes the component of the first triangle from this mesh and appends its triangles'
  // indices to `indices` (smallest remaining triangle first); returns the count appended.
  int ExtractComponent(std::vector<int>& indices);

  // A text dump of the three tables, flushed line by line; false when the file does not open.
  bool WriteText(const char* fileName) const;
  void WriteText(std::FILE* file) const;

  // Called when the mesh has inserted or removed a vertex, edge or triangle. `created`
  // and `destroyed` say whether the entry came into being or left the mesh with this call;
  // an insert hook may set the entry's data pointer.
  virtual void OnVertexInsert(int vertex, bool created, void*& data);
  virtual void OnVertexRemove(int vertex, bool destroyed, void* data);
  virtual void OnEdgeInsert(const Edge& edge, bool created, void*& data);
  virtual void OnEdgeRemove(const Edge& edge, bool destroyed, void* data);
  virtual void OnTriangleInsert(const Triangle& triangle, bool created, void*& data);
  virtual void OnTriangleRemove(const Triangle& triangle, bool destroyed, void* data);

 private:
  // The component of `start` over edges, marking `visited`; triangles in walk order.
  void WalkComponent(const Triangle& start, TriangleSet& visited, std::vector<Triangle>& out) const;

  VertexMap m_vertices;
  EdgeMap m_edges;
  TriangleMap m_triangles;
};

// A growable array used as a set: items keep their insertion order; a full set grows by
// `growth` items; removal moves the later items down one place.
template <class T>
class SmallSet {
 public:
  // Capacity and growth below 1 are taken as 1.
  explicit SmallSet(int capacity = 8, int growth = 8)
      : m_capacity(capacity < 1 ? 1 : capacity),
        m_growth(growth < 1 ? 1 : growth),
        m_items(std::make_unique<T[]>(m_capacity)) {}
  SmallSet(const SmallSet& s)
      : m_capacity(s.m_capacity), m_growth(s.m_growth), m_quantity(s.m_quantity), m_items(std::make_unique<T[]>(m_capacity)) {
    for (int i = 0; i < m_capacity; ++i) m_items[i] = s.m_items[i];
  }
  SmallSet& operator=(const SmallSet& s) {
    if (this != &s) {
      SmallSet copy(s);
      std::swap(m_capacity, copy.m_capacity);
      std::swap(m_growth, copy.m_growth);
      std::swap(m_quantity, copy.m_quantity);
      std::swap(m_items, copy.m_items);
    }
    return *this;
  }
  ~SmallSet() = default;

  int GetCapacity() const { return m_capacity; }
  int GetGrowth() const { return m_growth; }
  int GetQuantity() const { return m_quantity; }
  // i in 0 ... quantity - 1.
  const T& operator[](int i) const { return m_items[i]; }

  // False, and no change, when an equal item is present; otherwise appends it.
  bool InsertEdge(const VETMesh::Edge& edge)
    requires std::same_as<T, VETMesh::Edge>
  {
    return Insert(edge, [](const T& a, const T& b) { return a == b; });
  }
  // Removes the first equal item; false when there is none.
  bool RemoveEdge(const VETMesh::Edge& edge)
    requires std::same_as<T, VETMesh::Edge>
  {
    return Remove(edge, [](const T& a, const T& b) { return a == b; });
  }
  bool InsertTriangle(const VETMesh::Triangle& triangle)
    requires std::same_as<T, VETMesh::Triangle>
  {
    return Insert(triangle, [](const T& a, const T& b) { return a == b; });
  }
  bool RemoveTriangle(const VETMesh::Triangle& triangle)
    requires std::same_as<T, VETMesh::Triangle>
  {
    return Remove(triangle, [](const T& a, const T& b) { return a == b; });
  }

 private:
  template <class Equal>
  int Find(const T& item, Equal equal) const {
    for (int i = 0; i < m_quantity; ++i)
      if (equal(m_items[i], item)) return i;
    return -1;
  }

  template <class Equal>
  bool Insert(const T& item, Equal equal) {
    if (Find(item, equal) >= 0) return false;
    if (m_quantity == m_capacity) {
      int capacity = m_capacity + m_growth;
      auto items = std::make_unique<T[]>(capacity);
      for (int i = 0; i < m_quantity; ++i) items[i] = m_items[i];
      m_items = std::move(items);
      m_capacity = capacity;
    }
    m_items[m_quantity++] = item;
    return true;
  }

  template <class Equal>
  bool Remove(const T& item, Equal equal) {
    int i = Find(item, equal);
    if (i < 0) return false;
    for (--m_quantity; i < m_quantity; ++i) m_items[i] = m_items[i + 1];
    return true;
  }

  int m_capacity;
  int m_growth;
  int m_quantity = 0;
  std::unique_ptr<T[]> m_items;
};

// What the mesh keeps per vertex: the user's data (null when created), the edges and the
// triangles at the vertex. Copies duplicate both sets.
class VETMesh::VertexAttribute {
 public:
  VertexAttribute() : edges(8, 8), triangles(8, 8) {}

  void* data = nullptr;
  SmallSet<Edge> edges;
  SmallSet<Triangle> triangles;
};

// What the mesh keeps per edge: the user's data and the triangles sharing the edge, in a set
// of the given capacity and growth.
class VETMesh::EdgeAttribute {
 public:
  explicit EdgeAttribute(int capacity = 8, int growth = 8) : triangles(capacity, growth) {}

  void* data = nullptr;
  SmallSet<Triangle> triangles;
};
