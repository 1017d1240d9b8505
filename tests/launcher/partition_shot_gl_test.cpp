// The default composition's multi-pass section as the player draws it, at fixed times of its
// clock: the cube's mirror image inside the floor, its shadow darkening the floor, the
// striped normal map's light and dark stripes on the panel, the gloss map's masked
// highlight, the crossing walls each hiding the other's far half, and the rooms beyond the
// hall: the one behind the open door drawn, the one behind the closed door not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/composition_shot.hpp"
#include "tools/composition_timing.hpp"
#include "tools/make_scene/partition_scene.hpp"

namespace {

using composition_shot::FrameC;
using composition_shot::Rgb;

constexpr double START = composition_timing::PARTITION_START;
// The panel faces the lamp squarely at the start of each half loop.
constexpr double FACING = START + partition_scene::LOOP_SECONDS;
constexpr double TURNED = FACING + 0.5 * composition_timing::BAR;

// With DEMO_SHOT_DUMP set, each frame is written there as a PPM file.
void dump(const FrameC& f) {
  const char* folder = std::getenv("DEMO_SHOT_DUMP");
  if (!folder) return;
  const std::string path = std::string(folder) + "/partition_" + std::to_string(int(f.seconds * 100)) + ".ppm";
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fprintf(out, "P6 %d %d 255\n", f.width, f.height);
    for (int y = f.height - 1; y >= 0; --y)
      for (int x = 0; x < f.width; ++x) {
        const Rgb& p = f.at(x, y);
        const unsigned char rgb[3] = {(unsigned char)p.r, (unsigned char)p.g, (unsigned char)p.b};
        std::fwrite(rgb, 1, 3, out);
      }
    std::fclose(out);
  }
}

// The player's box in window pixels (y up): centre (320, 250), size 400 x 300, the scene's
// camera filling it.
constexpr int BOX_X = 120, BOX_Y = 100, BOX_W = 400, BOX_H = 300;

struct Point {
  float x, y, z;
};
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point cross(Point a, Point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Point unit(Point a) {
  const float l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

// Where the scene's camera puts a world point in the window: the player spreads the
// camera's 50 degree field of view across the box's width, with square pixels.
struct Pixel {
  int x, y;
};
Pixel project(Point p) {
  using namespace partition_scene;
  const Point eye{EYE_X, EYE_Y, EYE_Z}, target{TARGET_X, TARGET_Y, TARGET_Z};
  const Point forward = unit(target - eye);
  const Point right = unit(cross(forward, {0, 1, 0}));
  const Point up = cross(right, forward);
  const Point v = p - eye;
  const float t = std::tan(25.0f * 3.14159265f / 180.0f), depth = dot(v, forward);
  const float nx = dot(v, right) / (depth * t), ny = dot(v, up) / (depth * t * BOX_H / BOX_W);
  return {BOX_X + int(std::lround((nx + 1) * 0.5f * BOX_W)), BOX_Y + int(std::lround((ny + 1) * 0.5f * BOX_H))};
}

// Inside the floor's picture: on the inner side of each edge of its projected corners.
bool on_floor(Pixel q) {
  const float h = partition_scene::FLOOR_HALF;
  const Pixel c[4] = {project({-h, 0, h}), project({h, 0, h}), project({h, 0, -h}), project({-h, 0, -h})};
  for (int i = 0; i < 4; ++i) {
    const Pixel a = c[i], b = c[(i + 1) % 4];
    if ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) < 0) return false;
  }
  return true;
}

// The floor's grey with the red cube blended in: red well above green, green and blue
// alike (the pink plasma has far more blue than green).
bool mirrored_red(const Rgb& p) { return p.r > p.g + 40 && std::abs(p.g - p.b) < 16 && p.g > 40; }
bool grey(const Rgb& p) { return std::abs(p.r - p.g) < 8 && std::abs(p.g - p.b) < 8; }

class PartitionSectionShots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frames_ = new std::vector<FrameC>(composition_shot::shoot(DEMO_DOCUMENT, PLUGINS, {FACING, TURNED}));
    for (const FrameC& f : *frames_) dump(f);
  }
  static void TearDownTestSuite() {
    delete frames_;
    frames_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(frames_->size(), 2u) << "the default document did not play";
    for (const FrameC& f : *frames_) ASSERT_EQ(f.width * f.height, 640 * 480);
  }
  static std::vector<FrameC>* frames_;
};
std::vector<FrameC>* PartitionSectionShots::frames_ = nullptr;

TEST_F(PartitionSectionShots, TheCubesMirrorImageShowsInsideTheFloorOnly) {
  using namespace partition_scene;
  for (const FrameC& f : *frames_) {
    SCOPED_TRACE(f.seconds);
    // Around the mirror image of the cube's centre, below the floor.
    const Pixel image = project({CUBE_X, -CUBE_Y, CUBE_Z});
    const Pixel top = project({CUBE_X, -(CUBE_Y - CUBE_HALF), CUBE_Z});
    int inside = 0, outside = 0;
    for (int y = image.y - 60; y <= top.y + 10; ++y)
      for (int x = image.x - 60; x <= image.x + 60; ++x) {
        if (x < BOX_X || x >= BOX_X + BOX_W || y < BOX_Y || y >= BOX_Y + BOX_H) continue;
        if (!mirrored_red(f.at(x, y))) continue;
        // A pixel or two of the edge may go either way.
        if (on_floor({x, y}))
          ++inside;
        else if (on_floor({x, y + 2}) || on_floor({x, y - 2}) || on_floor({x + 2, y}) || on_floor({x - 2, y}))
          continue;
        else
          ++outside;
      }
    EXPECT_GT(inside, 400);
    EXPECT_EQ(outside, 0);
    // The cube itself is drawn plainly red above the floor.
    const Pixel cube = project({CUBE_X, CUBE_Y, CUBE_Z});
    const Rgb& c = f.at(cube.x, cube.y);
    EXPECT_GT(c.r, 150);
    EXPECT_LT(c.g, 60);
    EXPECT_LT(c.b, 60);
  }
}

TEST_F(PartitionSectionShots, TheSunsShadowHalvesTheFloorUnderTheCubesFootprint) {
  using namespace partition_scene;
  // The cube's centre carried along the sun onto the floor, and a floor point far from it.
  const float along = -CUBE_Y / SUN_Y;
  const Pixel footprint = project({CUBE_X + along * SUN_X, 0, CUBE_Z + along * SUN_Z});
  const Pixel lit = project({0.8f * FLOOR_HALF, 0, 0.8f * FLOOR_HALF});
  for (const FrameC& f : *frames_) {
    SCOPED_TRACE(f.seconds);
    const Rgb& floor = f.at(lit.x, lit.y);
    ASSERT_TRUE(grey(floor));
    for (int dx : {-3, 0, 3}) {
      const Rgb& shade = f.at(footprint.x + dx, footprint.y);
      EXPECT_TRUE(grey(shade));
      EXPECT_NEAR(shade.g, floor.g / 2, 6) << dx;
    }
    // No shadow beyond the floor: the box's corner beside the floor's front edge keeps the
    // plasma that shows through the scene's empty background.
    const Rgb& beyond = f.at(BOX_X + 4, BOX_Y + 4);
    EXPECT_FALSE(grey(beyond));
  }
}

TEST_F(PartitionSectionShots, TheNormalMapsStripesShowLightAndDarkOnThePanel) {
  using namespace partition_scene;
  // Facing its lamp squarely, the stripes encoding the normal give white and the sideways
  // ones black (the dot product of the two directions is 0).
  const FrameC& facing = (*frames_)[0];
  for (int k = 0; k < STRIPES; ++k) {
    SCOPED_TRACE(k);
    const float x = PANEL_X - PANEL_HALF + 2 * PANEL_HALF * (float(k) + 0.5f) / float(STRIPES);
    for (float y : {PANEL_Y - 0.5f * PANEL_HALF, PANEL_Y, PANEL_Y + 0.5f * PANEL_HALF}) {
      const Pixel p = project({x, y, PANEL_Z});
      const Rgb& c = facing.at(p.x, p.y);
      if (k % 2 == 0) {
        EXPECT_GT(std::min({c.r, c.g, c.b}), 225) << p.x << "," << p.y;
      } else {
        EXPECT_LT(std::max({c.r, c.g, c.b}), 30) << p.x << "," << p.y;
      }
    }
  }
  // Swung away from the lamp, the panel still shows light and dark stripes, and has moved.
  const FrameC& turned = (*frames_)[1];
  const Pixel low = project({PANEL_X - PANEL_HALF, PANEL_Y - PANEL_HALF, PANEL_Z});
  const Pixel high = project({PANEL_X + PANEL_HALF, PANEL_Y + PANEL_HALF, PANEL_Z});
  int light = 0, dark = 0, changed = 0;
  for (int y = low.y + 5; y <= high.y - 5; ++y)
    for (int x = low.x; x <= high.x; ++x) {
      const Rgb& c = turned.at(x, y);
      light += std::min({c.r, c.g, c.b}) > 150;
      dark += std::max({c.r, c.g, c.b}) < 30;
      changed += std::abs(c.r - facing.at(x, y).r) > 60;
    }
  const int area = (high.y - low.y - 9) * (high.x - low.x + 1);
  EXPECT_GT(light, area / 6);
  EXPECT_GT(dark, area / 6);
  EXPECT_GT(changed, area / 20);
}

TEST_F(PartitionSectionShots, TheGlossMapLetsTheHighlightThroughOnItsOpaqueHalfOnly) {
  using namespace partition_scene;
  // The plate faces the lamp, which lies along the view: its specular light is strong all
  // over, but shows only where the gloss picture is opaque; the clear half keeps the
  // picture's dark blue.
  for (const FrameC& f : *frames_) {
    SCOPED_TRACE(f.seconds);
    for (float y : {GLOSS_Y - 0.5f * GLOSS_HALF, GLOSS_Y, GLOSS_Y + 0.5f * GLOSS_HALF}) {
      const Pixel shiny = project({GLOSS_X - 0.5f * GLOSS_HALF, y, GLOSS_Z});
      const Pixel dull = project({GLOSS_X + 0.5f * GLOSS_HALF, y, GLOSS_Z});
      const Rgb &a = f.at(shiny.x, shiny.y), &b = f.at(dull.x, dull.y);
      EXPECT_GT(a.r, b.r + 60);
      EXPECT_GT(a.g, b.g + 60);
      EXPECT_NEAR(b.r, 20, 6);
      EXPECT_NEAR(b.g, 40, 6);
      EXPECT_NEAR(b.b, 110, 6);
    }
  }
}

TEST_F(PartitionSectionShots, TheOpenDoorShowsTheGalleryAndTheClosedOneHidesTheCloset) {
  using namespace partition_scene;
  // The camera's room sees the hall through its window, and the hall's two doors lead to
  // the gallery's cyan wall and the closet's green one, both standing in view.
  const Pixel gallery = project({0.9f, 2.6f, BACK_WALL_Z});
  const Pixel closet = project({-0.9f, 2.6f, BACK_WALL_Z});
  auto cyan = [](const Rgb& p) { return p.g > 200 && p.b > 200 && p.r < 60; };
  auto green = [](const Rgb& p) { return p.g > p.r + 80 && p.g > p.b + 80; };
  for (const FrameC& f : *frames_) {
    SCOPED_TRACE(f.seconds);
    for (int d : {-6, 0, 6}) {
      EXPECT_TRUE(cyan(f.at(gallery.x + d, gallery.y + d))) << gallery.x + d << "," << gallery.y + d;
      EXPECT_FALSE(green(f.at(closet.x + d, closet.y + d))) << closet.x + d << "," << closet.y + d;
    }
  }
}

TEST_F(PartitionSectionShots, TheCrossingWallsDrawBackToFrontWithoutTheDepthBuffer) {
  using namespace partition_scene;
  // Left of the crossing the blue wall's half lies nearer and hides the yellow wall's far
  // half behind it; right of it the other way round. Points a quarter of the way out along
  // each near half, halfway up.
  const float out = 0.5f * BSP_HALF / std::sqrt(2.0f);
  const Pixel left = project({BSP_X - out, 0.5f * BSP_HEIGHT, BSP_Z + out});
  const Pixel right = project({BSP_X + out, 0.5f * BSP_HEIGHT, BSP_Z + out});
  auto blue = [](const Rgb& p) { return p.b > p.r + 100 && p.b > p.g + 80; };
  auto yellow = [](const Rgb& p) { return p.r > 150 && p.g > 130 && p.b < 80; };
  for (const FrameC& f : *frames_) {
    SCOPED_TRACE(f.seconds);
    for (int dy : {-10, 0, 10}) {
      EXPECT_TRUE(blue(f.at(left.x, left.y + dy))) << left.x << "," << left.y + dy;
      EXPECT_TRUE(yellow(f.at(right.x, right.y + dy))) << right.x << "," << right.y + dy;
    }
  }
}

}  // namespace
