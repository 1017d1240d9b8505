/*
 * Follows raw keys from a controller's own records into a published parameter and on to a field of
 * the target object. PublishParams turns the records into framework keys in ticks, under the
 * controller's ID and parameter ID; Update then reads that parameter, converts the value for the
 * field and writes it. Bezier tracks are the exception: they are evaluated from their own records
 * as long as these pair with the published keys. A controller must therefore have its type, target
 * and keys before it is published, and must be published before Update.
 */
#include <cfloat>
#include <cmath>
#include <cstring>

#include "AnimationFixture.hpp"
#include "engine/animation/RawKeyOstiController.hpp"
#include "engine/core/Math.hpp"
#include "engine/core/StringTree.hpp"
#include "sdk/parameter.hpp"

namespace {

using namespace anim_test;

struct Key {
  float seconds;
  // One value per channel of the layout. Add receives just the pointer, so a list that is too
  // short would be read past its end; colour rows hence list four values.
  std::vector<float> values;
  uint32_t bezierFlags = 0;
};

class RawKeys : public AnimationTest {
 protected:
  // A controller of `type` on field `param` of the target, its records from `keys` (Bezier
  // records get linear-looking tangents of a third), the range from its keys.
  template <class C>
  SmartPointer<C> Make(int32_t param, int32_t type, const std::vector<Key>& keys, int32_t valueKind = 0) {
    SmartPointer<C> c(new C);
    c->SetName("track");
    c->SetFlag(1);
    c->SetExposed(true);
    // Set before CreateKeys, since the layout of the list depends on the type.
    c->SetType(type);
    c->SetParamID(param);
    c->SetTarget(target.object);
    // Some controllers have no value kind. The check at compile time drops the call for them, so
    // one helper serves all classes.
    if constexpr (requires { c->SetValueKind(0); }) c->SetValueKind(valueKind);
    RawKeyList* list = c->CreateKeys();
    for (const Key& k : keys) {
      const int i = list->Add(k.seconds, k.values.data());
      list->SetBezierFlags(i, k.bezierFlags);
      for (int ch = 0; ch < list->GetLayout().channels; ++ch) {
        // An x of 1/3 on both sides makes time run evenly along the curve, and a y of 0 leaves
        // each key flat, which gives an ease that passes halfway between the two values at half
        // time.
        list->SetInTangent(i, ch, 1.0f / 3, 0.0f);
        list->SetOutTangent(i, ch, 1.0f / 3, 0.0f);
      }
    }
    c->UpdateTimeRange();
    return c;
  }
  ParameterC* Published(const Object& c, int32_t param) {
    auto found = params.table.find({c.GetID(), param});
    return found == params.table.end() ? nullptr : found->second;
  }
  Target target;
};

TEST_F(RawKeys, AngleTrackPublishesDegreesAndWritesRadians) {
  // Value kind 1 is an angle: records and published keys hold degrees, and the conversion to
  // radians happens as Update writes the field. Half way to 90 is 45 degrees, about 0.785 in the
  // field.
  auto c = Make<FloatOstiController>(F_FLOAT, 1, {{0.0f, {0.0f}}, {1.0f, {90.0f}}}, 1);
  EXPECT_EQ(c->PublishParams(&record), 0);
  auto* p = static_cast<FloatParameterC*>(Published(*c, F_FLOAT));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(params.calls[0], "group Box");
  EXPECT_EQ(params.calls[1], "publish " + std::to_string(c->GetID()) + " 1 1000 track visible");
  EXPECT_EQ(p->get_style(), PARAM_STYLE_ANGLE);
  EXPECT_EQ(p->get_flags(), 0x380u);
  AnimControllerC* keys = p->get_controller();
  ASSERT_EQ(keys->get_key_count(), 2);
  EXPECT_EQ(keys->get_key(0)->get_time(), 0);
  // One second in the record becomes tick 2048.
  EXPECT_EQ(keys->get_key(1)->get_time(), 2048);
  EXPECT_EQ(static_cast<TcbKeyC*>(keys->get_key(1))->values()[0], 90.0f);
  c->Update(0.5f);
  EXPECT_NEAR(target.f, 45.0f * Math::DEG_TO_RAD, 1e-5f);
  c->Update(1.0f);
  EXPECT_NEAR(target.f, Math::HALF_PI, 1e-5f);
}

TEST_F(RawKeys, BezierKeysFollowTheirCurvesAndStepFlags) {
  const struct {
    // Flag 4 counts on the key that starts a segment and flag 2 on the key that ends it; either
    // one makes the first value hold until the second key. For the smooth rows the middle of 1 and
    // 5 is 1 + 4 × 0.5 = 3.
    uint32_t firstFlags, secondFlags;
    int32_t ortAfter;
    float seconds, expected;
  } cases[] = {
      {0, 0, 0, 0.5f, 3.0f},  // the cubic ease between 1 and 5
      {0, 0, 0, 1.0f, 5.0f},  // exactly on the second key
      {0, 0, 0, 0.0f, 1.0f},  {4, 0, 0, 0.5f, 1.0f},  // out-tangent stepped: the first value holds
      {0, 2, 0, 0.5f, 1.0f},  // in-tangent stepped likewise
      {0, 0, 0, 7.0f, 5.0f},  // after the last key the last value holds
      {0, 0, 2, 1.5f, 3.0f},  // or the ORT loops: as at 0.5 s
  };
  for (const auto& t : cases) {
    auto c = Make<FloatOstiController>(F_FLOAT, 3, {{0.0f, {1.0f}, t.firstFlags}, {1.0f, {5.0f}, t.secondFlags}});
    c->SetORT(1, t.ortAfter);
    ASSERT_EQ(c->PublishParams(&record), 0);
    // None of the rows expects -1, so an Update that writes nothing is noticed.
    target.f = -1.0f;
    c->Update(t.seconds);
    EXPECT_NEAR(target.f, t.expected, 1e-3f) << t.firstFlags << " " << t.secondFlags << " " << t.seconds;
  }
}

TEST_F(RawKeys, BezierRecordsThatDoNotPairWithTheKeysGiveTheParameterValue) {
  auto c = Make<FloatOstiController>(F_FLOAT, 3, {{0.0f, {1.0f}, 4}, {1.0f, {5.0f}}});
  ASSERT_EQ(c->PublishParams(&record), 0);
  AnimControllerC* keys = Published(*c, F_FLOAT)->get_controller();
  c->Update(0.5f);
  EXPECT_FLOAT_EQ(target.f, 1.0f);  // paired: the stepped record holds
  // A third framework key now faces two Bezier records. They no longer pair, so Update turns to
  // the parameter's own value: half way from 1 to 5 is 3, and the step flag has no effect.
  static_cast<TcbKeyC*>(keys->add_key(4096))->values()[0] = 9.0f;
  keys->update_tangents();
  c->Update(0.5f);
  EXPECT_NEAR(target.f, 3.0f, 1e-4f);  // the framework's line between the keys
}

TEST_F(RawKeys, ColoursAreClampedAndVectorsWrittenInOrder) {
  // The first three channels are clamped to 0 through 1 on writing: 1.5 becomes 1 and -0.2 becomes
  // 0. The fourth value has no place in the target's colour.
  auto color = Make<ColorRGBOstiController>(F_COLOR, 1, {{0.0f, {1.5f, -0.2f, 0.5f, 7.0f}}});
  auto v3 = Make<Vector3OstiController>(F_VEC3, 1, {{0.0f, {1, 2, 3}}, {1.0f, {3, 4, 5}}});
  auto v2 = Make<Vector2OstiController>(F_VEC2, 2, {{0.0f, {-1, 1}}, {1.0f, {1, -1}}});
  // The casts give the three classes one element type, which the initializer list needs.
  for (RawKeyOstiController* c : {static_cast<RawKeyOstiController*>(color.Get()), static_cast<RawKeyOstiController*>(v3.Get()),
                                  static_cast<RawKeyOstiController*>(v2.Get())}) {
    ASSERT_EQ(c->PublishParams(&record), 0);
    c->Update(0.5f);
  }
  EXPECT_EQ(target.color, ColorRGB(1.0f, 0.0f, 0.5f));
  EXPECT_NEAR(target.v3.x, 2.0f, 1e-5f);
  EXPECT_NEAR(target.v3.y, 3.0f, 1e-5f);
  EXPECT_NEAR(target.v3.z, 4.0f, 1e-5f);
  EXPECT_NEAR(target.v2[0], 0.0f, 1e-5f);
  EXPECT_NEAR(target.v2[1], 0.0f, 1e-5f);
}

TEST_F(RawKeys, BooleanIntegersWriteOneByte) {
  // Value kind 2 is a boolean, and type 0 steps, so at 0.5 s the first key still holds. Its 5 must
  // arrive as 1, not as the byte 5.
  auto c = Make<IntOstiController>(F_BYTE, 0, {{0.0f, {5.0f}}, {1.0f, {0.0f}}}, 2);
  ASSERT_EQ(c->PublishParams(&record), 0);
  auto* p = static_cast<IntParameterC*>(Published(*c, F_BYTE));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->get_style(), 2);
  ASSERT_EQ(p->get_label_count(), 2);
  EXPECT_STREQ(p->get_label_text(0), "False");
  EXPECT_STREQ(p->get_label_text(1), "True");
  // Fills the bytes around the flag with a pattern, so a write wider than one byte shows up.
  std::memset(target.flag.guard, 0xAB, sizeof target.flag.guard);
  c->Update(0.5f);
  EXPECT_EQ(*reinterpret_cast<uint8_t*>(&target.flag.value), 1);
  c->Update(1.0f);
  EXPECT_EQ(*reinterpret_cast<uint8_t*>(&target.flag.value), 0);
  for (uint8_t g : target.flag.guard) EXPECT_EQ(g, 0xAB);
  // The same controller on an int32 field writes nothing there: it asks for one byte.
  c->SetParamID(F_INT);
  target.i = 42;
  c->Update(0.5f);
  EXPECT_EQ(target.i, 42);
}

TEST_F(RawKeys, LabelsArePublishedInTableOrder) {
  auto c = Make<IntOstiController>(F_INT, 0, {{0.0f, {7.0f}}}, 1);
  EXPECT_TRUE(c->AddLabel(7, "seven"));
  EXPECT_TRUE(c->AddLabel(3, std::string("three")));
  // A value can have one label; the second attempt is refused and the text "seven" stays.
  EXPECT_FALSE(c->AddLabel(7, "again"));
  EXPECT_EQ(c->GetLabelText(1), "seven");
  EXPECT_EQ(c->GetLabelText(2), "");
  // The table is ordered by value, not by insertion: 3 was added after 7 but has index 0.
  EXPECT_EQ(c->GetLabelValue(0), 3);
  ASSERT_EQ(c->PublishParams(&record), 0);
  auto* p = static_cast<IntParameterC*>(Published(*c, F_INT));
  EXPECT_EQ(p->get_style(), 2);
  ASSERT_EQ(p->get_label_count(), 2);
  EXPECT_EQ(p->get_label_value(0), 3);
  EXPECT_STREQ(p->get_label_text(0), "three");
  EXPECT_EQ(p->get_label_value(1), 7);
  c->Update(0.0f);
  EXPECT_EQ(target.i, 7);
  EXPECT_TRUE(c->RemoveLabel(0));
  // One label is left after the first removal, so index 1 is out of range and nothing is removed.
  EXPECT_FALSE(c->RemoveLabel(1));
}

TEST_F(RawKeys, WhatIsPublishedAndWhatIsNot) {
  auto hidden = Make<FloatOstiController>(F_FLOAT, 1, {{0.0f, {1.0f}}});
  // Hiding does not stop publication. The parameter is still registered, marked as hidden, so
  // Update has something to read.
  hidden->SetExposed(false);
  EXPECT_EQ(hidden->PublishParams(&record), 0);
  EXPECT_EQ(params.calls.back(), "publish " + std::to_string(hidden->GetID()) + " 1 1000 track hidden");

  // No records: nothing is published, and the tree says so.
  SmartPointer<FloatOstiController> empty(new FloatOstiController);
  empty->SetFlag(1);
  empty->SetTarget(target.object);
  // Emptied so that the check below sees just the calls made from here on.
  params.calls.clear();
  EXPECT_EQ(empty->PublishParams(&record), 0);
  EXPECT_TRUE(params.calls.empty());
  auto tree = empty->GetStringTree(true);
  EXPECT_STREQ(tree->GetString(1), "raw key count = 0");
  params.calls.clear();

  // A flag byte of zero publishes nothing; no record builds nothing (1).
  auto off = Make<FloatOstiController>(F_FLOAT, 1, {{0.0f, {1.0f}}});
  // Returns 0 although nothing is published, so 0 does not prove that a parameter exists.
  off->SetFlag(0);
  EXPECT_EQ(off->PublishParams(&record), 0);
  EXPECT_TRUE(params.calls.empty());
  auto on = Make<FloatOstiController>(F_FLOAT, 1, {{0.0f, {1.0f}}});
  scope.reset();
  // The missing record is the case that reports 1; the missing list and the missing target name
  // below both report 0.
  EXPECT_EQ(on->PublishParams(&record), 1);
  EXPECT_EQ(on->BuildParam(), nullptr);

  // Built but not publishable (no list, no target name): released, not leaked.
  PushAgain();
  record.sceneParams = nullptr;
  EXPECT_EQ(on->PublishParams(&record), 0);
  record.sceneParams = &params;
  on->SetTarget(nullptr);
  EXPECT_EQ(on->PublishParams(&record), 0);
  // The message after << is evaluated when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(params.calls.empty()) << params.calls.front();
}

TEST_F(RawKeys, BadTimingPublishesTheFieldsValueUnanimated) {
  // This value is read at publishing and becomes the constant of the parameter that has no keys.
  target.f = 0.25f;
  // The second key lies at tick 33, which is not on a frame.
  auto c = Make<FloatOstiController>(F_FLOAT, 1, {{0.0f, {1.0f}}, {1.0f / 2048 * 33, {5.0f}}});
  testing::internal::CaptureStderr();
  ASSERT_EQ(c->PublishParams(&record), 0);
  EXPECT_EQ(CountBoxes(testing::internal::GetCapturedStderr()), 1);
  ParameterC* p = Published(*c, F_FLOAT);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->get_controller()->get_key_count(), 0);
  target.f = 9.0f;
  c->Update(0.5f);
  // Update still writes: the constant 0.25 replaces the 9 set after publishing. The target is not
  // left alone just because the timing was refused.
  EXPECT_FLOAT_EQ(target.f, 0.25f);
  EXPECT_STREQ(c->GetStringTree(true)->GetString(2), "osti key count = 0");
}

TEST_F(RawKeys, APublishedParameterOfAnotherTypeIsNotRead) {
  auto c = Make<ColorRGBOstiController>(F_COLOR, 1, {{0.0f, {0.5f, 0.5f, 0.5f, 1.0f}}});
  std::unique_ptr<FloatParameterC> other(FloatParameterC::create(nullptr, "x", 3.0f, 0, 1, true, 0, 0, 0.1f));
  // Puts a float parameter where the colour controller looks for its own. Reading it as a colour
  // would use the wrong type, so the update has to leave the field untouched.
  params.table[{c->GetID(), F_COLOR}] = other.get();
  target.color = ColorRGB(0.1f, 0.2f, 0.3f);
  c->Update(0.0f);
  EXPECT_EQ(target.color, ColorRGB(0.1f, 0.2f, 0.3f));
  // The table holds a bare pointer, and `other` frees the parameter at the end of this test,
  // before the fixture goes away.
  params.table.clear();
}

TEST_F(RawKeys, TimeRangeSpansTheRecords) {
  // The records are out of order on purpose: the range comes from the smallest and largest time,
  // not from the first and last record.
  auto c = Make<FloatOstiController>(F_FLOAT, 1, {{0.5f, {0}}, {0.25f, {0}}, {2.0f, {0}}});
  EXPECT_FLOAT_EQ(c->GetMinTime(), 0.25f);
  EXPECT_FLOAT_EQ(c->GetMaxTime(), 2.0f);
  auto zero = Make<FloatOstiController>(F_FLOAT, 1, {{0.0f, {0}}});
  // A single key at 0 s does not give a maximum of 0 but the tiny positive FLT_MIN. With the keys
  // removed the maximum is exactly 0, so the two cases can be told apart.
  EXPECT_EQ(zero->GetMaxTime(), FLT_MIN);
  zero->RemoveKeys();
  zero->UpdateTimeRange();
  EXPECT_EQ(zero->GetMaxTime(), 0.0f);
}

TEST_F(RawKeys, AngleKeysConvertFromRadians) {
  auto c = Make<FloatOstiController>(F_FLOAT, 3, {{0.0f, {Math::PI}}}, 1);
  // The x of a tangent is a share of the segment's time and stays as it is; the y is an angle like
  // the value and is converted with it, so π/2 becomes 90.
  c->GetKeys()->SetOutTangent(0, 0, 0.5f, Math::HALF_PI);
  EXPECT_TRUE(c->ConvertAngleKeys());
  float x, y;
  c->GetKeys()->GetOutTangent(0, 0, x, y);
  EXPECT_NEAR(c->GetKeys()->GetValue(0, 0), 180.0f, 1e-4f);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_NEAR(y, 90.0f, 1e-4f);
}

}  // namespace

namespace {

TEST_F(RawKeys, LoopingBooleanBezierTracksLoopLikeEveryOtherKind) {
  // On for the first half second, off at 1 s; looping after the last key, 1.25 s is 0.25 s.
  auto c = Make<IntOstiController>(F_BYTE, 3, {{0.0f, {1.0f}, 4}, {1.0f, {0.0f}}}, 2);
  c->SetORT(1, 2);
  ASSERT_EQ(c->PublishParams(&record), 0);
  c->Update(1.25f);
  EXPECT_TRUE(target.flag.value);
  // Changed after publishing and in force at the next Update without publishing again: 1.25 s now
  // holds the last key, which is off.
  c->SetORT(1, 0);
  c->Update(1.25f);
  EXPECT_FALSE(target.flag.value);
}

TEST_F(RawKeys, WhatIsKeptAsItWas) {
  // A colour channel that is not a number passes the clamp.
  auto color = Make<ColorRGBOstiController>(F_COLOR, 3, {{0.0f, {NAN, 2.0f, -1.0f, 1.0f}}});  // its own Bezier value
  ASSERT_EQ(color->PublishParams(&record), 0);
  color->Update(0.0f);
  // Comparisons with NaN are false, so neither limit of the clamp replaces it, while 2 in the next
  // channel is still cut to 1.
  EXPECT_TRUE(std::isnan(target.color.r));
  EXPECT_EQ(target.color.g, 1.0f);
  // Repeat type, phase and frequency are stored but the seconds reach the keys unchanged.
  auto f = Make<FloatOstiController>(F_FLOAT, 1, {{0.0f, {0.0f}}, {1.0f, {10.0f}}});
  f->SetFrequency(2.0f);
  f->SetPhase(0.25f);
  f->SetRepeat(Controller::RT_WRAP);
  ASSERT_EQ(f->PublishParams(&record), 0);
  f->Update(0.5f);
  // The line from 0 to 10 has the value 5 at 0.5 s itself. With the frequency and phase applied,
  // the time would be 0.5 × 2 + 0.25 = 1.25 s and the result a different one.
  EXPECT_NEAR(target.f, 5.0f, 1e-4f);
}

}  // namespace
