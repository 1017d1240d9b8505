// The default composition's detail section as the player draws it, at fixed times of its
// clock: the lit CLOD ball shrinking on screen as the camera dollies out, and the terrain
// flight showing the terrain's picture below the horizon, the plasma above it, and a view
// that changes as the camera flies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/composition_shot.hpp"
#include "tools/composition_timing.hpp"
#include "tools/make_scene/detail_scene.hpp"

namespace {

using composition_shot::FrameC;
using composition_shot::Rgb;

constexpr double START = composition_timing::DETAIL_START;
constexpr double NEAR = START + 0.3;
constexpr double FAR = START + 0.5 * detail_scene::SCENE_SECONDS;
constexpr double FLIGHT = START + detail_scene::SCENE_SECONDS;
constexpr double FLIGHT_EARLY = FLIGHT + 1.0;
constexpr double FLIGHT_LATE = FLIGHT + 6.0;

// With DEMO_SHOT_DUMP set, each frame is written there as a PPM file.
void dump(const FrameC& f) {
  const char* folder = std::getenv("DEMO_SHOT_DUMP");
  if (!folder) return;
  const std::string path = std::string(folder) + "/detail_" + std::to_string(int(f.seconds * 100)) + ".ppm";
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

// The player's box in window pixels (y up), inclusive.
struct Box {
  int x0, y0, x1, y1;
};
constexpr Box BOX = {120, 100, 519, 399};

int count(const FrameC& f, const Box& box, const std::function<bool(const Rgb&)>& is) {
  int n = 0;
  for (int y = box.y0; y <= box.y1; ++y)
    for (int x = box.x0; x <= box.x1; ++x) n += is(f.at(x, y)) ? 1 : 0;
  return n;
}
int area(const Box& box) { return (box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1); }

// The ball's lit orange; the pink plasma (far more blue than green); the terrain
// picture's green valleys, brown slopes and white tops.
bool orange(const Rgb& p) { return p.r > p.g + 40 && p.g > p.b + 40; }
bool plasma(const Rgb& p) { return p.r > p.g + 30 && p.b > p.g + 20; }
bool valley(const Rgb& p) { return p.g > p.r + 30 && p.g > p.b + 30; }
bool slope(const Rgb& p) { return p.r > p.g + 10 && p.g > p.b + 10; }
bool top(const Rgb& p) { return std::min({p.r, p.g, p.b}) > 170; }
bool ground(const Rgb& p) { return valley(p) || slope(p) || top(p); }

class DetailSectionShots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frames_ = new std::vector<FrameC>(composition_shot::shoot(DEMO_DOCUMENT, PLUGINS, {NEAR, FAR, FLIGHT_EARLY, FLIGHT_LATE}));
    for (const FrameC& f : *frames_) dump(f);
  }
  static void TearDownTestSuite() {
    delete frames_;
    frames_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(frames_->size(), 4u) << "the default document did not play";
    for (const FrameC& f : *frames_) ASSERT_EQ(f.width * f.height, 640 * 480);
  }
  static std::vector<FrameC>* frames_;
};
std::vector<FrameC>* DetailSectionShots::frames_ = nullptr;

TEST_F(DetailSectionShots, TheLitBallShrinksAsTheCameraDolliesOut) {
  const FrameC& near = (*frames_)[0];
  const FrameC& far = (*frames_)[1];
  const int near_area = count(near, BOX, orange), far_area = count(far, BOX, orange);
  EXPECT_GT(near_area, area(BOX) / 8);
  EXPECT_GT(far_area, 20);
  // Thirty against three units away: about a hundredth of the area.
  EXPECT_LT(far_area * 20, near_area);
  // Lit, not flat: the ball's red runs from its sunlit side to its shaded one.
  int low = 255, high = 0;
  for (int y = BOX.y0; y <= BOX.y1; ++y)
    for (int x = BOX.x0; x <= BOX.x1; ++x)
      if (const Rgb& p = near.at(x, y); orange(p)) low = std::min(low, p.r), high = std::max(high, p.r);
  EXPECT_GT(high - low, 50);
  // Nothing but the ball is drawn: the plasma shows around it.
  for (const FrameC* f : {&near, &far}) EXPECT_GT(count(*f, BOX, plasma), area(BOX) / 3);
}

TEST_F(DetailSectionShots, TheFlightShowsTheTerrainPictureBelowTheHorizonAndChanges) {
  const Box bottom = {BOX.x0, BOX.y0, BOX.x1, BOX.y0 + 60};
  const Box top_rows = {BOX.x0, BOX.y1 - 10, BOX.x1, BOX.y1};
  for (const FrameC* f : {&(*frames_)[2], &(*frames_)[3]}) {
    SCOPED_TRACE(f->seconds);
    // The ground fills the lower part of the box, in the picture's colours.
    EXPECT_EQ(count(*f, bottom, plasma), 0);
    EXPECT_GT(count(*f, bottom, ground), area(bottom) * 9 / 10);
    // Above the horizon the background shows.
    EXPECT_GT(count(*f, top_rows, plasma), area(top_rows) / 4);
  }
  // The picture's three kinds of ground show over the flight.
  int valleys = 0, slopes = 0, tops = 0;
  for (const FrameC* f : {&(*frames_)[2], &(*frames_)[3]}) {
    valleys += count(*f, BOX, valley);
    slopes += count(*f, BOX, slope);
    tops += count(*f, BOX, top);
  }
  EXPECT_GT(valleys, 500);
  EXPECT_GT(slopes, 5000);
  EXPECT_GT(tops, 500);
  // The camera has flown on: the view differs over much of the box.
  int changed = 0;
  for (int y = BOX.y0; y <= BOX.y1; ++y)
    for (int x = BOX.x0; x <= BOX.x1; ++x) {
      const Rgb &a = (*frames_)[2].at(x, y), &b = (*frames_)[3].at(x, y);
      changed += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60;
    }
  EXPECT_GT(changed, area(BOX) / 5);
}

}  // namespace
