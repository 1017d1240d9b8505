#pragma once
// What the controller tests share: a pushed player-context record with the default time
// base (tempo 120, timing values 4 and 2: 2048 ticks per second, a 64-tick frame grid) and a
// recording scene-parameter list, a target object with one typed field of every kind, and
// the engine stream bytes of the OstiController part.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/ColorRGB.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/Quaternion.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/Vector3.hpp"
#include "sdk/time_base.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"

namespace anim_test {

// Parameter IDs of the target's fields.
enum : int32_t { F_FLOAT = 1, F_INT = 2, F_BYTE = 3, F_COLOR = 4, F_VEC3 = 5, F_VEC2 = 6, F_QUAT = 7 };

// An object named "Box" with a field of every kind; a guard byte after the one-byte field
// shows writes past it.
struct Target {
  Target() {
    object->SetName("Box");
    object->AddParam(F_FLOAT, &f);
    object->AddParam(F_INT, &i);
    object->AddParam(F_BYTE, &flag.value);
    object->AddParam(F_COLOR, &color);
    object->AddParam(F_VEC3, &v3);
    object->AddParam(F_VEC2, static_cast<void*>(v2), ParamType::Vector2);
    object->AddParam(F_QUAT, &q);
  }
  SmartPointer<Object> object{new Object};
  float f = 0.0f;
  int32_t i = 0;
  struct {
    bool value = false;
    uint8_t guard[15] = {};
  } flag;
  ColorRGB color;
  Vector3 v3;
  float v2[2] = {0.0f, 0.0f};
  Quaternion q;
};

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record.timeBase = &timeBase;
    record.sceneParams = &params;
    scope = std::make_unique<PlayerContextScope>(record);
  }
  void TearDown() override { scope.reset(); }

  // A new record in place of the current one (which resets the warning flag).
  void PushAgain() {
    scope.reset();
    record = PlayerContext(PlayerContext::Publish);
    record.timeBase = &timeBase;
    record.sceneParams = &params;
    scope = std::make_unique<PlayerContextScope>(record);
  }

  TimeBaseC timeBase{120, 4, 2};
  engine_test::RecordingSceneParams params;
  PlayerContext record{PlayerContext::Publish};
  std::unique_ptr<PlayerContextScope> scope;
};

// The number of warning boxes in captured stderr.
inline int CountBoxes(const std::string& captured) {
  int count = 0;
  for (size_t at = captured.find("[Error: "); at != std::string::npos; at = captured.find("[Error: ", at + 1)) ++count;
  return count;
}

// The record of an OstiController-derived object up to its own fields: Object part,
// Controller part (repeat 0, min, max, phase 0, frequency 1, mode 1, target, next) and the
// OstiController part.
struct OstiPart {
  int32_t type = 1, ortBefore = 0, ortAfter = 0;
  uint8_t exposed = 1;
  int32_t paramID = 0;
  std::vector<int32_t> children;
  float minTime = 0.0f, maxTime = 0.0f;
  int32_t target = 0;
  uint8_t flag = 1;
  std::string name = "track";
};

inline ByteBuilder& WriteOsti(ByteBuilder& b, const std::string& className, int32_t linkId, const OstiPart& o) {
  b.Record(className, linkId, o.name, o.flag, 500 + linkId, 0);
  b.I32(0).F32(o.minTime).F32(o.maxTime).F32(0.0f).F32(1.0f).I32(1).I32(o.target).I32(0);
  b.I32(o.type).I32(o.ortBefore).I32(o.ortAfter).U8(o.exposed).I32(o.paramID).I32(static_cast<int32_t>(o.children.size()));
  for (int32_t id : o.children) b.I32(id);
  return b;
}

}  // namespace anim_test
