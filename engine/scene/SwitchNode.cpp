/*
 * Narrows a node to one selected child for drawing and ray picking. Both go through GetActive,
 * which turns the stored index into a child or null, so a switch with no valid selection draws
 * nothing and reports no hits. The index is the only field added to Node's stream part.
 */
#include "engine/scene/SwitchNode.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/SphereOps.hpp"

ENGINE_IMPLEMENT_CLASS(SwitchNode, Node)

SwitchNode::SwitchNode(int quantity, int growBy) : Node(quantity, growBy) {}
SwitchNode::~SwitchNode() = default;

Spatial* SwitchNode::GetActive() const {
  // The range is checked at each use, so an index that is negative or too large selects nothing:
  // with a quantity of 3, only 0 to 2 can give a child, and an empty slot still gives null.
  return m_activeChild >= 0 && m_activeChild < GetQuantity() ? m_children[m_activeChild].Get() : nullptr;
}

void SwitchNode::Draw(Renderer& renderer) {
  if (Spatial* child = GetActive()) child->DrawIfVisible(renderer);
}

void SwitchNode::CollectRayHits(const Vector3& origin, const Vector3& direction, std::vector<RayHit*>& hits) {
  Spatial* child = GetActive();
  // The node's own bound is tested first to skip the child early; that test needs the unit-length
  // direction.
  if (child && SphereMeetsRay(nodeBound, origin, direction)) child->CollectRayHits(origin, direction, hits);
}

void SwitchNode::Load(Stream& stream, LinkRecord& record) {
  Node::Load(stream, record);
  stream.Read(m_activeChild);
}

void SwitchNode::Save(Stream& stream) const {
  Node::Save(stream);
  stream.Write(m_activeChild);
}

int SwitchNode::GetDiskUsed() const { return Node::GetDiskUsed() + 4; }

int SwitchNode::GetMemoryUsed() const {
  // Counting starts from Spatial rather than Node: sizeof(SwitchNode) already covers Node's
  // fields, and the slot memory is added separately.
  return Spatial::GetMemoryUsed() - static_cast<int>(sizeof(Spatial)) + static_cast<int>(sizeof(SwitchNode)) +
         GetSlotMemory();
}

std::unique_ptr<StringTree> SwitchNode::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const SwitchNode&>(o).SwitchNode::GetStringTree(true); },
        SwitchNode::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(SwitchNode::TYPE, GetName()));
  tree->SetChild(0, Node::GetStringTree(false));
  return tree;
}
