/*
 * Draws a subtree in two passes so that a normal map shades it per pixel, and keeps the texture
 * and blending states those passes need. Draw hands the renderer a BumpMapDraw with a callback;
 * for a mesh, the callback computes light directions in tangent space, coded as colours, into a
 * scratch buffer that lives until the draw ends. The light supplies both that direction and the
 * lit state's constant colours. Load, Link and Save share one link order: the objects, then the
 * five parts as References gives them.
 */
#include "engine/extras/BumpMap.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/PointLight.hpp"
#include "engine/scene/Renderer.hpp"
#include "engine/scene/TriMesh.hpp"

ENGINE_IMPLEMENT_CLASS(BumpMap, Node)

namespace {

void SetCombine(Texture& texture, int32_t function, int32_t source0, int32_t source1) {
  texture.apply = Texture::AM_COMBINE;
  texture.combineFunctionRGB = function;
  texture.combineSourceRGB[0] = source0;
  texture.combineOperandRGB[0] = Texture::ACO_SRC_COLOR;
  texture.combineSourceRGB[1] = source1;
  texture.combineOperandRGB[1] = Texture::ACO_SRC_COLOR;
}

ColorRGB Times(const ColorRGB& a, const ColorRGB& b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

// A part from which Object::Reaches finds a way back to the holder becomes null, since counted
// references in a loop would keep each other alive.
template <class T>
T* Refuse(T* part, const Object* holder) {
  return part && !Object::Reaches(part, holder) ? part : nullptr;
}

}  // namespace

BumpMap::BumpMap() : Node(1, 1) {}

BumpMap::BumpMap(Spatial* objects, Texture* bumpTexture, Light* light, bool isModulated)
    : Node(1, 1), modulated(isModulated) {
  m_objects.Take(Refuse(objects, this));
  m_bumpTexture = bumpTexture;
  m_light = Refuse(light, this);
  // The caller's own texture is changed here, so anything else that uses it gets the dot-product
  // combiner too.
  if (m_bumpTexture)
    SetCombine(*m_bumpTexture, Texture::ACF_DOT3_RGB, Texture::ACS_TEXTURE, Texture::ACS_PRIMARY_COLOR);

  m_plainState = new TextureState;
  m_plainState->SetTexture(0, m_bumpTexture);
  // Over its three units the lit state computes dot3 * diffuse + ambient: unit 1 multiplies the
  // previous result by a constant, unit 2 adds another. A dot product of 0.5 with diffuse 0.8 and
  // ambient 0.1 gives 0.5.
  m_litState = new TextureState;
  m_litState->SetTexture(0, m_bumpTexture);
  auto* diffuse = new Texture;
  SetCombine(*diffuse, Texture::ACF_MODULATE, Texture::ACS_CONSTANT, Texture::ACS_PREVIOUS);
  auto* ambient = new Texture;
  SetCombine(*ambient, Texture::ACF_ADD, Texture::ACS_PREVIOUS, Texture::ACS_CONSTANT);
  if (m_light) {
    diffuse->blendColor = m_light->diffuse;
    ambient->blendColor = m_light->ambient;
  }
  m_litState->SetTexture(1, diffuse);
  m_litState->SetTexture(2, ambient);

  // Source times destination colour, with the destination's own term zeroed, so the second pass
  // scales what the first left: 0.8 drawn over 0.5 gives 0.4.
  m_blending = new BlendingState;
  m_blending->enabled = true;
  m_blending->source = BlendingState::BF_DST_COLOR;
  m_blending->destination = BlendingState::BF_ZERO;
  m_blending->sourceAlpha = BlendingState::BF_DST_COLOR;
  m_blending->destinationAlpha = BlendingState::BF_ZERO;
}

BumpMap::~BumpMap() { m_objects.Release(); }

void BumpMap::SetDiffuseTerm(int textureUnitCount, const ColorRGB& color) {
  Texture* diffuse = m_litState ? m_litState->GetTexture(1) : nullptr;
  if (!diffuse || !m_light) return;
  ColorRGB term = Times(m_light->diffuse, color);
  // With at most two units there is no unit 2 to add the ambient constant, so it is folded in
  // here: light 0.8 times colour 0.5 plus ambient 0.1 gives 0.5. It is read as it stands, so
  // SetAmbientTerm has to run first.
  if (textureUnitCount <= 2)
    if (Texture* ambient = m_litState->GetTexture(2)) term = term + ambient->blendColor;
  diffuse->blendColor = term;
}

void BumpMap::SetAmbientTerm(const ColorRGB& color) {
  Texture* ambient = m_litState ? m_litState->GetTexture(2) : nullptr;
  if (ambient && m_light) ambient->blendColor = Times(m_light->ambient, color);
}

bool BumpMap::ComputeLightVectors(const TriMesh& mesh, std::vector<ColorRGB>& colors) const {
  constexpr float EPSILON = 1e-5f;
  const SmartVector3fDataContainer* positions = mesh.GetVertices();
  const SmartVector3fDataContainer* normals = mesh.GetNormals();
  const SmartVector2fDataContainer* uvs = mesh.GetTexcoords(0);
  if (!positions || !normals || !uvs || normals->GetCount() == 0 || uvs->GetCount() == 0 || !m_light) return false;

  // The light in the mesh's model space: a direction is only turned, a position is carried
  // back through the whole transform.
  Vector3 light;
  const int32_t type = m_light->GetLightType();
  if (type == Light::KIND_DIRECTIONAL) {
    // The transposed rotation is its inverse; the minus turns the light's direction of travel into
    // one towards the light.
    light = mesh.worldRotate.TransposeTimesVector(-static_cast<const DirectionalLight&>(*m_light).direction);
  } else if (type == Light::KIND_POINT || type == Light::KIND_SPOT) {
    const Vector3& location = static_cast<const PointLight&>(*m_light).location;
    // Undoes translation, rotation and scale in turn: a light at x = 10 and an unrotated mesh at x
    // = 4 with scale 2 give x = 3. A zero scale cannot be divided out and is skipped.
    light = mesh.worldRotate.TransposeTimesVector(location - mesh.worldTranslate);
    if (mesh.worldScale != 0.0f) light = light / mesh.worldScale;
  } else {
    return false;
  }

  // The larger count gives every vertex the mesh claims an entry, and black marks one not yet
  // computed. Indices are checked against the shortest array instead.
  const int count = std::max(mesh.GetVertexQuantity(), positions->GetCount());
  colors.assign(static_cast<size_t>(count > 0 ? count : 0), ColorRGB());
  const std::vector<Vector3>& p = positions->GetElements();
  const std::vector<Vector3>& n = normals->GetElements();
  const std::vector<Vector2f>& uv = uvs->GetElements();
  const size_t limit = std::min({colors.size(), p.size(), n.size(), uv.size()});
  const ColorRGB flat{0.0f, 0.0f, 1.0f};
  for (int t = 0; t < mesh.GetTriangleQuantity(); ++t) {
    int index[3];
    if (!mesh.GetTriangleIndices(t, index[0], index[1], index[2])) continue;
    bool inRange = true;
    for (int i : index) inRange = inRange && i >= 0 && static_cast<size_t>(i) < limit;
    if (!inRange) continue;
    for (int k = 0; k < 3; ++k) {
      ColorRGB& out = colors[static_cast<size_t>(index[k])];
      // The first triangle to use a vertex fixes its value. In an orthonormal frame a unit vector
      // has at most one component of -1, so an encoded result is not black and cannot be mistaken
      // for an open entry.
      if (out.r != 0.0f || out.g != 0.0f || out.b != 0.0f) continue;
      const size_t c = static_cast<size_t>(index[k]);
      const size_t next = static_cast<size_t>(index[(k + 1) % 3]);
      const size_t prev = static_cast<size_t>(index[(k + 2) % 3]);
      const Vector3 e1 = p[next] - p[c];
      const Vector3 e2 = p[prev] - p[c];
      if (e1.Length() < EPSILON || e2.Length() < EPSILON) {
        out = flat;
        continue;
      }
      const float du1 = uv[next].x - uv[c].x, dv1 = uv[next].y - uv[c].y;
      Vector3 tangent;
      // With tangent T and binormal B, e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B.
      // Eliminating B gives T = (e2 * dv1 - e1 * dv2) / d. For uv steps (1, 1) and (0, 1), d is -1
      // and T is e1 - e2.
      if (std::fabs(dv1) >= EPSILON) {
        const float du2 = uv[prev].x - uv[c].x, dv2 = uv[prev].y - uv[c].y;
        const float d = du2 * dv1 - dv2 * du1;
        if (std::fabs(d) < EPSILON) {
          out = flat;
          continue;
        }
        tangent = (e2 * dv1 - e1 * dv2) / d;
      } else {
        // With dv1 near zero the first edge runs along the tangent alone, so dividing by du1 is
        // enough; if du1 vanishes too, no tangent can be found.
        if (std::fabs(du1) < EPSILON) {
          out = flat;
          continue;
        }
        tangent = e1 / du1;
      }
      const Vector3& normal = n[c];
      // Removes the part along the normal, which must have unit length for this, so that the
      // tangent stays perpendicular where a smoothed normal leans away from the face.
      tangent = tangent - tangent.Dot(normal) * normal;
      tangent.Normalize();
      const Vector3 binormal = normal.UnitCross(tangent);
      Vector3 v = type == Light::KIND_DIRECTIONAL ? light : light - p[c];
      v.Normalize();
      // Maps -1..1 to 0..1 with the binormal axis reversed; light straight along the normal gives
      // (0.5, 0.5, 1).
      out = ColorRGB((tangent.Dot(v) + 1.0f) * 0.5f, (-binormal.Dot(v) + 1.0f) * 0.5f, (normal.Dot(v) + 1.0f) * 0.5f);
    }
  }
  return true;
}

// Callback for DrawBumpMap. Elements of the map do not move on a rehash, so the pointer returned
// for one mesh survives the insertion of others.
const ColorRGB* BumpMap::LightVectorsOf(const BumpMapDraw& draw, Geometry& mesh) {
  auto* self = static_cast<BumpMap*>(draw.owner);
  if (!self || !mesh.IsDerivedFrom(TriMesh::TYPE)) return nullptr;
  std::vector<ColorRGB>& colors = self->m_scratch[&mesh];
  if (!self->ComputeLightVectors(static_cast<const TriMesh&>(mesh), colors) || colors.empty()) return nullptr;
  return colors.data();
}

void BumpMap::Draw(Renderer& renderer) {
  // The objects are force-culled between draws, so they are restored just for this call. Clearing
  // the scratch buffers afterwards ends the life of the pointers the renderer was given.
  m_objects.Restore();
  BumpMapDraw draw;
  draw.objects = m_objects.Get();
  draw.blending = m_blending;
  draw.dot3Texture = GetTextureState();
  draw.lightVectors = &BumpMap::LightVectorsOf;
  draw.owner = this;
  renderer.DrawBumpMap(draw);
  m_scratch.clear();
  m_objects.Hide();
}

// The bound is that of the objects alone; with none, it keeps its previous value.
void BumpMap::ComputeWorldBound() {
  if (m_objects.Get()) nodeBound = m_objects.Get()->nodeBound;
}

void BumpMap::Load(Stream& stream, LinkRecord& record) {
  Node::Load(stream, record);
  stream.Read(modulated);
  for (int i = 0; i < 6; ++i) stream.ReadLinkId(record);
}

// Ids are resolved in the order Save wrote them, so the objects come first although they are taken
// last.
void BumpMap::Link(Stream& stream, LinkRecord& record) {
  Node::Link(stream, record);
  Spatial* objects = stream.ResolveLink<Spatial>(record);
  m_bumpTexture = Refuse(stream.ResolveLink<Texture>(record), this);
  m_plainState = Refuse(stream.ResolveLink<TextureState>(record), this);
  m_litState = Refuse(stream.ResolveLink<TextureState>(record), this);
  m_light = Refuse(stream.ResolveLink<Light>(record), this);
  m_blending = Refuse(stream.ResolveLink<BlendingState>(record), this);
  m_objects.Take(Refuse(objects, this));
}

// This order is the record layout: Save writes by it and Link resolves by it, so the two must
// change together.
Object* const* BumpMap::References(Object* out[5]) const {
  out[0] = m_bumpTexture.Get();
  out[1] = m_plainState.Get();
  out[2] = m_litState.Get();
  out[3] = m_light.Get();
  out[4] = m_blending.Get();
  return out;
}

bool BumpMap::Register(Stream& stream) {
  if (!Node::Register(stream)) return false;
  if (m_objects.Get()) m_objects.Get()->Register(stream);
  Object* refs[5];
  References(refs);
  for (Object* o : refs)
    if (o) o->Register(stream);
  return true;
}

void BumpMap::Save(Stream& stream) const {
  Node::Save(stream);
  stream.Write(modulated);
  // An empty part still writes an id, which keeps the count at the six that Load reads.
  stream.Write(stream.GetLinkId(m_objects.Get()));
  Object* refs[5];
  References(refs);
  for (Object* o : refs) stream.Write(stream.GetLinkId(o));
}

// One flag byte and six link ids of four bytes: 1 + 6 * 4 = 25.
int BumpMap::GetDiskUsed() const { return Node::GetDiskUsed() + 25; }

// Swaps the size of the Node part for that of the whole class; the heap memory of the scratch
// vectors is not added.
int BumpMap::GetMemoryUsed() const {
  return Node::GetMemoryUsed() - static_cast<int>(sizeof(Node)) + static_cast<int>(sizeof(BumpMap));
}

std::unique_ptr<StringTree> BumpMap::BuildTree() const {
  auto tree = std::make_unique<StringTree>(2, 0, 1, 1);
  tree->SetString(0, StringTree::FormatTitle(BumpMap::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatBool(modulated, "modulated ="));
  tree->SetChild(0, Node::GetStringTree(false));
  int i = 1;
  if (m_objects.Get()) tree->SetChild(i++, m_objects.Get()->GetStringTree(false));
  Object* refs[5];
  References(refs);
  for (Object* o : refs)
    if (o) tree->SetChild(i++, o->GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> BumpMap::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const BumpMap&>(o).BuildTree(); }, BumpMap::TYPE);
  return BuildTree();
}

Object* BumpMap::GetObjectByName(const char* name) {
  if (Object* found = Node::GetObjectByName(name)) return found;
  Object* refs[5];
  References(refs);
  for (Object* o : refs)
    if (o)
      if (Object* found = o->GetObjectByName(name)) return found;
  return nullptr;
}

void BumpMap::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Node::GetAllObjectsByName(name, objects);
  Object* refs[5];
  References(refs);
  for (Object* o : refs)
    if (o) o->GetAllObjectsByName(name, objects);
}

void BumpMap::GetCountedLinks(std::vector<Object*>& links) const {
  Node::GetCountedLinks(links);
  if (m_objects.Get()) links.push_back(m_objects.Get());
  Object* refs[5];
  References(refs);
  for (Object* o : refs)
    if (o) links.push_back(o);
}
