/*
 * Moves the held light along with the node on each world transform computation.
 */
#include "engine/scene/LightNode.hpp"

ENGINE_IMPLEMENT_CLASS(LightNode, Node)

LightNode::LightNode(Light* light, int quantity, int growBy) : HoldingNode<Light>(light, quantity, growBy) {}
LightNode::~LightNode() = default;

void LightNode::ComputeWorldTransform(float time) {
  Node::ComputeWorldTransform(time);
  if (!m_held) return;
  // The base call comes first so that the matrix is current, and the controllers come last so that
  // the placement does not overwrite what they set in this update.
  m_held->SetFrameFromMatrix(offsetWorldMatrix);
  m_held->UpdateControllers(time);
}

int LightNode::GetMemoryUsed() const {
  return Spatial::GetMemoryUsed() - static_cast<int>(sizeof(Spatial)) + static_cast<int>(sizeof(LightNode)) +
         GetSlotMemory();
}

std::unique_ptr<StringTree> LightNode::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const LightNode&>(o).LightNode::GetStringTree(true); },
        LightNode::TYPE);
  return GetHolderTree(LightNode::TYPE);
}
