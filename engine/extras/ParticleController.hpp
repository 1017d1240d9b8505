#pragma once
// Moves a particle set: the system motion shifts and turns the particles' node and grows
// its size adjust (never below 0); the point motion grows every active particle's size (a
// size may go negative), shifts its centre and turns its normal. Each update applies the
// step from the control time of the previous update (0 after construction, Load and
// SetTarget), so that the motion at a control time does not depend on the frame rate. A
// target that is no Particles is not moved.

#include "engine/core/Controller.hpp"
#include "engine/extras/PointMotion.hpp"

class Particles;

class ParticleController : public Controller {
  ENGINE_DECLARE_CLASS

 public:
  ParticleController();
  ~ParticleController() override;

  // Stores the target and sizes the point arrays for its vertex quantity (none for null).
  void SetTarget(Object* target) override;
  // Always false.
  bool Update(float time) override;

  // Resets the system motion and makes `count` points of the defaults.
  virtual void ResizePointArrays(int count);
  virtual void ApplySystemMotion(float step);
  virtual void ApplyPointMotion(float step);

  PointMotion motion;
  float systemSizeChange = 0.0f;
  std::vector<float> pointSizeChanges;

  // Record after the Controller part: the system motion, the point count n and the four
  // point arrays, the system size change, 4 skipped bytes in streams before version 1.04,
  // n point size changes. Save writes n = the target's vertex quantity.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 private:
  Particles* GetParticles() const;
  int SavedCount() const;

  float m_lastTime = 0.0f;
};
