/*
 * Manages the vertex arrays, shaders and shader constants of a drawable spatial, along with its
 * model bound, streaming and text tree. The transform pass also runs the constants' controllers,
 * and the bound pass carries the model bound into the world. Resolved render states are copied
 * into effectiveStates, and Draw needs them there before it applies shaders and states. The
 * claimed vertex quantity may differ from what the vertex container holds, so the bound uses the
 * smaller of the two. Save, Load and Link share one fixed order of fields and links.
 */
#include "engine/scene/Geometry.hpp"

#include <algorithm>
#include <cstring>

#include "engine/core/Controller.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Renderer.hpp"
#include "engine/scene/SphereOps.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(Geometry, Spatial)

namespace {

// A controller whose class, or one of its bases, carries one of these record names makes
// the positions and normals change every frame. The names are compared, not the records,
// so this test needs neither class linked in.
bool DeformsVertices(const Object& controller) {
  for (const TypeRecord* t = &controller.GetTypeRecord(); t; t = t->GetBase()) {
    if (std::strcmp(t->GetName(), "QelMorphOstiController") == 0 || std::strcmp(t->GetName(), "QelSkinController") == 0)
      return true;
  }
  return false;
}

template <class C>
void MarkUsage(C* container, int32_t usage) {
  if (HasElements(container)) container->SetUsage(usage);
}

void UpdateTableControllers(ShaderConstants* table, float time) {
  if (table) table->UpdateControllers(time);
}

}  // namespace

Geometry::Geometry()
    : m_vertices(new SmartVector3fDataContainer),
      m_normals(new SmartVector3fDataContainer),
      m_colors(new SmartColorRGBDataContainer),
      m_texcoordsB(new SmartVector2fDataContainer) {
  // The default constructor leaves no container slot null, whereas Resize and SetArrays can.
  for (auto& t : m_texcoords) t = new SmartVector2fDataContainer;
}

Geometry::Geometry(int quantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                   SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* const texcoords[TEXCOORD_SETS],
                   SmartVector2fDataContainer* texcoordsB, VertexShader* vertexShader, PixelShader* pixelShader,
                   ShaderConstants* vertexConstants, ShaderConstants* pixelConstants)
    : m_vertexQuantity(quantity),
      m_vertices(vertices),
      m_normals(normals),
      m_colors(colors),
      m_texcoordsB(texcoordsB),
      m_vertexShader(vertexShader),
      m_pixelShader(pixelShader),
      m_vertexConstants(vertexConstants),
      m_pixelConstants(pixelConstants) {
  for (int i = 0; i < TEXCOORD_SETS; ++i) m_texcoords[i] = texcoords ? texcoords[i] : nullptr;
  // Bump-mapping coordinates need a colour array to carry the light vectors.
  if (HasElements(texcoordsB) && !HasElements(colors)) m_colors = new SmartColorRGBDataContainer(quantity);
  ComputeModelBound();
}

Geometry::~Geometry() = default;

int Geometry::GetStoredVertexCount() const {
  int stored = m_vertices ? m_vertices->GetCount() : 0;
  // A quantity of 100 with 60 stored vertices gives 60; a negative quantity or a missing container
  // gives 0.
  return std::max(0, std::min(m_vertexQuantity, stored));
}

void Geometry::ComputeModelBound() {
  int count = GetStoredVertexCount();
  SphereFitPoints(count > 0 ? m_vertices->GetArray() : nullptr, count, m_modelBound);
}

void Geometry::SetBufferUsage() {
  bool deforming = false;
  for (Controller* c = GetFirstController(); c; c = c->GetNext())
    if (DeformsVertices(*c)) deforming = true;
  // Reset first, then raise: containers marked dynamic for a controller that has since been
  // detached go back to static. Doing this after the branch below would wipe out the dynamic
  // marks.
  ForEachContainer([](SmartDataContainer* c) { c->SetUsage(SmartDataContainer::USAGE_STATIC); });
  if (deforming) {
    MarkUsage(m_vertices.Get(), SmartDataContainer::USAGE_DYNAMIC);
    MarkUsage(m_normals.Get(), SmartDataContainer::USAGE_DYNAMIC);
  }
}

template <class F>
void Geometry::ForEachContainer(F&& f) const {
  // Passes containers to f as their common base and skips those for which HasElements is false.
  // The order set here is also the order of the containers in the text tree.
  auto visit = [&](auto* c) {
    if (HasElements(c)) f(static_cast<SmartDataContainer*>(c));
  };
  visit(m_vertices.Get());
  visit(m_normals.Get());
  visit(m_colors.Get());
  for (const auto& t : m_texcoords) visit(t.Get());
  visit(m_texcoordsB.Get());
}

void Geometry::Resize(int quantity) {
  // The old containers are dropped, not copied, so earlier vertex data does not carry over. The
  // model bound is left alone and has to be recomputed once new positions are in place.
  m_vertexQuantity = quantity;
  m_vertices = nullptr;
  m_normals = nullptr;
  m_colors = nullptr;
  for (auto& t : m_texcoords) t = nullptr;
  m_texcoordsB = nullptr;
  // Zero or a negative quantity leaves the slots null, with the quantity stored as given.
  if (quantity <= 0) return;
  m_vertices = new SmartVector3fDataContainer(quantity);
  m_normals = new SmartVector3fDataContainer(quantity);
  m_colors = new SmartColorRGBDataContainer(quantity);
  for (auto& t : m_texcoords) t = new SmartVector2fDataContainer(quantity);
  m_texcoordsB = new SmartVector2fDataContainer(quantity);
}

void Geometry::SetArrays(int quantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                         SmartColorRGBDataContainer* colors,
                         SmartVector2fDataContainer* const texcoords[TEXCOORD_SETS],
                         SmartVector2fDataContainer* texcoordsB) {
  // Must be taken before m_vertices is overwritten, or the comparison would find no change.
  bool verticesChanged = vertices != m_vertices.Get();
  m_vertexQuantity = quantity;
  m_vertices = vertices;
  m_normals = normals;
  m_colors = colors;
  for (int i = 0; i < TEXCOORD_SETS; ++i) m_texcoords[i] = texcoords ? texcoords[i] : nullptr;
  m_texcoordsB = texcoordsB;
  // The test is on the pointer: handing back the same container with edited positions keeps the
  // old bound, so ComputeModelBound must then be called separately.
  if (verticesChanged && HasElements(vertices)) ComputeModelBound();
}

// ---- passes ----

void Geometry::Draw(Renderer& renderer) {
  // An empty first slot is taken to mean that no states have been resolved, and nothing is
  // applied.
  if (!effectiveStates[0]) return;
  renderer.ApplyShaders(this);
  renderer.ApplyRenderStates(effectiveStates);
}

void Geometry::ComputeWorldTransform(float time) {
  Spatial::ComputeWorldTransform(time);
  UpdateTableControllers(m_vertexConstants, time);
  UpdateTableControllers(m_pixelConstants, time);
}

void Geometry::ComputeWorldBound() {
  nodeBound.center = worldMatrix.TransformPoint(m_modelBound.center);
  // A negative world scale would give a negative radius: scale -2 and radius 3 yield -6, which the
  // next line turns into 6.
  nodeBound.radius = worldScale * m_modelBound.radius;
  if (nodeBound.radius < 0.0f) nodeBound.radius = -nodeBound.radius;
}

void Geometry::ResolveRenderStates(RenderStateStack& stack) { CopyEffectiveStates(stack, effectiveStates); }

// ---- stream ----

void Geometry::Load(Stream& stream, LinkRecord& record) {
  Spatial::Load(stream, record);
  stream.Read(m_vertexQuantity);
  stream.Read(m_modelBound.center.x);
  stream.Read(m_modelBound.center.y);
  stream.Read(m_modelBound.center.z);
  stream.Read(m_modelBound.radius);
  // The last four ids belong to the vertex shader, its constants, the pixel shader and its
  // constants, in that order.
  for (int i = 0; i < CONTAINER_COUNT + 4; ++i) stream.ReadLinkId(record);
}

void Geometry::Link(Stream& stream, LinkRecord& record) {
  Spatial::Link(stream, record);
  // Each ResolveLink call takes the next id read by Load, so swapping two lines would attach
  // objects to the wrong slots or lose them.
  m_vertices = Unlooped(stream.ResolveLink<SmartVector3fDataContainer>(record));
  m_normals = Unlooped(stream.ResolveLink<SmartVector3fDataContainer>(record));
  m_colors = Unlooped(stream.ResolveLink<SmartColorRGBDataContainer>(record));
  for (auto& t : m_texcoords) t = Unlooped(stream.ResolveLink<SmartVector2fDataContainer>(record));
  m_texcoordsB = Unlooped(stream.ResolveLink<SmartVector2fDataContainer>(record));
  // Each slot takes only its own kind: a pixel shader named as the vertex shader is null.
  m_vertexShader = Unlooped(stream.ResolveLink<VertexShader>(record));
  m_vertexConstants = Unlooped(stream.ResolveLink<ShaderConstants>(record));
  m_pixelShader = Unlooped(stream.ResolveLink<PixelShader>(record));
  m_pixelConstants = Unlooped(stream.ResolveLink<ShaderConstants>(record));
}

bool Geometry::Register(Stream& stream) { return RegisterGeometry(stream, m_normals); }

bool Geometry::RegisterGeometry(Stream& stream, const Object* normals) {
  if (!Spatial::Register(stream)) return false;
  ForEachContainer([&](SmartDataContainer* c) {
    // The normals argument lets a caller save another object in place of the member. The member is
    // then left out here, and the replacement is not registered by this call, so the caller has to
    // see to that.
    if (c == m_normals.Get() && c != normals) return;
    c->Register(stream);
  });
  if (m_vertexShader) m_vertexShader->Register(stream);
  if (m_vertexConstants) m_vertexConstants->Register(stream);
  if (m_pixelShader) m_pixelShader->Register(stream);
  if (m_pixelConstants) m_pixelConstants->Register(stream);
  return true;
}

void Geometry::SaveGeometry(Stream& stream, const Object* normals) const {
  Spatial::Save(stream);
  stream.Write(m_vertexQuantity);
  stream.Write(m_modelBound.center.x);
  stream.Write(m_modelBound.center.y);
  stream.Write(m_modelBound.center.z);
  stream.Write(m_modelBound.radius);
  stream.Write(stream.GetLinkId(m_vertices));
  // Has to be the object that was given to RegisterGeometry, otherwise the id would be asked for
  // one that may not have been registered.
  stream.Write(stream.GetLinkId(normals));
  stream.Write(stream.GetLinkId(m_colors));
  for (const auto& t : m_texcoords) stream.Write(stream.GetLinkId(t));
  stream.Write(stream.GetLinkId(m_texcoordsB));
  stream.Write(stream.GetLinkId(m_vertexShader));
  stream.Write(stream.GetLinkId(m_vertexConstants));
  stream.Write(stream.GetLinkId(m_pixelShader));
  stream.Write(stream.GetLinkId(m_pixelConstants));
}

void Geometry::Save(Stream& stream) const { SaveGeometry(stream, m_normals); }

void Geometry::GetCountedLinks(std::vector<Object*>& links) const {
  Spatial::GetCountedLinks(links);
  // Lists the slots directly instead of using ForEachContainer, since a container without elements
  // still holds a counted reference. One container shared by two slots appears twice.
  for (Object* c : {static_cast<Object*>(m_vertices.Get()), static_cast<Object*>(m_normals.Get()),
                    static_cast<Object*>(m_colors.Get()), static_cast<Object*>(m_texcoords[0].Get()),
                    static_cast<Object*>(m_texcoords[1].Get()), static_cast<Object*>(m_texcoords[2].Get()),
                    static_cast<Object*>(m_texcoords[3].Get()), static_cast<Object*>(m_texcoordsB.Get())})
    if (c) links.push_back(c);
  if (m_vertexShader) links.push_back(m_vertexShader);
  if (m_vertexConstants) links.push_back(m_vertexConstants);
  if (m_pixelShader) links.push_back(m_pixelShader);
  if (m_pixelConstants) links.push_back(m_pixelConstants);
}

// Four bytes of quantity, 16 of bound and twelve link ids of four bytes: 4 + 16 + 48 = 68.
int Geometry::GetDiskUsed() const { return Spatial::GetDiskUsed() + 68; }

// Covers just the fields Geometry adds to Spatial; the contents of the containers are not part of
// it.
int Geometry::MemoryOfFields() const { return static_cast<int>(sizeof(Geometry) - sizeof(Spatial)); }

int Geometry::GetMemoryUsed() const { return Spatial::GetMemoryUsed() + MemoryOfFields(); }

std::unique_ptr<StringTree> Geometry::BuildGeometryTree(int extraLines) const {
  // Counted first because the tree takes its child count at construction. The Spatial part is 1;
  // two filled containers and one shader make 4. The filling below repeats the same conditions,
  // and a mismatch would leave a gap or run past the end.
  int children = 1;
  ForEachContainer([&](SmartDataContainer*) { ++children; });
  for (const Object* o : {static_cast<const Object*>(m_vertexShader.Get()),
                          static_cast<const Object*>(m_vertexConstants.Get()),
                          static_cast<const Object*>(m_pixelShader.Get()),
                          static_cast<const Object*>(m_pixelConstants.Get())})
    if (o) ++children;
  // Lines from index 3 on are left unset for a caller that asked for extraLines.
  auto tree = std::make_unique<StringTree>(3 + extraLines, 0, children, 0);
  tree->SetString(0, StringTree::FormatTitle(Geometry::TYPE, GetName()));
  const Sphere& b = m_modelBound;
  tree->SetString(1, StringTree::FormatSphere(b.center.x, b.center.y, b.center.z, b.radius, "model bound ="));
  tree->SetString(2, StringTree::FormatInt(m_vertexQuantity, "vertex quantity ="));
  int i = 0;
  tree->SetChild(i++, Spatial::GetStringTree(false));
  ForEachContainer([&](SmartDataContainer* c) { tree->SetChild(i++, c->GetStringTree(false)); });
  for (const Object* o : {static_cast<const Object*>(m_vertexShader.Get()),
                          static_cast<const Object*>(m_vertexConstants.Get()),
                          static_cast<const Object*>(m_pixelShader.Get()),
                          static_cast<const Object*>(m_pixelConstants.Get())})
    if (o) tree->SetChild(i++, o->GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> Geometry::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Geometry&>(o).BuildGeometryTree(0); }, Geometry::TYPE);
  return BuildGeometryTree(0);
}
