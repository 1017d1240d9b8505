/*
 * Tests the choice, ordering and change tracking of display modes on injected lists, so no real
 * screen is switched. Injected modes are global to the platform layer, which is why the tests
 * clear them again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/display_mode.hpp"

namespace {

using plat::DisplayMode;

// The argument order differs from the struct: the refresh rate comes before the depth here, so
// that 800x600 at 75 Hz can be written without a depth.
DisplayMode mode(int w, int h, int hz = 60, int bpp = 32) { return DisplayMode{w, h, bpp, hz, 0}; }

// The want fields count just when found is true; the test returns before comparing them otherwise.
struct SearchCase {
  const char* what;
  std::vector<DisplayMode> modes;
  int width, height, bpp;
  bool found;
  int want_w, want_h, want_hz;
};

class DisplayModeSearch : public ::testing::TestWithParam<SearchCase> {
 protected:
  // Runs after a failed assertion too, so a failing case cannot pass its list on.
  void TearDown() override { plat::clear_injected_display_modes(); }
};

TEST_P(DisplayModeSearch, TakesTheSmallestAdequateModeOfTheDepth) {
  const SearchCase& c = GetParam();
  plat::inject_display_modes(c.modes);
  DisplayMode got{};
  ASSERT_EQ(plat::find_display_mode(c.width, c.height, c.bpp, &got), c.found) << c.what;
  if (!c.found) return;
  EXPECT_EQ(got.width, c.want_w) << c.what;
  EXPECT_EQ(got.height, c.want_h) << c.what;
  EXPECT_EQ(got.refresh_hz, c.want_hz) << c.what;
}

// In the first case 800x480 is wide enough for 700x500 but too low, so 800x600 wins, and of its
// two rates the lower one, 60. In the third, 1600x400 is too low and 800x600 too narrow for
// 1024x500, so nothing fits.
INSTANTIATE_TEST_SUITE_P(
    InjectedLists, DisplayModeSearch,
    ::testing::Values(
        SearchCase{"unsorted input", {mode(1024, 768), mode(640, 480), mode(800, 600, 75),
                                      mode(800, 600, 60), mode(800, 480)},
                   700, 500, 32, true, 800, 600, 60},
        SearchCase{"the only mode is the first one and fits exactly", {mode(1280, 1024, 0)},
                   1280, 1024, 32, true, 1280, 1024, 0},
        SearchCase{"wide enough but too low", {mode(1600, 400), mode(800, 600)},
                   1024, 500, 32, false, 0, 0, 0},
        SearchCase{"another depth is skipped", {mode(640, 480, 60, 16), mode(800, 600)},
                   640, 480, 32, true, 800, 600, 60},
        SearchCase{"no adequate mode", {mode(640, 480), mode(800, 600)},
                   1024, 768, 32, false, 0, 0, 0},
        SearchCase{"no modes at all", {}, 640, 480, 32, false, 0, 0, 0}));

TEST(DisplayModes, ListAscendsByWidthHeightAndRefresh) {
  plat::inject_display_modes({mode(1024, 768), mode(800, 600, 75), mode(640, 480),
                              mode(800, 600, 60), mode(800, 480)});
  std::vector<DisplayMode> got = plat::display_modes();
  // Cleared before the assertions, as this test has no fixture to do it after a failure.
  plat::clear_injected_display_modes();
  ASSERT_EQ(got.size(), 5u);
  // Width decides first, then height, then refresh: 800x480 comes before 800x600, which comes at
  // 60 before 75.
  const int want[5][3] = {{640, 480, 60}, {800, 480, 60}, {800, 600, 60}, {800, 600, 75},
                          {1024, 768, 60}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i].width, want[i][0]) << i;
    EXPECT_EQ(got[i].height, want[i][1]) << i;
    EXPECT_EQ(got[i].refresh_hz, want[i][2]) << i;
  }
}

TEST(DisplayModes, ChangedFlagFollowsSetAndIdempotentRestore) {
  plat::inject_display_modes({mode(640, 480)});
  EXPECT_FALSE(plat::display_mode_changed());
  EXPECT_TRUE(plat::set_display_mode(mode(640, 480)));
  EXPECT_TRUE(plat::display_mode_changed());
  plat::restore_display_mode();
  EXPECT_FALSE(plat::display_mode_changed());
  // A second restore with nothing changed must be harmless.
  plat::restore_display_mode();
  EXPECT_FALSE(plat::display_mode_changed());

  plat::inject_display_modes({mode(640, 480)}, /*set_succeeds=*/false);
  EXPECT_FALSE(plat::set_display_mode(mode(640, 480)));
  EXPECT_FALSE(plat::display_mode_changed()) << "a refused change leaves nothing to restore";
  plat::clear_injected_display_modes();
}

}  // namespace
