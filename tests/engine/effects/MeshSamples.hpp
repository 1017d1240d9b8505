#pragma once
// Meshes for the effect tests: flat meshes in the z = 0 plane that cover the square
// [-1, 1]² (the whole window under identity matrices).
#include "engine/core/SmartPointer.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/TriMesh.hpp"

namespace effects_test {

// `columns` upright strips of two triangles each, as a triangle list with four vertices per
// strip.
inline SmartPointer<TriMesh> MakeStripedSquare(int columns) {
  auto* positions = new SmartVector3fDataContainer(4 * columns);
  auto* indices = new SmartIntDataContainer(6 * columns);
  for (int k = 0; k < columns; ++k) {
    const float x0 = -1.0f + 2.0f * k / columns;
    const float x1 = -1.0f + 2.0f * (k + 1) / columns;
    Vector3* v = &positions->GetElements()[4 * static_cast<size_t>(k)];
    v[0] = Vector3(x0, -1, 0);
    v[1] = Vector3(x1, -1, 0);
    v[2] = Vector3(x1, 1, 0);
    v[3] = Vector3(x0, 1, 0);
    int32_t* i = &indices->GetElements()[6 * static_cast<size_t>(k)];
    const int32_t b = 4 * k;
    const int32_t corners[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
    for (int j = 0; j < 6; ++j) i[j] = corners[j];
  }
  return SmartPointer<TriMesh>(
      new TriMesh(4 * columns, positions, nullptr, nullptr, nullptr, 2 * columns, indices));
}

// The square as one strip of `triangles` triangles (triangles + 2 vertices, bottom and top
// in turn, left to right).
inline SmartPointer<TriMesh> MakeStripSquare(int triangles) {
  const int vertices = triangles + 2;
  auto* positions = new SmartVector3fDataContainer(vertices);
  auto* indices = new SmartIntDataContainer(vertices);
  const int columns = vertices / 2 - 1;
  for (int i = 0; i < vertices; ++i) {
    positions->GetElements()[static_cast<size_t>(i)] =
        Vector3(-1.0f + 2.0f * (i / 2) / columns, (i % 2) ? 1.0f : -1.0f, 0);
    indices->GetElements()[static_cast<size_t>(i)] = i;
  }
  SmartPointer<TriMesh> mesh(
      new TriMesh(vertices, positions, nullptr, nullptr, nullptr, triangles, indices));
  mesh->SetPrimitiveType(TriMesh::TRIANGLE_STRIP);
  return mesh;
}

}  // namespace effects_test
