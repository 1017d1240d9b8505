/*
 * Implements two geometries whose vertices are taken in stored order, as separate points or as a
 * connected strip. Each keeps an index list derived from its stored vertex count, built by the
 * constructors that take arrays and again in Link, after the base part has linked. Draw runs the
 * Geometry part and then hands the object to the renderer. The polyline also gives out its
 * segments and computes normals from the bends between them.
 */
#include "engine/scene/Polypoint.hpp"

#include <array>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Renderer.hpp"

ENGINE_IMPLEMENT_CLASS(Polypoint, Geometry)
ENGINE_IMPLEMENT_CLASS(Polyline, Geometry)

namespace {

// Four new empty texture-coordinate sets after `first`.
std::array<SmartVector2fDataContainer*, Geometry::TEXCOORD_SETS> FreshTexcoords(SmartVector2fDataContainer* first) {
  // A null first set is replaced by an empty one, so none of the four pointers is null.
  return {first ? first : new SmartVector2fDataContainer, new SmartVector2fDataContainer,
          new SmartVector2fDataContainer, new SmartVector2fDataContainer};
}

Vector3 Unit(const Vector3& v) {
  float length = v.Length();
  // A vector too short to have a usable direction gives the zero vector instead of a division by
  // almost nothing.
  return length > 1.1920929e-7f ? v / length : Vector3();
}

Vector3 Bisector(const Vector3& previous, const Vector3& at, const Vector3& next) {
  // The two unit vectors point to the neighbours, so their negated sum points out of the bend:
  // neighbours at (-1, 0, 0) and (0, 1, 0) from the vertex give about (0.71, -0.71, 0). On a
  // straight run they cancel and the result is zero.
  return Unit(-(Unit(previous - at) + Unit(next - at)));
}

}  // namespace

// ---- Polypoint ----

Polypoint::Polypoint() = default;

// The temporary array of texture sets lives just until the Geometry constructor returns, so its
// pointers have to be taken over during that call.
Polypoint::Polypoint(int vertexQuantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                     SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* texcoords0)
    : Geometry(vertexQuantity, vertices, normals, colors, FreshTexcoords(texcoords0).data(),
               new SmartVector2fDataContainer, nullptr, nullptr, nullptr, nullptr),
      activeQuantity(vertexQuantity) {
  BuildIndices();
}

// Sized by the stored positions, not by activeQuantity, so an index never points past the stored
// data.
void Polypoint::BuildIndices() {
  m_pointIndices.resize(static_cast<size_t>(GetStoredVertexCount()));
  for (size_t i = 0; i < m_pointIndices.size(); ++i) m_pointIndices[i] = static_cast<int32_t>(i);
}

void Polypoint::Draw(Renderer& renderer) {
  Geometry::Draw(renderer);
  renderer.DrawPolypoint(*this);
}

void Polypoint::Load(Stream& stream, LinkRecord& record) {
  Geometry::Load(stream, record);
  stream.Read(activeQuantity);
}

void Polypoint::Link(Stream& stream, LinkRecord& record) {
  Geometry::Link(stream, record);
  // Has to follow the base Link, since the index list is sized from the vertices that the Geometry
  // part holds.
  BuildIndices();
}

void Polypoint::Save(Stream& stream) const {
  Geometry::Save(stream);
  stream.Write(activeQuantity);
}

int Polypoint::GetDiskUsed() const { return Geometry::GetDiskUsed() + 4; }

int Polypoint::GetMemoryUsed() const {
  // The index list is part of the memory figure but not of GetDiskUsed, because it is rebuilt and
  // never saved.
  return Geometry::GetMemoryUsed() + static_cast<int>(sizeof(Polypoint) - sizeof(Geometry)) +
         static_cast<int>(m_pointIndices.size() * sizeof(int32_t));
}

std::unique_ptr<StringTree> Polypoint::BuildTree() const {
  auto tree = std::make_unique<StringTree>(2, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(Polypoint::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(activeQuantity, "active ="));
  tree->SetChild(0, Geometry::GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> Polypoint::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Polypoint&>(o).BuildTree(); }, Polypoint::TYPE);
  return BuildTree();
}

// ---- Polyline ----

Polyline::Polyline() = default;

Polyline::Polyline(int vertexQuantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                   SmartColorRGBDataContainer* colors, bool closed_)
    : Geometry(vertexQuantity, vertices, normals, colors, FreshTexcoords(nullptr).data(),
               new SmartVector2fDataContainer, nullptr, nullptr, nullptr, nullptr),
      closed(closed_),
      activeQuantity(vertexQuantity) {
  BuildIndices();
}

void Polyline::SetArrays(int vertexQuantity, SmartVector3fDataContainer* vertices,
                         SmartVector3fDataContainer* normals, SmartColorRGBDataContainer* colors, bool closed_) {
  Geometry::SetArrays(vertexQuantity, vertices, normals, colors, FreshTexcoords(nullptr).data(),
                      new SmartVector2fDataContainer);
  closed = closed_;
  // Comes after the base call, because the count is taken from the newly stored positions.
  BuildIndices();
}

void Polyline::BuildIndices() {
  int count = GetStoredVertexCount();
  // A new container replaces the old one, so a pointer from GetLineIndices should not be kept
  // across a rebuild.
  m_lineIndices = new SmartIntDataContainer(count);
  for (int i = 0; i < count; ++i) m_lineIndices->GetElements()[static_cast<size_t>(i)] = i;
}

bool Polyline::GetSegment(int i, Vector3& start, Vector3& end) const {
  int count = GetStoredVertexCount();
  if (i < 0 || i >= count) return false;
  int j = i + 1;
  // With 4 positions, segment 3 runs from position 3 back to 0 if the polyline is closed and does
  // not exist if it is open. A closed polyline of one position has a segment of zero length.
  if (j == count) {
    if (!closed) return false;
    j = 0;
  }
  start = m_vertices->GetElements()[static_cast<size_t>(i)];
  end = m_vertices->GetElements()[static_cast<size_t>(j)];
  return true;
}

void Polyline::ComputeNormals() {
  int n = GetStoredVertexCount();
  // Normals are written in place and the container is not enlarged, so one that is missing or too
  // short leaves everything as it was.
  if (n < 2 || !m_normals || m_normals->GetCount() < n) return;
  const auto& p = m_vertices->GetElements();
  auto& normal = m_normals->GetElements();
  // Covers inner vertices only; the two ends lack a neighbour on one side and are handled below.
  for (int i = 1; i + 1 < n; ++i) normal[i] = Bisector(p[i - 1], p[i], p[i + 1]);
  if (closed) {
    // The ends wrap around: with 4 positions, vertex 0 lies between 3 and 1, and vertex 3 between
    // 2 and 0.
    normal[0] = Bisector(p[n - 1], p[0], p[1]);
    normal[n - 1] = Bisector(p[n - 2], p[n - 1], p[0]);
  } else if (n == 2) {
    // No inner vertex to copy from.
    normal[0] = normal[1] = Vector3();
  } else {
    // At least three vertices remain here, so both neighbours are inner ones whose normals the
    // loop has already set.
    normal[0] = normal[1];
    normal[n - 1] = normal[n - 2];
  }
}

void Polyline::Draw(Renderer& renderer) {
  Geometry::Draw(renderer);
  renderer.DrawPolyline(*this);
}

void Polyline::Load(Stream& stream, LinkRecord& record) {
  Geometry::Load(stream, record);
  stream.Read(closed);
  stream.Read(activeQuantity);
}

void Polyline::Link(Stream& stream, LinkRecord& record) {
  Geometry::Link(stream, record);
  BuildIndices();
}

void Polyline::Save(Stream& stream) const {
  Geometry::Save(stream);
  stream.Write(closed);
  stream.Write(activeQuantity);
}

// One byte for closed and four for the active quantity.
int Polyline::GetDiskUsed() const { return Geometry::GetDiskUsed() + 5; }

int Polyline::GetMemoryUsed() const {
  // A default-constructed polyline has no index list until SetArrays or Link builds one.
  return Geometry::GetMemoryUsed() + static_cast<int>(sizeof(Polyline) - sizeof(Geometry)) +
         (m_lineIndices ? m_lineIndices->GetCount() * static_cast<int>(sizeof(int32_t)) : 0);
}

std::unique_ptr<StringTree> Polyline::BuildTree() const {
  auto tree = std::make_unique<StringTree>(2, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(Polyline::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatBool(closed, "closed ="));
  tree->SetChild(0, Geometry::GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> Polyline::GetStringTree(bool expand) const {
  // The short form passes a callback that can build this class's part, rather than building the
  // tree here.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Polyline&>(o).BuildTree(); }, Polyline::TYPE);
  return BuildTree();
}
