#pragma once
// Moves a point set: the system motion shifts and turns the node, the point motion shifts
// every active point along its axis and turns its normal. Steps are taken from the control
// time of the previous update as the particle controller does. A target that is no
// Polypoint is not moved.

#include "engine/core/Controller.hpp"
#include "engine/extras/PointMotion.hpp"

class Polypoint;

class PointController : public Controller {
  ENGINE_DECLARE_CLASS

 public:
  PointController();
  ~PointController() override;

  void SetTarget(Object* target) override;
  // Always false.
  bool Update(float time) override;

  virtual void ResizePointArrays(int count);
  virtual void ApplySystemMotion(float step);
  virtual void ApplyPointMotion(float step);

  PointMotion motion;

  // Record after the Controller part: the system motion, the point count n and the four
  // point arrays. Save writes n = the target's vertex quantity.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 private:
  Polypoint* GetPoints() const;
  int SavedCount() const;

  float m_lastTime = 0.0f;
};
