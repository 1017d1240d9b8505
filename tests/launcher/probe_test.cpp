#include <GL/glew.h>
#include <gtest/gtest.h>

#include "launcher/launcher.hpp"
#include "platform/gl.hpp"

namespace {

TEST(Probe, InitialisesTheExtensionLoaderAndLeavesNoContextBehind) {
  ASSERT_TRUE(probe_opengl());
  EXPECT_NE(glewGetString(GLEW_VERSION), nullptr);
  // Mesa's llvmpipe offers these; the loader has fetched their entry points.
  EXPECT_TRUE(GLEW_VERSION_1_3);
  EXPECT_NE(glActiveTexture, nullptr);
  EXPECT_EQ(plat::gl_current_context(), nullptr);
  EXPECT_EQ(plat::gl_current_window(), nullptr);
}

}  // namespace
