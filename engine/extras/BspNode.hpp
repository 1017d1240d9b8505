#pragma once
// A node with a splitting plane: slot 0 holds what lies on the positive side, slot 2 what
// lies on the negative side; slot 1 is left to derived classes (a tree's coplanar mesh, a
// region's representation, a manager's outside scene). It draws the far side first, then
// slot 1, then the near side, and skips the far side only when the whole view cone faces
// away from it.

#include "engine/core/Plane.hpp"
#include "engine/scene/Node.hpp"

class BspNode : public Node {
  ENGINE_DECLARE_CLASS

 public:
  BspNode();
  ~BspNode() override;

  SmartPointer<Spatial> GetPositiveChild() const { return GetChildAt(0); }
  SmartPointer<Spatial> GetNegativeChild() const { return GetChildAt(2); }
  SmartPointer<Spatial> SetPositiveChild(Spatial* child) { return PutChildAt(0, child); }
  SmartPointer<Spatial> SetNegativeChild(Spatial* child) { return PutChildAt(2, child); }
  SmartPointer<Spatial> TakePositiveChild() { return TakeChildAt(0); }
  SmartPointer<Spatial> TakeNegativeChild() { return TakeChildAt(2); }

  // The leaf of the hierarchy below this node whose cell holds the point: this node when
  // it has neither side; null when the side the point lies on is missing or not a BspNode.
  BspNode* GetContainingNode(const Vector3& point);

  void Draw(Renderer& renderer) override;
  // Node's update, then the world plane from the world rotate, translate and scale.
  void ComputeWorldTransform(float time) override;

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

  Plane modelPlane;
  Plane worldPlane;

 protected:
  // The title and the Node part, under `type`.
  std::unique_ptr<StringTree> GetBspTree(const TypeRecord& type) const;
  void ComputeWorldPlane();
  // The far side, slot 1 and the near side, in that order, as seen from the camera.
  void DrawSides(Renderer& renderer);
};
