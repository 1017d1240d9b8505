#pragma once
// Meshes for the level-of-detail tests: a closed, radially displaced icosphere, a flat grid
// and a tetrahedron, as plain arrays, and a ClodMesh built from such arrays.
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "engine/surfaces/ClodMesh.hpp"

namespace clod_test {

struct Arrays {
  std::vector<Vector3> positions;
  std::vector<int> indices;
  int Triangles() const { return static_cast<int>(indices.size() / 3); }
};

// An icosahedron subdivided `levels` times (20 * 4^levels triangles, wound outwards), each
// vertex moved along its radius by up to `bump` (fixed seed).
inline Arrays Icosphere(int levels, float bump = 0.15f, unsigned seed = 7) {
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  Arrays a;
  a.positions = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                 {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  a.indices = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
               3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int i, int j) {
      auto key = std::minmax(i, j);
      auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      a.positions.push_back((a.positions[size_t(i)] + a.positions[size_t(j)]) * 0.5f);
      return middle[key] = static_cast<int>(a.positions.size()) - 1;
    };
    std::vector<int> next;
    for (size_t k = 0; k < a.indices.size(); k += 3) {
      int i0 = a.indices[k], i1 = a.indices[k + 1], i2 = a.indices[k + 2];
      int m01 = mid(i0, i1), m12 = mid(i1, i2), m20 = mid(i2, i0);
      next.insert(next.end(), {i0, m01, m20, i1, m12, m01, i2, m20, m12, m01, m12, m20});
    }
    a.indices = std::move(next);
  }
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> any(-bump, bump);
  for (Vector3& p : a.positions) p = p * ((1.0f + any(random)) / p.Length());
  return a;
}

// An n x n grid of vertices in the z = 0 plane, spacing 1, two triangles per cell.
inline Arrays Grid(int n) {
  Arrays a;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) a.positions.push_back({float(x), float(y), 0.0f});
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      int v = y * n + x;
      a.indices.insert(a.indices.end(), {v, v + 1, v + n + 1, v, v + n + 1, v + n});
    }
  return a;
}

inline Arrays Tetrahedron() {
  return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
}

inline SmartVector3fDataContainer* Positions(const Arrays& a) {
  auto* c = new SmartVector3fDataContainer(static_cast<int>(a.positions.size()));
  c->GetElements() = a.positions;
  return c;
}

inline SmartIntDataContainer* Indices(const Arrays& a) {
  auto* c = new SmartIntDataContainer(static_cast<int>(a.indices.size()));
  c->GetElements().assign(a.indices.begin(), a.indices.end());
  return c;
}

// A ClodMesh built by the builder from the arrays, with normals along the radius and a
// colour per vertex when asked.
inline ClodMesh* MakeClodMesh(const Arrays& a, bool rich = false) {
  SmartVector3fDataContainer* normals = nullptr;
  SmartColorRGBDataContainer* colors = nullptr;
  SmartVector2fDataContainer* texcoords = nullptr;
  const int v = static_cast<int>(a.positions.size());
  if (rich) {
    normals = new SmartVector3fDataContainer(v);
    colors = new SmartColorRGBDataContainer(v);
    texcoords = new SmartVector2fDataContainer(v);
    for (int i = 0; i < v; ++i) {
      const Vector3& p = a.positions[size_t(i)];
      normals->GetElements()[size_t(i)] = p / p.Length();
      colors->GetElements()[size_t(i)] = {0.5f + 0.4f * p.x, 0.5f + 0.4f * p.y, 0.5f};
      texcoords->GetElements()[size_t(i)] = {p.x, p.y};
    }
  }
  return new ClodMesh(v, Positions(a), normals, colors, texcoords, a.Triangles(), Indices(a));
}

}  // namespace clod_test
