#pragma once
// The curves of a curve field, drawn as one fading strip blended between two neighbouring
// curves by the morph value, so that a single line wanders from curve to curve.

#include "engine/effects/TCBCurveSet.hpp"
#include "engine/scene/EffectState.hpp"

class EffectTCBCurveMorph : public EffectState {
  ENGINE_DECLARE_CLASS

 public:
  static constexpr int32_t PARAM_MORPH = 10254;

  EffectTCBCurveMorph();
  ~EffectTCBCurveMorph() override;

  int GetEffectType() const override { return 8; }
  bool Draw() override;

  TCBCurveSet& GetCurves() { return m_set; }
  const TCBCurveSet& GetCurves() const { return m_set; }

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

  float morph = 0.0f;

 private:
  TCBCurveSet m_set;
};
