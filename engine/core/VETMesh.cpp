#include "engine/core/VETMesh.hpp"

VETMesh::Triangle::Triangle(int a, int b, int c) {
  if (a < b && a < c) {
    first = a, second = b, third = c;
  } else if (b <= a && b < c) {
    first = b, second = c, third = a;
  } else {
    first = c, second = a, third = b;
  }
}

VETMesh::~VETMesh() = default;

void VETMesh::OnVertexInsert(int, bool, void*&) {}
void VETMesh::OnVertexRemove(int, bool, void*) {}
void VETMesh::OnEdgeInsert(const Edge&, bool, void*&) {}
void VETMesh::OnEdgeRemove(const Edge&, bool, void*) {}
void VETMesh::OnTriangleInsert(const Triangle&, bool, void*&) {}
void VETMesh::OnTriangleRemove(const Triangle&, bool, void*) {}
