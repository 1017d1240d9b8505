/*
 * Turns a list of Bezier patches over shared control points into one inner triangle mesh, which
 * does the drawing and picking. SetTessellationLevel checks the patches, gives the mesh new arrays
 * and lets each patch fill its own block, in list order. Picks depend on that order to find the
 * patch from a triangle number. The inner mesh takes its world transform and bound from this
 * object, whose control points are the Geometry vertices. After loading, the saved mesh serves
 * until another level is set.
 */
#include "engine/surfaces/BezierMesh.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/scene/SphereOps.hpp"

ENGINE_IMPLEMENT_CLASS(BezierMesh, Geometry)

BezierMeshRayHit::BezierMeshRayHit(BezierMesh* mesh, float t, int patch_, int triangle_, float b0_, float b1_,
                                   float b2_)
    : RayHit(mesh, t), patch(patch_), triangle(triangle_), b0(b0_), b1(b1_), b2(b2_) {}

namespace {

// Unit 0 followed by three new empty sets.
std::array<SmartVector2fDataContainer*, Geometry::TEXCOORD_SETS> TexcoordSets(SmartVector2fDataContainer* first) {
  // The returned array is a temporary that lives until the end of the calling expression. Callers
  // may pass its data() straight into a call but must not keep that pointer.
  return {first, new SmartVector2fDataContainer, new SmartVector2fDataContainer, new SmartVector2fDataContainer};
}

}  // namespace

BezierMesh::BezierMesh() = default;

BezierMesh::BezierMesh(int vertexQuantity, SmartVector3fDataContainer* controlVertices, bool withNormals,
                       SmartColorRGBDataContainer* controlColors, SmartVector2fDataContainer* controlTexcoords,
                       std::vector<SmartPointer<BezierPatch>> patches)
    : Geometry(vertexQuantity, controlVertices, new SmartVector3fDataContainer, controlColors,
               TexcoordSets(controlTexcoords).data(), new SmartVector2fDataContainer, nullptr, nullptr, nullptr,
               nullptr),
      m_patches(std::move(patches)),
      m_mesh(new TriMesh),
      m_withNormals(withNormals) {
  m_mesh->AppendEffectState(new EffectModel);
  // Builds the coarsest mesh at once. It must follow the initializers, since it reads the patches,
  // the control arrays and m_withNormals and fills m_mesh.
  SetTessellationLevel(0);
}

BezierMesh::~BezierMesh() = default;

// Null for an index outside the list, and also for an entry whose link did not resolve on loading.
BezierPatch* BezierMesh::GetPatch(int i) const {
  return i >= 0 && i < GetPatchQuantity() ? m_patches[static_cast<size_t>(i)].Get() : nullptr;
}

// ---- tessellation ----

bool BezierMesh::CheckTessellation(int level, int& vertices, int& triangles) const {
  if (level < 0 || level > BezierPatch::MAX_LEVEL || !m_mesh) return false;
  const int positions = m_vertices ? m_vertices->GetCount() : 0;
  const bool colors = HasElements(m_colors.Get()), texcoords = HasElements(m_texcoords[0].Get());
  // Summed in 64 bits so that the totals can exceed the int range and still be compared with the
  // limit below.
  int64_t vertexSum = 0, triangleSum = 0;
  for (const auto& patch : m_patches) {
    if (!patch || patch->GetShapeIndexQuantity() == 0 || !patch->GetIndices() ||
        patch->GetIndexQuantity() != patch->GetShapeIndexQuantity())
      return false;
    for (int k = 0; k < patch->GetIndexQuantity(); ++k) {
      const int32_t index = patch->GetIndices()[k];
      if (index < 0 || index >= positions) return false;
      if (colors && index >= m_colors->GetCount()) return false;
      if (texcoords && index >= m_texcoords[0]->GetCount()) return false;
    }
    const int patchVertices = patch->GetVertexCount(level), patchTriangles = patch->GetTriangleCount(level);
    // A cylinder reports zero for a level it cannot use, which is caught here.
    if (patchVertices <= 0 || patchTriangles <= 0) return false;
    vertexSum += patchVertices;
    triangleSum += patchTriangles;
  }
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  // The index array needs three entries per triangle, so that product must fit an int as well:
  // 715827882 triangles need 2147483646 entries and pass, one more triangle is refused.
  if (vertexSum > kLimit || 3 * triangleSum > kLimit) return false;
  vertices = static_cast<int>(vertexSum);
  triangles = static_cast<int>(triangleSum);
  return true;
}

bool BezierMesh::SetTessellationLevel(int level) {
  int vertices = 0, triangles = 0;
  // A refused level returns before any change, leaving the current level and mesh in place.
  if (!CheckTessellation(level, vertices, triangles)) return false;
  m_level = level;
  // For a loaded mesh, whether normals are wanted is known only from the saved inner mesh. It has
  // to be read before SetArrays replaces those arrays, and is then remembered for later levels.
  if (m_normalsFromMesh) {
    m_withNormals = HasElements(m_mesh->GetNormals());
    m_normalsFromMesh = false;
  }
  // New arrays for exactly the channels this mesh produces; the others stay empty.
  const bool colors = HasElements(m_colors.Get()), texcoords = HasElements(m_texcoords[0].Get());
  auto positions = new SmartVector3fDataContainer(vertices);
  auto normals = m_withNormals ? new SmartVector3fDataContainer(vertices) : nullptr;
  auto colorArray = colors ? new SmartColorRGBDataContainer(vertices) : nullptr;
  auto texcoordArray = texcoords ? new SmartVector2fDataContainer(vertices) : nullptr;
  // A loaded inner mesh may be a strip, while the patches write separate triangles of three
  // indices each.
  m_mesh->SetPrimitiveType(TriMesh::TRIANGLES);
  m_mesh->SetArrays(vertices, positions, normals, colorArray, TexcoordSets(texcoordArray).data(),
                    new SmartVector2fDataContainer, triangles, new SmartIntDataContainer(3 * triangles),
                    new SmartIntDataContainer);
  // Each patch advances both starts. At level 1, a first cylinder of cylinder level 0 writes 6
  // vertices and 4 triangles, so the second patch starts at vertex 6 and triangle 4.
  int vertexStart = 0, triangleStart = 0;
  const Vector3* controlVertices = m_vertices ? m_vertices->GetArray() : nullptr;
  const ColorRGB* controlColors = colors ? m_colors->GetArray() : nullptr;
  const Vector2f* controlTexcoords = texcoords ? m_texcoords[0]->GetArray() : nullptr;
  for (const auto& patch : m_patches)
    patch->Tessellate(level, controlVertices, controlColors, controlTexcoords, m_mesh, vertexStart, triangleStart);
  // Comes after the loop because the positions are written by the patches.
  m_mesh->ComputeModelBound();
  return true;
}

// ---- scene passes ----

void BezierMesh::Draw(Renderer& renderer) {
  if (m_mesh) m_mesh->Draw(renderer);
}

void BezierMesh::ComputeWorldTransform(float time) {
  Geometry::ComputeWorldTransform(time);
  if (m_mesh) m_mesh->CopyWorldTransform(*this);
}

void BezierMesh::ComputeWorldBound() {
  Geometry::ComputeWorldBound();
  // The bound found for the control points is copied, not computed again from the tessellated
  // vertices.
  if (m_mesh) m_mesh->nodeBound = nodeBound;
}

void BezierMesh::ResolveRenderStates(RenderStateStack& stack) {
  // The states are resolved on the inner mesh, since that is the object Draw passes to the
  // renderer.
  if (m_mesh) m_mesh->ResolveRenderStates(stack);
}

void BezierMesh::CollectRayHits(const Vector3& origin, const Vector3& direction, std::vector<RayHit*>& hits) {
  // The sphere test spares the triangle work for rays that miss the bound.
  if (!m_mesh || !SphereMeetsRay(nodeBound, origin, direction)) return;
  m_mesh->CopyWorldTransform(*this);
  // The mesh's hits go into a separate list because they name the inner mesh; each is rewritten as
  // a hit on this object before it reaches the caller's list.
  std::vector<RayHit*> meshHits;
  m_mesh->CollectRayHits(origin, direction, meshHits);
  for (RayHit* hit : meshHits) {
    const auto* meshHit = static_cast<const TriMeshRayHit*>(hit);
    // The patch whose block holds the triangle; none past the patches' blocks.
    int64_t first = 0;
    // Walks the blocks in tessellation order, with first as the start of the current one. With
    // blocks of 8 and 4 triangles, triangle 9 is not below 8, so first becomes 8; 9 is below 12,
    // which gives patch 1, triangle 1. A null patch counts as an empty block.
    for (size_t p = 0; p < m_patches.size(); ++p) {
      const int64_t count = m_patches[p] ? m_patches[p]->GetTriangleCount(m_level) : 0;
      if (meshHit->triangle < first + count) {
        hits.push_back(new BezierMeshRayHit(this, hit->GetT(), static_cast<int>(p),
                                            static_cast<int>(meshHit->triangle - first), meshHit->b0, meshHit->b1,
                                            meshHit->b2));
        break;
      }
      first += count;
    }
    // The mesh's own hit is freed whether or not a patch was found, as its values have been copied
    // by then.
    delete hit;
  }
}

// ---- stream ----

void BezierMesh::Load(Stream& stream, LinkRecord& record) {
  Geometry::Load(stream, record);
  m_patches.clear();
  int32_t quantity = 0;
  stream.Read(quantity);
  if (quantity < 0) {
    stream.Fail();
    return;
  }
  // Records up to version 101 carry 12 more bytes between the patch count and the level; they are
  // skipped and not kept.
  if (stream.GetVersion().Value() <= 101 && !stream.Skip(12)) return;
  stream.Read(m_level);
  // The count is tested against the stream, at 4 bytes per link, before it sizes the vector.
  if (!stream.CanRead(quantity, 4)) return;
  m_patches.resize(static_cast<size_t>(quantity));
  // Only link ids are read here, the patches first and the inner mesh last. Link must resolve them
  // in the same order, after the base class's links; until then the patch entries are null.
  for (int32_t i = 0; i < quantity; ++i) stream.ReadLinkId(record);
  stream.ReadLinkId(record);
}

void BezierMesh::Link(Stream& stream, LinkRecord& record) {
  Geometry::Link(stream, record);
  // A link to an object of another class stays null.
  for (auto& patch : m_patches) patch = stream.ResolveLink<BezierPatch>(record);
  m_mesh = Unlooped(stream.ResolveLink<TriMesh>(record));
  // The inner mesh may link after this mesh: its normals are looked at when first needed.
  m_normalsFromMesh = true;
}

bool BezierMesh::Register(Stream& stream) {
  if (!Geometry::Register(stream)) return false;
  // Save writes links to the patches and the inner mesh, so they are registered with the stream
  // too.
  for (const auto& patch : m_patches)
    if (patch) patch->Register(stream);
  if (m_mesh) m_mesh->Register(stream);
  return true;
}

void BezierMesh::Save(Stream& stream) const {
  Geometry::Save(stream);
  stream.Write(static_cast<int32_t>(m_patches.size()));
  stream.Write(m_level);
  for (const auto& patch : m_patches) stream.Write(stream.GetLinkId(patch));
  stream.Write(stream.GetLinkId(m_mesh));
}

// The 12 bytes are the patch count, the level and the mesh link; each patch adds a 4-byte link, so
// three patches make 24.
int BezierMesh::GetDiskUsed() const { return Geometry::GetDiskUsed() + 12 + 4 * GetPatchQuantity(); }

int BezierMesh::GetMemoryUsed() const {
  // Counts the patch pointers only; the patches and the inner mesh are not added in.
  return Geometry::GetMemoryUsed() + static_cast<int>(sizeof(BezierMesh) - sizeof(Geometry)) +
         static_cast<int>(m_patches.size() * sizeof(SmartPointer<BezierPatch>));
}

void BezierMesh::GetCountedLinks(std::vector<Object*>& links) const {
  Geometry::GetCountedLinks(links);
  for (const auto& patch : m_patches)
    if (patch) links.push_back(patch);
  if (m_mesh) links.push_back(m_mesh);
}

// ---- names and trees ----

Object* BezierMesh::GetObjectByName(const char* name) {
  // The first match wins: the base class's search, then the patches in order, then the inner mesh.
  if (Object* found = Geometry::GetObjectByName(name)) return found;
  for (const auto& patch : m_patches)
    if (patch)
      if (Object* found = patch->GetObjectByName(name)) return found;
  return m_mesh ? m_mesh->GetObjectByName(name) : nullptr;
}

void BezierMesh::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Geometry::GetAllObjectsByName(name, objects);
  for (const auto& patch : m_patches)
    if (patch) patch->GetAllObjectsByName(name, objects);
  if (m_mesh) m_mesh->GetAllObjectsByName(name, objects);
}

std::unique_ptr<StringTree> BezierMesh::BuildMeshTree() const {
  // The children are the base part, the inner mesh if there is one, and the patch list, so the
  // count must follow m_mesh.
  auto tree = std::make_unique<StringTree>(3, 0, m_mesh ? 3 : 2, 0);
  tree->SetString(0, StringTree::FormatTitle(BezierMesh::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(GetPatchQuantity(), "patch quantity ="));
  tree->SetString(2, StringTree::FormatInt(m_level, "tessellation level ="));
  int child = 0;
  tree->SetChild(child++, Geometry::GetStringTree(false));
  if (m_mesh) tree->SetChild(child++, m_mesh->GetStringTree(false));
  // Null entries get no child, so the list is sized by the patches present, while the quantity
  // line above counts every entry.
  int present = 0;
  for (const auto& patch : m_patches) present += patch ? 1 : 0;
  auto patches = std::make_unique<StringTree>(1, 0, present, 0);
  patches->SetString(0, StringTree::FormatText("patches"));
  int i = 0;
  for (const auto& patch : m_patches)
    if (patch) patches->SetChild(i++, patch->GetStringTree(false));
  tree->SetChild(child, std::move(patches));
  return tree;
}

std::unique_ptr<StringTree> BezierMesh::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const BezierMesh&>(o).BuildMeshTree(); }, BezierMesh::TYPE);
  return BuildMeshTree();
}
