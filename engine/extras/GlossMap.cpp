/*
 * Hands a subtree, a texture state and a blending state to the renderer as one gloss draw. The
 * subtree is held through HiddenPart rather than attached as a child, so its cull flag is lifted
 * just for this node's draw and its bound is copied up instead of merged. The constructor builds
 * both states itself, while a loaded node gets them from Link, which resolves the ids in the order
 * Load read them.
 */
#include "engine/extras/GlossMap.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Renderer.hpp"

ENGINE_IMPLEMENT_CLASS(GlossMap, Node)

namespace {

// Gives null for a part from which the holder can be reached, so that a node never holds something
// that leads back to itself.
template <class T>
T* Refuse(T* part, const Object* holder) {
  return part && !Object::Reaches(part, holder) ? part : nullptr;
}

bool IsUnit(int32_t unit) { return unit >= 0 && unit < TextureState::MAX_TEXTURES; }

}  // namespace

GlossMap::GlossMap() : Node(1, 1) {}

GlossMap::GlossMap(Spatial* objects, Texture* glossTexture, int32_t textureUnit) : Node(1, 1), m_unit(textureUnit) {
  m_objects.Take(Refuse(objects, this));
  m_textureState = new TextureState;
  if (IsUnit(textureUnit)) m_textureState->SetTexture(textureUnit, glossTexture);
  m_blending = new BlendingState;
  m_blending->enabled = true;
  // The second pass yields source + destination × source alpha. With 0.8 already in the frame, a
  // gloss alpha of 0.25 and a source of 0.3, the result is 0.3 + 0.2 = 0.5, so a low alpha dims
  // the specular light drawn before.
  m_blending->source = BlendingState::BF_ONE;
  m_blending->destination = BlendingState::BF_SRC_ALPHA;
  m_blending->sourceAlpha = BlendingState::BF_ONE;
  m_blending->destinationAlpha = BlendingState::BF_SRC_ALPHA;
}

// The objects may outlive this node through other references, so they get back the cull flag they
// had before it took them.
GlossMap::~GlossMap() { m_objects.Release(); }

void GlossMap::Draw(Renderer& renderer) {
  // Puts back the flag the objects came with, so objects that were culled before this node took
  // them are still skipped by DrawIfVisible. Both branches must go on to the Hide call at the end,
  // or the ordinary traversal would draw the objects a second time.
  m_objects.Restore();
  if (!IsUnit(m_unit)) {
    // No unit to carry the gloss texture: the objects as they are.
    if (m_objects.Get()) m_objects.Get()->DrawIfVisible(renderer);
  } else {
    GlossMapDraw draw;
    draw.objects = m_objects.Get();
    draw.blending = m_blending;
    draw.texture = m_textureState;
    draw.unit = m_unit;
    renderer.DrawGlossMap(draw);
  }
  m_objects.Hide();
}

void GlossMap::ComputeWorldBound() {
  // Takes the bound as it is, without computing it, so the objects must be up to date by then;
  // with no objects the old bound stays.
  if (m_objects.Get()) nodeBound = m_objects.Get()->nodeBound;
}

void GlossMap::Load(Stream& stream, LinkRecord& record) {
  Node::Load(stream, record);
  stream.Read(m_unit);
  for (int i = 0; i < 3; ++i) stream.ReadLinkId(record);
}

void GlossMap::Link(Stream& stream, LinkRecord& record) {
  Node::Link(stream, record);
  // The objects' id comes first in the record, so it is resolved first even though the part is
  // taken last.
  Spatial* objects = stream.ResolveLink<Spatial>(record);
  m_textureState = Refuse(stream.ResolveLink<TextureState>(record), this);
  m_blending = Refuse(stream.ResolveLink<BlendingState>(record), this);
  m_objects.Take(Refuse(objects, this));
}

bool GlossMap::Register(Stream& stream) {
  if (!Node::Register(stream)) return false;
  if (m_objects.Get()) m_objects.Get()->Register(stream);
  if (m_textureState) m_textureState->Register(stream);
  if (m_blending) m_blending->Register(stream);
  return true;
}

void GlossMap::Save(Stream& stream) const {
  Node::Save(stream);
  stream.Write(m_unit);
  stream.Write(stream.GetLinkId(m_objects.Get()));
  stream.Write(stream.GetLinkId(m_textureState));
  stream.Write(stream.GetLinkId(m_blending));
}

// The unit and three link ids, 4 bytes each.
int GlossMap::GetDiskUsed() const { return Node::GetDiskUsed() + 16; }

int GlossMap::GetMemoryUsed() const {
  return Node::GetMemoryUsed() - static_cast<int>(sizeof(Node)) + static_cast<int>(sizeof(GlossMap));
}

std::unique_ptr<StringTree> GlossMap::BuildTree() const {
  auto tree = std::make_unique<StringTree>(2, 0, 1, 1);
  tree->SetString(0, StringTree::FormatTitle(GlossMap::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(m_unit, "texture unit ="));
  tree->SetChild(0, Node::GetStringTree(false));
  // Absent parts leave no gap: without a texture state, the blending state follows the objects as
  // child 2.
  int i = 1;
  if (m_objects.Get()) tree->SetChild(i++, m_objects.Get()->GetStringTree(false));
  if (m_textureState) tree->SetChild(i++, m_textureState->GetStringTree(false));
  if (m_blending) tree->SetChild(i++, m_blending->GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> GlossMap::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const GlossMap&>(o).BuildTree(); }, GlossMap::TYPE);
  return BuildTree();
}

Object* GlossMap::GetObjectByName(const char* name) {
  // Node's part is searched first, so a match there wins over a state of the same name.
  if (Object* found = Node::GetObjectByName(name)) return found;
  if (m_textureState)
    if (Object* found = m_textureState->GetObjectByName(name)) return found;
  return m_blending ? m_blending->GetObjectByName(name) : nullptr;
}

void GlossMap::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Node::GetAllObjectsByName(name, objects);
  if (m_textureState) m_textureState->GetAllObjectsByName(name, objects);
  if (m_blending) m_blending->GetAllObjectsByName(name, objects);
}

void GlossMap::GetCountedLinks(std::vector<Object*>& links) const {
  Node::GetCountedLinks(links);
  if (m_objects.Get()) links.push_back(m_objects.Get());
  if (m_textureState) links.push_back(m_textureState.Get());
  if (m_blending) links.push_back(m_blending.Get());
}
