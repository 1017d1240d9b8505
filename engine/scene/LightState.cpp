/*
 * Keeps lights in eight slots that may have gaps, and merges the light states of a stack row into
 * a new one. Identity is the object ID throughout: AttachLight refuses an ID already held, and
 * SelectFromStack relies on that to form a union. Loading takes two passes, Load collecting a link
 * id for each slot and Link turning them into pointers in the same order. The name searches, tree
 * and counted links skip empty slots.
 */
#include "engine/scene/LightState.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(LightState, RenderState)

namespace {
// Declared ahead of g_defaultInstalled because initialisers in one file run in order, and
// InstallDefaultState needs this pointer already constructed.
SmartPointer<RenderState> g_default;
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new LightState);
}  // namespace

LightState::LightState() = default;
LightState::~LightState() = default;

RenderState* LightState::SelectFromStack(int depth, RenderState* const* row) const {
  auto* combined = new LightState;
  // A depth past the row is clamped to its last entry; a negative one skips the loop and yields an
  // empty state.
  if (depth >= RenderStateStack::ROW_SIZE) depth = RenderStateStack::ROW_SIZE - 1;
  for (int entry = 0; entry <= depth; ++entry) {
    const RenderState* state = row[entry];
    if (state == nullptr || !state->IsDerivedFrom(LightState::TYPE)) continue;
    const auto* lights = static_cast<const LightState*>(state);
    for (const SmartPointer<Light>& light : lights->m_lights)
      if (light) combined->AttachLight(light);
  }
  return combined;
}

void LightState::UpdateControllers(float time) {
  RenderState::UpdateControllers(time);
  for (SmartPointer<Light>& light : m_lights)
    if (light) light->UpdateControllers(time);
}

int LightState::AttachLight(Light* light) {
  if (light == nullptr) return MAX_LIGHTS;
  // All slots are checked before one is filled, because detaching leaves gaps: with slot 0 empty
  // and B in slot 1, attaching B again must be refused, not put into slot 0.
  for (const SmartPointer<Light>& held : m_lights)
    if (held && held->GetID() == light->GetID()) return MAX_LIGHTS;
  for (int i = 0; i < MAX_LIGHTS; ++i) {
    if (!m_lights[i]) {
      m_lights[i] = light;
      return i;
    }
  }
  return MAX_LIGHTS;
}

int LightState::DetachLight(Light* light) {
  if (light == nullptr) return MAX_LIGHTS;
  for (int i = 0; i < MAX_LIGHTS; ++i) {
    if (m_lights[i] && m_lights[i]->GetID() == light->GetID()) {
      m_lights[i] = nullptr;
      return i;
    }
  }
  return MAX_LIGHTS;
}

// An index out of range and an empty slot both give null.
Light* LightState::GetLight(int index) const { return index >= 0 && index < MAX_LIGHTS ? m_lights[index].Get() : nullptr; }

int LightState::GetLightCount() const {
  int count = 0;
  for (const SmartPointer<Light>& light : m_lights) count += light ? 1 : 0;
  return count;
}

SmartPointer<Light> LightState::RemoveLight(int index) {
  if (index < 0 || index >= MAX_LIGHTS) return nullptr;
  // This copy holds a reference, so the light outlives the clearing of its slot and passes to the
  // caller.
  SmartPointer<Light> light = m_lights[index];
  m_lights[index] = nullptr;
  return light;
}

void LightState::RemoveAllLights() {
  for (SmartPointer<Light>& light : m_lights) light = nullptr;
}

// ---- stream ----

void LightState::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  for (int i = 0; i < MAX_LIGHTS; ++i) stream.ReadLinkId(record);
}

void LightState::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  // Must take the ids in the slot order in which Load read them, one for each slot including empty
  // ones, so that gaps survive a round trip.
  for (SmartPointer<Light>& light : m_lights) light = stream.ResolveLink<Light>(record);
}

bool LightState::Register(Stream& stream) {
  // False means that the state was already entered; stopping here keeps its lights from being
  // walked again.
  if (!Object::Register(stream)) return false;
  for (const SmartPointer<Light>& light : m_lights)
    if (light) light->Register(stream);
  return true;
}

void LightState::Save(Stream& stream) const {
  Object::Save(stream);
  for (const SmartPointer<Light>& light : m_lights) stream.Write(stream.GetLinkId(light));
}

int LightState::GetMemoryUsed() const {
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) + static_cast<int>(sizeof(LightState));
}

int LightState::GetDiskUsed() const { return Object::GetDiskUsed() + 4 * MAX_LIGHTS; }

std::unique_ptr<StringTree> LightState::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const LightState&>(o).LightState::GetStringTree(true); },
        LightState::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 1);
  tree->SetString(0, StringTree::FormatTitle(LightState::TYPE, GetName()));
  tree->SetChild(0, RenderState::GetStringTree(false));
  // Child 0 is the RenderState part and lights follow without gaps, so a child number is not a
  // slot number: lights in slots 0 and 3 become children 1 and 2.
  int child = 1;
  for (const SmartPointer<Light>& light : m_lights)
    if (light) tree->SetChild(child++, light->GetStringTree(false));
  return tree;
}

Object* LightState::GetObjectByName(const char* name) {
  // The state itself is tried before its lights, which are searched in slot order; the first match
  // wins.
  if (Object* found = Object::GetObjectByName(name)) return found;
  for (SmartPointer<Light>& light : m_lights)
    if (light)
      if (Object* found = light->GetObjectByName(name)) return found;
  return nullptr;
}

void LightState::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Object::GetAllObjectsByName(name, objects);
  for (SmartPointer<Light>& light : m_lights)
    if (light) light->GetAllObjectsByName(name, objects);
}

void LightState::GetCountedLinks(std::vector<Object*>& links) const {
  Object::GetCountedLinks(links);
  for (const SmartPointer<Light>& light : m_lights)
    if (light) links.push_back(light.Get());
}
