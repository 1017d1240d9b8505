/*
 * Exercises OpenGL windows, contexts and pbuffers against a real X server. GLWindowTest gives each
 * test a window with a current context; the tests draw, then check the result through OpenGL or by
 * asking the X server for a screen pixel. OpenGL calls act on whichever context is current, so a
 * test that switches contexts has to make the window's own one current again before it deletes its
 * textures.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gl.hpp"
#include "platform/pbuffer.hpp"
#include "platform/window.hpp"
#include "platform/x11.hpp"

#include <GL/gl.h>
#include <X11/Xutil.h>

namespace {

using Rgba = std::array<uint8_t, 4>;

// Windows made with this format are expected to report at least 24 depth bits and exactly 8
// stencil bits. WindowDesc takes its address.
constexpr plat::PixelFormat kDeviceFormat = {32, 8, 24, 8, true};

// Reads one pixel of the current drawable, with y counted from the bottom as OpenGL does. The
// chosen buffer stays selected for reading after the return.
Rgba read_pixel(GLenum buffer, int x, int y) {
  Rgba px{};
  glFinish();
  glReadBuffer(buffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

// The first texel of a texture of the given size.
Rgba texel_of(GLuint tex, int width = 1, int height = 1) {
  // glGetTexImage writes the whole level whatever the caller wants of it, so the buffer must hold
  // width * height texels; a size smaller than the texture's would let it write past the end.
  std::vector<Rgba> px(static_cast<size_t>(width) * static_cast<size_t>(height));
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return px[0];
}

// The pixel at (x, y) of the window's contents on the screen, counted from its top left.
unsigned long screen_pixel(plat::Window* w, int x, int y) {
  ::Display* dpy = plat::XConn::this_thread()->dpy();
  // Lets the server finish the requests already sent on this connection before the picture is
  // fetched.
  XSync(dpy, False);
  XImage* img = XGetImage(dpy, plat::window_xid(w), x, y, 1, 1, AllPlanes, ZPixmap);
  // The mask below keeps 24 bits, so a value with all bits set can never be mistaken for a colour.
  if (!img) return ~0ul;
  unsigned long px = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return px;
}

// An OpenGL window of the device's pixel format with a context current on it.
class GLWindowTest : public ::testing::Test {
 protected:
  // The order matters: a context needs the window it is made for, and the test body may call
  // OpenGL only once the context is current. A failed assertion here skips the test body.
  void SetUp() override {
    plat::WindowDesc desc;
    desc.width = 96;
    desc.height = 64;
    desc.gl_format = &kDeviceFormat;
    window_ = plat::create_window(desc);
    ASSERT_NE(window_, nullptr) << "no OpenGL window (GL tests run under xvfb-run)";
    context_ = plat::gl_create_context(window_, nullptr);
    ASSERT_NE(context_, nullptr);
    ASSERT_TRUE(plat::gl_make_current(window_, context_));
  }
  // Runs even when SetUp stopped early, in which case one or both pointers are still null. The
  // context goes before the window it was made for.
  void TearDown() override {
    plat::gl_delete_context(context_);
    plat::destroy_window(window_);
  }
  plat::Window* window_ = nullptr;
  plat::GLContext* context_ = nullptr;
};

TEST_F(GLWindowTest, ClearedColourReachesTheScreenThroughTheSwap) {
  // XGetImage can read a window only while it is viewable, so the window is shown before anything
  // is drawn.
  plat::show_window(window_, true);
  GLint depth = 0, stencil = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_GE(depth, 24);
  EXPECT_EQ(stencil, 8);
  glViewport(0, 0, 96, 64);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(plat::gl_swap_buffers(window_));
  glFinish();
  // The middle of the 96 by 64 window. Finding green there shows that the swap brought the back
  // buffer to the screen, which reading through OpenGL would not prove.
  EXPECT_EQ(screen_pixel(window_, 48, 32), 0x00FF00ul);
}

TEST_F(GLWindowTest, SharedContextSeesTheOthersTextureAndAnUnsharedOneDoesNot) {
  plat::GLContext* shared = plat::gl_create_context(window_, context_);
  plat::GLContext* alone = plat::gl_create_context(window_, nullptr);
  ASSERT_TRUE(shared && alone);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  const uint8_t blue[4] = {0, 0, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blue);
  // The upload has to be complete before another context looks at the texture.
  glFinish();

  ASSERT_TRUE(plat::gl_make_current(window_, shared));
  EXPECT_EQ(plat::gl_current_context(), shared);
  EXPECT_TRUE(glIsTexture(tex));
  EXPECT_EQ(texel_of(tex), (Rgba{0, 0, 255, 255}));
  ASSERT_TRUE(plat::gl_make_current(window_, alone));
  // Texture names belong to a share group, so the same number means nothing in a context made
  // without a partner.
  EXPECT_FALSE(glIsTexture(tex));

  plat::gl_delete_context(alone);  // current: released first
  EXPECT_EQ(plat::gl_current_context(), nullptr);
  EXPECT_EQ(plat::gl_current_window(), nullptr);
  plat::gl_delete_context(shared);
  // No context is current after the deletions, and glDeleteTextures needs one that knows the name.
  ASSERT_TRUE(plat::gl_make_current(window_, context_));
  glDeleteTextures(1, &tex);
}

TEST_F(GLWindowTest, FontBitmapsBecomeListsWithoutLeavingAnError) {
  plat::FontHandle font = plat::load_font("fixed");
  ASSERT_NE(font, 0u);
  // Asks for 255 consecutive list numbers, so that the list of a character is found at base plus
  // its code.
  GLuint base = glGenLists(255);
  ASSERT_TRUE(plat::gl_use_font_bitmaps(font, 0, 255, base));
  EXPECT_TRUE(glIsList(base + 'A'));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The lists draw: white text on black leaves white pixels.
  glViewport(0, 0, 96, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Makes one unit equal one pixel, so the raster position (4, 20) below is 4 pixels from the left
  // and 20 from the bottom.
  glOrtho(0, 96, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  glRasterPos2f(4, 20);
  // glCallLists adds this base to each byte of the string: 'M' is 77, so list base + 77 is drawn
  // four times, each glyph moving the raster position on for the next.
  glListBase(base);
  glCallLists(4, GL_UNSIGNED_BYTE, "MMMM");
  std::array<uint8_t, 96 * 64 * 4> px{};
  glFinish();
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 96, 64, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  int lit = 0;
  // Steps from pixel to pixel, 4 bytes at a time, and looks at red alone, which is enough to tell
  // white from black.
  for (size_t i = 0; i < px.size(); i += 4) lit += px[i] == 255;
  EXPECT_GT(lit, 20);

  EXPECT_FALSE(plat::gl_use_font_bitmaps(0x7fffff, 0, 255, base + 1000)) << "no such font";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteLists(base, 255);
}

TEST_F(GLWindowTest, ProcAddressesFormatsAndPlainWindows) {
  EXPECT_NE(plat::gl_proc_address("glGenBuffers"), nullptr);
  EXPECT_TRUE(plat::gl_available());
  constexpr plat::PixelFormat probe = {32, 8, 16, 8, true};
  // Differs from `probe` in the fourth number alone, so the refusal must come from that one.
  constexpr plat::PixelFormat impossible = {32, 8, 16, 200, true};
  EXPECT_TRUE(plat::gl_format_available(probe));
  EXPECT_FALSE(plat::gl_format_available(impossible));
  plat::WindowDesc none;
  none.gl_format = &impossible;
  EXPECT_EQ(plat::create_window(none), nullptr) << "no configuration, no window";

  plat::WindowDesc plain;
  plat::Window* w = plat::create_window(plain);  // no gl_format
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(plat::gl_create_context(w, nullptr), nullptr) << "no OpenGL visual, no context";
  EXPECT_FALSE(plat::gl_swap_buffers(w));
  plat::destroy_window(w);
}

// A pbuffer sharing the window's context: what it renders reads back from its front buffer
// and, copied into a shared texture, is seen by the window's context.
TEST_F(GLWindowTest, PbufferRendersReadsBackAndFeedsASharedTexture) {
  ASSERT_TRUE(plat::pbuffer_supported());
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // Null pixels reserve the 64 by 32 storage without filling it; glCopyTexSubImage2D can write
  // only into a texture that already has storage.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Remembers what is current now, so that gl_restore can return to it after the work in the
  // pbuffer.
  plat::GLBinding device = plat::gl_current();

  plat::Pbuffer* pb = plat::pbuffer_create(64, 32);
  ASSERT_NE(pb, nullptr);
  int w = 0, h = 0;
  plat::pbuffer_size(pb, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  plat::GLContext* pctx = plat::pbuffer_create_context(pb, context_);
  ASSERT_NE(pctx, nullptr);
  ASSERT_TRUE(plat::pbuffer_make_current(pb, pctx));
  EXPECT_EQ(plat::gl_current().pbuffer, pb);
  EXPECT_EQ(plat::gl_current().window, nullptr);
  GLint depth = 0, stencil = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_GE(depth, 1);
  EXPECT_GE(stencil, 1);

  glViewport(0, 0, 64, 32);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFlush();
  EXPECT_EQ(read_pixel(GL_FRONT_LEFT, 10, 10), (Rgba{255, 0, 0, 255}))
      << "single-buffered: the front buffer is the one drawn";
  glBindTexture(GL_TEXTURE_2D, tex);
  // Copies from the current read buffer, which read_pixel left at the front left one. The texture
  // is known here because pctx was created to share with context_.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 64, 32);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFinish();

  ASSERT_TRUE(plat::gl_restore(device));
  EXPECT_EQ(plat::gl_current_window(), window_);
  EXPECT_EQ(texel_of(tex, 64, 32), (Rgba{255, 0, 0, 255}));

  EXPECT_FALSE(plat::pbuffer_lost(pb));
  // Sets the lost state by hand, so that the query can be checked without a real loss.
  plat::set_pbuffer_lost(pb, true);
  EXPECT_TRUE(plat::pbuffer_lost(pb));

  ASSERT_TRUE(plat::pbuffer_make_current(pb, pctx));
  plat::gl_delete_context(pctx);
  plat::pbuffer_destroy(pb);  // was current: released first
  EXPECT_EQ(plat::gl_current().pbuffer, nullptr);
  // Destroying the pbuffer left nothing current. The texture outlived pctx because context_ shares
  // it, and it is deleted from there.
  ASSERT_TRUE(plat::gl_make_current(window_, context_));
  glDeleteTextures(1, &tex);
}

}  // namespace
