// The device loads the extension entry points itself, so a process that never ran the
// launcher's probe has them once a device is open, and a failing loader fails the device
// instead of leaving it without them. Its own executable: nothing else may load them first.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/debug.hpp"
#include "platform/gl.hpp"
#include "tests/gldevice/device_window.hpp"

namespace {

bool failing_loader(const char** error) {
  *error = "loader refused";
  return false;
}

int g_loads = 0;
bool counting_loader(const char** error) {
  ++g_loads;
  const GLenum status = glewInit();
  if (status != GLEW_OK) *error = "glewInit failed";
  return status == GLEW_OK;
}

void collect(const char* text, void* user) { static_cast<std::string*>(user)->append(text); }

TEST(DeviceExtensions, OpeningTheDeviceLoadsThemOnce) {
  ASSERT_EQ(glGenBuffersARB, nullptr);
  OpenGLDeviceC device;
  ASSERT_TRUE(devtest::open_framed(device, 64, 48));
  EXPECT_NE(glGenBuffersARB, nullptr);
  EXPECT_TRUE(GLEW_ARB_vertex_buffer_object);
  EXPECT_STREQ(plat::gl_extensions_error(), "");
  device.destroy();
  // A success is remembered: later devices and the probe's call do not load again.
  plat::gl_set_extension_loader(&counting_loader);
  for (int i = 0; i < 2; ++i) {
    OpenGLDeviceC next;
    ASSERT_TRUE(devtest::open_framed(next, 64, 48));
    next.destroy();
  }
  EXPECT_TRUE(plat::gl_init_extensions());
  EXPECT_EQ(g_loads, 1);
  plat::gl_set_extension_loader(nullptr);
}

TEST(DeviceExtensions, FailingLoaderFailsInitAndTakesTheWindowAway) {
  std::string log;
  plat::set_debug_sink(&collect, &log);
  plat::gl_set_extension_loader(&failing_loader);
  {
    OpenGLDeviceC device;
    EXPECT_FALSE(devtest::open_framed(device, 64, 48));
    EXPECT_EQ(device.get_window(), nullptr);
    EXPECT_EQ(OpenGLDeviceC::get_main_gl_context(), nullptr);
  }
  EXPECT_NE(log.find("GLEW: loader refused\n"), std::string::npos) << log;
  EXPECT_STREQ(plat::gl_extensions_error(), "loader refused");
  // A failure is not remembered: the next device loads them.
  plat::gl_set_extension_loader(nullptr);
  plat::set_debug_sink(nullptr, nullptr);
  OpenGLDeviceC device;
  ASSERT_TRUE(devtest::open_framed(device, 64, 48));
  EXPECT_NE(device.get_window(), nullptr);
  EXPECT_NE(glGenBuffersARB, nullptr);
  device.destroy();
}

}  // namespace
