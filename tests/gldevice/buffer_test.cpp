/*
 * Draws into an off-screen buffer through a graphics device and checks the result twice over: by
 * reading the pixels back and by texturing them into the window. The fixture opens a 64 x 64
 * window and has the device make the buffer; its tests then call init, make the buffer the render
 * target and draw. The flush has to come while the buffer is still the target, because that is
 * what fills its texture, and the target goes back to nullptr before the window is drawn. The last
 * test uses a buffer that no device made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gldevice/opengl_buffer.hpp"
#include "platform/pbuffer.hpp"
#include "tests/gldevice/device_window.hpp"

namespace {

using testgl::Rgba;

constexpr int kSize = 32;
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

class OpenGLBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(devtest::open_framed(device_, 64, 64));
    buffer_ = static_cast<OpenGLBufferC*>(device_.create_buffer());
    // The state is 1 until init succeeds and 0 from then on.
    EXPECT_EQ(buffer_->get_state(), 1);
  }
  // Runs before the fixture's members are destroyed, so the buffer goes while the device that made
  // it still exists.
  void TearDown() override { DataObjectC::release(buffer_); }

  void clear(const RgbaC& colour) { device_.clear(CLEAR_COLOR, &colour, 1.0f, 0); }

  // The buffer's own pixels, as read_pixels gives them.
  std::vector<Rgba> buffer_pixels() {
    std::vector<Rgba> out(kSize * kSize);
    // The capacity is in bytes, not pixels.
    EXPECT_TRUE(buffer_->read_pixels(PIXELS_RGBA, out.data(), out.size() * sizeof(Rgba)));
    return out;
  }
  static bool all(const std::vector<Rgba>& pixels, Rgba colour) {
    for (Rgba p : pixels)
      if (!testgl::near(p, colour, 1)) return false;
    return true;
  }

  // Draws the buffer's texture over the left half of the window, which is cleared black.
  void show_texture_on_left_half() {
    clear(RgbaC(0, 0, 0, 1));
    // A scissor rectangle left over from earlier drawing would cut the quad.
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    buffer_->bind_texture(&device_, 0);
    // Texturing by default multiplies the texel by the current colour, so only white shows the
    // buffer's colours unchanged.
    glColor3f(1, 1, 1);
    // With identity matrices x from -1 to 0 is the left half, pixels 0 to 31 of 64. That is why
    // the tests sample x = 10 for the texture and x = 50 for the black background.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(0, -1);
    glTexCoord2f(1, 1);
    glVertex2f(0, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
  }

  OpenGLDeviceC device_;
  OpenGLBufferC* buffer_ = nullptr;
};

TEST_F(OpenGLBuffer, DrawsOffScreenAndShowsThroughItsTextureInTheWindow) {
  ASSERT_TRUE(buffer_->init(BUFFER_TEXTURE, kSize, kSize));
  EXPECT_EQ(buffer_->get_state(), 0);
  EXPECT_EQ(plat::gl_current().context, device_.get_gl_context()) << "init leaves the device's";

  EXPECT_EQ(device_.set_render_target(buffer_), nullptr);
  // While the buffer is the target, the device answers viewport queries with the buffer's
  // viewport, so callers see a width of 32 and not the window's 64.
  auto* viewport = static_cast<GfxViewportC*>(device_.query_interface(CLASS_KIND_GFX_VIEWPORT));
  EXPECT_EQ(viewport, buffer_->query_interface(CLASS_KIND_GFX_VIEWPORT));
  EXPECT_EQ(viewport->get_width(), kSize);
  EXPECT_NE(plat::gl_current().pbuffer, nullptr);
  clear(RgbaC(1, 0, 0, 1));
  device_.flush();  // the buffer's: into its texture
  EXPECT_TRUE(all(buffer_pixels(), kRed));

  EXPECT_EQ(device_.set_render_target(nullptr), nullptr);
  EXPECT_EQ(device_.query_interface(CLASS_KIND_GFX_VIEWPORT), device_.get_viewport());
  EXPECT_EQ(plat::gl_current().context, device_.get_gl_context());
  show_texture_on_left_half();
  EXPECT_TRUE(testgl::near(devtest::back_pixel(10, 32), kRed, 1)) << devtest::back_pixel(10, 32);
  EXPECT_TRUE(testgl::near(devtest::back_pixel(50, 32), kBlack, 1));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLBuffer, LostBufferIsMadeAgainAndDrawnIntoByTheNextActivate) {
  ASSERT_TRUE(buffer_->init(BUFFER_TEXTURE, kSize, kSize));
  device_.set_render_target(buffer_);
  // The pbuffer can be looked up this way only while the buffer is current. The switch to the
  // window and back then forces a new activation, which is where the loss is noticed.
  plat::set_pbuffer_lost(plat::gl_current().pbuffer, true);  // as after a display-mode change
  device_.set_render_target(nullptr);

  device_.set_render_target(buffer_);
  const plat::GLBinding now = plat::gl_current();
  ASSERT_NE(now.pbuffer, nullptr) << "the buffer's context is current, not the device's";
  EXPECT_NE(now.context, device_.get_gl_context());
  EXPECT_FALSE(plat::pbuffer_lost(now.pbuffer));
  EXPECT_EQ(buffer_->get_state(), 0);
  clear(RgbaC(0, 1, 0, 1));
  device_.flush();
  EXPECT_TRUE(all(buffer_pixels(), kGreen));

  device_.set_render_target(nullptr);
  show_texture_on_left_half();
  EXPECT_TRUE(testgl::near(devtest::back_pixel(10, 32), kGreen, 1)) << devtest::back_pixel(10, 32);
}

TEST_F(OpenGLBuffer, ReadPixelsTakesTheFormatAndTheDestinationsCapacity) {
  ASSERT_TRUE(buffer_->init(0, kSize, kSize));
  device_.set_render_target(buffer_);
  const RgbaC colour(1, 0, 0, 1);
  // Each plane gets a value the table below can recognise: red, depth 1.0 and stencil 5.
  device_.clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, &colour, 1.0f, 5);
  const size_t n = kSize * kSize;
  // For 32 x 32 pixels RGB needs 3072 bytes, so 3071 is refused. Depth takes a four-byte float per
  // pixel, so 1024 bytes are too few. Formats 6 and 0 are refused although the capacity would be
  // ample.
  const struct {
    int32_t format;
    size_t capacity;
    bool ok;
    std::vector<uint8_t> first;  // the first pixel's bytes
  } cases[] = {
      {PIXELS_RGB, n * 3, true, {255, 0, 0}},
      {PIXELS_RGBA, n * 4, true, {255, 0, 0, 255}},
      {PIXELS_ALPHA, n, true, {255}},
      {PIXELS_STENCIL, n, true, {5}},
      {PIXELS_DEPTH, n * 4, true, {0x00, 0x00, 0x80, 0x3f}},  // 1.0f
      {PIXELS_RGB, n * 3 - 1, false, {}},
      {PIXELS_DEPTH, n, false, {}},
      {6, n * 4, false, {}},
      {0, n * 4, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.capacity << " bytes");
    // The 16 spare bytes keep out[c.capacity] inside the vector even for the 4096-byte cases, and
    // 0xEE differs from every expected first byte.
    std::vector<uint8_t> out(n * 4 + 16, 0xEE);
    glReadBuffer(GL_BACK);  // not the buffer's; read_pixels must restore it
    EXPECT_EQ(buffer_->read_pixels(c.format, out.data(), c.capacity), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.first.size()), c.first);
      EXPECT_EQ(out[c.capacity], 0xEE) << "nothing beyond the picture";
    } else {
      EXPECT_EQ(out[0], 0xEE) << "nothing written";
    }
    GLint read_buffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    EXPECT_EQ(read_buffer, GL_BACK);
  }
}

TEST_F(OpenGLBuffer, WithoutTheTextureFlagFlushMakesNoTexture) {
  ASSERT_TRUE(buffer_->init(0, 16, 16));
  device_.set_render_target(buffer_);
  device_.flush();
  device_.set_render_target(nullptr);
  buffer_->bind_texture(&device_, 0);
  // Starts at -1 so that a query that writes nothing cannot pass for texture 0.
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
}

TEST(OpenGLBufferAlone, InitWithoutADeviceFailsAndStaysUnusable) {
  OpenGLBufferC buffer;
  EXPECT_FALSE(buffer.init(BUFFER_TEXTURE, 16, 16));
  EXPECT_EQ(buffer.get_state(), 1);
  // Large enough for 16 x 16 RGBA, so the refusal comes from the failed init and not from the
  // capacity.
  std::vector<uint8_t> out(16 * 16 * 4);
  EXPECT_FALSE(buffer.read_pixels(PIXELS_RGBA, out.data(), out.size()));
}

}  // namespace
