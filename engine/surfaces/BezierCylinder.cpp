/*
 * Tessellates ruled Bezier patches into a block of a shared triangle mesh. The quadratic and cubic
 * classes supply only their degree and control point count; TessellateDegree does the work for
 * both, treating the surface as a tensor patch that is linear in its second direction. The caller
 * passes running vertex and triangle starts, which advance past each block written. The count
 * methods must agree with what is written, since the mesh arrays are sized from them beforehand.
 */
#include "engine/surfaces/BezierCylinder.hpp"

#include "engine/core/Stream.hpp"
#include "engine/scene/TriMesh.hpp"
#include "engine/surfaces/BezierRectangle.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(BezierCylinder, BezierPatch)
ENGINE_IMPLEMENT_CLASS(BezierCylinder2, BezierCylinder)
ENGINE_IMPLEMENT_CLASS(BezierCylinder3, BezierCylinder)

BezierCylinder::BezierCylinder() = default;

BezierCylinder::BezierCylinder(int degree, int indexQuantity, std::unique_ptr<int32_t[]> indices)
    : BezierPatch(degree, indexQuantity, std::move(indices)) {}

bool BezierCylinder::SetCylinderLevel(int level) {
  if (level < 0 || level > MAX_LEVEL) return false;
  m_cylinderLevel = level;
  return true;
}

// Zero stands for a level out of range and keeps the shifts below defined; BezierMesh refuses to
// tessellate a patch with a zero count. With cylinder level 1 and level 2 the grid has (2 + 1) *
// (4 + 1) = 15 vertices.
int BezierCylinder::GetVertexCount(int level) const {
  if (level < 0 || level > MAX_LEVEL || m_cylinderLevel < 0 || m_cylinderLevel > MAX_LEVEL) return 0;
  return ((1 << m_cylinderLevel) + 1) * ((1 << level) + 1);
}

int BezierCylinder::GetTriangleCount(int level) const {
  if (level < 0 || level > MAX_LEVEL || m_cylinderLevel < 0 || m_cylinderLevel > MAX_LEVEL) return 0;
  // Two triangles per grid cell, 2 * 2^l * 2^L: cylinder level 1 and level 2 give 2 << 3 = 16, for
  // 2 * 4 cells.
  return 2 << (m_cylinderLevel + level);
}

bool BezierCylinder::TessellateDegree(int degree, int level, const Vector3* controlVertices,
                                      const ColorRGB* controlColors, const Vector2f* controlTexcoords, TriMesh* mesh,
                                      int& vertexStart, int& triangleStart) const {
  // Checked before the first write, because the code below uses the mesh's index array without
  // testing it again.
  if (!controlVertices || !CanTessellate(level, mesh, vertexStart, triangleStart)) return false;
  const int n = 1 << level, m = 1 << m_cylinderLevel;
  // Each triangle takes three indices, so a block starting at triangle 16 begins at entry 48. The
  // indices count from vertexStart because all patches share one vertex array.
  WriteGridTriangles(mesh->GetIndices()->GetArray() + 3 * static_cast<size_t>(triangleStart), vertexStart, n, m);
  BezierOutput out(*mesh, vertexStart, GetVertexCount(level), controlColors != nullptr, controlTexcoords != nullptr);
  // Eight rows hold the cubic's 4 * 2 control points; the quadratic fills six.
  float samples[8][BezierOutput::MAX_COMPONENTS];
  GatherControls(controlVertices, controlColors, controlTexcoords, out, samples);
  // A ruled surface is a tensor patch of degree 1 along the rulings.
  BezierTensorNets nets;
  nets.Build(degree, 1, samples, out);
  TessellateTensorGrid(nets, level, m_cylinderLevel, out);
  // Moves both starts past this block so that the next patch continues there; a refused call
  // returns before this step.
  vertexStart += GetVertexCount(level);
  triangleStart += GetTriangleCount(level);
  return true;
}

void BezierCylinder::Load(Stream& stream, LinkRecord& record) {
  BezierPatch::Load(stream, record);
  stream.Read(m_cylinderLevel);
  // The level is reset before the load fails, so the object never keeps a value that would be used
  // as a shift count.
  if (m_cylinderLevel < 0 || m_cylinderLevel > MAX_LEVEL) {
    m_cylinderLevel = 0;
    stream.Fail();
  }
}

void BezierCylinder::Save(Stream& stream) const {
  BezierPatch::Save(stream);
  stream.Write(m_cylinderLevel);
}

int BezierCylinder::GetDiskUsed() const { return BezierPatch::GetDiskUsed() + 4; }

int BezierCylinder::GetMemoryUsed() const {
  return BezierPatch::GetMemoryUsed() + static_cast<int>(sizeof(BezierCylinder) - sizeof(BezierPatch));
}

std::unique_ptr<StringTree> BezierCylinder::BuildCylinderTree() const {
  auto tree = std::make_unique<StringTree>(2, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(BezierCylinder::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(m_cylinderLevel, "cyln level ="));
  tree->SetChild(0, BezierPatch::GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> BezierCylinder::GetStringTree(bool expand) const {
  // The callback calls the non-virtual builder, so the base node of a derived cylinder expands to
  // this class's part only.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const BezierCylinder&>(o).BuildCylinderTree(); },
        BezierCylinder::TYPE);
  return BuildCylinderTree();
}

BezierCylinder2::BezierCylinder2() = default;
// Six indices are two curves of 2 + 1 control points; the cubic below has two of 3 + 1, which
// makes 8.
BezierCylinder2::BezierCylinder2(std::unique_ptr<int32_t[]> indices) : BezierCylinder(2, 6, std::move(indices)) {}

bool BezierCylinder2::Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                                 const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart,
                                 int& triangleStart) const {
  return TessellateDegree(2, level, controlVertices, controlColors, controlTexcoords, mesh, vertexStart, triangleStart);
}

std::unique_ptr<StringTree> BezierCylinder2::GetStringTree(bool expand) const {
  return BezierPartTree<BezierCylinder2, BezierCylinder>(*this, expand);
}

BezierCylinder3::BezierCylinder3() = default;
BezierCylinder3::BezierCylinder3(std::unique_ptr<int32_t[]> indices) : BezierCylinder(3, 8, std::move(indices)) {}

bool BezierCylinder3::Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                                 const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart,
                                 int& triangleStart) const {
  return TessellateDegree(3, level, controlVertices, controlColors, controlTexcoords, mesh, vertexStart, triangleStart);
}

std::unique_ptr<StringTree> BezierCylinder3::GetStringTree(bool expand) const {
  return BezierPartTree<BezierCylinder3, BezierCylinder>(*this, expand);
}
