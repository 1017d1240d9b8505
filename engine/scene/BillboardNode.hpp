#pragma once
// A node that turns its subtree about its model y axis towards the camera when it is
// drawn. Its transform update runs its controllers and keeps its world frame (rotate,
// translate, scale); the turned world matrices and the children's transforms are computed
// at draw time.

#include "engine/scene/Node.hpp"

class BillboardNode : public Node {
  ENGINE_DECLARE_CLASS

 public:
  explicit BillboardNode(int quantity = 1, int growBy = 1);
  ~BillboardNode() override;

  void ComputeWorldTransform(float time) override;
  void Draw(Renderer& renderer) override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;

  float GetLastBillboardTime() const { return m_lastBillboardTime; }

 private:
  // Turns the frame towards the camera location and updates the children; false when the
  // camera stands on the model y axis (or the scale is 0): nothing changes then.
  bool Turn(const Vector3& cameraLocation);
  // The world matrix and the offset world matrix from the world frame.
  void ComputeMatricesFromFrame();

  float m_lastBillboardTime = -3.4028235e38f;
};
