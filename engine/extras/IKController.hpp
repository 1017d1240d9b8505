#pragma once
// Cyclic-coordinate inverse kinematics: each update runs a number of passes over a chain of
// joints; every pass tries, per allowed axis of each joint, the shift and then the turn that
// most lowers the summed squared gap between the goals' effectors and targets, cut to the
// joint's limits. An accepted step is written into the joint node's local transform and
// the world fields of the joints from there to the end of the chain are refreshed.
//
// Attach the controller (mode TRANSFORM) to the first joint's node or an ancestor of it, so
// that the world matrices are rebuilt after it has run. Joints and goals are counted; their
// nodes are not (see IKJoint and IKGoal). A joint without a node, and a goal without a
// target or an effector, take no part.

#include <vector>

#include "engine/core/Controller.hpp"
#include "engine/extras/IKGoal.hpp"
#include "engine/extras/IKJoint.hpp"

class IKController : public Controller {
  ENGINE_DECLARE_CLASS

 public:
  enum Order : int32_t { END_TO_ROOT = 0, ROOT_TO_END = 1 };
  // The most passes one update runs, whatever the stream asks for.
  static constexpr int MAX_ITERATIONS = 1024;

  IKController();
  // Joints ordered from the root of the chain to its end.
  IKController(std::vector<SmartPointer<IKJoint>> joints, std::vector<SmartPointer<IKGoal>> goals, int iterations,
               int order);
  ~IKController() override;

  // Always false; the time is not used.
  bool Update(float time) override;

  int GetJointQuantity() const { return static_cast<int>(m_joints.size()); }
  int GetGoalQuantity() const { return static_cast<int>(m_goals.size()); }
  IKJoint* GetJoint(int i) const { return i >= 0 && i < GetJointQuantity() ? m_joints[i].Get() : nullptr; }
  IKGoal* GetGoal(int i) const { return i >= 0 && i < GetGoalQuantity() ? m_goals[i].Get() : nullptr; }

  int32_t iterations = 0;
  int32_t order = END_TO_ROOT;

  // Record after the Controller part: joint quantity, goal quantity, iterations, order,
  // then the joints' and the goals' link ids.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

 private:
  float SummedError() const;
  bool TryTranslation(int joint, int axis, float& error);
  bool TryRotation(int joint, int axis, float& error);
  void RefreshFrom(int joint);
  bool IsUsable(const IKGoal* goal) const { return goal && goal->GetTarget() && goal->GetEffector(); }

  std::vector<SmartPointer<IKJoint>> m_joints;
  std::vector<SmartPointer<IKGoal>> m_goals;
};
