#pragma once
// One goal of an inverse-kinematics chain: the effector node the joints carry should come
// as close as possible to the target node, with the goal's weight in the solver's steps.
// Both nodes are plain pointers, neither counted nor released: the target usually lives
// elsewhere in the scene, and the effector is the node of the chain's last joint (the
// solver refreshes only joint nodes, so an effector that is no joint's node would keep
// stale world fields while it iterates).

#include "engine/core/Object.hpp"
#include "engine/core/Vector3.hpp"

class Spatial;

class IKGoal : public Object {
  ENGINE_DECLARE_CLASS

 public:
  IKGoal();
  IKGoal(Spatial* target, Spatial* effector, float weight);
  ~IKGoal() override;

  // The nodes' world translates.
  Vector3 TargetWorldPosition() const;
  Vector3 EffectorWorldPosition() const;
  float SquaredGap() const;

  Spatial* GetTarget() const { return m_target; }
  Spatial* GetEffector() const { return m_effector; }
  void SetTarget(Spatial* target) { m_target = target; }
  void SetEffector(Spatial* effector) { m_effector = effector; }

  float weight = 1.0f;

  // Record after the Object part: weight, target link id, effector link id (12 bytes).
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  void CheckBackPointers() override;

 private:
  Spatial* m_target = nullptr;
  Spatial* m_effector = nullptr;
  const Stream* m_linking = nullptr;  // between Link and CheckBackPointers of a load
};
