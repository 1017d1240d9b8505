#pragma once
// A bundle of random tension-continuity-bias curves drawn as line strips that fade along
// their samples: in a box, fanning out of the origin, or strung between the mesh's vertices.

#include "engine/effects/TCBCurveSet.hpp"
#include "engine/scene/EffectState.hpp"

class EffectTCBCurveField : public EffectState {
  ENGINE_DECLARE_CLASS

 public:
  EffectTCBCurveField();
  ~EffectTCBCurveField() override;

  int GetEffectType() const override { return 7; }
  bool Draw() override;

  TCBCurveSet& GetCurves() { return m_set; }
  const TCBCurveSet& GetCurves() const { return m_set; }

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 private:
  TCBCurveSet m_set;
};
