// Reads what the device window shows on the screen, so it runs alone on the X server:
// another test's window at the same place would hide it.
#include <gtest/gtest.h>

#include <string>

#include "platform/display_mode.hpp"
#include "platform/window.hpp"
#include "tests/gldevice/device_window.hpp"
// Xlib last: its macros break what comes after it.
#include "platform/x11.hpp"
#include <X11/Xutil.h>

namespace {

// The window's pixels on the screen as 0xRRGGBB, row by row from the top.
std::vector<unsigned long> screen_pixels(plat::Window* window, int width, int height) {
  ::Display* dpy = plat::XConn::this_thread()->dpy();
  XSync(dpy, False);
  std::vector<unsigned long> out;
  XImage* image = XGetImage(dpy, plat::window_xid(window), 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return out;
}

TEST(OpenGLDeviceScreen, FramedWindowOfTheSceneSizeShowsTheClearColourAfterFlush) {
  OpenGLDeviceC device;
  ASSERT_TRUE(devtest::open_framed(device, 64, 48));
  ASSERT_NE(device.get_window(), nullptr);
  int width = 0, height = 0;
  plat::client_rect(device.get_window(), &width, &height);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
  char* title = nullptr;
  XFetchName(plat::XConn::this_thread()->dpy(), plat::window_xid(device.get_window()), &title);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(std::string(title).rfind("Ostinaro Player ", 0), 0u) << title;
  XFree(title);

  for (const RgbaC& colour : {RgbaC(0.2f, 0.4f, 0.6f, 1.0f), RgbaC(1.0f, 0.0f, 0.0f, 1.0f)}) {
    device.activate();
    // The clear covers the whole window whatever the scissor rectangle.
    glScissor(0, 0, 4, 4);
    glEnable(GL_SCISSOR_TEST);
    device.clear(15, &colour, 1.0f, 0);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)) << "scissor testing is switched on again";
    device.flush();
    const testgl::Rgba c = devtest::to_rgba(colour);
    const unsigned long expected = (c.r << 16) | (c.g << 8) | c.b;
    const auto pixels = screen_pixels(device.get_window(), 64, 48);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    int wrong = 0;
    for (unsigned long p : pixels) wrong += p != expected;
    EXPECT_EQ(wrong, 0) << std::hex << "expected " << expected << ", top left " << pixels[0];
  }
}

// Changes the real display mode; on Xvfb the screen's only mode is the one that fits.
TEST(OpenGLDeviceScreen, FullScreenTakesTheScreensModeAndGivesItBackOnDestroy) {
  if (plat::display_modes().empty()) GTEST_SKIP() << "the screen lists no modes";
  int screen_width = 0, screen_height = 0;
  plat::screen_size(&screen_width, &screen_height);
  OpenGLDeviceC device;
  device.get_viewport()->set_viewport(devtest::box(0, 0, 320, 240));
  ASSERT_TRUE(device.init(nullptr, nullptr, 0, DEVICE_MODE_FULLSCREEN, 320, 240, 0, nullptr));
  EXPECT_TRUE(plat::display_mode_changed());
  device.activate();
  const RgbaC green(0, 1, 0, 1);
  device.clear(CLEAR_COLOR, &green, 1.0f, 0);
  device.flush();
  const auto pixels = screen_pixels(device.get_window(), 16, 16);
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(pixels[0], 0x00FF00u);
  device.destroy();
  EXPECT_FALSE(plat::display_mode_changed());
  int width = 0, height = 0;
  plat::screen_size(&width, &height);
  EXPECT_EQ(width, screen_width);
  EXPECT_EQ(height, screen_height);
}

}  // namespace
