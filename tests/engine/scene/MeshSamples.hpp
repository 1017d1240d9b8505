#pragma once
// Small meshes, point sets and polylines the geometry tests build by hand.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/scene/TriMesh.hpp"

inline SmartVector3fDataContainer* Positions(std::initializer_list<Vector3> points) {
  auto* c = new SmartVector3fDataContainer;
  c->GetElements().assign(points.begin(), points.end());
  return c;
}

inline SmartIntDataContainer* Ints(std::initializer_list<int32_t> values) {
  auto* c = new SmartIntDataContainer;
  c->GetElements().assign(values.begin(), values.end());
  return c;
}

// A mesh of the given positions and indices; `type` 4 (list) or 5 (strip) and optional
// groups and normals.
inline SmartPointer<TriMesh> MakeMesh(std::initializer_list<Vector3> points, std::initializer_list<int32_t> indices,
                                      int triangles, int32_t type = TriMesh::TRIANGLES,
                                      SmartIntDataContainer* groups = nullptr,
                                      SmartVector3fDataContainer* normals = nullptr) {
  int count = static_cast<int>(points.size());
  SmartPointer<TriMesh> mesh(new TriMesh(count, Positions(points), normals ? normals : new SmartVector3fDataContainer,
                                         new SmartColorRGBDataContainer, new SmartVector2fDataContainer, triangles,
                                         Ints(indices), new SmartVector2fDataContainer, new SmartVector2fDataContainer,
                                         new SmartVector2fDataContainer, new SmartVector2fDataContainer, nullptr, nullptr,
                                         groups ? groups : new SmartIntDataContainer));
  mesh->SetPrimitiveType(type);
  return mesh;
}

// The unit triangle (0,0,0), (1,0,0), (0,1,0) in the z = 0 plane.
inline SmartPointer<TriMesh> UnitTriangle() { return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 1); }
