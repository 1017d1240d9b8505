#pragma once
// What the sprite, stream, box and trail effect tests share: a controller that writes a
// known function of its time into one field of its target, and a sink that records the
// immediate-mode geometry an effect gives.
#include <functional>
#include <vector>

#include "engine/core/OstiController.hpp"
#include "engine/effects/EffectSupport.hpp"

namespace effects_test {

// Writes value(time) into the float field `paramID` of its target through GetParam; its time
// range is [minTime, maxTime].
class FunctionController : public OstiController {
 public:
  static constexpr TypeRecord TYPE{"FunctionController", &OstiController::TYPE};
  const TypeRecord& GetTypeRecord() const override { return TYPE; }

  FunctionController(int32_t paramID, float minTime, float maxTime, std::function<float(float)> value)
      : m_value(std::move(value)) {
    SetParamID(paramID);
    SetMinTime(minTime);
    SetMaxTime(maxTime);
  }
  bool Update(float time) override {
    times.push_back(time);
    if (auto* field = GetTarget() ? GetTarget()->GetParamAs<float>(GetParamID()) : nullptr) *field = m_value(time);
    return true;
  }
  void UpdateTimeRange() override {}

  std::vector<float> times;

 private:
  std::function<float(float)> m_value;
};

// The calls of one draw, in order.
class RecordingSink : public ImmediateSink {
 public:
  struct Call {
    char what;  // 'n' normal, 'c' colour, 't' texture coordinate, 'v' vertex
    float v[4];
  };
  void Normal(const Vector3& n) override { calls.push_back({'n', {n.x, n.y, n.z, 0}}); }
  void Color(float r, float g, float b, float a) override { calls.push_back({'c', {r, g, b, a}}); }
  void TexCoord(float s, float t) override { calls.push_back({'t', {s, t, 0, 0}}); }
  void Vertex(const Vector3& v) override { calls.push_back({'v', {v.x, v.y, v.z, 0}}); }

  std::vector<Vector3> Vertices() const {
    std::vector<Vector3> out;
    for (const Call& c : calls)
      if (c.what == 'v') out.emplace_back(c.v[0], c.v[1], c.v[2]);
    return out;
  }
  std::vector<Call> Of(char what) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.what == what) out.push_back(c);
    return out;
  }
  std::vector<Call> calls;
};

}  // namespace effects_test
