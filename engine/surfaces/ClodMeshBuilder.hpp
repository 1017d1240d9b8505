#pragma once
// Turns an indexed triangle list into a sequence of edge collapses. Edges are collapsed in
// order of a cost (the bend between the edge's two triangles plus ten times its length)
// until no edge can go; then the caller's arrays are rewritten in collapse order: vertices
// removed by earlier collapses sit at the end, and so do the triangles the earlier
// collapses remove. Record 0 is the full mesh; record i lists the index entries that
// change from its thrown vertex to its kept vertex between level i - 1 and level i.
//
// Input rules: every index in 0 ... V - 1 and no triangle with a repeated index (the
// caller checks). A triangle given twice leaves the levels together with its first copy. Vertices that no triangle uses are placed with the coarsest ones, so
// they stay inside every level's vertex quantity. The whole work happens in the
// constructor; the builder is then dropped.

#include <cstdio>
#include <set>
#include <vector>

#include "engine/core/ColorRGB.hpp"
#include "engine/core/VETMesh.hpp"
#include "engine/core/Vector3.hpp"

struct Vector2f;

// One level of a collapse sequence.
struct CollapseRecord {
  int keep = -1;
  int throwVertex = -1;
  int vertexQuantity = 0;
  int triangleQuantity = 0;
  // Index entries that hold throwVertex at the finer level and keep at this one, ascending.
  std::vector<int> positions;

  int GetIndexQuantity() const { return static_cast<int>(positions.size()); }
  bool operator==(const CollapseRecord&) const = default;
};

class ClodMeshBuilder : public VETMesh {
 public:
  // Seconds spent entering the triangles and building the heap, collapsing, and rewriting
  // the arrays with the records.
  struct PhaseSeconds {
    double insert = 0.0, collapse = 0.0, records = 0.0;
  };

  // Arrays of V elements (normals, colours and texture coordinates may be null) and 3T
  // indices, all rewritten in place. `phases`, when given, gets the time of each phase.
  ClodMeshBuilder(int vertexQuantity, int triangleQuantity, Vector3* vertices, Vector3* normals, ColorRGB* colors,
                  Vector2f* texcoords, int* indices, std::vector<CollapseRecord>& records,
                  PhaseSeconds* phases = nullptr);
  ~ClodMeshBuilder() override;

  // The heap dump, one record per line; false when the file does not open.
  bool WriteHeapText(const char* fileName) const;
  // Every record is not below its parent and knows its own heap position.
  bool HeapIsValid() const;

  // A build that checks the heap after every collapse counts the checks that failed.
  static int heapCheckFailures;
  static bool checkHeap;

 protected:
  void OnVertexInsert(int vertex, bool created, void*& data) override;
  void OnVertexRemove(int vertex, bool destroyed, void* data) override;
  void OnEdgeInsert(const Edge& edge, bool created, void*& data) override;
  void OnEdgeRemove(const Edge& edge, bool destroyed, void* data) override;
  void OnTriangleInsert(const Triangle& triangle, bool created, void*& data) override;
  void OnTriangleRemove(const Triangle& triangle, bool destroyed, void* data) override;

 public:
  using VETMesh::DeleteTriangle;
  // A triangle that still stands for an input triangle goes to the new list first.
  void DeleteTriangle(const Triangle& triangle) override;

 private:
  struct HeapRecord {
    int a = -1, b = -1;
    int heapIndex = -1;
    float metric = -1.0f;
  };
  struct Collapse {
    int keep, throwVertex, removedVertices, removedTriangles;
  };

  float Metric(int a, int b) const;
  void SiftDown(int i);
  void SiftUp(int i);
  void Update(int i, float metric);
  void RemoveRoot();
  void PlaceVertex(int v);
  void PlaceTriangle(int inputIndex);
  void CollapseRoot();
  void Rewrite();
  void BuildRecords(std::vector<CollapseRecord>& records);

  int m_vertexQuantity, m_triangleQuantity;
  Vector3* m_positions;
  Vector3* m_normals;
  ColorRGB* m_colors;
  Vector2f* m_texcoords;
  int* m_indices;

  bool m_collapsing = false;
  std::vector<HeapRecord*> m_heap;
  std::set<int> m_removed;
  std::vector<int> m_permutation, m_inverse, m_newTriangles;
  std::vector<char> m_vertexPlaced, m_trianglePlaced;
  // Per input triangle, the later input triangles equal to it.
  std::vector<std::vector<int>> m_repeats;
  int m_vertexFill, m_triangleFill;
  std::vector<Collapse> m_collapses;
};
