// The default composition's 3D section as the player draws it, with demo's classes and the
// built plug-in libraries, at fixed times of its clock: the scene's lit, textured torus over
// its plate fills the HOX player's box, the plasma shows around the box, the torus moves from
// one time to the next, the camera cut changes the view of one and the same pose, and two
// pieces beside the torus follow the composition's keys on the music's beat; after the torus
// a turning vase of curved patches fills out to its round outline as the composition raises
// its level, and
// last a level-of-detail model changes as the camera dollies out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Matrix3.hpp"
#include "engine/core/Quaternion.hpp"
#include "engine/core/Vector3.hpp"
#include "tests/support/composition_shot.hpp"
#include "tools/composition_timing.hpp"
#include "tools/make_scene/default_scene.hpp"

namespace {

using composition_shot::FrameC;
using composition_shot::Rgb;

constexpr double START = composition_timing::SCENE_START;
// Two times of the first camera a half bar apart, and the second one's time of the second
// camera: the scene's animation loops, so it shows the same pose as the second.
constexpr double EARLY = START + 0.5 * composition_timing::BAR;
constexpr double LATER = START + composition_timing::BAR;
constexpr double CUT = LATER + default_scene::LOOP_SECONDS;
// Two beats of the music in a row, before the cut: the composition keys the beacon's paint
// and the blinker's visibility against each other on the beat.
constexpr double EVEN_BEAT = START + 4 * composition_timing::BEAT;
constexpr double ODD_BEAT = START + 5 * composition_timing::BEAT;
static_assert(EVEN_BEAT == LATER, "the later frame is on an even beat");
static_assert(ODD_BEAT - START < composition_timing::TORUS_LENGTH / 2, "before the cut");
static_assert(CUT - START > composition_timing::TORUS_LENGTH / 2, "after the cut");
static_assert(CUT < composition_timing::CURVE_START, "inside the torus's part");
// The vase in the middle of its first bar (level 0) and of its fifth (level 4).
constexpr double COARSE = composition_timing::CURVE_START + 0.5 * composition_timing::BAR;
constexpr double FINE = composition_timing::CURVE_START + 4.5 * composition_timing::BAR;
static_assert(FINE < composition_timing::LOD_START, "inside the curve's part");
// The distance scene just after its start, the camera near, and two bars on, the camera far.
constexpr double NEAR_VIEW = composition_timing::LOD_START + 0.05;
constexpr double FAR_VIEW = composition_timing::LOD_START + 2 * composition_timing::BAR;
static_assert(FAR_VIEW < composition_timing::SCENE_END, "inside the section");

// The player's box in window pixels (the layout is the window, y up): centre (320, 250),
// size 400 x 300.
struct Box {
  int x0, y0, x1, y1;  // inclusive
};
constexpr Box BOX = {120, 100, 519, 399};
// Inside the box away from its edges, and the plasma's strips left and right of it, clear of
// the scroller along the bottom.
constexpr Box INSIDE = {BOX.x0 + 4, BOX.y0 + 4, BOX.x1 - 4, BOX.y1 - 4};
constexpr Box LEFT_STRIP = {10, 110, 110, 390};
constexpr Box RIGHT_STRIP = {530, 110, 630, 390};

// The plasma of this section runs between dark red and pink; the plate is lit blue; the
// torus's tiles are lime and sea green (their joints dark green).
bool plasma(const Rgb& p) { return p.r > p.g + 30 && p.r > p.b; }
bool plate(const Rgb& p) { return p.b > p.r + 40 && p.b > p.g + 40; }
bool torus(const Rgb& p) { return p.g > p.r + 15 && p.g > p.b + 15; }
bool lime(const Rgb& p) { return torus(p) && p.r > p.b + 20; }
bool sea_green(const Rgb& p) { return torus(p) && p.b > p.r + 20; }
// The beacon's glow and the blinker: red and green alike, blue far below.
bool yellow(const Rgb& p) {
  return p.r > p.b + 90 && p.g > p.b + 90 && std::abs(p.r - p.g) < 15;
}

int count(const FrameC& f, const Box& box, const std::function<bool(const Rgb&)>& is) {
  int n = 0;
  for (int y = box.y0; y <= box.y1; ++y)
    for (int x = box.x0; x <= box.x1; ++x) n += is(f.at(x, y)) ? 1 : 0;
  return n;
}

int area(const Box& box) { return (box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1); }

// Pixels of the box that are torus in exactly one of the frames.
int torus_moved(const FrameC& a, const FrameC& b) {
  int n = 0;
  for (int y = INSIDE.y0; y <= INSIDE.y1; ++y)
    for (int x = INSIDE.x0; x <= INSIDE.x1; ++x) n += torus(a.at(x, y)) != torus(b.at(x, y));
  return n;
}

class SceneSectionShots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frames_ = new std::vector<FrameC>(
        composition_shot::shoot(DEMO_DOCUMENT, PLUGINS, {EARLY, LATER, CUT, ODD_BEAT, COARSE, FINE, NEAR_VIEW, FAR_VIEW}));
  }
  static void TearDownTestSuite() {
    delete frames_;
    frames_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(frames_->size(), 8u) << "the default document did not play";
    for (const FrameC& f : *frames_) ASSERT_EQ(f.width * f.height, 640 * 480);
  }
  const FrameC& early() const { return (*frames_)[0]; }
  const FrameC& later() const { return (*frames_)[1]; }
  const FrameC& cut() const { return (*frames_)[2]; }
  const FrameC& odd_beat() const { return (*frames_)[3]; }
  const FrameC& coarse() const { return (*frames_)[4]; }
  const FrameC& fine() const { return (*frames_)[5]; }
  const FrameC& near_view() const { return (*frames_)[6]; }
  const FrameC& far_view() const { return (*frames_)[7]; }

  static std::vector<FrameC>* frames_;
};
std::vector<FrameC>* SceneSectionShots::frames_ = nullptr;

TEST_F(SceneSectionShots, TheSceneFillsTheBoxAndThePlasmaShowsAroundIt) {
  for (const FrameC& f : {early(), later(), cut(), odd_beat()}) {
    SCOPED_TRACE(f.seconds);
    EXPECT_EQ(count(f, INSIDE, plasma), 0);
    EXPECT_GT(count(f, INSIDE, plate), area(INSIDE) / 3);
    EXPECT_GT(count(f, INSIDE, torus), area(INSIDE) / 20);
    for (const Box& strip : {LEFT_STRIP, RIGHT_STRIP})
      EXPECT_EQ(count(f, strip, plasma), area(strip));
    // The box's edges are where the scene's picture ends.
    for (int y : {BOX.y0 + 40, 250, BOX.y1 - 40}) {
      SCOPED_TRACE(y);
      EXPECT_TRUE(plasma(f.at(BOX.x0 - 3, y)));
      EXPECT_FALSE(plasma(f.at(BOX.x0 + 3, y)));
      EXPECT_TRUE(plasma(f.at(BOX.x1 + 3, y)));
      EXPECT_FALSE(plasma(f.at(BOX.x1 - 3, y)));
    }
    for (int x : {BOX.x0 + 40, 320, BOX.x1 - 40}) {
      SCOPED_TRACE(x);
      EXPECT_TRUE(plasma(f.at(x, BOX.y1 + 3)));
      EXPECT_FALSE(plasma(f.at(x, BOX.y1 - 3)));
    }
  }
}

TEST_F(SceneSectionShots, TheTorusIsLitAcrossItsSurfaceAndWearsBothKindsOfTile) {
  for (const FrameC& f : {early(), later(), cut(), odd_beat()}) {
    SCOPED_TRACE(f.seconds);
    const int tiles = count(f, INSIDE, torus);
    EXPECT_GT(count(f, INSIDE, lime), tiles / 6);
    EXPECT_GT(count(f, INSIDE, sea_green), tiles / 6);
    // The picture alone varies a lime tile's green by a quarter at most; the light turning
    // away across the torus varies it far more.
    std::vector<int> greens;
    for (int y = INSIDE.y0; y <= INSIDE.y1; ++y)
      for (int x = INSIDE.x0; x <= INSIDE.x1; ++x)
        if (lime(f.at(x, y))) greens.push_back(f.at(x, y).g);
    ASSERT_GT(greens.size(), 100u);
    std::sort(greens.begin(), greens.end());
    const int dim = greens[greens.size() / 10], bright = greens[greens.size() * 9 / 10];
    EXPECT_GT(bright * 10, dim * 16) << dim << " .. " << bright;
  }
}

TEST_F(SceneSectionShots, TheTorusMovesWhileTheCameraStays) {
  EXPECT_GT(torus_moved(early(), later()), 1000);
  // Where both frames show the plate, they show it alike: the view did not change.
  int both = 0, alike = 0;
  for (int y = INSIDE.y0; y <= INSIDE.y1; ++y)
    for (int x = INSIDE.x0; x <= INSIDE.x1; ++x) {
      const Rgb &a = early().at(x, y), &b = later().at(x, y);
      if (!plate(a) || !plate(b)) continue;
      ++both;
      alike += std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
    }
  EXPECT_GT(both, area(INSIDE) / 3);
  EXPECT_EQ(alike, both);
}

TEST_F(SceneSectionShots, TheCutShowsTheSamePoseThroughTheOtherCamera) {
  EXPECT_GT(torus_moved(later(), cut()), 3000);
}

// The composition's keys, not the scene's exported tracks, rule these two: on the even beat
// the beacon on the left glows and the blinker on the right is hidden, on the next beat the
// beacon is grey and the blinker shows.
TEST_F(SceneSectionShots, TheBeaconAndTheBlinkerTakeTurnsOnTheBeat) {
  const Box left = {INSIDE.x0, INSIDE.y0, 319, INSIDE.y1};
  const Box right = {320, INSIDE.y0, INSIDE.x1, INSIDE.y1};
  EXPECT_GT(count(later(), left, yellow), 400);
  EXPECT_EQ(count(later(), right, yellow), 0);
  EXPECT_EQ(count(odd_beat(), left, yellow), 0);
  EXPECT_GT(count(odd_beat(), right, yellow), 400);
}

// The window column of a point at `x` in the z = 0 plane of a scene whose camera looks down
// the z axis from `distance` with the scenes' field of view across the box's width.
int column_at(float x, float distance) {
  const double half_width =
      distance * std::tan(default_scene::CURVE_FIELD_OF_VIEW * 3.14159265358979 / 360.0);
  return int(std::lround(320.0 + x / half_width * (BOX.x1 - BOX.x0 + 1) / 2.0));
}

// Where a point of the curved scene's middle row shows, as the tangent of its angle off the
// view axis (positive to the right): the camera looks down -z from the z axis, level with
// the row.
double row_tangent(const Vector3& p) {
  return p.x / (default_scene::CURVE_CAMERA_DISTANCE - p.z);
}
int tangent_column(double tangent) {
  const double half = std::tan(default_scene::CURVE_FIELD_OF_VIEW * 3.14159265358979 / 360.0);
  return int(std::lround(320.0 + tangent / half * (BOX.x1 - BOX.x0 + 1) / 2.0));
}

// The vase's body crosses the middle row with its straight wall, so there it shows its rim
// curves, turned as the vase is at `seconds`: at level 0 their chords (the square between the
// seams), at level 4 the round curves. On each side the test takes the body's outermost
// reach both ways: from its own evaluation of the cubic patches' rims, and from the seams
// alone; halfway between, the vase shows at level 4 only. Well inside the chords it shows at
// both levels.
TEST_F(SceneSectionShots, TheVaseFillsOutAsItsLevelRises) {
  const int row = (BOX.y0 + BOX.y1 + 1) / 2;
  for (const FrameC* f : {&coarse(), &fine()}) {
    SCOPED_TRACE(f->seconds);
    const double t = f->seconds - composition_timing::CURVE_START;
    const double quarters = std::fmod(t, default_scene::CURVE_TURN_SECONDS) /
                            default_scene::CURVE_TURN_SECONDS;
    Quaternion turn;
    turn.FromAngleAxis(float(quarters * 3.14159265358979 / 2.0), Vector3::UNIT_Y);
    const Matrix3 rotation = turn.ToRotationMatrix();
    // Outermost reach left (most negative) and right, smooth and by chords.
    double smooth[2] = {0.0, 0.0}, chord[2] = {0.0, 0.0};
    for (int patch = 0; patch < 4; ++patch) {
      Vector3 c[4];
      for (int i = 0; i < 4; ++i) c[i] = rotation * default_scene::curve_body_control(patch, i, 0.0f);
      for (int k = 0; k <= 400; ++k) {
        const float u = float(k) / 400.0f, v = 1.0f - u;
        const Vector3 p = c[0] * (v * v * v) + c[1] * (3 * v * v * u) + c[2] * (3 * v * u * u) +
                          c[3] * (u * u * u);
        smooth[0] = std::min(smooth[0], row_tangent(p));
        smooth[1] = std::max(smooth[1], row_tangent(p));
      }
      chord[0] = std::min(chord[0], row_tangent(c[0]));
      chord[1] = std::max(chord[1], row_tangent(c[0]));
    }
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(side);
      const int outer = tangent_column(smooth[side]), inner = tangent_column(chord[side]);
      // The gap is wide enough to tell the two apart.
      ASSERT_GE(std::abs(outer - inner), 8);
      const Rgb& between = f->at((outer + inner) / 2, row);
      EXPECT_EQ(yellow(between), f == &fine());
      if (f != &fine()) {
        EXPECT_TRUE(plasma(between));
      }
      for (double share : {0.0, 0.5}) {
        const Rgb& in = f->at(tangent_column(chord[side] * share), row);
        EXPECT_TRUE(yellow(in));
        EXPECT_FALSE(plasma(in));
      }
    }
  }
}

// The distance scene's far torus.
bool violet(const Rgb& p) { return p.b > p.r + 60 && p.b > p.g + 60; }

// Near, the level-of-detail node draws the fine yellow torus; far, the coarse violet one. The
// ring's middle on the middle row is torus at both distances.
TEST_F(SceneSectionShots, TheDistanceModelChangesAsTheCameraDolliesOut) {
  using default_scene::LOD_RING;
  const int row = (BOX.y0 + BOX.y1 + 1) / 2;
  for (float side : {-1.0f, 1.0f}) {
    SCOPED_TRACE(side);
    const Rgb& near = near_view().at(column_at(side * LOD_RING, default_scene::LOD_NEAR), row);
    EXPECT_TRUE(yellow(near));
    EXPECT_FALSE(violet(near));
    const Rgb& far = far_view().at(column_at(side * LOD_RING, default_scene::LOD_FAR), row);
    EXPECT_TRUE(violet(far));
    EXPECT_FALSE(yellow(far));
  }
}

bool white(const Rgb& p) {
  return p.r > 170 && p.g > 170 && p.b > 170 && std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) < 40;
}

// The sprays beside the tori show in white where they start and, two bars on, where their
// outward drift has carried them; the place they left is empty then.
TEST_F(SceneSectionShots, TheSpraysShowAndDriftOutwards) {
  using default_scene::LOD_SPRAY_X;
  const float moved = LOD_SPRAY_X + default_scene::LOD_SPRAY_SPEED * float(2 * composition_timing::BAR);
  const int row = (BOX.y0 + BOX.y1 + 1) / 2;
  for (float side : {-1.0f, 1.0f}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(white(near_view().at(column_at(side * LOD_SPRAY_X, default_scene::LOD_NEAR), row)));
    EXPECT_TRUE(white(far_view().at(column_at(side * moved, default_scene::LOD_FAR), row)));
    EXPECT_FALSE(white(far_view().at(column_at(side * LOD_SPRAY_X, default_scene::LOD_FAR), row)));
  }
}

// The distance scene's arm.
bool red(const Rgb& p) { return p.r > 200 && p.g < 90 && p.b < 90; }

// Where a point of the distance scene shows, the camera `distance` away from the z = 0 plane;
// the frames' rows run upwards.
std::pair<int, int> distance_pixel(const Vector3& p, float distance) {
  const double half_width =
      (distance - p.z) * std::tan(default_scene::CURVE_FIELD_OF_VIEW * 3.14159265358979 / 360.0);
  const double per_unit = (BOX.x1 - BOX.x0 + 1) / 2.0 / half_width;
  return {int(std::lround(320.0 + p.x * per_unit)),
          int(std::lround((BOX.y0 + BOX.y1 + 1) / 2.0 + p.y * per_unit))};
}

// The arm's hand follows its goal: near, at the start, the hand (its palm in red) is at the
// high goal and not at the low one; two bars on, when the camera is far, the other way round.
// The spot light's patch goes with the hand.
TEST_F(SceneSectionShots, TheArmsHandFollowsItsMovingGoal) {
  using default_scene::LOD_GOAL_HIGH;
  using default_scene::LOD_GOAL_LOW;
  const struct {
    const FrameC* frame;
    float distance;
    Vector3 reached, left;
  } cases[] = {{&near_view(), default_scene::LOD_NEAR, LOD_GOAL_HIGH, LOD_GOAL_LOW},
               {&far_view(), default_scene::LOD_FAR, LOD_GOAL_LOW, LOD_GOAL_HIGH}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame->seconds);
    const auto [x, y] = distance_pixel(c.reached, c.distance);
    EXPECT_TRUE(red(c.frame->at(x, y))) << x << " " << y;
    const auto [lx, ly] = distance_pixel(c.left, c.distance);
    EXPECT_FALSE(red(c.frame->at(lx, ly))) << lx << " " << ly;
    // The spot light aimed at the hand lights it, and not the shoulder.
    const auto [sx, sy] = distance_pixel(default_scene::LOD_SHOULDER + Vector3(0.1f, 0.0f, 0.0f), c.distance);
    EXPECT_TRUE(red(c.frame->at(sx, sy)));
    EXPECT_GT(c.frame->at(x, y).g, c.frame->at(sx, sy).g + 15) << c.frame->at(x, y).g << " " << c.frame->at(sx, sy).g;
  }
}

}  // namespace
