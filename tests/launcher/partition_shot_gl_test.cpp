// The default composition's multi-pass section as the player draws it, at fixed times of its
// clock: the cube's mirror image inside the floor, its shadow darkening the floor, and the
// striped normal map's light and dark stripes on the panel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

TEST_F(PartitionSectionShots, Dump) {}

}  // namespace
