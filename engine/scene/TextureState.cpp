/*
 * Keeps up to four textures in fixed slots and carries updates, streaming, registration and name
 * searches to those that are set. Slots may be empty and may repeat a texture, so the loops test
 * for null but do not filter duplicates. Load collects one link id per slot and Link resolves them
 * in the same order, which is what puts each texture back into its own unit. A default state is
 * also installed while the program's static objects are being set up.
 */
#include "engine/scene/TextureState.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(TextureState, RenderState)

namespace {
SmartPointer<RenderState> g_default;
// Objects in one source file are initialised from top to bottom, so g_default must stay above this
// line: it has to be constructed before the installer receives it.
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new TextureState);
}  // namespace

TextureState::TextureState() = default;
TextureState::~TextureState() = default;

void TextureState::UpdateControllers(float time) {
  RenderState::UpdateControllers(time);
  // A texture held in two slots is updated twice in one call.
  for (SmartPointer<Texture>& texture : m_textures)
    if (texture) texture->UpdateControllers(time);
}

void TextureState::SetTexture(int index, Texture* texture) {
  if (index >= 0 && index < MAX_TEXTURES) m_textures[index] = texture;
}

Texture* TextureState::GetTexture(int index) const {
  return index >= 0 && index < MAX_TEXTURES ? m_textures[index].Get() : nullptr;
}

int TextureState::GetTextureCount() const {
  int count = 0;
  // Counts filled slots, not the highest one in use: textures in slots 0 and 3 give 2, so the
  // result is no upper bound for a slot loop.
  for (const SmartPointer<Texture>& texture : m_textures) count += texture ? 1 : 0;
  return count;
}

SmartPointer<Texture> TextureState::RemoveTexture(int index) {
  if (index < 0 || index >= MAX_TEXTURES) return nullptr;
  // The local reference keeps the texture alive while the slot is cleared, and the caller receives
  // it. An empty slot or an index out of range gives null.
  SmartPointer<Texture> texture = m_textures[index];
  m_textures[index] = nullptr;
  return texture;
}

void TextureState::RemoveAllTextures() {
  for (SmartPointer<Texture>& texture : m_textures) texture = nullptr;
}

// ---- stream ----

void TextureState::Load(Stream& stream, LinkRecord& record) {
  // Goes straight to Object, as Link, Register and Save do, because the slot ids directly follow
  // the Object part. Switching one of them to RenderState alone could break their agreement.
  Object::Load(stream, record);
  for (int i = 0; i < MAX_TEXTURES; ++i) stream.ReadLinkId(record);
}

void TextureState::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  // An empty slot must use up its id too, or the textures after it would slip into lower units.
  for (SmartPointer<Texture>& texture : m_textures) texture = stream.ResolveLink<Texture>(record);
}

bool TextureState::Register(Stream& stream) {
  if (!Object::Register(stream)) return false;
  for (const SmartPointer<Texture>& texture : m_textures)
    if (texture) texture->Register(stream);
  return true;
}

void TextureState::Save(Stream& stream) const {
  Object::Save(stream);
  for (const SmartPointer<Texture>& texture : m_textures) stream.Write(stream.GetLinkId(texture));
}

int TextureState::GetMemoryUsed() const {
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) + static_cast<int>(sizeof(TextureState));
}

// Starts from Object, matching Save, and adds 4 * 4 = 16 bytes for the ids.
int TextureState::GetDiskUsed() const { return Object::GetDiskUsed() + 4 * MAX_TEXTURES; }

std::unique_ptr<StringTree> TextureState::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const TextureState&>(o).TextureState::GetStringTree(true); },
        TextureState::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 1);
  tree->SetString(0, StringTree::FormatTitle(TextureState::TYPE, GetName()));
  tree->SetChild(0, RenderState::GetStringTree(false));
  // Textures are packed behind the base part: those in units 0 and 3 become children 1 and 2, so a
  // child's number does not tell its unit.
  int child = 1;
  for (const SmartPointer<Texture>& texture : m_textures)
    if (texture) tree->SetChild(child++, texture->GetStringTree(false));
  return tree;
}

Object* TextureState::GetObjectByName(const char* name) {
  if (Object* found = Object::GetObjectByName(name)) return found;
  // Slots are searched in ascending order and the first match ends the search.
  for (SmartPointer<Texture>& texture : m_textures)
    if (texture)
      if (Object* found = texture->GetObjectByName(name)) return found;
  return nullptr;
}

void TextureState::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Object::GetAllObjectsByName(name, objects);
  for (SmartPointer<Texture>& texture : m_textures)
    if (texture) texture->GetAllObjectsByName(name, objects);
}

void TextureState::GetCountedLinks(std::vector<Object*>& links) const {
  Object::GetCountedLinks(links);
  // A texture in two slots is listed twice, once for each reference held.
  for (const SmartPointer<Texture>& texture : m_textures)
    if (texture) links.push_back(texture.Get());
}
