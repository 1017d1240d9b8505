/*
 * Holds what the patch shapes share: a patch's control indices with their stream record and string
 * tree, and the groundwork for tessellation. A shape's Tessellate first asks CanTessellate, then
 * makes a BezierOutput over the target blocks, has GatherControls copy the indexed control data
 * into flat samples, passes computed samples to Store and ends with FinishNormals. The channel
 * offsets set in the BezierOutput constructor keep gathering and storing in agreement.
 */
#include "engine/surfaces/BezierPatch.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/TriMesh.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(BezierPatch, Object)

BezierPatch::BezierPatch() = default;

// The count is taken from `indices` before the pointer is moved, because m_indexQuantity is
// declared before m_indices; swapping the fields would test an emptied pointer. A null array gives
// count 0, so loops over the indices do nothing.
BezierPatch::BezierPatch(int degree, int indexQuantity, std::unique_ptr<int32_t[]> indices)
    : m_degree(degree), m_indexQuantity(indices ? indexQuantity : 0), m_indices(std::move(indices)) {}

BezierPatch::~BezierPatch() = default;

bool BezierPatch::CanTessellate(int level, const TriMesh* mesh, int vertexStart, int triangleStart) const {
  if (level < 0 || level > MAX_LEVEL || !mesh || vertexStart < 0 || triangleStart < 0) return false;
  if (GetShapeIndexQuantity() == 0 || m_indexQuantity != GetShapeIndexQuantity() || !m_indices) return false;
  const SmartVector3fDataContainer* positions = mesh->GetVertices();
  const SmartIntDataContainer* indices = mesh->GetIndices();
  // Summed in 64 bits, since a start near the int32 limit plus a block would overflow. A level 1
  // rectangle placed at vertex 9 and triangle 8 needs 18 vertices and 3 * (8 + 8) = 48 indices.
  int64_t vertexEnd = int64_t{vertexStart} + GetVertexCount(level);
  int64_t indexEnd = 3 * (int64_t{triangleStart} + GetTriangleCount(level));
  return positions && positions->GetCount() >= vertexEnd && indices && indices->GetCount() >= indexEnd;
}

// Fills samples[k] from the k-th index and leaves any derivative components unset;
// BezierTensorNets::Build derives those from the positions.
void BezierPatch::GatherControls(const Vector3* controlVertices, const ColorRGB* controlColors,
                                 const Vector2f* controlTexcoords, const BezierOutput& out,
                                 float (*samples)[BezierOutput::MAX_COMPONENTS]) const {
  for (int k = 0; k < m_indexQuantity; ++k) {
    const size_t at = static_cast<size_t>(m_indices[static_cast<size_t>(k)]);
    float* s = samples[k];
    const Vector3& p = controlVertices[at];
    s[0] = p.x;
    s[1] = p.y;
    s[2] = p.z;
    if (out.HasColors()) {
      const ColorRGB& c = controlColors[at];
      s[out.ColorOffset()] = c.r;
      s[out.ColorOffset() + 1] = c.g;
      s[out.ColorOffset() + 2] = c.b;
    }
    if (out.HasTexcoords()) {
      const Vector2f& t = controlTexcoords[at];
      s[out.TexcoordOffset()] = t.x;
      s[out.TexcoordOffset() + 1] = t.y;
    }
  }
}

// ---- stream ----

void BezierPatch::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  stream.Read(m_degree);
  int32_t quantity = 0;
  stream.Read(quantity);
  // Emptied before the checks below, so that a refused quantity leaves a patch without indices,
  // which CanTessellate turns down, and not a count with no array behind it.
  m_indexQuantity = 0;
  m_indices.reset();
  if (quantity < 0) {
    stream.Fail();
    return;
  }
  if (!stream.CanRead(quantity, 4)) return;
  m_indices = std::make_unique<int32_t[]>(static_cast<size_t>(quantity));
  m_indexQuantity = quantity;
  stream.ReadArray(m_indices.get(), quantity);
}

void BezierPatch::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(m_degree);
  stream.Write(m_indexQuantity);
  stream.WriteArray(m_indices.get(), m_indexQuantity);
}

// 8 bytes for degree and quantity, then 4 per index: 16 indices add 72.
int BezierPatch::GetDiskUsed() const { return Object::GetDiskUsed() + 8 + 4 * m_indexQuantity; }

int BezierPatch::GetMemoryUsed() const {
  return Object::GetMemoryUsed() + static_cast<int>(sizeof(BezierPatch) - sizeof(Object)) + 4 * m_indexQuantity;
}

// ---- string trees ----

std::unique_ptr<StringTree> BezierPatch::BuildPatchTree() const {
  auto tree = std::make_unique<StringTree>(4, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(BezierPatch::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(m_degree, "degree ="));
  tree->SetString(2, StringTree::FormatInt(m_indexQuantity, "index quantity ="));
  // The indices follow each other without separators.
  std::string list;
  char number[16];
  for (int i = 0; i < m_indexQuantity; ++i) {
    std::snprintf(number, sizeof number, "%d", m_indices[static_cast<size_t>(i)]);
    list += number;
  }
  tree->SetString(3, StringTree::FormatString(list.c_str(), "indices ="));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> BezierPatch::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const BezierPatch&>(o).BuildPatchTree(); },
        BezierPatch::TYPE);
  return BuildPatchTree();
}

// ---- the output of one tessellation ----

namespace {

// The block of `count` elements from `vertexStart` on; null when the container is missing or
// too short for it.
template <class C>
typename C::Element* BlockOf(C* container, int vertexStart, int count) {
  if (!container || count <= 0 || container->GetCount() < int64_t{vertexStart} + count) return nullptr;
  return container->GetArray() + vertexStart;
}

}  // namespace

BezierOutput::BezierOutput(TriMesh& mesh, int vertexStart, int count, bool withColors, bool withTexcoords)
    : m_count(count), m_positions(BlockOf(mesh.GetVertices(), vertexStart, count)) {
  // Each condition assigns the block and tests it, so a channel takes up sample space when its
  // block exists. With all channels, colour starts at 3, texture coordinates at 6, du at 8 and dv
  // at 11, 14 floats in all; with normals alone, du starts at 3 and a sample has 9.
  if (withColors && (m_colors = BlockOf(mesh.GetColors(), vertexStart, count))) {
    m_colorOffset = m_components;
    m_components += 3;
  }
  if (withTexcoords && (m_texcoords = BlockOf(mesh.GetTexcoords(0), vertexStart, count))) {
    m_texcoordOffset = m_components;
    m_components += 2;
  }
  if ((m_normals = BlockOf(mesh.GetNormals(), vertexStart, count))) {
    m_du.resize(static_cast<size_t>(count));
    m_dv.resize(static_cast<size_t>(count));
    m_duOffset = m_components;
    m_components += 6;
  }
}

void BezierOutput::Store(int v, const float* s) {
  m_positions[v] = Vector3(s[0], s[1], s[2]);
  if (m_colors) m_colors[v] = ColorRGB(s[m_colorOffset], s[m_colorOffset + 1], s[m_colorOffset + 2]);
  if (m_texcoords) m_texcoords[v] = Vector2f{s[m_texcoordOffset], s[m_texcoordOffset + 1]};
  if (m_normals) {
    const float* d = s + m_duOffset;
    m_du[static_cast<size_t>(v)] = Vector3(d[0], d[1], d[2]);
    m_dv[static_cast<size_t>(v)] = Vector3(d[3], d[4], d[5]);
  }
}

// Needs a Store for each vertex of the block first. Du (2, 0, 0) and Dv (0, 3, 0) give (0, 0, 6),
// scaled to (0, 0, 1).
void BezierOutput::FinishNormals() {
  if (!m_normals) return;
  for (int v = 0; v < m_count; ++v) {
    Vector3 n = m_du[static_cast<size_t>(v)].Cross(m_dv[static_cast<size_t>(v)]);
    const float length = n.Length();
    // Guards the division where an edge collapses to a point and the derivatives span no plane; a
    // NaN length fails the test too.
    if (length > 1.1920929e-7f) {
      const float inverse = 1.0f / length;
      m_normals[v] = Vector3(n.x * inverse, n.y * inverse, n.z * inverse);
    } else {
      m_normals[v] = Vector3();
    }
  }
}
