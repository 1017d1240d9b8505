#pragma once
// Nodes that drive a camera from their matrices: a camera node places the camera (its
// world matrix with the offset transform), a camera target node places the camera's target
// (its plain world matrix).

#include "engine/scene/Camera.hpp"
#include "engine/scene/HoldingNode.hpp"

class CameraNode : public HoldingNode<Camera> {
  ENGINE_DECLARE_CLASS

 public:
  explicit CameraNode(Camera* camera = nullptr, int quantity = 1, int growBy = 1);
  ~CameraNode() override;

  Camera* GetCamera() const { return GetHeld(); }
  void ComputeWorldTransform(float time) override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
};

class CameraTargetNode : public HoldingNode<Camera> {
  ENGINE_DECLARE_CLASS

 public:
  explicit CameraTargetNode(Camera* camera = nullptr, int quantity = 1, int growBy = 1);
  ~CameraTargetNode() override;

  Camera* GetCamera() const { return GetHeld(); }
  void ComputeWorldTransform(float time) override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
};
