/*
 * Draws with plain clears in the context that GLTest supplies and reads single pixels back, to
 * show that the fixture itself works before other tests lean on it.
 */
#include "tests/support/gl_fixture.hpp"

namespace {

using testgl::GLTest;
using testgl::Rgba;

TEST_F(GLTest, ClearColourReadsBack) {
  glClearColor(1.0f, 0.5f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // 0.5 * 255 is 127.5, which may be stored as 127 or 128, hence the 1 given to near.
  EXPECT_PRED3(testgl::near, pixel(0, 0), (Rgba{255, 128, 64, 255}), 1);
  EXPECT_PRED3(testgl::near, pixel(kWidth - 1, kHeight - 1), (Rgba{255, 128, 64, 255}), 1);

  // The scissor box limits the second clear to the left half, so the right half must keep the
  // first colour.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, kWidth / 2, kHeight);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  EXPECT_PRED3(testgl::near, pixel(1, 1), (Rgba{0, 0, 255, 255}), 1);
  EXPECT_PRED3(testgl::near, pixel(kWidth - 2, 1), (Rgba{255, 128, 64, 255}), 1);
}

TEST_F(GLTest, ContextHasDepthAndStencil) {
  GLint depth = 0, stencil = 0, alpha = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  glGetIntegerv(GL_ALPHA_BITS, &alpha);
  EXPECT_GE(depth, 16);
  EXPECT_EQ(stencil, 8);
  EXPECT_EQ(alpha, 8);
}

}  // namespace
