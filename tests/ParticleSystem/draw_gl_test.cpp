// The particles on screen: quads that face the camera whatever the model-view rotation, at the
// positions the pool gives them, coloured, blended and textured as the effect's material says.
#include "tests/support/gl_fixture.hpp"

#include <memory>

#include "ParticleSystem/particle_system_effect.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"
#include "tests/ParticleSystem/stand_ins.hpp"

namespace {

using testgl::Rgba;
using Effect = ParticleSystemEffectC;

const Rgba kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

class ParticleDraw : public testgl::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // One unit a pixel, the origin at the window's centre.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-32, 32, -32, 32, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
  }
  void clear(float grey) {
    glClearColor(grey, grey, grey, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // The pixel of eye position (x, y), offset by (dx, dy) pixels.
  Rgba at(float x, float y, int dx = 0, int dy = 0) const {
    return pixel(32 + int(x) + dx, 32 + int(y) + dy);
  }
};

template <class P, class V>
void set(Effect& effect, int32_t group, int32_t id, V value) {
  static_cast<P*>(effect.get_group(group)->get_param(id))->set_value(0, &value);
}

// All particles at the emitter, standing still.
void gather(Effect& effect, const Vec3C& emitter, float scale) {
  set<FloatParameterC>(effect, Effect::EXPLOSION, Effect::DISTRIBUTION, 0.0f);
  set<Vec3ParameterC>(effect, Effect::EMITTER, Effect::EMITTER_POSITION, emitter);
  set<IntParameterC>(effect, Effect::EMITTER, Effect::PARTICLE_COUNT, 10);
  set<FloatParameterC>(effect, Effect::PARTICLE, Effect::PARTICLE_SCALE, scale);
}

TEST_F(ParticleDraw, QuadsFaceTheCameraAtThePoolsPositions) {
  struct Case {
    const char* view;
    float angle, ax, ay, az;
    Vec3C emitter;
    float eye_x, eye_y;  // where the emitter lands
  } cases[] = {{"straight", 0, 0, 0, 1, {10, -8, 0}, 10, -8},
               {"turned about y", 90, 0, 1, 0, {0, 0, 10}, 10, 0},
               {"turned about x", 90, 1, 0, 0, {5, 0, -12}, 5, 12},
               {"turned about z", 90, 0, 0, 1, {0, 9, 0}, -9, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    auto pool = std::make_unique<ParticlePool>();
    pool->particleCount = 10;
    pool->lifetime = 1000;
    pool->emitterPosition = c.emitter;
    pool->scale = 3;
    pool->Advance(0);
    clear(0);
    glLoadIdentity();
    glRotatef(c.angle, c.ax, c.ay, c.az);
    pool->Draw();
    // A square of edge 6 around the emitter, seen face on.
    for (int dx : {-2, 0, 2})
      for (int dy : {-2, 0, 2}) EXPECT_TRUE(near(at(c.eye_x, c.eye_y, dx, dy), kWhite, 2));
    for (auto [dx, dy] : {std::pair{-5, 0}, {5, 0}, {0, -5}, {0, 5}})
      EXPECT_TRUE(near(at(c.eye_x, c.eye_y, dx, dy), kBlack, 2)) << dx << "," << dy;
  }
}

TEST_F(ParticleDraw, AdditiveBlendingWithTheColoursAlpha) {
  Effect effect;
  gather(effect, {0, 0, 0}, 4);
  set<ColorParameterC>(effect, Effect::MATERIAL, Effect::COLOR, RgbaC(1, 0.5f, 0, 0.05f));
  set<IntParameterC>(effect, Effect::MATERIAL, Effect::SRC_BLEND, int32_t(GL_SRC_ALPHA));
  set<IntParameterC>(effect, Effect::MATERIAL, Effect::DST_BLEND, int32_t(GL_ONE));
  std::unique_ptr<DeviceSetC> devices(standin::devices_with_gl(true));
  clear(0.2f);
  effect.render(0, devices.get(), nullptr);
  // Ten quads on one spot, each adding 0.05 of the colour to the grey (each step rounded
  // to the 8-bit frame buffer).
  EXPECT_TRUE(near(at(0, 0), Rgba{179, 115, 51, 255}, 8)) << at(0, 0);
  EXPECT_TRUE(near(at(0, 0, 6, 0), Rgba{51, 51, 51, 255}, 1));
  // Blending stays on and depth writes are back on after the render.
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLboolean depth_writes = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
  EXPECT_TRUE(depth_writes);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ParticleDraw, WithoutAViewportNothingIsDrawnButThePoolMoves) {
  Effect effect;
  gather(effect, {0, 0, 0}, 4);
  std::unique_ptr<DeviceSetC> devices(standin::devices_with_gl(false));
  clear(0);
  effect.render(0, devices.get(), nullptr);
  EXPECT_TRUE(near(at(0, 0), kBlack, 1));
  EXPECT_EQ(effect.get_pool()->get_live_count(), 10);
}

// A 2 × 2 texture: red, green in its first row (t = 0), blue, white in its second.
void bind_test_texture(uint32_t flags) {
  static GLuint texture = 0;
  if (!texture) glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  const GLint filter = flags & BIND_TEXTURE_LINEAR ? GL_LINEAR : GL_NEAREST;
  const GLint wrap = flags & BIND_TEXTURE_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

TEST_F(ParticleDraw, TextureIsBoundClampedAndLinearAndMappedUpright) {
  Effect effect;
  gather(effect, {0, 0, 0}, 8);
  standin::ImageC image(2, 2);
  image.on_bind = bind_test_texture;
  FileHandleC file;
  file.set_importable(&image);
  effect.set_default_file(0, &file);
  std::unique_ptr<DeviceSetC> devices(standin::devices_with_gl(true));
  clear(0);
  effect.render(0, devices.get(), nullptr);
  EXPECT_EQ(image.bound, std::vector<uint32_t>{0x30});
  EXPECT_EQ(image.bound_device, devices->find_by_class(CLASS_UID_OPENGL_DEVICE));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(near(at(0, 0, -5, 5), Rgba{255, 0, 0, 255}, 2)) << at(0, 0, -5, 5);
  EXPECT_TRUE(near(at(0, 0, 5, 5), Rgba{0, 255, 0, 255}, 2)) << at(0, 0, 5, 5);
  EXPECT_TRUE(near(at(0, 0, -5, -5), Rgba{0, 0, 255, 255}, 2)) << at(0, 0, -5, -5);
  EXPECT_TRUE(near(at(0, 0, 5, -5), kWhite, 2)) << at(0, 0, 5, -5);
  EXPECT_TRUE(near(at(0, 0, 10, 0), kBlack, 1));
}

}  // namespace
