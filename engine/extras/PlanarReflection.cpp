/*
 * Holds an object and a plane mesh out of normal drawing and passes both to the renderer as one
 * reflection request. The plane's normal and point are worked out once, in the constructor, and
 * afterwards travel with the node through Save and Load. Draw lifts the hiding of the parts only
 * for its own duration. In streaming, Load collects link ids and Link turns them into parts, so
 * the two must keep the order in which Save writes.
 */
#include "engine/extras/PlanarReflection.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Renderer.hpp"
#include "engine/scene/SphereOps.hpp"

ENGINE_IMPLEMENT_CLASS(PlanarReflection, Node)

namespace {
// Advanced only by the constructor that takes parts. A default-constructed node has stencil 0
// until Load reads its saved value.
int32_t g_nextStencil = 1;
}

// Both outputs are zeroed first, so the early return leaves a defined result. Corners (0,0,0),
// (1,0,0), (0,1,0) give the normal (0,0,1); swapping the last two flips it.
void PlaneOfFirstTriangle(const TriMesh* mesh, Vector3& normal, Vector3& point) {
  Vector3 a, b, c;
  normal = Vector3();
  point = Vector3();
  if (!mesh || !mesh->GetTriangleVertices(0, a, b, c)) return;
  point = a;
  normal = (b - a).UnitCross(c - a);
}

PlanarReflection::PlanarReflection() : Node(1, 1) {}

PlanarReflection::PlanarReflection(Spatial* object, TriMesh* plane, float weight)
    : Node(1, 1), reflectance(weight), m_stencil(g_nextStencil++) {
  // A part that reaches back to this node would form a cycle, and walks such as drawing could then
  // re-enter this node without end.
  m_object.Take(object && !Reaches(object, this) ? object : nullptr);
  m_plane.Take(plane && !Reaches(plane, this) ? plane : nullptr);
  PlaneOfFirstTriangle(m_plane.Get(), m_normal, m_point);
}

PlanarReflection::~PlanarReflection() {
  m_object.Release();
  m_plane.Release();
}

// Restore has to precede every draw path and Hide has to follow each of them. An early return
// between them would leave the parts visible to ordinary traversal.
void PlanarReflection::Draw(Renderer& renderer) {
  m_object.Restore();
  m_plane.Restore();
  if (!m_object.Get()) {
    // With nothing to mirror, the plane is drawn as an ordinary mesh.
    if (m_plane.Get()) m_plane.Get()->DrawIfVisible(renderer);
  } else {
    PlanarReflectionDraw draw;
    draw.plane = m_plane.Get();
    draw.objects = m_object.Get();
    draw.normal = m_normal;
    draw.point = m_point;
    draw.reflectance = reflectance;
    draw.stencil = m_stencil;
    renderer.DrawPlanarReflection(draw);
  }
  m_object.Hide();
  m_plane.Hide();
}

// Only the two held parts are passed in; Node's own computation is not called, so other children
// do not enter here.
void PlanarReflection::ComputeWorldBound() { MergePartBounds(m_object.Get(), m_plane.Get(), nodeBound); }

void PlanarReflection::Load(Stream& stream, LinkRecord& record) {
  Node::Load(stream, record);
  for (float* f : {&m_normal.x, &m_normal.y, &m_normal.z, &m_point.x, &m_point.y, &m_point.z}) stream.Read(*f);
  stream.Read(m_stencil);
  stream.Read(reflectance);
  stream.ReadLinkId(record);
  stream.ReadLinkId(record);
}

// Both ids are resolved before either part is tested, so a refused object does not shift the
// plane's link. The normal and point stay as loaded and are not recomputed from the mesh.
void PlanarReflection::Link(Stream& stream, LinkRecord& record) {
  Node::Link(stream, record);
  Spatial* object = stream.ResolveLink<Spatial>(record);
  TriMesh* plane = stream.ResolveLink<TriMesh>(record);
  m_object.Take(object && !Reaches(object, this) ? object : nullptr);
  m_plane.Take(plane && !Reaches(plane, this) ? plane : nullptr);
}

// The parts are registered only if Node accepts this node; a false result ends the walk here.
bool PlanarReflection::Register(Stream& stream) {
  if (!Node::Register(stream)) return false;
  if (m_object.Get()) m_object.Get()->Register(stream);
  if (m_plane.Get()) m_plane.Get()->Register(stream);
  return true;
}

void PlanarReflection::Save(Stream& stream) const {
  Node::Save(stream);
  for (float f : {m_normal.x, m_normal.y, m_normal.z, m_point.x, m_point.y, m_point.z}) stream.Write(f);
  stream.Write(m_stencil);
  stream.Write(reflectance);
  stream.Write(stream.GetLinkId(m_object.Get()));
  stream.Write(stream.GetLinkId(m_plane.Get()));
}

// Six floats, the stencil value, the reflectance and two link ids: ten 4-byte values.
int PlanarReflection::GetDiskUsed() const { return Node::GetDiskUsed() + 40; }

// Node's figure already counts a Node, so that size is exchanged for the full class size. The
// parts' own memory is not included.
int PlanarReflection::GetMemoryUsed() const {
  return Node::GetMemoryUsed() - static_cast<int>(sizeof(Node)) + static_cast<int>(sizeof(PlanarReflection));
}

std::unique_ptr<StringTree> PlanarReflection::BuildTree() const {
  auto tree = std::make_unique<StringTree>(5, 0, 1, 1);
  tree->SetString(0, StringTree::FormatTitle(PlanarReflection::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatVector3(m_normal.x, m_normal.y, m_normal.z, "normal ="));
  tree->SetString(2, StringTree::FormatVector3(m_point.x, m_point.y, m_point.z, "point on plane ="));
  tree->SetString(3, StringTree::FormatInt(m_stencil, "stencil value ="));
  tree->SetString(4, StringTree::FormatFloat(reflectance, "reflectance = "));
  tree->SetChild(0, Node::GetStringTree(false));
  // Counts only the parts present, so without an object the plane moves up to child 1.
  int i = 1;
  if (m_object.Get()) tree->SetChild(i++, m_object.Get()->GetStringTree(false));
  if (m_plane.Get()) tree->SetChild(i++, m_plane.Get()->GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> PlanarReflection::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const PlanarReflection&>(o).BuildTree(); },
        PlanarReflection::TYPE);
  return BuildTree();
}

// Node's search comes first, so its match wins over one inside the plane.
Object* PlanarReflection::GetObjectByName(const char* name) {
  if (Object* found = Node::GetObjectByName(name)) return found;
  return m_plane.Get() ? m_plane.Get()->GetObjectByName(name) : nullptr;
}

void PlanarReflection::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Node::GetAllObjectsByName(name, objects);
  if (m_plane.Get()) m_plane.Get()->GetAllObjectsByName(name, objects);
}

void PlanarReflection::GetCountedLinks(std::vector<Object*>& links) const {
  Node::GetCountedLinks(links);
  if (m_object.Get()) links.push_back(m_object.Get());
  if (m_plane.Get()) links.push_back(m_plane.Get());
}
