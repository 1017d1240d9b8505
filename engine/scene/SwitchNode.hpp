#pragma once
// A node that draws and picks only its active child; every other pass reaches all of its
// children.

#include "engine/scene/Node.hpp"

class SwitchNode : public Node {
  ENGINE_DECLARE_CLASS

 public:
  static constexpr int SN_INVALID_CHILD = -1;

  explicit SwitchNode(int quantity = 1, int growBy = 1);
  ~SwitchNode() override;

  // Stored as given; an index that names no child draws and picks nothing.
  void SetActiveChild(int index) { m_activeChild = index; }
  int GetActiveChild() const { return m_activeChild; }

  void CollectRayHits(const Vector3& origin, const Vector3& direction, std::vector<RayHit*>& hits) override;
  void Draw(Renderer& renderer) override;

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 private:
  Spatial* GetActive() const;

  int32_t m_activeChild = SN_INVALID_CHILD;
};
