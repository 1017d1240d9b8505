/*
 * Draws each particle as a camera-facing quad in a mesh that this class builds and owns. BuildMesh
 * fixes what stays constant (indices, texture coordinates, copied normals and colours), and
 * PlaceQuads rewrites only the corner positions on each draw that has a camera. The constructor
 * and Link both end in BuildMesh, because it reads the vertex quantity, the texture flags and the
 * containers. GetPlacedQuantity is the shared limit for the placing and refreshing methods, so
 * arrays of unequal length are never overrun.
 */
#include "engine/extras/Particles.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Renderer.hpp"

ENGINE_IMPLEMENT_CLASS(Particles, Geometry)

namespace {

// Supplies four empty texture coordinate sets for the Geometry constructor. The array is a
// temporary that lives until that base initializer ends, so its data pointer must not be kept any
// longer.
std::array<SmartVector2fDataContainer*, Geometry::TEXCOORD_SETS> EmptySets() {
  return {new SmartVector2fDataContainer, new SmartVector2fDataContainer, new SmartVector2fDataContainer,
          new SmartVector2fDataContainer};
}

// Entry i of the particles' container copied to the four corners of quad i, for i < n.
template <class C>
void CopyToCorners(const C* from, C* to, int n) {
  if (!HasElements(from) || !HasElements(to)) return;
  // The target holds four corners per particle, so its count is divided by 4: with n = 10, 8
  // source entries and 24 corners, 6 particles are copied.
  n = std::min({n, from->GetCount(), to->GetCount() / 4});
  const auto* source = from->GetArray();
  auto* corners = to->GetArray();
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) corners[4 * i + k] = source[i];
}

// A container of 4n corners copied from the particles' one, or an empty one when that one
// holds fewer than n entries.
template <class C>
C* CornersOf(const C* from, int n) {
  // A source that is too short gives no corners at all rather than a partly filled array, so the
  // mesh either has an entry for every corner or has none.
  if (!from || n <= 0 || from->GetCount() < n) return new C;
  auto* corners = new C(4 * n);
  CopyToCorners(from, corners, n);
  return corners;
}

// Gives every quad the full unit square, in the corner order that PlaceQuads uses. An unwanted set
// is an empty container, not null.
SmartVector2fDataContainer* QuadCoordinates(bool wanted, int n) {
  if (!wanted || n <= 0) return new SmartVector2fDataContainer;
  auto* set = new SmartVector2fDataContainer(4 * n);
  Vector2f* c = set->GetArray();
  for (int i = 0; i < n; ++i) {
    c[4 * i] = {0.0f, 0.0f};
    c[4 * i + 1] = {0.0f, 1.0f};
    c[4 * i + 2] = {1.0f, 1.0f};
    c[4 * i + 3] = {1.0f, 0.0f};
  }
  return set;
}

}  // namespace

Particles::Particles() = default;

Particles::Particles(int quantity, SmartVector3fDataContainer* positions, SmartVector3fDataContainer* normals,
                     SmartColorRGBDataContainer* colors, std::vector<float> sizes, bool useTexture0,
                     bool useTexture1, bool useTexture2, bool useTexture3, bool useTextureB_)
    : Geometry(quantity, positions, normals, colors, EmptySets().data(), new SmartVector2fDataContainer, nullptr,
               nullptr, nullptr, nullptr),
      activeQuantity(quantity),
      sizeAdjust(1.0f),
      useTexture{useTexture0, useTexture1, useTexture2, useTexture3},
      useTextureB(useTextureB_),
      m_sizes(std::move(sizes)) {
  // Runs in the body because it reads the texture flags, which are initialised after the Geometry
  // base.
  BuildMesh();
}

Particles::~Particles() = default;

// The mesh count is part of the minimum because the particles' arrays can change after the mesh
// was built. With 10 active, 8 positions, 6 sizes and 32 mesh corners the result is 6; a negative
// active quantity gives 0.
int Particles::GetPlacedQuantity() const {
  const int mesh = m_mesh && m_mesh->GetVertices() ? m_mesh->GetVertices()->GetCount() / 4 : 0;
  return std::max(0, std::min({activeQuantity, GetStoredVertexCount(), static_cast<int>(m_sizes.size()), mesh}));
}

// Sizes the mesh for the full vertex quantity, not the active one, so activeQuantity can change
// later without a rebuild. A change of the vertex quantity or of a texture flag needs a new call.
// Effects attached to the previous mesh are not carried over.
void Particles::BuildMesh() {
  const int n = std::max(m_vertexQuantity, 0);
  auto* indices = new SmartIntDataContainer(6 * n);
  int32_t* index = indices->GetArray();
  for (int i = 0; i < n; ++i) {
    const int32_t base = 4 * i;
    // Two triangles share the diagonal from corner 0 to corner 2 and wind the same way. Particle 1
    // has base 4 and gets 4, 5, 6 and 4, 6, 7.
    const int32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    std::copy(quad, quad + 6, index + 6 * i);
  }
  SmartVector2fDataContainer* sets[TEXCOORD_SETS];
  for (int s = 0; s < TEXCOORD_SETS; ++s) sets[s] = QuadCoordinates(useTexture[s], n);
  m_mesh = new TriMesh;
  m_mesh->SetArrays(4 * n, new SmartVector3fDataContainer(4 * n), CornersOf(m_normals.Get(), n),
                    CornersOf(m_colors.Get(), n), sets, QuadCoordinates(useTextureB, n), 2 * n, indices,
                    new SmartIntDataContainer);
  m_mesh->AppendEffectState(new EffectModel);
}

// Needs the current worldRotate and camera axes, so it has to run again after either changes. A
// positive n also proves that the mesh and its vertex container exist, which is why they are used
// unchecked below.
void Particles::PlaceQuads(const Camera& camera) {
  const int n = GetPlacedQuantity();
  if (n <= 0) return;
  // The quads span the view's own right and up, as the view matrix forms them from the
  // direction and the up vector: the camera's left axis may point either way (a camera
  // node gives its +x column) and its up may lean towards the direction or lie along it
  // (a target camera keeps +z). Each quad is wound front-on to the camera, so back-face
  // culling keeps it.
  Vector3 direction = camera.GetDirection();
  direction.NormalizeWithTolerance(1e-6f);
  Vector3 right = direction.Cross(camera.GetUp());
  if (right.NormalizeWithTolerance(1e-6f) == 0.0f) {
    // An up along the direction gives no right: the side axis stands in for it.
    right = camera.GetLeft() - camera.GetLeft().Dot(direction) * direction;
    // Its sign does not change the winding: up = right x direction turns with it.
    if (right.NormalizeWithTolerance(1e-6f) == 0.0f) return;
  }
  const Vector3 up = right.Cross(direction);
  // The transpose of a rotation is its inverse, so the two diagonals go from world axes to model
  // space, where the centres are. The world rotation applied in drawing then turns them back to
  // face the camera.
  const Vector3 a = worldRotate.TransposeTimesVector(up - right);
  const Vector3 b = worldRotate.TransposeTimesVector(up + right);
  const Vector3* centres = m_vertices->GetArray();
  Vector3* corners = m_mesh->GetVertices()->GetArray();
  for (int i = 0; i < n; ++i) {
    const Vector3& c = centres[i];
    // Half the quad's edge. With size 2 and sizeAdjust 0.5, s is 1; for a centre at the origin,
    // right = +x and up = +y, the corners are (1,-1), (1,1), (-1,1) and (-1,-1).
    const float s = m_sizes[i] * sizeAdjust;
    corners[4 * i] = c - s * a;
    corners[4 * i + 1] = c + s * b;
    corners[4 * i + 2] = c + s * a;
    corners[4 * i + 3] = c - s * b;
  }
}

// Call after editing the particles' normals, since the mesh holds copies. If the mesh was built
// without normals its container is empty and nothing is copied; BuildMesh is needed then.
void Particles::RefreshMeshNormals() {
  if (m_mesh) CopyToCorners(m_normals.Get(), m_mesh->GetNormals(), GetPlacedQuantity());
}

// The colour counterpart of RefreshMeshNormals, with the same limits.
void Particles::RefreshMeshColours() {
  if (m_mesh) CopyToCorners(m_colors.Get(), m_mesh->GetColors(), GetPlacedQuantity());
}

void Particles::Draw(Renderer& renderer) {
  SmartPointer<Camera> camera = renderer.GetCamera();
  // Placing comes before the renderer gets the mesh. Without a camera the quads keep their last
  // positions.
  if (camera) PlaceQuads(*camera);
  camera = nullptr;
  Geometry::Draw(renderer);
  if (m_mesh) renderer.DrawParticles(*this, *m_mesh);
}

// ---- stream ----

void Particles::Load(Stream& stream, LinkRecord& record) {
  Geometry::Load(stream, record);
  stream.Read(activeQuantity);
  stream.Read(sizeAdjust);
  stream.Read(useTexture[0]);
  const int n = m_vertexQuantity;
  if (n < 0) {
    stream.Fail();
    return;
  }
  // Checked before the allocation, so a damaged count cannot request memory for sizes that the
  // stream does not hold.
  if (!stream.CanRead(n, 4)) return;
  m_sizes.assign(static_cast<size_t>(n), 0.0f);
  if (n > 0) stream.ReadArray(m_sizes.data(), n);
  stream.Read(useTexture[1]);
  stream.Read(useTexture[2]);
  stream.Read(useTexture[3]);
  stream.Read(useTextureB);
}

void Particles::Link(Stream& stream, LinkRecord& record) {
  Geometry::Link(stream, record);
  BuildMesh();
}

void Particles::Save(Stream& stream) const {
  Geometry::Save(stream);
  stream.Write(activeQuantity);
  stream.Write(sizeAdjust);
  stream.Write(useTexture[0]);
  // The record holds exactly the vertex quantity's sizes.
  const int n = std::max(m_vertexQuantity, 0);
  // Load expects one size per vertex, so missing sizes are written as 0 and surplus ones are left
  // out: 5 vertices with 3 sizes write two zeros.
  for (int i = 0; i < n; ++i) stream.Write(i < static_cast<int>(m_sizes.size()) ? m_sizes[i] : 0.0f);
  stream.Write(useTexture[1]);
  stream.Write(useTexture[2]);
  stream.Write(useTexture[3]);
  stream.Write(useTextureB);
}

// 13 is two 4-byte values plus five 1-byte flags; each size adds 4 bytes.
int Particles::GetDiskUsed() const { return Geometry::GetDiskUsed() + 13 + 4 * std::max(m_vertexQuantity, 0); }

int Particles::GetMemoryUsed() const {
  return Geometry::GetMemoryUsed() + static_cast<int>(sizeof(Particles) - sizeof(Geometry)) +
         (m_mesh ? m_mesh->GetMemoryUsed() : 0) + 4 * static_cast<int>(m_sizes.size());
}

std::unique_ptr<StringTree> Particles::GetStringTree(bool expand) const {
  // The collapsed form stores a callback that builds the full tree on demand. The qualified call
  // in it bypasses virtual dispatch, so a derived object still yields its Particles part here.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Particles&>(o).Particles::GetStringTree(true); },
        Particles::TYPE);
  auto tree = std::make_unique<StringTree>(8, 0, 2, 0);
  tree->SetString(0, StringTree::FormatTitle(Particles::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(activeQuantity, "active quantity ="));
  tree->SetString(2, StringTree::FormatFloat(sizeAdjust, "size adjust ="));
  const char* labels[] = {"use texture0 =", "use texture1 =", "use texture2 =", "use texture3 ="};
  for (int s = 0; s < TEXCOORD_SETS; ++s) tree->SetString(3 + s, StringTree::FormatBool(useTexture[s], labels[s]));
  tree->SetString(7, StringTree::FormatBool(useTextureB, "use textureB ="));
  tree->SetChild(0, Geometry::GetStringTree(false));
  auto sizes = std::make_unique<StringTree>(1 + static_cast<int>(m_sizes.size()), 0, 0, 0);
  sizes->SetString(0, StringTree::FormatText("sizes"));
  // The longest float in %f form has a sign, 39 digits, a point and 6 decimals, 47 characters, so
  // 64 is enough.
  char text[64];
  for (size_t i = 0; i < m_sizes.size(); ++i) {
    std::snprintf(text, sizeof text, "%f", m_sizes[i]);
    sizes->SetString(1 + static_cast<int>(i), StringTree::FormatText(text));
  }
  tree->SetChild(1, std::move(sizes));
  return tree;
}
