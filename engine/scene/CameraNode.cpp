/*
 * Pushes scene-graph transforms into a camera held by a node. In both node types the update first
 * lets Node work for the given time and then hands one matrix to the held camera: CameraNode
 * passes the offset world matrix as the camera's frame, CameraTargetNode the plain world matrix as
 * its target. With no camera held, the update ends after the Node part.
 */
#include "engine/scene/CameraNode.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(CameraNode, Node)
ENGINE_IMPLEMENT_CLASS(CameraTargetNode, Node)

// ---- CameraNode ----

CameraNode::CameraNode(Camera* camera, int quantity, int growBy) : HoldingNode<Camera>(camera, quantity, growBy) {}
CameraNode::~CameraNode() = default;

void CameraNode::ComputeWorldTransform(float time) {
  Node::ComputeWorldTransform(time);
  // The offset world matrix is the world matrix times the offset product.
  if (m_held) m_held->SetFrameFromMatrix(offsetWorldMatrix);
}

int CameraNode::GetMemoryUsed() const {
  // Trades the Spatial size inside the base figure for the full CameraNode size, which already
  // includes the Node and HoldingNode fields; memory of the slots is added on top.
  return Spatial::GetMemoryUsed() - static_cast<int>(sizeof(Spatial)) + static_cast<int>(sizeof(CameraNode)) +
         GetSlotMemory();
}

std::unique_ptr<StringTree> CameraNode::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const CameraNode&>(o).CameraNode::GetStringTree(true); },
        CameraNode::TYPE);
  return GetHolderTree(CameraNode::TYPE);
}

// ---- CameraTargetNode ----

CameraTargetNode::CameraTargetNode(Camera* camera, int quantity, int growBy)
    : HoldingNode<Camera>(camera, quantity, growBy) {}
CameraTargetNode::~CameraTargetNode() = default;

void CameraTargetNode::ComputeWorldTransform(float time) {
  Node::ComputeWorldTransform(time);
  if (m_held) m_held->SetTargetFromMatrix(worldMatrix);
}

int CameraTargetNode::GetMemoryUsed() const {
  return Spatial::GetMemoryUsed() - static_cast<int>(sizeof(Spatial)) + static_cast<int>(sizeof(CameraTargetNode)) +
         GetSlotMemory();
}

std::unique_ptr<StringTree> CameraTargetNode::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const CameraTargetNode&>(o).CameraTargetNode::GetStringTree(true); },
        CameraTargetNode::TYPE);
  return GetHolderTree(CameraTargetNode::TYPE);
}
