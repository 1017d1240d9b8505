/*
 * Implements the sample classes whose objects the tests save, load and count. Loading takes two
 * steps: Load reads the values and puts link ids into the record, and Link later takes them out in
 * the same order and turns them into pointers. Saving mirrors this, with Register visiting the
 * graph first so that link ids exist when Save asks for them. The constructors and destructors
 * written out here keep the live count that the tests compare.
 */
#include "SampleClasses.hpp"

#include "engine/core/StringTree.hpp"

int g_liveSamples = 0;

ENGINE_IMPLEMENT_CLASS(SampleNode, Object)
ENGINE_IMPLEMENT_CLASS(SampleController, Controller)
ENGINE_IMPLEMENT_CLASS(SampleOstiController, OstiController)
ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(SampleEffect, Object)
ENGINE_IMPLEMENT_CLASS(SampleTimedController, Controller)

// ---- SampleNode: Object part, float value, int32 child count, child link ids ----

SampleNode::SampleNode() { ++g_liveSamples; }
SampleNode::~SampleNode() { --g_liveSamples; }

void SampleNode::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  // Kept so that a test can tell which version was in force during the load, not just after it.
  m_versionSeenByLoad = stream.GetVersion().Value();
  stream.Read(m_value);
  int32_t count = 0;
  stream.Read(count);
  // The count comes from the image and is not trusted: unless that many ids of 4 bytes each are
  // left, nothing is resized. A negative count must stop here too, since the cast to size_t below
  // would make it huge.
  if (!stream.CanRead(count, 4)) return;
  for (int32_t i = 0; i < count; ++i) stream.ReadLinkId(record);
  m_children.resize(static_cast<size_t>(count));
}

void SampleNode::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  for (auto& child : m_children) {
    Object* linked = stream.ResolveLink<Object>(record);
    // A link to an object that already leads back to this node would close a cycle of counted
    // references, which would never be released. It becomes null, but the slot stays, so the child
    // count is unchanged.
    child = Reaches(linked, this) ? nullptr : linked;
  }
}

void SampleNode::GetCountedLinks(std::vector<Object*>& links) const {
  Object::GetCountedLinks(links);
  for (const auto& child : m_children)
    if (child) links.push_back(child);
}

bool SampleNode::Register(Stream& stream) {
  // False from the base ends the visit, so a child shared by two parents is walked once.
  if (!Object::Register(stream)) return false;
  for (auto& child : m_children)
    if (child) child->Register(stream);
  return true;
}

void SampleNode::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(m_value);
  stream.Write(static_cast<int32_t>(m_children.size()));
  for (const auto& child : m_children) stream.Write(stream.GetLinkId(child));
}

// Null children count as well, because Save writes an id for them. With 3 children this adds 4 + 4
// + 12 = 20 bytes to the Object part.
int SampleNode::GetDiskUsed() const { return Object::GetDiskUsed() + 4 + 4 + 4 * GetChildCount(); }

int SampleNode::GetMemoryUsed() const {
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(SampleNode));
}

std::unique_ptr<StringTree> SampleNode::GetStringTree(bool expand) const {
  // The short form stores a function that builds the full tree on demand. The qualified call
  // inside it bypasses virtual dispatch, so a derived class gets just the SampleNode part.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const SampleNode&>(o).SampleNode::GetStringTree(true); },
        SampleNode::TYPE);
  auto tree = std::make_unique<StringTree>(2, 0, 1, 1);
  tree->SetString(0, StringTree::FormatTitle(SampleNode::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatFloat(m_value, "value ="));
  tree->SetChild(0, Object::GetStringTree(false));
  // Slot 0 holds the Object part, so child i goes into slot i + 1; a null child leaves its slot
  // unset.
  for (int i = 0; i < GetChildCount(); ++i)
    if (m_children[i]) tree->SetChild(i + 1, m_children[i]->GetStringTree(false));
  return tree;
}

// ---- SampleController: Object part, target and next link ids ----

SampleController::SampleController() { ++g_liveSamples; }
SampleController::~SampleController() { --g_liveSamples; }

void SampleController::Load(Stream& stream, LinkRecord& record) {
  // Calls Object and not Controller, so the record holds two link ids and none of the base
  // controller's values. Link, Register, Save and GetDiskUsed skip Controller in the same way and
  // must change together.
  Object::Load(stream, record);
  stream.ReadLinkId(record);  // target
  stream.ReadLinkId(record);  // next
}

void SampleController::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  m_target = stream.ResolveLink<Object>(record);
  Controller* next = stream.ResolveLink<Controller>(record);
  // As with child links, a next controller that leads back to this one is dropped.
  m_next = next && !Reaches(next, this) ? next : nullptr;
}

bool SampleController::Register(Stream& stream) {
  if (!Object::Register(stream)) return false;
  if (m_target) m_target->Register(stream);
  if (m_next) m_next->Register(stream);
  return true;
}

void SampleController::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(stream.GetLinkId(m_target));
  stream.Write(stream.GetLinkId(m_next));
}

int SampleController::GetDiskUsed() const { return Object::GetDiskUsed() + 8; }

// ---- SampleTimedController ----

SampleTimedController::SampleTimedController() { ++g_liveSamples; }
SampleTimedController::~SampleTimedController() { --g_liveSamples; }

bool SampleTimedController::Update(float time) {
  // An inactive controller leaves both the recorded time and the update count as they were.
  if (!m_active) return false;
  m_lastControlTime = MapToControlTime(time);
  ++m_updates;
  return true;
}
