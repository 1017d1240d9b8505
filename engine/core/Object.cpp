/*
 * Provides what engine objects share: reference-counted lifetime, names, IDs, parameters, a list
 * of controllers and the stream passes. Loading has two steps: Load reads the fields and notes
 * link IDs in a LinkRecord, then Link turns them into pointers. Register and Save walk and write
 * the same data for output. GetCountedLinks reports an object's outgoing links, and Reaches and
 * LongestLinkPath search the graph through it. Controllers form a singly linked list from
 * m_firstController, each pointing back through its target, and attaching and detaching must keep
 * both directions in step.
 */
#include "engine/core/Object.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/core/Controller.hpp"
#include "engine/core/OstiController.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

// Constant initialization makes the record ready before any dynamic initializer runs, such as the
// registration below.
constinit const TypeRecord Object::TYPE("Object", nullptr);

bool Object::RegisterStreamFactory() {
  FactoryMap::Register("QelObject", FactoryEntry{&Object::StreamFactory, &Object::CreateEmpty});
  return true;
}

Object* Object::StreamFactory(Stream&) { return nullptr; }
Object* Object::CreateEmpty() { return nullptr; }

namespace {

[[maybe_unused]] const bool g_registeredObject = Object::RegisterStreamFactory();

// IDs of new objects: a process-wide counter that skips 0. (The address of the object does
// not fit 32 bits here, and truncated addresses could collide.)
int32_t NextObjectID() {
  // Unsigned, so that the step past 0xFFFFFFFF wraps to 0 by definition and is moved on to 1. IDs
  // above 0x7FFFFFFF come out negative as int32_t.
  static constinit uint32_t s_last = 0;
  if (++s_last == 0) ++s_last;
  return static_cast<int32_t>(s_last);
}

}  // namespace

Object::Object() : m_id(NextObjectID()) {}

Object::~Object() {
  // Controllers that live on elsewhere must not keep pointing here.
  for (Controller* c = m_firstController; c; c = c->GetNext())
    if (c->GetTarget() == this) c->SetTarget(nullptr);
}

bool Object::HoldsController(const Controller* controller) const {
  for (const Controller* c = m_firstController; c; c = c->GetNext())
    if (c == controller) return true;
  return false;
}

namespace {

// Objects released to 0 while a destruction runs on this thread, and whether one runs.
thread_local std::vector<Object*> t_pendingDeletes;
thread_local bool t_deleting = false;

}  // namespace

void Object::DecrementReferences() {
  if (--m_references != 0 || m_pendingDelete) return;
  if (t_deleting) {
    // A destructor that briefly holds a queued object again must not queue it twice.
    m_pendingDelete = true;
    t_pendingDeletes.push_back(this);
    return;
  }
  // While this flag is set, objects whose count drops to 0 on this thread are queued instead of
  // deleted. If A's destructor releases B, and B's releases C, B waits until A is gone and C until
  // B is gone. Long chains are thus torn down by the loop, not by nested destructors that could
  // exhaust the stack.
  t_deleting = true;
  delete this;
  while (!t_pendingDeletes.empty()) {
    // The entry is taken off before the delete because the destructor may append to the same
    // vector.
    Object* next = t_pendingDeletes.back();
    t_pendingDeletes.pop_back();
    delete next;
  }
  t_deleting = false;
}

void Object::SetName(const char* name) {
  // Null removes the name, whereas an empty string is stored as a name of length 0.
  if (name == nullptr) {
    m_name.reset();
    return;
  }
  size_t n = std::strlen(name);
  m_name = std::make_unique<char[]>(n + 1);
  std::memcpy(m_name.get(), name, n + 1);
}

// ---- stream passes ----

Object* Object::LoadNewObject(Stream& stream, Object* object) {
  object->Load(stream, stream.CreateLinkRecord(object));
  return object;
}

// The reads must keep the order of the writes in Save. The type name that Save puts first is not
// read here, so the stream must already stand behind it. The stored ID replaces the one given by
// the constructor.
void Object::Load(Stream& stream, LinkRecord& record) {
  int32_t linkID = 0;
  stream.Read(linkID);
  stream.AddLinkEntry(linkID, record);
  m_name = stream.ReadString();
  stream.Read(m_flag);
  stream.Read(m_id);
  stream.ReadLinkId(record);
}

void Object::Link(Stream& stream, LinkRecord& record) {
  Controller* controller = stream.ResolveLink<Controller>(record);
  // A controller from which this object can already be reached would close a ring of counted
  // references, whose counts could never fall to 0. The link is dropped instead.
  if (controller && Reaches(controller, this)) controller = nullptr;
  m_firstController = controller;
}

bool Object::Register(Stream& stream) {
  // A false answer from the stream ends the walk here, and the controllers are not visited.
  if (!stream.AppendRegistered(this)) return false;
  if (m_firstController) m_firstController->Register(stream);
  return true;
}

void Object::Save(Stream& stream) const {
  stream.WriteString(GetTypeRecord().GetName());
  stream.Write(stream.GetLinkId(this));
  stream.WriteString(m_name.get());
  stream.Write(m_flag);
  stream.Write(m_id);
  stream.Write(stream.GetLinkId(m_firstController));
}

// Only the head of the controller list is added. A counted link that is not reported here is
// invisible to Reaches and LongestLinkPath.
void Object::GetCountedLinks(std::vector<Object*>& links) const {
  if (m_firstController) links.push_back(m_firstController);
}

bool Object::Reaches(const Object* from, const Object* to) {
  if (from == nullptr || to == nullptr) return false;
  std::vector<Object*> pending;
  std::vector<Object*> links;
  // Each object enters pending at most once, so shared objects are expanded once and cycles end.
  // The start counts as reached: Reaches(a, a) is true without any link.
  std::unordered_set<const Object*> seen{from};
  const Object* at = from;
  for (;;) {
    if (at == to) return true;
    links.clear();
    at->GetCountedLinks(links);
    for (Object* link : links)
      if (link && seen.insert(link).second) pending.push_back(link);
    if (pending.empty()) return false;
    at = pending.back();
    pending.pop_back();
  }
}

// The length counts objects, not links: for A to B to C plus a direct A to C, C gets 1, B 2 and A
// 3. No starts give 0, and limit + 1 stands for both a path that is too long and a cycle.
int Object::LongestLinkPath(const std::vector<Object*>& starts, int limit) {
  // Depth-first with an explicit stack; each object's path length is computed once, after
  // all of its links. An object met again while still open closes a cycle.
  constexpr int OPEN = -1;
  std::unordered_map<const Object*, int> length;
  struct Frame {
    const Object* object;
    std::vector<Object*> links;
    size_t next = 0;
    int longest = 0;
  };
  std::vector<Frame> stack;
  int longest = 0;
  for (Object* start : starts) {
    if (start == nullptr || length.count(start)) continue;
    length[start] = OPEN;
    stack.push_back(Frame{start, {}});
    start->GetCountedLinks(stack.back().links);
    while (!stack.empty()) {
      // The open frames form one path, so their number alone can already exceed the limit.
      // Stopping here also bounds the stack.
      if (static_cast<int>(stack.size()) > limit) return limit + 1;
      Frame& top = stack.back();
      if (top.next < top.links.size()) {
        Object* link = top.links[top.next++];
        if (link == nullptr) continue;
        auto it = length.find(link);
        if (it != length.end()) {
          if (it->second == OPEN) return limit + 1;
          top.longest = std::max(top.longest, it->second);
          continue;
        }
        length[link] = OPEN;
        Frame frame{link, {}};
        // The links are collected in a local frame because push_back may move the vector's
        // elements; top must not be used after it.
        link->GetCountedLinks(frame.links);
        stack.push_back(std::move(frame));
        continue;
      }
      int done = top.longest + 1;
      length[top.object] = done;
      stack.pop_back();
      if (!stack.empty()) stack.back().longest = std::max(stack.back().longest, done);
      longest = std::max(longest, done);
      // Stored lengths can exceed the limit while the stack is short. With limit 2 and C to D
      // finished earlier as 2, a later start A linking to C has one open frame but length 3.
      if (longest > limit) return limit + 1;
    }
  }
  return longest;
}

// ---- sizes and inspection ----

int Object::GetMemoryUsed() const {
  int size = static_cast<int>(sizeof(Object));
  if (m_name) size += static_cast<int>(std::strlen(m_name.get())) + 1;
  return size;
}

int Object::GetDiskUsed() const {
  int size = 21 + GetTypeRecord().GetNameLength();
  if (m_name) size += static_cast<int>(std::strlen(m_name.get()));
  return size;
}

std::unique_ptr<StringTree> Object::GetStringTree(bool expand) const {
  // The unexpanded form is a node carrying a function to build the contents later. The qualified
  // call in it selects Object's own version, not an override.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return o.Object::GetStringTree(true); }, Object::TYPE);

  auto tree = std::make_unique<StringTree>(4, 0, m_firstController ? 1 : 0, 0);
  tree->SetString(0, StringTree::FormatTitle(Object::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatPointer(this, "this ="));
  // The ID passes through uint32_t before widening, so a negative one is not sign-extended: -1
  // shows as FFFFFFFF on 64-bit platforms too.
  tree->SetString(2, StringTree::FormatPointer(
                         reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(m_id))),
                         "ID   ="));
  tree->SetString(3, StringTree::FormatUInt(static_cast<uint32_t>(m_references), "refs ="));
  if (m_firstController) {
    auto controllers = std::make_unique<StringTree>(1, 0, 0, 0);
    controllers->SetString(0, StringTree::FormatText("Controllers"));
    int i = 0;
    for (Controller* c = m_firstController; c; c = c->GetNext())
      controllers->SetChild(i++, c->GetStringTree(false));
    tree->SetChild(0, std::move(controllers));
  }
  return tree;
}

// ---- parameters ----

bool Object::AddParam(int32_t id, void* field) { return AddParam(id, field, ParamType::Untyped); }

bool Object::AddParam(int32_t id, void* field, ParamType type) {
  // emplace leaves an existing entry alone, so a second registration of an ID returns false and
  // the first field stays. Only the pointer is stored; the field must outlive its entry.
  return m_params.emplace(id, ParamField{field, type}).second;
}

int Object::RemoveParam(int32_t id) { return static_cast<int>(m_params.erase(id)); }

void* Object::GetParam(int32_t id) const {
  auto it = m_params.find(id);
  return it == m_params.end() ? nullptr : it->second.field;
}

void* Object::GetParam(int32_t id, ParamType type) const {
  auto it = m_params.find(id);
  // Asking for Untyped yields null even for an untyped entry; such a field is available only
  // through the overload without a type.
  return it == m_params.end() || type == ParamType::Untyped || it->second.type != type ? nullptr
                                                                                       : it->second.field;
}

ParamType Object::GetParamType(int32_t id) const {
  auto it = m_params.find(id);
  // Untyped is the answer both for an unknown ID and for a parameter registered without a type.
  return it == m_params.end() ? ParamType::Untyped : it->second.type;
}

int Object::GetParamSize(ParamType type) {
  switch (type) {
    case ParamType::Bool: return 1;
    case ParamType::Int32:
    case ParamType::Float: return 4;
    case ParamType::Vector2: return 8;
    case ParamType::Vector3:
    case ParamType::ColorRGB: return 12;
    case ParamType::Quaternion: return 16;
    case ParamType::Untyped: break;
  }
  return 0;
}

int Object::SaveDocumentData(ChunkWriterC&) { return 0; }
int Object::LoadDocumentData(ChunkReaderC&) { return 0; }
int Object::BindFileHandles(PlayerContext*) { return 0; }
void Object::CollectFileHandles(std::vector<FileHandleC*>&) {}
int Object::PublishParams(PlayerContext*) { return 0; }

// ---- names ----

Object* Object::GetObjectByName(const char* name) {
  return name && m_name && std::strcmp(name, m_name.get()) == 0 ? this : nullptr;
}

void Object::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  // Matches are appended; what the caller already has in the vector stays.
  if (GetObjectByName(name)) objects.push_back(this);
}

Object* Object::Clone() { return nullptr; }
void Object::SetBufferUsage() {}
void Object::OnLoaded() {}
void Object::CheckBackPointers() {}

// ---- controllers ----

bool Object::AttachController(Controller* controller) {
  // A controller that has a target is refused, including one already attached here. Appending it
  // again would link the list's tail back into the list and make every walk endless.
  if (controller == nullptr || controller->GetTarget() != nullptr) return false;
  if (!m_firstController) {
    m_firstController = controller;
  } else {
    Controller* last = m_firstController;
    while (last->GetNext()) last = last->GetNext();
    last->SetNext(controller);
  }
  controller->SetTarget(this);
  return true;
}

bool Object::DetachController(Controller* controller) {
  if (controller == nullptr || !m_firstController) return false;
  Controller* previous = nullptr;
  Controller* at = m_firstController;
  while (at && at != controller) {
    previous = at;
    at = at->GetNext();
  }
  if (at == nullptr) return false;

  controller->SetTarget(nullptr);
  // Unlinking can drop the list's reference, possibly the last one. This extra reference keeps the
  // controller alive until its next pointer is cleared; a caller who needs it after the return
  // must hold one too.
  SmartPointer<Controller> keep(controller);
  if (previous)
    previous->SetNext(controller->GetNext());
  else
    m_firstController = controller->GetNext();
  controller->SetNext(nullptr);
  return true;
}

OstiController* Object::FindOstiController(int32_t paramID) const {
  for (Controller* c = m_firstController; c; c = c->GetNext()) {
    // The type test is what makes the static_cast valid. With several matches for paramID, the one
    // nearest the head of the list wins.
    if (c->IsDerivedFrom(OstiController::TYPE)) {
      auto* osti = static_cast<OstiController*>(c);
      if (osti->GetParamID() == paramID) return osti;
    }
  }
  return nullptr;
}
