#pragma once
// Records of the vertex-edge-triangle connectivity mesh: the edge and triangle keys, the
// small growable sets of edges and triangles kept per vertex and per edge, and the mesh's
// notification hooks, which do nothing here and let a derived mesh attach its own data.
//
// Vertices are plain indices. Triangles with a repeated index are outside the supported
// input; their keys are still defined by the rules below.

#include <concepts>
#include <memory>
#include <utility>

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
    // Equality inside the small sets: the same first index and the other two in either
    // order, so both windings of one set of vertices count as one triangle there.
    bool SameInSet(const Triangle& t) const {
      return first == t.first && ((second == t.second && third == t.third) || (second == t.third && third == t.second));
    }
  };

  class VertexAttribute;
  class EdgeAttribute;
  using VertexPair = std::pair<int, VertexAttribute>;
  using EdgePair = std::pair<Edge, EdgeAttribute>;

  VETMesh() = default;
  virtual ~VETMesh();

  // Called when the mesh has inserted or removed a vertex, edge or triangle. `created`
  // and `destroyed` say whether the entry came into being or left the mesh with this call;
  // an insert hook may set the entry's data pointer.
  virtual void OnVertexInsert(int vertex, bool created, void*& data);
  virtual void OnVertexRemove(int vertex, bool destroyed, void* data);
  virtual void OnEdgeInsert(const Edge& edge, bool created, void*& data);
  virtual void OnEdgeRemove(const Edge& edge, bool destroyed, void* data);
  virtual void OnTriangleInsert(const Triangle& triangle, bool created, void*& data);
  virtual void OnTriangleRemove(const Triangle& triangle, bool destroyed, void* data);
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

  // False, and no change, when an equal item (edges: both indices; triangles: SameInSet)
  // is present; otherwise appends it.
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
    return Insert(triangle, [](const T& a, const T& b) { return a.SameInSet(b); });
  }
  bool RemoveTriangle(const VETMesh::Triangle& triangle)
    requires std::same_as<T, VETMesh::Triangle>
  {
    return Remove(triangle, [](const T& a, const T& b) { return a.SameInSet(b); });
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
