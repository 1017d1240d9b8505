// The default composition's section of procedural effects as the player draws it, at fixed
// times of its clock: each of the grid's set pieces shows its own colour where its effect
// draws over the plasma, and the animated ones move as their keys say: the blobs apart,
// merged and apart again, the curves grown, the comet round its loop, the relief risen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/support/composition_shot.hpp"
#include "tools/composition_timing.hpp"
#include "tools/make_scene/effects_scene.hpp"

namespace {

using composition_shot::FrameC;
using composition_shot::Rgb;

constexpr double START = composition_timing::EFFECTS_START;
constexpr double EARLY = START + composition_timing::BAR;
constexpr double MERGED = START + effects_scene::MERGE_SECONDS;
constexpr double LATE = START + 1.5 * effects_scene::MERGE_SECONDS;
static_assert(LATE < composition_timing::EFFECTS_END, "inside the section");

struct Box {
  int x0, y0, x1, y1;  // inclusive
};

// A grid cell in window pixels: the player's box (centre (320, 250), 400 x 300) shows the
// camera's view, whose half width at the grid is distance · tan 25° (the field of view
// spans the box's width).
Box cell(int column, bool top) {
  const double pixels_per_unit = 200.0 / (effects_scene::CAMERA_DISTANCE * 0.46631);
  const int cx = int(320 + effects_scene::COLUMN[column] * pixels_per_unit);
  const int cy = int(250 + (top ? 1 : -1) * effects_scene::ROW * pixels_per_unit);
  return {cx - 40, cy - 45, cx + 40, cy + 45};
}

int count(const FrameC& f, const Box& box, const std::function<bool(const Rgb&)>& is) {
  int n = 0;
  for (int y = box.y0; y <= box.y1; ++y)
    for (int x = box.x0; x <= box.x1; ++x) n += is(f.at(x, y)) ? 1 : 0;
  return n;
}

// Pixels of the box that differ by more than `by` in some channel between the frames.
int changed(const FrameC& a, const FrameC& b, const Box& box, int by = 40) {
  int n = 0;
  for (int y = box.y0; y <= box.y1; ++y)
    for (int x = box.x0; x <= box.x1; ++x) {
      const Rgb &p = a.at(x, y), &q = b.at(x, y);
      n += std::abs(p.r - q.r) > by || std::abs(p.g - q.g) > by || std::abs(p.b - q.b) > by;
    }
  return n;
}

class EffectsSectionShots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frames_ = new std::vector<FrameC>(
        composition_shot::shoot(DEMO_DOCUMENT, PLUGINS, {EARLY, MERGED, LATE}));
  }
  static void TearDownTestSuite() {
    delete frames_;
    frames_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(frames_->size(), 3u) << "the default document did not play";
    for (const FrameC& f : *frames_) ASSERT_EQ(f.width * f.height, 640 * 480);
  }
  const FrameC& early() const { return (*frames_)[0]; }
  const FrameC& merged() const { return (*frames_)[1]; }
  const FrameC& late() const { return (*frames_)[2]; }

  static std::vector<FrameC>* frames_;
};
std::vector<FrameC>* EffectsSectionShots::frames_ = nullptr;

// The backdrop is the plasma, red over green and blue; each piece has a colour it has not.
bool orange_glow(const Rgb& p) { return p.r > 220 && p.g > 120 && p.g > p.b + 20; }
bool cyan_flare(const Rgb& p) { return p.g > 180 && p.b > 180; }
bool relief_box(const Rgb& p) { return p.r > 150 && p.b < 60 && p.r > p.g + 40; }
bool yellow_comet(const Rgb& p) { return p.r > 200 && p.g > 170 && p.b < p.g - 40; }
bool green_blob(const Rgb& p) { return p.g > p.r + 40 && p.g > p.b + 40; }
bool violet_urchin(const Rgb& p) { return p.b > p.r + 20 && p.b > p.g + 60; }
bool pale_curve(const Rgb& p) { return std::min({p.r, p.g, p.b}) > 150; }
bool blue_stripe(const Rgb& p) { return p.b > 120 && p.r < 60 && p.g < 90; }

struct Piece {
  const char* name;
  int column;
  bool top;
  bool (*is)(const Rgb&);
  int least;  // pixels of the colour in every frame
};
const Piece PIECES[] = {
    {"sprite cloud", 0, true, orange_glow, 60},   {"flare stream", 1, true, cyan_flare, 1000},
    {"box relief", 2, true, relief_box, 1500},    {"comet", 3, true, yellow_comet, 20},
    {"blobs", 0, false, green_blob, 600},         {"urchin", 1, false, violet_urchin, 400},
    {"curves", 2, false, pale_curve, 100},        {"scroller", 3, false, blue_stripe, 1500},
};

// The mean position of the pixels of a colour in a box; false when there are none.
bool centre_of(const FrameC& f, const Box& box, bool (*is)(const Rgb&), double& x, double& y) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int py = box.y0; py <= box.y1; ++py)
    for (int px = box.x0; px <= box.x1; ++px)
      if (is(f.at(px, py))) sx += px, sy += py, ++n;
  if (n == 0) return false;
  x = sx / n, y = sy / n;
  return true;
}

// The number of separate patches of a colour in a box (pixels joined by their sides),
// counting only patches of at least `least` pixels.
int patches_of(const FrameC& f, const Box& box, bool (*is)(const Rgb&), int least = 10) {
  const int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
  std::vector<char> seen(size_t(w) * size_t(h), 0);
  int patches = 0;
  for (int start = 0; start < w * h; ++start) {
    if (seen[size_t(start)] || !is(f.at(box.x0 + start % w, box.y0 + start / w))) continue;
    std::vector<int> todo = {start};
    seen[size_t(start)] = 1;
    int size = 0;
    while (!todo.empty()) {
      const int at = todo.back();
      todo.pop_back();
      ++size;
      const int x = at % w, y = at / w;
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h) continue;
        const int k = n[1] * w + n[0];
        if (seen[size_t(k)] || !is(f.at(box.x0 + n[0], box.y0 + n[1]))) continue;
        seen[size_t(k)] = 1;
        todo.push_back(k);
      }
    }
    patches += size >= least;
  }
  return patches;
}

TEST_F(EffectsSectionShots, EachPieceShowsItsColourInItsCell) {
  for (const Piece& piece : PIECES)
    for (const FrameC& f : *frames_) {
      SCOPED_TRACE(testing::Message() << piece.name << " at " << f.seconds);
      EXPECT_GE(count(f, cell(piece.column, piece.top), piece.is), piece.least);
    }
}

TEST_F(EffectsSectionShots, TheTurningAndFlowingPiecesChangeBetweenTheTimes) {
  // The cube of sprites and the urchin turn, the flares flow, the stripes scroll and turn.
  const struct {
    const char* name;
    int column;
    bool top;
    int least;
  } moving[] = {{"sprite cloud", 0, true, 30}, {"flare stream", 1, true, 300},
                {"urchin", 1, false, 100},     {"scroller", 3, false, 500}};
  for (const auto& m : moving) {
    SCOPED_TRACE(m.name);
    EXPECT_GE(changed(early(), merged(), cell(m.column, m.top)), m.least);
    EXPECT_GE(changed(merged(), late(), cell(m.column, m.top)), m.least);
  }
}

TEST_F(EffectsSectionShots, TheReliefRisesAndFallsWithItsKeyedHeight) {
  // Low at the merge time, high a quarter of the section later: the boxes' tops and sides
  // move across the cell.
  EXPECT_GE(changed(merged(), late(), cell(2, true)), 300);
}

TEST_F(EffectsSectionShots, TheCometGoesRoundItsLoop) {
  double x[3], y[3];
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(centre_of((*frames_)[size_t(i)], cell(3, true), yellow_comet, x[i], y[i])) << i;
  for (int i = 0; i < 2; ++i)
    EXPECT_GT(std::hypot(x[i + 1] - x[i], y[i + 1] - y[i]), 5.0) << i;
}

TEST_F(EffectsSectionShots, TheBlobsMergeInTheMiddleAndPartAgain) {
  const Box blobs = cell(0, false);
  EXPECT_GE(patches_of(early(), blobs, green_blob), 3);
  EXPECT_EQ(patches_of(merged(), blobs, green_blob), 1);
  EXPECT_GE(patches_of(late(), blobs, green_blob), 2);
}

TEST_F(EffectsSectionShots, TheCurvesGrowFromTheirStart) {
  const Box curves = cell(2, false);
  EXPECT_GT(count(merged(), curves, pale_curve), 2 * count(early(), curves, pale_curve));
}

}  // namespace
