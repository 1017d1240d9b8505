/*
 * Checks how a controller maps time, what it holds by default, how its record loads and saves,
 * what a stream reaches through it, and how it prints. SampleTimedController stands in for a
 * concrete controller and SampleNode for the object it drives. The loading test builds the bytes
 * by hand, reads them through a Stream, follows the links between target and controllers, then
 * saves and compares the bytes. Target and controllers point at each other, so searching and
 * registering both have to cope with a cycle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SampleClasses.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

// One row of the table: the controller's settings, then the time passed in and the control time
// expected back.
struct MapCase {
  int32_t repeat;
  float minTime, maxTime, frequency, phase, time, expected;
};

TEST(Controller, MapToControlTimeClampsWrapsAndCycles) {
  // Time is first scaled and shifted: frequency 2 and phase 1 turn time 3 into 2 * 3 + 1 = 7.
  // Wrapping measures from the minimum: in 2..4, time 5 is 3 past it, one whole range of 2 leaves
  // 1, giving 3. Cycling runs odd passes backwards: in 0..10, time 12 is 2 into pass 1, giving 10
  // - 2 = 8.
  const MapCase cases[] = {
      {Controller::RT_CLAMP, 0, 10, 1, 0, 12, 10},
      {Controller::RT_CLAMP, 0, 10, 1, 0, -1, 0},
      {Controller::RT_CLAMP, 0, 10, 2, 1, 3, 7},
      {Controller::RT_CLAMP, 0, 10, 1, 0, 4.5f, 4.5f},
      {Controller::RT_WRAP, 0, 10, 1, 0, 25, 5},
      {Controller::RT_WRAP, 0, 10, 1, 0, -5, 5},
      {Controller::RT_WRAP, 2, 4, 1, 0, 5, 3},
      {Controller::RT_CYCLE, 0, 10, 1, 0, 15, 5},   // odd pass, backwards
      {Controller::RT_CYCLE, 0, 10, 1, 0, 25, 5},   // even pass
      {Controller::RT_CYCLE, 0, 10, 1, 0, 12, 8},
      {Controller::RT_CYCLE, 0, 10, 1, 0, -2, 2},   // pass -1 is odd
      {Controller::RT_CYCLE, 0, 10, 1, 0, -12, 8},  // pass -2 is even
      {Controller::RT_WRAP, 3, 3, 1, 0, 17, 3},     // empty range: min
      {Controller::RT_CYCLE, 3, 1, 1, 0, 17, 3},    // negative range: min
  };
  for (const MapCase& c : cases) {
    SampleTimedController controller;
    controller.SetRepeat(c.repeat);
    controller.SetMinTime(c.minTime);
    controller.SetMaxTime(c.maxTime);
    controller.SetFrequency(c.frequency);
    controller.SetPhase(c.phase);
    EXPECT_FLOAT_EQ(controller.MapToControlTime(c.time), c.expected)
        << "repeat " << c.repeat << " range " << c.minTime << ".." << c.maxTime << " time " << c.time;
  }
}

TEST(Controller, DefaultsAndInactiveUpdate) {
  SampleTimedController c;
  EXPECT_EQ(c.GetRepeat(), Controller::RT_CLAMP);
  EXPECT_EQ(c.GetMode(), Controller::CM_TRANSFORM);
  EXPECT_EQ(c.GetFrequency(), 1.0f);
  EXPECT_TRUE(c.GetActive());
  c.SetActive(false);
  // An inactive controller reports no change, and the counter below shows that its update work was
  // skipped too.
  EXPECT_FALSE(c.Update(3.0f));
  EXPECT_EQ(c.m_updates, 0);
}

// The record after the Object part: repeat, min, max, phase, frequency, mode, target id,
// next id.
TEST(Controller, LoadsTheThirtyTwoByteRecordAndSavesItBack) {
  // Compared again after the inner block closes, when the stream and the objects it loaded must be
  // gone.
  int live = g_liveSamples;
  {
    ByteBuilder b;
    b.TopLevel().Record("QelSampleNode", 1, "target", 0, 9, 2).F32(0).I32(0);
    // Repeat 2 is RT_CYCLE and mode 0 is CM_PREPROCESS; target id 1 points back to the node and
    // next id 3 to the second controller.
    b.Record("QelSampleTimedController", 2, "first", 3, 11).I32(2).F32(1.5f).F32(4).F32(0.25f).F32(2).I32(0).I32(1).I32(3);
    b.Record("QelSampleTimedController", 3, "second", 0, 12).I32(1).F32(0).F32(1).F32(0).F32(1).I32(2).I32(1).I32(0);
    Stream s;
    ASSERT_TRUE(s.Load(0, b.size(), b.data()));
    Object* target = s.GetObjectAt(0);
    auto* first = static_cast<SampleTimedController*>(target->GetFirstController());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRepeat(), Controller::RT_CYCLE);
    EXPECT_EQ(first->GetMinTime(), 1.5f);
    EXPECT_EQ(first->GetMaxTime(), 4.0f);
    EXPECT_EQ(first->GetPhase(), 0.25f);
    EXPECT_EQ(first->GetFrequency(), 2.0f);
    EXPECT_EQ(first->GetMode(), Controller::CM_PREPROCESS);
    EXPECT_EQ(first->GetTarget(), target);
    ASSERT_NE(first->GetNext(), nullptr);
    EXPECT_EQ(first->GetNext()->GetMode(), Controller::CM_POSTPROCESS);
    EXPECT_EQ(first->GetNext()->GetTarget(), target);
    // The type name has 24 characters, the name "first" has 5, and the controller's eight
    // four-byte fields take 32.
    EXPECT_EQ(first->GetDiskUsed(), 21 + 24 + 5 + 32);

    std::vector<uint8_t> saved;
    ASSERT_TRUE(s.SaveToMemory(saved));
    EXPECT_EQ(saved, b.bytes);
    ExpectExactImage(s);
    OfferStreamSeed("controller_chain", b.bytes);

    // Name search goes through the target and the next controller.
    EXPECT_EQ(first->GetObjectByName("target"), target);
    EXPECT_EQ(first->GetObjectByName("second"), first->GetNext());
    EXPECT_EQ(first->GetObjectByName("none"), nullptr);
    std::vector<Object*> all;
    first->GetAllObjectsByName("second", all);
    EXPECT_EQ(all.size(), 2u);  // directly through next, and through the target's chain
  }
  EXPECT_EQ(g_liveSamples, live);
}

TEST(Controller, RegisteringTheControllerSavesItsTargetAndChain) {
  SmartPointer<SampleNode> target(new SampleNode);
  auto* first = new SampleTimedController;
  auto* second = new SampleTimedController;
  target->AttachController(first);
  target->AttachController(second);
  Stream s;
  s.Insert(second);  // registering the last controller reaches everything through the target
  s.RegisterAll();
  // Second, target and first are counted once each, although the links lead back to objects
  // already visited.
  EXPECT_EQ(s.GetRegisteredCount(), 3);
  EXPECT_EQ(s.GetRegisteredAt(0), second);
  EXPECT_EQ(s.GetRegisteredAt(1), target.Get());
  s.ClearRegistry();
  // The target is held by nothing but the stream (controllers do not count it).
  s.Insert(target);
  ExpectExactImage(s);
}

TEST(Controller, StringTreeNamesModeAndRepeat) {
  SampleTimedController c;
  c.SetName("spin");
  c.SetRepeat(Controller::RT_WRAP);
  c.SetMode(Controller::CM_POSTPROCESS);
  c.SetMinTime(1);
  c.SetMaxTime(2.5f);
  auto tree = c.GetStringTree(true);
  // Stops the test on a wrong count, so the loop below cannot index past the strings.
  ASSERT_EQ(tree->GetStringCount(), 7);
  const char* expected[] = {"QelController <spin>", "min time = 1.000000", "max time = 2.500000", "phase = 0.000000",
                            "frequency = 1.000000", "mode = POSTPROCESS", "repeat = WRAP"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(tree->GetString(i), expected[i]) << i;
  ASSERT_EQ(tree->GetChildCount(), 1);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(tree->GetChild(0)->GetString(0)).rfind("QelObject <spin>", 0), 0u);
}

}  // namespace
