/*
 * Keeps two tables of creator functions, indexed by shape number, and dispatches volume creation
 * through them. Each shape fills its slots with InstallCreators; Create and CreateFromTriangles
 * then only look up and call, so a slot must be filled before it is of use. FlagTriangleVertices
 * is the shared first step of a fit: it turns a range of triangles into a mask over the vertices.
 */
#include "engine/scene/BoundingVolume.hpp"

namespace {

struct CreatorTables {
  BoundingVolume::DefaultCreator create[BoundingVolume::TYPE_COUNT] = {};
  BoundingVolume::TrianglesCreator createFromTriangles[BoundingVolume::TYPE_COUNT] = {};
};

// Built at first use, so the order of the files' static initialisers cannot matter.
CreatorTables& Tables() {
  static CreatorTables tables;
  return tables;
}

bool KnownType(int type) { return type >= 0 && type < BoundingVolume::TYPE_COUNT; }

}  // namespace

// Installing a type again replaces both of its creators.
bool BoundingVolume::InstallCreators(int type, DefaultCreator create, TrianglesCreator createFromTriangles) {
  if (!KnownType(type)) return false;
  Tables().create[type] = create;
  Tables().createFromTriangles[type] = createFromTriangles;
  return true;
}

BoundingVolume* BoundingVolume::Create(int type) {
  if (!KnownType(type) || Tables().create[type] == nullptr) return nullptr;
  return Tables().create[type]();
}

BoundingVolume* BoundingVolume::CreateFromTriangles(int type, int vertexCount, const Vector3* vertices,
                                                    int triangleCount, const int* indices, int first, int last,
                                                    int listCount, const int* triangleList, Vector3& lineOrigin,
                                                    Vector3& lineDirection) {
  if (!KnownType(type) || Tables().createFromTriangles[type] == nullptr) return nullptr;
  return Tables().createFromTriangles[type](vertexCount, vertices, triangleCount, indices, first, last, listCount,
                                            triangleList, lineOrigin, lineDirection);
}

bool BoundingVolume::FlagTriangleVertices(int vertexCount, const Vector3* vertices, int triangleCount,
                                          const int* indices, int first, int last, int listCount,
                                          const int* triangleList, std::vector<uint8_t>& flags) {
  // Sized and cleared before the checks, so even a false result leaves one zero flag per vertex.
  flags.assign(vertexCount > 0 ? static_cast<size_t>(vertexCount) : 0u, 0);
  if (vertexCount <= 0 || vertices == nullptr || indices == nullptr || triangleList == nullptr) return false;
  // The range is cut to the list: with 5 entries, -2 ... 9 becomes 0 ... 4. An empty list gives
  // last = -1 and the loop does not run.
  if (first < 0) first = 0;
  if (last >= listCount) last = listCount - 1;
  bool any = false;
  for (int k = first; k <= last; ++k) {
    int triangle = triangleList[k];
    if (triangle < 0 || triangle >= triangleCount) continue;
    const int* corner = indices + 3 * static_cast<size_t>(triangle);
    // All three corners are checked before any is flagged, so a triangle counts as a whole or not
    // at all.
    if (corner[0] < 0 || corner[0] >= vertexCount || corner[1] < 0 || corner[1] >= vertexCount ||
        corner[2] < 0 || corner[2] >= vertexCount)
      continue;
    flags[corner[0]] = flags[corner[1]] = flags[corner[2]] = 1;
    any = true;
  }
  return any;
}
