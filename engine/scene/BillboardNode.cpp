/*
 * Turns a node about its own y axis to face the camera each time it is drawn. The update pass only
 * runs the controllers, computes the world frame and bound, and stores the time. Draw then turns
 * the node, rebuilds its matrices and updates the children with that stored time, before Node
 * draws them.
 */
#include "engine/scene/BillboardNode.hpp"

#include <cfloat>
#include <cmath>

#include "engine/core/StringTree.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Renderer.hpp"

ENGINE_IMPLEMENT_CLASS(BillboardNode, Node)

BillboardNode::BillboardNode(int quantity, int growBy) : Node(quantity, growBy) {}
BillboardNode::~BillboardNode() = default;

void BillboardNode::ComputeWorldTransform(float time) {
  m_lastBillboardTime = time;
  RunTransformControllers(time);
  ComputeWorldFrame();
  ComputeWorldBound();
}

void BillboardNode::ComputeMatricesFromFrame() {
  worldMatrix = Matrix4::MakeTranslation(worldTranslate) * Matrix4::FromMatrix3(worldRotate) *
                Matrix4::MakeScale({worldScale, worldScale, worldScale});
  ComputeOffsetWorldMatrix();
}

bool BillboardNode::Turn(const Vector3& cameraLocation) {
  // Start again from the world frame, so that the previous draw's turn does not add to this one.
  ComputeWorldFrame();
  if (worldScale == 0.0f) return false;
  // The camera in the node's model space; the division by the scale needs the zero test above.
  Vector3 m = worldRotate.TransposeTimesVector(cameraLocation - worldTranslate) * (1.0f / worldScale);
  float q = m.x * m.x + m.z * m.z;
  // A camera straight above or below gives no heading; the negated test also rejects NaN.
  if (!(q >= FLT_EPSILON)) return false;
  float length = std::sqrt(q);
  // For m = (3, 0, 4), q is 25, length 5, c 0.8 and s 0.6: the matrix, read by rows, takes +z to
  // (0.6, 0, 0.8), towards the camera.
  float c = m.z / length, s = m.x / length;
  worldRotate = worldRotate * Matrix3(c, 0, s, 0, 1, 0, -s, 0, c);
  ComputeMatricesFromFrame();
  // The children's world transforms depend on the turned frame, so they must follow it.
  UpdateChildren(m_lastBillboardTime);
  return true;
}

void BillboardNode::Draw(Renderer& renderer) {
  if (SmartPointer<Camera> camera = renderer.GetCamera()) {
    Turn(camera->GetLocation());
  } else {
    ComputeWorldFrame();
    ComputeMatricesFromFrame();
  }
  Node::Draw(renderer);
}

int BillboardNode::GetMemoryUsed() const {
  // Counts from Spatial, past Node, so the child slots are added here.
  return Spatial::GetMemoryUsed() - static_cast<int>(sizeof(Spatial)) + static_cast<int>(sizeof(BillboardNode)) +
         GetSlotMemory();
}

std::unique_ptr<StringTree> BillboardNode::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const BillboardNode&>(o).BillboardNode::GetStringTree(true); },
        BillboardNode::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(BillboardNode::TYPE, GetName()));
  tree->SetChild(0, Node::GetStringTree(false));
  return tree;
}
