// The version and extension tests read the current context's strings.
#include "tests/support/gl_fixture.hpp"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "engine/render/GLCapabilities.hpp"

namespace {

using GLCapabilitiesGLTest = testgl::GLTest;

// The extension strings differ between drivers, so the loop checks only that the short form agrees
// with the form given the context's own string.
TEST_F(GLCapabilitiesGLTest, ContextFormsAnswerAsTheGivenStringsDo) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(extensions, nullptr);
  EXPECT_TRUE(IsGLVersionAtLeast(1, 3, 0));
  EXPECT_FALSE(IsGLVersionAtLeast(99, 0, 0));
  for (const char* name : {"GL_ARB_multitexture", "GL_ARB_vertex_buffer_object",
                           "GL_ARB_texture_env_combine", "GL_NO_such_extension"}) {
    EXPECT_EQ(IsGLExtensionSupported(name), IsGLExtensionSupported(name, extensions)) << name;
  }
  // Two forms that both answered false to everything would still agree, so one name that must be
  // present and one that must be absent settle the answers themselves.
  EXPECT_TRUE(IsGLExtensionSupported("GL_ARB_multitexture"));
  EXPECT_FALSE(IsGLExtensionSupported("GL_NO_such_extension"));
}

}  // namespace
