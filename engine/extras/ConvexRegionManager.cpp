/*
 * Picks what an indoor scene draws for the current camera. Draw works out an eye point,
 * GetContainingRegion takes it down the BSP hierarchy to a leaf, and the region found draws itself
 * and whatever its portals show. The only state added to BspNode is the eye point choice, which is
 * streamed as the last item of the record.
 */
#include "engine/extras/ConvexRegionManager.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/extras/ConvexRegion.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Renderer.hpp"

ENGINE_IMPLEMENT_CLASS(ConvexRegionManager, BspNode)

ConvexRegionManager::ConvexRegionManager(bool nearPlaneEye) : useNearPlaneEyePoint(nearPlaneEye) {}
ConvexRegionManager::~ConvexRegionManager() = default;

ConvexRegion* ConvexRegionManager::GetContainingRegion(const Vector3& point) {
  BspNode* node = GetContainingNode(point);
  // The search may end at a node that is not a region, so the type is checked before the cast;
  // Draw treats null as being outside.
  return node && node->IsDerivedFrom(ConvexRegion::TYPE) ? static_cast<ConvexRegion*>(node) : nullptr;
}

void ConvexRegionManager::Draw(Renderer& renderer) {
  SmartPointer<Camera> camera = renderer.GetCamera();
  if (!camera) return;
  Vector3 eye = camera->GetLocation();
  if (useNearPlaneEyePoint) {
    float nearDistance, farDistance, left, right, top, bottom;
    camera->GetFrustum(nearDistance, farDistance, left, right, top, bottom);
    // Moves the eye along the view direction to the near plane: from (0, 0, 0), looking along (0,
    // 0, 1) with a near distance of 0.5, the point tested is (0, 0, 0.5).
    eye = eye + nearDistance * camera->GetDirection();
  }
  if (ConvexRegion* region = GetContainingRegion(eye)) {
    region->Draw(renderer);
  } else if (Spatial* outside = GetChildAt(1)) {
    outside->Draw(renderer);
  }
}

void ConvexRegionManager::Load(Stream& stream, LinkRecord& record) {
  BspNode::Load(stream, record);
  stream.Read(useNearPlaneEyePoint);
}

void ConvexRegionManager::Save(Stream& stream) const {
  BspNode::Save(stream);
  stream.Write(useNearPlaneEyePoint);
}

// The extra byte is the flag that Save writes.
int ConvexRegionManager::GetDiskUsed() const { return BspNode::GetDiskUsed() + 1; }

int ConvexRegionManager::GetMemoryUsed() const {
  return BspNode::GetMemoryUsed() - static_cast<int>(sizeof(BspNode)) + static_cast<int>(sizeof(ConvexRegionManager));
}

std::unique_ptr<StringTree> ConvexRegionManager::GetStringTree(bool expand) const {
  auto build = [](const Object& o) {
    const ConvexRegionManager& self = static_cast<const ConvexRegionManager&>(o);
    auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
    tree->SetString(0, StringTree::FormatTitle(ConvexRegionManager::TYPE, self.GetName()));
    tree->SetChild(0, self.BspNode::GetStringTree(false));
    return tree;
  };
  if (!expand) return std::make_unique<StringTree>(*this, build, ConvexRegionManager::TYPE);
  return build(*this);
}
