#include <gtest/gtest.h>

#include <memory>

#include "player/demo_host.hpp"
#include "player/scene_effect.hpp"
#include "player/scene_import.hpp"
#include "player/scene_to_image.hpp"
#include "sdk/time_base.hpp"
#include "tests/gldevice/device_window.hpp"
#include "tests/player/scene_support.hpp"

namespace {

using devtest::box;
using testgl::Rgba;

constexpr int kSize = 64;
const Rgba kBlue{0, 0, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255};

// Fills a rectangle given in layout units with a colour, or with an image's texture after
// evaluating the image, as an image effect does: projected by the layout rectangle in force.
class QuadEffectC : public recording::RecordingEffectC {
 public:
  QuadEffectC(const Box2C& rect, const RgbaC& colour, ImageImportableC* image = nullptr)
      : rect_(rect), colour_(colour), image_(image) {}

  void render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override {
    auto* device = static_cast<GfxDeviceC*>(devices->find_by_super_class(CLASS_KIND_GFX_DEVICE));
    if (image_) image_->eval(time, devices, time_base);
    const Box2C layout =
        static_cast<GfxViewportC*>(device->query_interface(CLASS_KIND_GFX_VIEWPORT))->get_layout();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(layout.corner[0].x, layout.corner[1].x, layout.corner[0].y, layout.corner[1].y, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    if (image_) {
      glEnable(GL_TEXTURE_2D);
      image_->bind_texture(device, 0);
    }
    glColor4f(colour_.r, colour_.g, colour_.b, colour_.a);
    const Vec2C& lo = rect_.corner[0];
    const Vec2C& hi = rect_.corner[1];
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(lo.x, lo.y);
    glTexCoord2f(1, 0);
    glVertex2f(hi.x, lo.y);
    glTexCoord2f(1, 1);
    glVertex2f(hi.x, hi.y);
    glTexCoord2f(0, 1);
    glVertex2f(lo.x, hi.y);
    glEnd();
    glDisable(GL_TEXTURE_2D);
  }

 private:
  Box2C rect_;
  RgbaC colour_;
  ImageImportableC* image_;
};

// A 64 x 64 device window showing layout (0, 0)-(64, 64), and a 32 x 32 nested scene whose
// layout is red and whose left half a nested effect paints green.
class SceneClassesGL : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = new OpenGLDeviceC;
    devices_.add(device_);
    ASSERT_TRUE(devtest::open_framed(*device_, kSize, kSize));
    device_->get_viewport()->set_layout(box(0, 0, kSize, kSize));
    import_ = scene_support::scene_import(32, 32, RgbaC(1, 0, 0, 1));
    scene_support::add_layer(import_->get_scene(),
                             new QuadEffectC(box(0, 0, 16, 32), RgbaC(0, 1, 0, 1)));
    file_ = files_.add(import_);
  }

  // Draws the host scene at time 0 over a blue background.
  void draw_host() {
    device_->activate();
    const RgbaC blue(0, 0, 1, 1);
    device_->clear(CLEAR_COLOR | CLEAR_DEPTH, &blue, 1.0f, 0);
    render_scene(&host_, 0, &devices_, &time_base_);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  void expect_at(int x, int y, Rgba colour) {
    const Rgba p = devtest::back_pixel(x, y);
    EXPECT_TRUE(testgl::near(p, colour, 2)) << x << "," << y << ": " << p;
  }

  DeviceSetC devices_;
  OpenGLDeviceC* device_ = nullptr;
  scene_support::FilesC files_;
  SceneImportC* import_ = nullptr;
  FileHandleC* file_ = nullptr;
  DemoSceneC host_;
  TimeBaseC time_base_{120, 4, 4};
};

TEST_F(SceneClassesGL, SceneEffectDrawsTheNestedSceneInsideItsRectangle) {
  const struct {
    int32_t clear;
    Rgba right_half;  // of the rectangle: the nested layout colour, or the host's
  } cases[] = {{1, kRed}, {0, kBlue}};
  auto* effect = new SceneEffectC;
  const Vec2C centre(32, 32);
  effect->position()->set_value(0, &centre);  // the rectangle (16, 16)-(48, 48)
  effect->set_default_file(0, file_);
  scene_support::add_layer(&host_, effect);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "clear layout " << c.clear);
    effect->clear_layout()->set_value(0, &c.clear);
    draw_host();
    expect_at(20, 32, kGreen);
    expect_at(17, 17, kGreen);
    expect_at(44, 32, c.right_half);
    expect_at(47, 47, c.right_half);
    expect_at(8, 32, kBlue);
    expect_at(32, 50, kBlue);
    expect_at(50, 10, kBlue);
    EXPECT_EQ(device_->get_viewport()->get_layout().corner[1], Vec2C(kSize, kSize))
        << "the host's layout is restored";
  }
}

TEST_F(SceneClassesGL, SceneToImageShowsTheNestedSceneThroughItsTexture) {
  auto* image = new SceneToImageImportC;
  image->set_file(file_);
  files_.add(image);
  // The image over the lower half of the window: its left half green, its right half red.
  scene_support::add_layer(&host_,
                           new QuadEffectC(box(0, 0, 64, 32), RgbaC(1, 1, 1, 1), image));
  init_document(&host_, &files_.list, INIT_REASON_PLAY, &devices_);
  ASSERT_EQ(SceneToImageImportC::get_buffer_table().size(), 1u);
  ASSERT_NE(SceneToImageImportC::get_buffer_table()[0].buffer, nullptr);
  EXPECT_EQ(SceneToImageImportC::get_buffer_table()[0].width, 32);

  draw_host();
  expect_at(4, 4, kGreen);
  expect_at(28, 28, kGreen);
  expect_at(36, 4, kRed);
  expect_at(60, 28, kRed);
  expect_at(32, 48, kBlue);
  EXPECT_EQ(device_->set_render_target(nullptr), nullptr) << "the window is the target again";
}

}  // namespace
