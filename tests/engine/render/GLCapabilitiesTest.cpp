// Version and extension tests on given strings, then on the current context's.
#include <gtest/gtest.h>

#include "engine/render/GLCapabilities.hpp"

namespace {

TEST(GLCapabilitiesTest, VersionComparesMajorThenMinorThenRelease) {
  const char* mesa = "4.5 (Compatibility Profile) Mesa 22.3.6";
  const struct {
    const char* version;
    int major, minor, release;
    bool expected;
  } cases[] = {
      {"1.2", 1, 2, 0, true},
      {"1.2", 1, 3, 0, false},
      {"2.0.1 vendor", 1, 2, 0, true},
      {"2.0.1 vendor", 1, 3, 0, true},
      {"2.0.1 vendor", 2, 0, 1, true},
      {"2.0.1 vendor", 2, 0, 2, false},
      {"1.10", 1, 9, 0, true},  // numbers, not characters
      {"1.2.9", 1, 3, 0, false},
      {mesa, 4, 5, 0, true},
      {mesa, 4, 5, 1, false},  // the Mesa release number is not the version's
      {mesa, 4, 6, 0, false},
      {"", 1, 2, 0, false},
      {"vendor 3.0", 1, 0, 0, false},
      {nullptr, 1, 2, 0, false},
      {nullptr, 0, 0, 0, false},
      {"99999999999999999999.0", 1, 3, 0, true},  // saturates instead of overflowing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsGLVersionAtLeast(c.major, c.minor, c.release, c.version), c.expected)
        << (c.version ? c.version : "(null)") << " >= " << c.major << '.' << c.minor << '.'
        << c.release;
  }
}

TEST(GLCapabilitiesTest, ExtensionMatchesWholeTokensOnly) {
  const struct {
    const char* name;
    const char* extensions;
    bool expected;
  } cases[] = {
      {"GL_ARB_multitexture", "GL_ARB_multitexture", true},
      {"GL_ARB_multitexture", "GL_A GL_ARB_multitexture GL_B", true},
      {"GL_ARB_multitexture", "GL_A GL_ARB_multitexture ", true},
      // A longer name holding the wanted one comes first: the later whole token still counts.
      {"GL_EXT_texture", "GL_EXT_texture3D GL_EXT_texture", true},
      // The match must begin a token, not end a longer one.
      {"GL_EXT_blend_color", "GL_XGL_EXT_blend_color", false},
      {"GL_EXT_blend_color", "GL_EXT_blend_color_extended", false},
      {"GL_ARB", "GL_ARB_multitexture", false},
      {"GL_A GL_B", "GL_A GL_B", false},  // a name is one token
      {"GL_A", "", false},
      {"GL_A", nullptr, false},
      {"", "GL_A", false},
      {nullptr, "GL_A", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsGLExtensionSupported(c.name, c.extensions), c.expected)
        << (c.name ? c.name : "(null)") << " in " << (c.extensions ? c.extensions : "(null)");
  }
}

}  // namespace
