/*
 * Gives effects their links to an owning spatial and to the next effect, together with the
 * streaming and searching that follow those links. Loading takes two steps: Load reads the link
 * ids, and Link later turns them into pointers in the same order. The next effect is held by a
 * smart pointer and the owner by a plain one, so the two are treated differently when links are
 * counted or checked.
 */
#include "engine/scene/EffectState.hpp"

#include "engine/core/Controller.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Spatial.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(EffectState, Object)

EffectState::EffectState() = default;
EffectState::~EffectState() = default;

void EffectState::SetOwner(Spatial* owner) { m_owner = owner; }

bool EffectState::Update(float time) {
  for (Controller* c = GetFirstController(); c; c = c->GetNext()) c->Update(time);
  return true;
}

bool EffectState::Initialize() { return true; }
bool EffectState::Draw() { return true; }

void EffectState::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  stream.ReadLinkId(record);  // owner
  stream.ReadLinkId(record);  // next
}

void EffectState::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  m_owner = stream.ResolveLink<Spatial>(record);
  EffectState* next = stream.ResolveLink<EffectState>(record);
  // A link that would close a ring is dropped: if A already leads to B, then B naming A as its
  // next gets null. Walks along the chain depend on reaching an end.
  m_next = next && !Reaches(next, this) ? next : nullptr;
}

bool EffectState::Register(Stream& stream) {
  // When Object refuses the registration, the links are not followed, so the walk goes no further
  // from this effect.
  if (!Object::Register(stream)) return false;
  if (m_owner) m_owner->Register(stream);
  if (m_next) m_next->Register(stream);
  return true;
}

void EffectState::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(stream.GetLinkId(m_owner));
  stream.Write(stream.GetLinkId(m_next));
}

std::unique_ptr<StringTree> EffectState::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const EffectState&>(o).EffectState::GetStringTree(true); },
        EffectState::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(EffectState::TYPE, GetName()));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}

int EffectState::GetMemoryUsed() const {
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(EffectState));
}

int EffectState::GetDiskUsed() const { return Object::GetDiskUsed() + 8; }

Object* EffectState::GetObjectByName(const char* name) {
  // This effect comes first, then the owner, then the rest of the chain; the first match wins.
  if (Object* found = Object::GetObjectByName(name)) return found;
  if (m_owner)
    if (Object* found = m_owner->GetObjectByName(name)) return found;
  return m_next ? m_next->GetObjectByName(name) : nullptr;
}

void EffectState::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Object::GetAllObjectsByName(name, objects);
  if (m_owner) m_owner->GetAllObjectsByName(name, objects);
  if (m_next) m_next->GetAllObjectsByName(name, objects);
}

void EffectState::GetCountedLinks(std::vector<Object*>& links) const {
  Object::GetCountedLinks(links);
  // The owner is left out since this object holds no reference on it.
  if (m_next) links.push_back(m_next);
}

void EffectState::CheckBackPointers() {
  if (m_owner && !m_owner->HoldsEffectState(this)) m_owner = nullptr;
}
