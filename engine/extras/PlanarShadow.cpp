/*
 * Keeps a shadow caster and its receiving plane out of normal drawing and submits them, with a
 * light, as one shadow request. The constructor derives the plane's normal and point from the
 * mesh; a loaded node uses the saved values instead. Draw chooses between plain drawing and the
 * shadow request by the parts present and the kind of light. Save, Load and Link share one link
 * order: caster, plane, light.
 */
#include "engine/extras/PlanarShadow.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/extras/PlanarReflection.hpp"
#include "engine/scene/Renderer.hpp"
#include "engine/scene/SphereOps.hpp"

ENGINE_IMPLEMENT_CLASS(PlanarShadow, Node)

namespace {
// Separate from the counter of the same name in PlanarReflection, because each is local to its own
// source file.
int32_t g_nextStencil = 1;
}

PlanarShadow::PlanarShadow() : Node(1, 1) {}

// Each argument is dropped if it reaches this node, since holding it would close a reference
// cycle. The light is held by a plain smart pointer, so unlike the caster and the plane it is
// never hidden or restored here.
PlanarShadow::PlanarShadow(Spatial* caster, TriMesh* plane, Light* light)
    : Node(1, 1), m_light(light && !Reaches(light, this) ? light : nullptr), m_stencil(g_nextStencil++) {
  m_caster.Take(caster && !Reaches(caster, this) ? caster : nullptr);
  m_plane.Take(plane && !Reaches(plane, this) ? plane : nullptr);
  PlaneOfFirstTriangle(m_plane.Get(), m_normal, m_point);
}

PlanarShadow::~PlanarShadow() {
  m_caster.Release();
  m_plane.Release();
}

// The parts are force-culled between draws, so Restore must run before any DrawIfVisible call, and
// Hide must run on every path out.
void PlanarShadow::Draw(Renderer& renderer) {
  m_caster.Restore();
  m_plane.Restore();
  Spatial* caster = m_caster.Get();
  TriMesh* plane = m_plane.Get();
  if (!caster) {
    // Without a caster there is no shadow, and the plane is drawn alone if there is one.
    if (plane) plane->DrawIfVisible(renderer);
  } else if (m_light && m_light->GetLightType() == Light::KIND_AMBIENT) {
    // Ambient light has neither position nor direction to project a shadow from, so both parts are
    // drawn plainly.
    caster->DrawIfVisible(renderer);
    if (plane) plane->DrawIfVisible(renderer);
  } else {
    // A null light also takes this branch, and so does a null plane; the request then carries the
    // null pointer on to the renderer.
    PlanarShadowDraw draw;
    draw.plane = plane;
    draw.objects = caster;
    draw.stencil = m_stencil;
    draw.light = m_light;
    draw.normal = m_normal;
    draw.point = m_point;
    renderer.DrawPlanarShadow(draw);
  }
  m_caster.Hide();
  m_plane.Hide();
}

// The light takes no part in the bound; only the caster and the plane are passed in.
void PlanarShadow::ComputeWorldBound() { MergePartBounds(m_caster.Get(), m_plane.Get(), nodeBound); }

void PlanarShadow::Load(Stream& stream, LinkRecord& record) {
  Node::Load(stream, record);
  for (float* f : {&m_normal.x, &m_normal.y, &m_normal.z, &m_point.x, &m_point.y, &m_point.z}) stream.Read(*f);
  stream.Read(m_stencil);
  // One id each for the caster, the plane and the light, in the order Link resolves them.
  for (int i = 0; i < 3; ++i) stream.ReadLinkId(record);
}

// All three links are resolved before any is tested, which keeps the record in step when a part is
// refused. The plane's normal and point keep their loaded values even if the mesh has changed.
void PlanarShadow::Link(Stream& stream, LinkRecord& record) {
  Node::Link(stream, record);
  Spatial* caster = stream.ResolveLink<Spatial>(record);
  TriMesh* plane = stream.ResolveLink<TriMesh>(record);
  Light* light = stream.ResolveLink<Light>(record);
  m_caster.Take(caster && !Reaches(caster, this) ? caster : nullptr);
  m_plane.Take(plane && !Reaches(plane, this) ? plane : nullptr);
  m_light = light && !Reaches(light, this) ? light : nullptr;
}

// Registration covers the same three objects whose link ids Save writes; a new link has to be
// added in both places, and in Load and Link.
bool PlanarShadow::Register(Stream& stream) {
  if (!Node::Register(stream)) return false;
  if (m_caster.Get()) m_caster.Get()->Register(stream);
  if (m_plane.Get()) m_plane.Get()->Register(stream);
  if (m_light) m_light->Register(stream);
  return true;
}

void PlanarShadow::Save(Stream& stream) const {
  Node::Save(stream);
  for (float f : {m_normal.x, m_normal.y, m_normal.z, m_point.x, m_point.y, m_point.z}) stream.Write(f);
  stream.Write(m_stencil);
  stream.Write(stream.GetLinkId(m_caster.Get()));
  stream.Write(stream.GetLinkId(m_plane.Get()));
  stream.Write(stream.GetLinkId(m_light));
}

// Six floats, the stencil value and three link ids: ten 4-byte values.
int PlanarShadow::GetDiskUsed() const { return Node::GetDiskUsed() + 40; }

// Exchanges the Node size inside Node's figure for this class's size; the caster, plane and light
// are not counted.
int PlanarShadow::GetMemoryUsed() const {
  return Node::GetMemoryUsed() - static_cast<int>(sizeof(Node)) + static_cast<int>(sizeof(PlanarShadow));
}

std::unique_ptr<StringTree> PlanarShadow::BuildTree() const {
  auto tree = std::make_unique<StringTree>(4, 0, 1, 1);
  tree->SetString(0, StringTree::FormatTitle(PlanarShadow::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatVector3(m_normal.x, m_normal.y, m_normal.z, "normal ="));
  tree->SetString(2, StringTree::FormatVector3(m_point.x, m_point.y, m_point.z, "point on plane ="));
  tree->SetString(3, StringTree::FormatInt(m_stencil, "stencil value ="));
  tree->SetChild(0, Node::GetStringTree(false));
  // Parts that are missing leave no gap: with a plane and a light but no caster, they become
  // children 1 and 2.
  int i = 1;
  if (m_caster.Get()) tree->SetChild(i++, m_caster.Get()->GetStringTree(false));
  if (m_plane.Get()) tree->SetChild(i++, m_plane.Get()->GetStringTree(false));
  if (m_light) tree->SetChild(i++, m_light->GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> PlanarShadow::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const PlanarShadow&>(o).BuildTree(); }, PlanarShadow::TYPE);
  return BuildTree();
}

// Searches in a fixed order, Node's part, then the plane, then the light, and returns the first
// match.
Object* PlanarShadow::GetObjectByName(const char* name) {
  if (Object* found = Node::GetObjectByName(name)) return found;
  if (m_plane.Get())
    if (Object* found = m_plane.Get()->GetObjectByName(name)) return found;
  return m_light ? m_light->GetObjectByName(name) : nullptr;
}

void PlanarShadow::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Node::GetAllObjectsByName(name, objects);
  if (m_plane.Get()) m_plane.Get()->GetAllObjectsByName(name, objects);
  if (m_light) m_light->GetAllObjectsByName(name, objects);
}

// Lists the references this class holds in addition to Node's, leaving out null ones.
void PlanarShadow::GetCountedLinks(std::vector<Object*>& links) const {
  Node::GetCountedLinks(links);
  if (m_caster.Get()) links.push_back(m_caster.Get());
  if (m_plane.Get()) links.push_back(m_plane.Get());
  if (m_light) links.push_back(m_light.Get());
}
