#pragma once
// A node that places its light with its offset world matrix and then runs the light's
// controllers.

#include "engine/scene/HoldingNode.hpp"
#include "engine/scene/Light.hpp"

class LightNode : public HoldingNode<Light> {
  ENGINE_DECLARE_CLASS

 public:
  explicit LightNode(Light* light = nullptr, int quantity = 1, int growBy = 1);
  ~LightNode() override;

  Light* GetLight() const { return GetHeld(); }
  void ComputeWorldTransform(float time) override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
};
