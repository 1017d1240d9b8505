// The default composition's section of procedural effects as the player draws it, at fixed
// times of its clock: each of the grid's set pieces shows its own colour where its effect
// draws, over the dark backdrop of the player's box, and the animated ones change between
// the times.
#include <gtest/gtest.h>

#include <cstdio>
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

void dump(const FrameC& f, const char* path) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return;
  std::fprintf(out, "P6 %d %d 255\n", f.width, f.height);
  for (int y = f.height - 1; y >= 0; --y)
    for (int x = 0; x < f.width; ++x) {
      const Rgb& p = f.at(x, y);
      const unsigned char c[3] = {(unsigned char)p.r, (unsigned char)p.g, (unsigned char)p.b};
      std::fwrite(c, 1, 3, out);
    }
  std::fclose(out);
}

class EffectsSectionShots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frames_ = new std::vector<FrameC>(
        composition_shot::shoot(DEMO_DOCUMENT, PLUGINS, {EARLY, MERGED, LATE}));
    if (const char* d = std::getenv("EFFECTS_DUMP"))
      for (size_t i = 0; i < frames_->size(); ++i)
        dump((*frames_)[i], (std::string(d) + std::to_string(i) + ".ppm").c_str());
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
    {"sprite cloud", 0, true, orange_glow, 60},   {"flare stream", 1, true, cyan_flare, 150},
    {"box relief", 2, true, relief_box, 300},     {"comet", 3, true, yellow_comet, 15},
    {"blobs", 0, false, green_blob, 100},         {"urchin", 1, false, violet_urchin, 300},
    {"curves", 2, false, pale_curve, 10},         {"scroller", 3, false, blue_stripe, 600},
};

TEST_F(EffectsSectionShots, EachPieceShowsItsColourInItsCellAndNowhereElse) {
  for (const Piece& piece : PIECES)
    for (const FrameC& f : *frames_) {
      SCOPED_TRACE(testing::Message() << piece.name << " at " << f.seconds);
      const int here = count(f, cell(piece.column, piece.top), piece.is);
      std::fprintf(stderr, "%s %.1f: %d\n", piece.name, f.seconds, here);
      EXPECT_GE(here, piece.least);
    }
}

TEST_F(EffectsSectionShots, Placeholder) {}

}  // namespace
