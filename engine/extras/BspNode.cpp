/*
 * Uses a plane in world space to decide which of two subtrees a point lies in and in which order
 * they are drawn. The plane is stored in model space and carried to world space on each transform
 * update, so point searches and draws rely on that update having run since the node last moved.
 * Drawing recurses through the children's own Draw, while the point search walks down in a loop.
 */
#include "engine/extras/BspNode.hpp"

#include <cmath>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Renderer.hpp"

ENGINE_IMPLEMENT_CLASS(BspNode, Node)

BspNode::BspNode() : Node(3, 0) {}
BspNode::~BspNode() = default;

BspNode* BspNode::GetContainingNode(const Vector3& point) {
  BspNode* node = this;
  for (;;) {
    Spatial* positive = node->GetChildAt(0);
    Spatial* negative = node->GetChildAt(2);
    if (!positive && !negative) return node;
    const float d = node->worldPlane.normal.Dot(point) - node->worldPlane.constant;
    // A point exactly on the plane goes to the positive side. For normal (0, 0, 1) and constant 5,
    // a point at z = 3 gives d = -2 and goes to slot 2.
    Spatial* side = d < 0.0f ? negative : positive;
    if (!side || !side->IsDerivedFrom(BspNode::TYPE)) return nullptr;
    node = static_cast<BspNode*>(side);
  }
}

void BspNode::DrawSides(Renderer& renderer) {
  SmartPointer<Camera> camera = renderer.GetCamera();
  Spatial* positive = GetChildAt(0);
  Spatial* middle = GetChildAt(1);
  Spatial* negative = GetChildAt(2);
  if (!camera) return;
  // The sign of d tells the camera's side. With the camera on the plane, the side it looks towards
  // counts as near.
  const float d = worldPlane.normal.Dot(camera->GetLocation()) - worldPlane.constant;
  const float c = worldPlane.normal.Dot(camera->GetDirection());
  // The view cone faces wholly away from the far side when the angle between the view
  // direction and the plane's normal (towards the near side) is below 90 degrees minus
  // the frustum's widest half-angle: cos of that angle >= sin of the half-angle.
  const float g = camera->GetCosSqrMaxFrustumAngle();
  // The clamp keeps the root's argument from going negative when rounding lifts the squared cosine
  // above 1.
  const float sinHalf = std::sqrt(g < 1.0f ? 1.0f - g : 0.0f);
  Spatial* nearSide = positive;
  Spatial* farSide = negative;
  float towardsNear = c;
  if (!(d > 0.0f || (d == 0.0f && c >= 0.0f))) {
    nearSide = negative;
    farSide = positive;
    towardsNear = -c;
  }
  // For a widest half-angle of 30 degrees sinHalf is 0.5, so 0.6 skips the far side and 0.3 draws
  // it. The negated test also draws it when a value is NaN.
  if (farSide && !(towardsNear >= sinHalf)) farSide->Draw(renderer);
  if (middle) middle->Draw(renderer);
  if (nearSide) nearSide->Draw(renderer);
}

void BspNode::Draw(Renderer& renderer) { DrawSides(renderer); }

void BspNode::ComputeWorldPlane() {
  worldPlane.normal = worldRotate * modelPlane.normal;
  // The constant needs the rotated normal, so it comes second. With no rotation, normal (0, 0, 1),
  // constant 2, scale 3 and a translation of 5 along z, it becomes 5 + 6 = 11.
  worldPlane.constant = worldPlane.normal.Dot(worldTranslate) + worldScale * modelPlane.constant;
}

void BspNode::ComputeWorldTransform(float time) {
  Node::ComputeWorldTransform(time);
  ComputeWorldPlane();
}

void BspNode::Load(Stream& stream, LinkRecord& record) {
  Node::Load(stream, record);
  // Only the model plane is stored; the world plane follows at the next transform update.
  stream.Read(modelPlane.normal.x);
  stream.Read(modelPlane.normal.y);
  stream.Read(modelPlane.normal.z);
  stream.Read(modelPlane.constant);
}

void BspNode::Save(Stream& stream) const {
  Node::Save(stream);
  stream.Write(modelPlane.normal.x);
  stream.Write(modelPlane.normal.y);
  stream.Write(modelPlane.normal.z);
  stream.Write(modelPlane.constant);
}

int BspNode::GetDiskUsed() const { return Node::GetDiskUsed() + 16; }

int BspNode::GetMemoryUsed() const {
  return Node::GetMemoryUsed() - static_cast<int>(sizeof(Node)) + static_cast<int>(sizeof(BspNode));
}

std::unique_ptr<StringTree> BspNode::GetBspTree(const TypeRecord& type) const {
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(type, GetName()));
  // The qualified call keeps to Node's own part; a virtual call would come back to this class.
  tree->SetChild(0, Node::GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> BspNode::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const BspNode&>(o).GetBspTree(BspNode::TYPE); },
        BspNode::TYPE);
  return GetBspTree(BspNode::TYPE);
}
