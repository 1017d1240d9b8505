#pragma once
// One curved piece of a Bezier surface: its degree and the indices of its control points
// in the control arrays of the mesh that owns it. A patch never draws itself: its mesh
// asks every patch in turn to tessellate itself, at the mesh's level, into one shared
// triangle mesh. A patch keeps no tessellation state; the same patch may be held by
// several meshes and tessellated again at any level.
//
// Tessellation subdivides recursively at edge midpoints. A new value m between the known
// values a and b of an edge is (a + b - f D) / 2 in every channel, with D the channel's
// second derivative along the edge (for a cubic the mean of its values at a and b, which
// also becomes its value at m) and f = 0.25 for an edge of the whole patch, a quarter of
// that at each deeper level. Every written position, colour, texture coordinate and
// normal is the patch's exact value at the grid point, up to float rounding; no Bernstein
// polynomial is evaluated per vertex.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ColorRGB.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/core/Vector3.hpp"
#include "engine/scene/SmartDataContainer.hpp"

class TriMesh;

// What one tessellation writes: the patch's block of every filled output array (null for
// the channels it leaves alone) and, when normals are written, the two first-derivative
// arrays. Samples travel through the subdivision as one flat array of floats: the position,
// then the colour, the texture coordinate and the two derivatives, each when present.
class BezierOutput {
 public:
  static constexpr int MAX_COMPONENTS = 3 + 3 + 2 + 3 + 3;

  // The block of `count` vertices from `vertexStart` on; colours and texture coordinates
  // only when `withColors` / `withTexcoords` (control values are given).
  BezierOutput(TriMesh& mesh, int vertexStart, int count, bool withColors, bool withTexcoords);

  int GetComponentCount() const { return m_components; }
  bool HasColors() const { return m_colors != nullptr; }
  bool HasTexcoords() const { return m_texcoords != nullptr; }
  bool HasNormals() const { return m_normals != nullptr; }
  // Offsets of the channels in a sample; -1 when absent.
  int ColorOffset() const { return m_colorOffset; }
  int TexcoordOffset() const { return m_texcoordOffset; }
  int DuOffset() const { return m_duOffset; }
  int DvOffset() const { return m_duOffset < 0 ? -1 : m_duOffset + 3; }

  // Vertex `v` of the block (0-based within the patch).
  void Store(int v, const float* sample);
  // The unit normals from the derivatives; the zero vector where Du x Dv is not longer
  // than 1.1920929e-7.
  void FinishNormals();

 private:
  int m_count;
  Vector3* m_positions;
  ColorRGB* m_colors = nullptr;
  Vector2f* m_texcoords = nullptr;
  Vector3* m_normals = nullptr;
  std::vector<Vector3> m_du, m_dv;
  int m_components = 3;
  int m_colorOffset = -1, m_texcoordOffset = -1, m_duOffset = -1;
};

class BezierPatch : public Object {
  ENGINE_DECLARE_CLASS

 public:
  enum PatchType : int { TRIANGLE = 0, RECTANGLE = 1, CYLINDER = 2 };
  // The highest tessellation level (and cylinder level): level 12 of one rectangle is
  // already 16.8 million vertices, and every count stays exact in int32 up to it.
  static constexpr int MAX_LEVEL = 12;

  ~BezierPatch() override;

  virtual int GetPatchType() const = 0;
  // Writes GetVertexCount(level) vertices from `vertexStart` on into every per-vertex array
  // of `mesh` that it fills, and GetTriangleCount(level) triangles from index 3 *
  // `triangleStart` on, then advances both. Positions are always written; normals when the
  // mesh has a normal array; colours and unit-0 texture coordinates when the mesh has the
  // array and the control values are given (else that array is left as it was). An array
  // too short for the block counts as absent. The control arrays are read through the
  // indices, which the caller has checked against them. False, with nothing written and
  // nothing advanced, when the patch cannot be tessellated (a level outside 0 to MAX_LEVEL,
  // an index count other than its shape needs, an output too short for the block).
  virtual bool Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                          const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart,
                          int& triangleStart) const = 0;
  // 0 for a level outside 0 to MAX_LEVEL.
  virtual int GetVertexCount(int level) const = 0;
  virtual int GetTriangleCount(int level) const = 0;
  // The index count the class tessellates with; 0 for the abstract classes.
  virtual int GetShapeIndexQuantity() const { return 0; }

  int GetDegree() const { return m_degree; }
  int GetIndexQuantity() const { return m_indexQuantity; }
  const int32_t* GetIndices() const { return m_indices.get(); }

  // Record after the Object part: int32 degree, int32 index quantity, the indices.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 protected:
  BezierPatch();
  // Takes over `indices`, an array of `indexQuantity` entries.
  BezierPatch(int degree, int indexQuantity, std::unique_ptr<int32_t[]> indices);

  // Whether a Tessellate call may run: the level, the index count and the output's room
  // for the block.
  bool CanTessellate(int level, const TriMesh* mesh, int vertexStart, int triangleStart) const;

  // The position, colour and texture-coordinate components (the part of a sample before the
  // derivatives) of each of the patch's control points, in index order.
  void GatherControls(const Vector3* controlVertices, const ColorRGB* controlColors,
                      const Vector2f* controlTexcoords, const BezierOutput& out,
                      float (*samples)[BezierOutput::MAX_COMPONENTS]) const;

  int32_t m_degree = 0;
  int32_t m_indexQuantity = 0;
  std::unique_ptr<int32_t[]> m_indices;

 private:
  std::unique_ptr<StringTree> BuildPatchTree() const;
};

// The tree of a class that adds no lines: its title and, as the only child, the part of
// `Base` as a deferred node.
template <class Class, class Base>
std::unique_ptr<StringTree> BezierPartTree(const Class& object, bool expand) {
  StringTree::BuildFunction build = [](const Object& o) {
    auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
    tree->SetString(0, StringTree::FormatTitle(Class::TYPE, o.GetName()));
    tree->SetChild(0, static_cast<const Class&>(o).Base::GetStringTree(false));
    return tree;
  };
  if (!expand) return std::make_unique<StringTree>(object, build, Class::TYPE);
  return build(object);
}
