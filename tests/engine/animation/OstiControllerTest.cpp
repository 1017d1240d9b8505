/*
 * Exercises the base behaviour of the controllers, mostly through FloatOstiController objects
 * without keys: seconds become ticks, ticks outside the range hold or loop, key times are checked
 * against a frame grid, and a Bezier segment is compared with a brute-force reference. The time
 * cases read the record that the fixture keeps pushed, so a test edits `record` in place and the
 * next call sees the change. `scope.reset()` takes that record away and `PushAgain()` brings one
 * back, which is how the cases without a record are made.
 */
#include <cmath>

#include "AnimationFixture.hpp"
#include "engine/animation/PerAxisOstiController.hpp"
#include "engine/animation/RawKeyOstiController.hpp"
#include "sdk/anim_controller.hpp"

namespace {

using namespace anim_test;

class OstiBase : public AnimationTest {};

// The pushed time base runs at 2048 ticks per second: 0.5 × 2048 = 1024 and -0.25 × 2048 = -512.
// Without a time base or a record the result is 0, so a caller cannot tell that case from a real
// time of zero.
TEST_F(OstiBase, SecondsBecomeTicksOfTheCurrentRecord) {
  SmartPointer<FloatOstiController> c(new FloatOstiController);
  EXPECT_EQ(c->SecondsToTicks(0.5f), 1024);
  EXPECT_EQ(c->SecondsToTicks(-0.25f), -512);
  EXPECT_EQ(c->SecondsToTicks(1.0f / 4096.0f), 0);  // half a tick truncates
  record.timeBase = nullptr;
  EXPECT_EQ(c->SecondsToTicks(0.5f), 0);
  scope.reset();
  EXPECT_EQ(c->SecondsToTicks(0.5f), 0);
}

TEST_F(OstiBase, OutOfRangeTimesLoopOnlyForTypesTwoAndThree) {
  // The range 1 s to 3 s is ticks 2048 to 6144, a span of 4096. The end already belongs to the
  // next pass, so 6144 gives 2048, and 7000 gives 2048 + (7000 - 2048) % 4096 = 2904. Before the
  // start the remainder has to be brought back above zero: 2047 gives 6143. INT32_MIN minus the
  // first tick does not fit in 32 bits, yet the result must still be 4096.
  const struct {
    float minTime, maxTime;
    int32_t before, after, ticks, expected;
  } cases[] = {
      {1.0f, 3.0f, 0, 2, 6144, 2048}, {1.0f, 3.0f, 0, 2, 7000, 2904}, {1.0f, 3.0f, 0, 0, 7000, 7000},
      {1.0f, 3.0f, 3, 0, 2047, 6143}, {1.0f, 3.0f, 3, 0, 0, 4096},     {1.0f, 3.0f, 3, 3, 3000, 3000},
      {1.0f, 3.0f, 1, 1, -99999, -99999}, {1.0f, 3.0f, 5, 0, 0, 0},   {1.0f, 3.0f, 2, 2, INT32_MIN, 4096},
      // Equal first and last tick: nothing to loop over, the first tick holds.
      {1.0f, 1.0f, 2, 2, 5000, 2048}, {1.0f, 1.0f, 3, 3, 0, 2048},
  };
  for (const auto& t : cases) {
    SmartPointer<FloatOstiController> c(new FloatOstiController);
    c->SetMinTime(t.minTime);
    c->SetMaxTime(t.maxTime);
    c->SetORT(0, t.before);
    c->SetORT(1, t.after);
    EXPECT_EQ(c->ApplyORT(t.ticks), t.expected) << t.before << " " << t.after << " " << t.ticks;
  }
  SmartPointer<FloatOstiController> c(new FloatOstiController);
  c->SetMaxTime(3.0f);
  scope.reset();
  EXPECT_EQ(c->ApplyORT(7000), 7000);  // both hold: no record needed
  c->SetORT(1, 2);
  // The same answer as for equal ends at tick 0, which is what SecondsToTicks makes of both ends
  // when there is no record.
  EXPECT_EQ(c->ApplyORT(7000), 0);
}

// Key times in seconds for ticks of a time base.
std::vector<float> AtTicks(std::initializer_list<double> ticks, double perSecond) {
  std::vector<float> times;
  // Dividing small whole ticks by 2048 or 4096 is exact in a float, so the truncation in
  // SecondsToTicks returns the tick that went in: 33 / 2048 becomes 33 again, not 32.
  for (double t : ticks) times.push_back(static_cast<float>(t / perSecond));
  return times;
}

TEST_F(OstiBase, KeysMustSitOnTheFrameGridOnePerFrame) {
  TimeBaseC step32(120, 4, 4), step1(120, 8, 128);
  // At 2048 ticks per second the first base wants multiples of 32, while the fixture's base takes
  // multiples of 64 and refuses 32; the second base, at 4096, accepts neighbouring ticks. Gaps
  // between keys are fine, but two keys on one frame fail even if the frame is valid, as {32, 32}
  // shows.
  const struct {
    TimeBaseC* base;
    double perSecond;
    std::vector<double> ticks;
    bool passes;
  } cases[] = {
      {&step32, 2048, {0, 32, 64}, true},  {&step32, 2048, {0, 33}, false},
      {&step32, 2048, {32, 32}, false},    {&step32, 2048, {-31}, false},  // the grid of the ticks taken as unsigned
      {&step1, 4096, {1, 2, 3, 77}, true}, {&timeBase, 2048, {0, 64, 192}, true},
      {&timeBase, 2048, {0, 32}, false},
  };
  SmartPointer<FloatOstiController> c(new FloatOstiController);
  // Failing rows print an error box, which is captured here to keep it out of the test log.
  testing::internal::CaptureStderr();
  for (const auto& t : cases) {
    // The row's perSecond has to match the rate of this base, or the times would convert to other
    // ticks than those listed.
    record.timeBase = t.base;
    std::vector<float> times;
    for (double tick : t.ticks) times.push_back(static_cast<float>(tick / t.perSecond));
    EXPECT_EQ(c->CheckKeyTiming(times), t.passes) << t.ticks.size() << " keys from " << t.ticks.front();
  }
  testing::internal::GetCapturedStderr();
  TimeBaseC noGrid(120, 4, 0);
  record.timeBase = &noGrid;
  EXPECT_TRUE(c->CheckKeyTiming(AtTicks({1, 2}, 2048)));  // a zero timing value divides nothing
}

TEST_F(OstiBase, BadTimingShowsOneBoxPerPushedRecord) {
  Target t;
  SmartPointer<FloatOstiController> named(new FloatOstiController), anonymous(new FloatOstiController);
  named->SetName("spin");
  named->SetTarget(t.object);
  const std::vector<float> bad = AtTicks({0, 33}, 2048);
  testing::internal::CaptureStderr();
  // The first failure uses up the box for this record, so the second controller fails without one.
  // The text is therefore that of the named controller: target name, then track name.
  EXPECT_FALSE(named->CheckKeyTiming(bad));
  EXPECT_FALSE(anonymous->CheckKeyTiming(bad));
  std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountBoxes(shown), 1);
  EXPECT_NE(shown.find("[Error: warning] Animation track: Box: spin has invalid ostinaro timing synchronization.\n"
                       "You must export the scene from MAX with the same settings as you have in demo properties "
                       "in ostinaro."),
            std::string::npos)
      << shown;

  // A new push allows one more box. The controllers now run in the opposite order, so that the
  // wording for a controller without a target is the one shown.
  PushAgain();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(anonymous->CheckKeyTiming(bad));
  EXPECT_FALSE(named->CheckKeyTiming(bad));
  shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountBoxes(shown), 1);
  EXPECT_NE(shown.find("] Unknown animation track has invalid ostinaro timing synchronization."), std::string::npos)
      << shown;

  scope.reset();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(named->CheckKeyTiming(AtTicks({0}, 2048)));  // no record: false, silently
  EXPECT_EQ(CountBoxes(testing::internal::GetCapturedStderr()), 0);
}

// The segment computed independently: the parameter found by a fine search of the
// Bernstein time curve, in double precision.
double ReferenceSegment(double u, double y0, double y1, double ox, double oy, double ix, double iy) {
  auto bern = [](double p, double a, double b, double c, double d) {
    const double r = 1 - p;
    return a * r * r * r + 3 * b * p * r * r + 3 * c * p * p * r + d * p * p * p;
  };
  double best = 0, err = 1e9;
  // Samples lie 0.000005 apart, far finer than the tolerance of 2e-3 used below, so a mismatch
  // points at BezierSegment and not at this search.
  for (int i = 0; i <= 200000; ++i) {
    const double p = i / 200000.0;
    // The out tangent's x counts forward from 0 and the in tangent's x back from 1, which puts the
    // time controls at ox and 1 - ix. Both y offsets are added to the value of their own key.
    const double e = std::fabs(bern(p, 0, ox, 1 - ix, 1) - u);
    if (e < err) err = e, best = p;
  }
  return bern(best, y0, y0 + oy, y1 + iy, y1);
}

TEST_F(OstiBase, BezierSegmentSolvesTheTimeCurveFirst) {
  const struct {
    float u, y0, y1, ox, oy, ix, iy;
  } cases[] = {
      {0.5f, 0.0f, 1.0f, 1.0f / 3, 0.0f, 1.0f / 3, 0.0f}, {0.3f, 2.0f, -1.0f, 0.1f, 0.5f, 0.6f, -0.2f},
      {0.8f, 0.0f, 10.0f, 0.9f, 4.0f, 0.05f, 1.0f},       {0.0f, 3.0f, 4.0f, 0.2f, 1.0f, 0.2f, 1.0f},
      {1.0f, 3.0f, 4.0f, 0.2f, 1.0f, 0.2f, 1.0f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(OstiController::BezierSegment(c.u, c.y0, c.y1, c.ox, c.oy, c.ix, c.iy),
                ReferenceSegment(c.u, c.y0, c.y1, c.ox, c.oy, c.ix, c.iy), 2e-3)
        << c.u;
  // Tangent x of 1/3 puts the time controls at 1/3 and 2/3, so time equals the parameter p. With
  // flat y offsets the value is 3p² - 2p³, which is 0.5 at p = 0.5.
  EXPECT_FLOAT_EQ(OstiController::BezierSegment(0.5f, 0.0f, 1.0f, 1.0f / 3, 0.0f, 1.0f / 3, 0.0f), 0.5f);
  EXPECT_TRUE(std::isfinite(OstiController::BezierSegment(NAN, 0.0f, 1.0f, 0.3f, 0.0f, 0.3f, 0.0f)));
}

TEST_F(OstiBase, KeyTypesAndOutOfRangeTypesReachTheFrameworkController) {
  SmartPointer<FloatOstiController> c(new FloatOstiController);
  // Types 0 and 2 map to kinds of their own, 8 and 4. The rest, including values such as 7 and -1,
  // fall back to 2.
  for (auto [type, flags] : {std::pair{0, 8}, {1, 2}, {2, 4}, {3, 2}, {7, 2}, {-1, 2}}) {
    c->SetType(type);
    EXPECT_EQ(c->GetFrameworkKeyType(), flags) << type;
  }
  AnimControllerC* framework = AnimControllerC::create(CONTROLLER_FLOAT);
  // Starts at 2 so that a skipped copy can be seen: type 5 is not passed on and leaves the 2 in
  // place, while 3 and 0 are copied.
  framework->set_ort_before(2);
  c->SetORT(0, 5);
  c->SetORT(1, 3);
  c->CopyORTTo(framework);
  EXPECT_EQ(framework->get_ort_before(), 2);
  EXPECT_EQ(framework->get_ort_after(), 3);
  c->SetORT(0, 0);
  c->CopyORTTo(framework);
  EXPECT_EQ(framework->get_ort_before(), 0);
  // No smart pointer holds the controller from `create`, so the test has to release it itself.
  DataObjectC::release(framework);
}

TEST_F(OstiBase, TargetNameSkipsControllersUpTheChain) {
  Target t;
  SmartPointer<EulerOstiController> euler(new EulerOstiController);
  SmartPointer<FloatOstiController> x(new FloatOstiController);
  euler->SetName("turn");
  euler->SetTarget(t.object);
  // x hangs below euler, which targets the object. Both walks end at "Box", and the composite's
  // own name "turn" is passed over.
  x->SetTarget(euler);
  EXPECT_STREQ(x->GetTargetName(), "Box");
  EXPECT_STREQ(euler->GetTargetName(), "Box");
  SmartPointer<FloatOstiController> alone(new FloatOstiController);
  EXPECT_EQ(alone->GetTargetName(), nullptr);
  // Targets that point at each other (a corrupt image) end the walk without a name.
  SmartPointer<FloatOstiController> a(new FloatOstiController), b(new FloatOstiController);
  a->SetTarget(b);
  b->SetTarget(a);
  EXPECT_EQ(a->GetTargetName(), nullptr);
  // Opens the loop before the two smart pointers let go of their controllers.
  a->SetTarget(nullptr);
}

}  // namespace
