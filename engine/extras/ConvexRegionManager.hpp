#pragma once
// The root of an indoor scene: a BSP hierarchy whose leaves are convex regions, with the
// outside scene in slot 1. It draws the region that holds the eye point (the camera's
// location, or the centre of its near plane when asked), or the outside when none does.

#include "engine/extras/BspNode.hpp"

class ConvexRegion;

class ConvexRegionManager : public BspNode {
  ENGINE_DECLARE_CLASS

 public:
  explicit ConvexRegionManager(bool useNearPlaneEyePoint = false);
  ~ConvexRegionManager() override;

  SmartPointer<Spatial> GetOutside() const { return GetChildAt(1); }
  SmartPointer<Spatial> SetOutside(Spatial* outside) { return PutChildAt(1, outside); }
  SmartPointer<Spatial> TakeOutside() { return TakeChildAt(1); }

  ConvexRegion* GetContainingRegion(const Vector3& point);

  void Draw(Renderer& renderer) override;

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

  bool useNearPlaneEyePoint = false;
};
