/*
 * Keeps an ordered array of child slots and forwards scene passes, name searches and streaming
 * through them, skipping empty slots. Children are stored and removed through PutChildAt and
 * TakeChildAt, which change the slot, the child's parent pointer and the used count together. In
 * an update, transforms run down the tree and bounds are merged on the way back up. Loading takes
 * two steps: Load reads the link ids and makes empty slots, then Link resolves the ids in the same
 * order and stores the children.
 */
#include "engine/scene/Node.hpp"

#include <cstdint>

#include "engine/core/Controller.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/SphereOps.hpp"

ENGINE_IMPLEMENT_CLASS(Node, Spatial)

Node::Node(int quantity, int growBy) : m_growBy(growBy) {
  if (quantity > 0) m_children.resize(static_cast<size_t>(quantity));
}

Node::~Node() {
  // A child may outlive the node through another reference, so its parent pointer is cleared
  // before the node is gone.
  for (int i = 0; i < GetQuantity(); ++i) TakeChildAt(i);
}

// ---- slots ----

bool Node::CanAdopt(const Spatial* child) const {
  if (child == nullptr || child->GetParent() != nullptr) return false;
  // Walking up from this node meets the child if it is the node itself or an ancestor. Storing it
  // would close a loop, and the recursive passes would not end.
  for (const Spatial* s = this; s; s = s->GetParent())
    if (s == child) return false;
  return true;
}

void Node::GrowTo(size_t quantity) {
  if (quantity > m_children.size()) m_children.resize(quantity);
}

int Node::AddChild(Spatial* child) {
  if (child && !CanAdopt(child)) return -1;
  for (int i = 0; i < GetQuantity(); ++i) {
    if (!m_children[i]) {
      PutChildAt(i, child);
      return i;
    }
  }
  int index = GetQuantity();
  // With 3 full slots and a grow by of 2, the child goes to index 3 and the quantity becomes 5. A
  // grow by of zero or less counts as 1, so the slot at the new index exists.
  GrowTo(static_cast<size_t>(index) + static_cast<size_t>(m_growBy > 0 ? m_growBy : 1));
  PutChildAt(index, child);
  return index;
}

int Node::RemoveChild(Spatial* child) {
  if (child == nullptr) return -1;
  for (int i = 0; i < GetQuantity(); ++i) {
    if (m_children[i] == child) {
      TakeChildAt(i);
      return i;
    }
  }
  return -1;
}

SmartPointer<Spatial> Node::PutChildAt(int index, Spatial* child) {
  // A child already in this node has a parent, so it is refused too, even for its own slot; to
  // move it, take it out first.
  if (index < 0 || (child && !CanAdopt(child))) return nullptr;
  if (index >= GetQuantity()) {
    GrowTo(static_cast<size_t>(index) + static_cast<size_t>(m_growBy > 0 ? m_growBy : 1));
    if (child) {
      child->SetParent(this);
      ++m_used;
    }
    m_children[index] = child;
    return nullptr;
  }
  // This reference keeps the old occupant alive while its slot is overwritten, and hands it to the
  // caller.
  SmartPointer<Spatial> previous = m_children[index];
  if (previous) {
    previous->SetParent(nullptr);
    --m_used;
  }
  if (child) {
    child->SetParent(this);
    ++m_used;
  }
  m_children[index] = child;
  return previous;
}

SmartPointer<Spatial> Node::TakeChildAt(int index) {
  if (index < 0 || index >= GetQuantity()) return nullptr;
  SmartPointer<Spatial> child = m_children[index];
  if (child) {
    child->SetParent(nullptr);
    --m_used;
  }
  // The slot stays, empty, so the indices of the other children don't shift.
  m_children[index] = nullptr;
  return child;
}

SmartPointer<Spatial> Node::GetChildAt(int index) const {
  return index >= 0 && index < GetQuantity() ? m_children[index] : nullptr;
}

// ---- passes ----

void Node::RunPreprocessControllers(float time) {
  Spatial::RunPreprocessControllers(time);
  for (auto& child : m_children)
    if (child) child->RunPreprocessControllers(time);
}

void Node::RunPostprocessControllers(float time) {
  Spatial::RunPostprocessControllers(time);
  for (auto& child : m_children)
    if (child) child->RunPostprocessControllers(time);
}

void Node::CollectRayHits(const Vector3& origin, const Vector3& direction, std::vector<RayHit*>& hits) {
  // A ray that misses the merged bound skips the whole subtree, so the hits depend on the bounds
  // being up to date.
  if (!SphereMeetsRay(nodeBound, origin, direction)) return;
  for (auto& child : m_children)
    if (child) child->CollectRayHits(origin, direction, hits);
}

void Node::DrawChildren(Renderer& renderer) {
  for (auto& child : m_children)
    if (child) child->DrawIfVisible(renderer);
}

void Node::Draw(Renderer& renderer) { DrawChildren(renderer); }

// The transform goes first: for a child that is itself a node, it also updates the grandchildren's
// bounds, which the child's own bound then merges.
void Node::UpdateChildren(float time) {
  for (auto& child : m_children) {
    if (!child) continue;
    child->ComputeWorldTransform(time);
    child->ComputeWorldBound();
  }
}

void Node::ComputeWorldTransform(float time) {
  Spatial::ComputeWorldTransform(time);
  UpdateChildren(time);
}

// The first child's bound replaces the old one and later ones are merged in, so nothing of the
// previous update lingers. Without children the bound keeps its former value.
void Node::ComputeWorldBound() {
  bool first = true;
  for (auto& child : m_children) {
    if (!child) continue;
    if (first) {
      nodeBound = child->nodeBound;
      first = false;
    } else {
      SphereMerge(child->nodeBound, nodeBound);
    }
  }
}

void Node::ResolveRenderStates(RenderStateStack& stack) {
  for (auto& child : m_children)
    if (child) child->UpdateRenderStates(&stack);
}

// ---- stream ----

void Node::Load(Stream& stream, LinkRecord& record) {
  Spatial::Load(stream, record);
  stream.Read(m_growBy);
  // The extra integer has to be read past, or the slot count would be taken from the wrong place.
  if (stream.GetVersion().Value() == 100) {
    int32_t usedOfThatVersion = 0;  // written by version 1.00 only; recounted by Link
    stream.Read(usedOfThatVersion);
  }
  int32_t count = 0;
  stream.Read(count);
  m_used = 0;
  // The count comes from the image, so it is checked at four bytes per link id before the loop and
  // the allocation use it.
  if (!stream.CanRead(count, 4)) return;
  for (int32_t i = 0; i < count; ++i) stream.ReadLinkId(record);
  m_children.assign(static_cast<size_t>(count), nullptr);
}

void Node::Link(Stream& stream, LinkRecord& record) {
  Spatial::Link(stream, record);
  for (int i = 0; i < GetQuantity(); ++i) {
    // Resolved for each slot, even if it ends up empty, to stay in step with the ids that Load
    // read.
    Spatial* child = stream.ResolveLink<Spatial>(record);
    // PutChildAt sets the parent and counts the slot as used. A child listed twice stays in the
    // first slot, since it has a parent by the second.
    if (child && !Reaches(child, this)) PutChildAt(i, child);
  }
}

void Node::GetCountedLinks(std::vector<Object*>& links) const {
  Spatial::GetCountedLinks(links);
  for (const auto& child : m_children)
    if (child) links.push_back(child);
}

bool Node::Register(Stream& stream) {
  if (!Spatial::Register(stream)) return false;
  for (auto& child : m_children)
    if (child) child->Register(stream);
  return true;
}

void Node::Save(Stream& stream) const {
  Spatial::Save(stream);
  stream.Write(static_cast<int32_t>(m_growBy));
  stream.Write(static_cast<int32_t>(GetQuantity()));
  // Empty slots are written as well, so the ids match the count and children return to their old
  // indices.
  for (const auto& child : m_children) stream.Write(stream.GetLinkId(child));
}

// Grow by and quantity take 8 bytes and each slot 4: three slots add 20, empty or not.
int Node::GetDiskUsed() const { return Spatial::GetDiskUsed() + 8 + 4 * GetQuantity(); }

int Node::GetMemoryUsed() const {
  // The base figure includes sizeof(Spatial), which is swapped for the full size of Node; the slot
  // array lies outside the object and is added separately.
  return Spatial::GetMemoryUsed() - static_cast<int>(sizeof(Spatial)) + static_cast<int>(sizeof(Node)) +
         GetSlotMemory();
}

std::unique_ptr<StringTree> Node::GetNodeTree() const {
  auto tree = std::make_unique<StringTree>(4, 0, 1, 1);
  tree->SetString(0, StringTree::FormatTitle(Node::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(GetQuantity(), "quantity ="));
  tree->SetString(2, StringTree::FormatInt(m_used, "used ="));
  tree->SetString(3, StringTree::FormatInt(m_growBy, "grow by ="));
  tree->SetChild(0, Spatial::GetStringTree(false));
  // Entry 0 is the Spatial part, so children start at 1 and are numbered without gaps, whatever
  // their slots.
  int i = 1;
  for (const auto& child : m_children)
    if (child) tree->SetChild(i++, child->GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> Node::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Node&>(o).GetNodeTree(); }, Node::TYPE);
  return GetNodeTree();
}

// Depth first: the node's own part, then each child's subtree in slot order, ending at the first
// match.
Object* Node::GetObjectByName(const char* name) {
  if (Object* found = Spatial::GetObjectByName(name)) return found;
  for (auto& child : m_children)
    if (child)
      if (Object* found = child->GetObjectByName(name)) return found;
  return nullptr;
}

void Node::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Spatial::GetAllObjectsByName(name, objects);
  for (auto& child : m_children)
    if (child) child->GetAllObjectsByName(name, objects);
}
