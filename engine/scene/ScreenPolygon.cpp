/*
 * Turns a list of vertices into a triangle fan mesh, holds that mesh by a counted pointer and
 * hands it to the renderer. In a stream the mesh travels as a link: Load reads its id, and Link,
 * which must come later, turns the id into a pointer. Name searches, registration and the string
 * tree deal with the object itself first and then pass on to the mesh when there is one.
 */
#include "engine/scene/ScreenPolygon.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Renderer.hpp"

ENGINE_IMPLEMENT_CLASS(ScreenPolygon, Object)

ScreenPolygon::ScreenPolygon() = default;

ScreenPolygon::ScreenPolygon(int count, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                             SmartColorRGBDataContainer* colors,
                             SmartVector2fDataContainer* const texcoords[Geometry::TEXCOORD_SETS],
                             SmartVector2fDataContainer* texcoordsB) {
  // Five vertices give three triangles, (0,1,2), (0,2,3) and (0,3,4), so nine indices. A count
  // below three, negative ones included, gives an empty index list.
  int triangles = count >= 3 ? count - 2 : 0;
  auto* indices = new SmartIntDataContainer(3 * triangles);
  auto& fan = indices->GetElements();
  for (int j = 1; j <= triangles; ++j) {
    fan[static_cast<size_t>(3 * (j - 1))] = 0;
    fan[static_cast<size_t>(3 * (j - 1) + 1)] = j;
    fan[static_cast<size_t>(3 * (j - 1) + 2)] = j + 1;
  }
  // A null array stands for no texture coordinates; otherwise entries 0 to 3 are read, so the
  // array must hold at least four.
  auto set = [&](int i) { return texcoords ? texcoords[i] : nullptr; };
  m_mesh = new TriMesh(count, vertices, normals, colors, set(0), triangles, indices, set(1), set(2), set(3),
                       texcoordsB, nullptr, nullptr, new SmartIntDataContainer);
}

ScreenPolygon::~ScreenPolygon() = default;

void ScreenPolygon::Draw(Renderer& renderer) {
  if (!m_mesh || !m_mesh->IsDrawable()) return;
  // An empty slot 0 is taken to mean unresolved states: this step is skipped, yet the polygon is
  // still drawn.
  if (m_mesh->effectiveStates[0]) {
    renderer.ApplyShaders(m_mesh);
    renderer.ApplyRenderStates(m_mesh->effectiveStates);
  }
  renderer.DrawScreenPolygon(*this);
}

void ScreenPolygon::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  stream.ReadLinkId(record);
}

void ScreenPolygon::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  TriMesh* mesh = stream.ResolveLink<TriMesh>(record);
  // Counted pointers in a ring would keep each other alive, so a mesh that leads back to this
  // object is dropped.
  m_mesh = mesh && !Reaches(mesh, this) ? mesh : nullptr;
}

bool ScreenPolygon::Register(Stream& stream) {
  if (!Object::Register(stream)) return false;
  if (m_mesh) m_mesh->Register(stream);
  return true;
}

void ScreenPolygon::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(stream.GetLinkId(m_mesh));
}

void ScreenPolygon::GetCountedLinks(std::vector<Object*>& links) const {
  Object::GetCountedLinks(links);
  if (m_mesh) links.push_back(m_mesh);
}

int ScreenPolygon::GetDiskUsed() const { return Object::GetDiskUsed() + 4; }

int ScreenPolygon::GetMemoryUsed() const {
  // The base size is swapped for the full one so that the Object part is not counted twice; the
  // mesh's own memory is left out.
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(ScreenPolygon));
}

Object* ScreenPolygon::GetObjectByName(const char* name) {
  if (Object* found = Object::GetObjectByName(name)) return found;
  return m_mesh ? m_mesh->GetObjectByName(name) : nullptr;
}

void ScreenPolygon::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Object::GetAllObjectsByName(name, objects);
  if (m_mesh) m_mesh->GetAllObjectsByName(name, objects);
}

std::unique_ptr<StringTree> ScreenPolygon::BuildTree() const {
  auto tree = std::make_unique<StringTree>(1, 0, m_mesh ? 2 : 1, 0);
  tree->SetString(0, StringTree::FormatTitle(ScreenPolygon::TYPE, GetName()));
  tree->SetChild(0, Object::GetStringTree(false));
  if (m_mesh) tree->SetChild(1, m_mesh->GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> ScreenPolygon::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const ScreenPolygon&>(o).BuildTree(); },
        ScreenPolygon::TYPE);
  return BuildTree();
}
