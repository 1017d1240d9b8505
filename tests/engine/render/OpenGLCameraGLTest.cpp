// The OpenGL camera's viewport and projection, read back from the context.
#include "tests/support/gl_fixture.hpp"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/SmartPointer.hpp"
#include "engine/render/OpenGLCamera.hpp"

namespace {

using OpenGLCameraGLTest = testgl::GLTest;

TEST_F(OpenGLCameraGLTest, ViewportIsThePortTimesTheTargetTruncatedTowardZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Expected values are x, y, width, height. In the first row x is 0.25 * 640 = 160 and the width
  // is (0.75 - 0.25) * 640 = 320. A NaN left edge spoils both x and width, and an infinite height
  // spoils y too, since 0 * inf is NaN.
  const struct {
    float width, height;
    float left, right, top, bottom;
    GLint expected[4];
  } rows[] = {
      {640, 480, 0.25f, 0.75f, 1.0f, 0.0f, {160, 0, 320, 480}},
      // 49.5 pixels truncate to 49.
      {99, 99, 0.5f, 1.0f, 1.0f, 0.5f, {49, 49, 49, 49}},
      // Toward zero, not down: -3.5 gives -3; the width 13.5 gives 13.
      {10, 10, -0.35f, 1.0f, 1.0f, 0.0f, {-3, 0, 13, 10}},
      {0, 0, 0.25f, 0.75f, 1.0f, 0.0f, {0, 0, 0, 0}},
      // A target size from the stream that is no number, or no int, gives 0 for what it touches.
      {nan, 480, 0.25f, 0.75f, 1.0f, 0.0f, {0, 0, 0, 480}},
      {640, inf, 0.25f, 0.75f, 1.0f, 0.0f, {160, 0, 320, 0}},
      {3e9f, 100, -1.0f, 0.0f, 1.0f, 0.0f, {0, 0, 0, 100}},
      {4000, 4000, nan, 1.0f, 1.0f, 0.0f, {0, 0, 0, 4000}},
  };
  for (const auto& row : rows) {
    SmartPointer<OpenGLCamera> camera(new OpenGLCamera(row.width, row.height));
    // The sized constructor has already set a viewport, so this odd one makes sure that the values
    // read back come from SetViewport.
    glViewport(1, 2, 3, 4);
    camera->SetViewport(row.left, row.right, row.top, row.bottom);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(viewport[i], row.expected[i]) << row.width << " x " << row.height << ", port " << row.left << " "
                                              << row.right << " " << row.top << " " << row.bottom << ", item " << i;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// The port is given while the target is still 0 x 0, so SetTargetSize must remember it and apply
// it: 0.5 * 64 = 32 wide and 1 * 32 = 32 high.
TEST_F(OpenGLCameraGLTest, SetTargetSizeSetsTheViewportAtOnce) {
  SmartPointer<OpenGLCamera> camera(new OpenGLCamera);
  camera->SetViewport(0.0f, 0.5f, 1.0f, 0.0f);
  camera->SetTargetSize(64, 32);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 32);
  EXPECT_EQ(viewport[3], 32);
  // Going back to an empty target must shrink the viewport as well, not keep the last one.
  camera->SetTargetSize(0, 0);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 0);
  EXPECT_EQ(viewport[3], 0);
  EXPECT_EQ(camera->GetTargetWidth(), 0.0f);
}

// glFrustum's matrix, column-major as GL returns it.
void ExpectFrustumMatrix(float l, float r, float b, float t, float n, float f) {
  // Each group of four is a column, so the -1 that makes w equal to -z is element 11 and the depth
  // offset is element 14.
  const float expected[16] = {2 * n / (r - l), 0, 0, 0,
                              0, 2 * n / (t - b), 0, 0,
                              (r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1,
                              0, 0, -2 * f * n / (f - n), 0};
  GLfloat projection[16] = {};
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], expected[i], 1e-5f) << "element " << i;
  // The camera is expected to leave the matrix mode at projection, so code that goes on to change
  // the model-view has to switch the mode itself.
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_PROJECTION);
}

TEST_F(OpenGLCameraGLTest, FrustumReplacesTheProjectionAndLeavesProjectionMode) {
  SmartPointer<OpenGLCamera> camera(new OpenGLCamera);
  glMatrixMode(GL_PROJECTION);
  // This leaves a translation in the projection matrix. It would show in the result if SetFrustum
  // multiplied onto the old matrix instead of replacing it.
  glTranslatef(5.0f, 6.0f, 7.0f);
  glMatrixMode(GL_MODELVIEW);
  // An off-centre frustum tells left from right and bottom from top.
  camera->SetFrustum(1.5f, 20.0f, -0.2f, 0.6f, 0.3f, -0.5f);
  // The argument orders differ: SetFrustum takes near, far, left, right, top, bottom, while the
  // helper takes left, right, bottom, top, near, far as glFrustum does.
  ExpectFrustumMatrix(-0.2f, 0.6f, -0.5f, 0.3f, 1.5f, 20.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLCameraGLTest, SizedConstructorSetsProjectionAndViewport) {
  glMatrixMode(GL_MODELVIEW);
  // Both the mode and the viewport start out different from what the constructor must leave
  // behind.
  glViewport(1, 2, 3, 4);
  SmartPointer<OpenGLCamera> camera(new OpenGLCamera(48.0f, 40.0f));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], 48);
  EXPECT_EQ(viewport[3], 40);
  float n, f, l, r, t, b;
  // The default frustum is read from the camera, so the test holds whatever those defaults are.
  // Note the top before bottom here and the reverse in the helper.
  camera->GetFrustum(n, f, l, r, t, b);
  ExpectFrustumMatrix(l, r, b, t, n, f);
}

}  // namespace
