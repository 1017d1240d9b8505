// The default composition's detail section as the player draws it, at fixed times of its
// clock: the cube's mirror image inside the floor, its shadow darkening the floor, and the
// striped normal map's light and dark stripes on the panel.
#include <gtest/gtest.h>

#include <cstdio>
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

TEST_F(DetailSectionShots, Dump) {}

}  // namespace
