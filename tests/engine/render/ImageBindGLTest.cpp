// Engine images bound through a pushed player context against a real context: a PNG file
// through its importer's mipmapped texture, a nested scene between saved matrices.
#include <GL/gl.h>

#include "tests/support/gl_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/PlayerContext.hpp"
#include "engine/render/GlImageBindApi.hpp"
#include "engine/scene/Image.hpp"
#include "platform/fs.hpp"
#include "plugins/image/png_image.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/time_base.hpp"
#include "tests/support/engine/ImporterBindApi.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"
#include "tests/support/stand_in_image.hpp"
#include "tools/image_encoders/encoders.hpp"

namespace {

// A nested scene: evaluating it draws with matrices of its own and leaves them set.
class NestedScene : public standin::ImageC {
 public:
  NestedScene() : standin::ImageC(32, 32) {}
  // The end of the nested scene test depends on this id: binding an image to such a scene leaves
  // the image's file handle null.
  ClassUidC get_class_uid() const override { return {0, 12}; }
  // The base call records the evaluation that the test counts. The matrix calls after it push
  // nothing, so the caller's matrices survive only if the bind saves them before eval and restores
  // them afterwards.
  void eval(int32_t time, DeviceSetC* devices, TimeBaseC* timeBase) override {
    standin::ImageC::eval(time, devices, timeBase);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 10, 0, 10, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3, 4, 5);
  }
};

// Returned by value as an array, so EXPECT_EQ compares all sixteen floats exactly. A popped matrix
// is the saved one, so no tolerance is needed.
std::array<float, 16> Matrix(GLenum which) {
  std::array<float, 16> m{};
  glGetFloatv(which, m.data());
  return m;
}

class ImageBindGLTest : public testgl::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only. Without this check the
    // rest of the setup would go on regardless.
    if (HasFatalFailure()) return;
    // Install hands back the api that was in place, and TearDown puts it back before this fixture
    // and its m_api are destroyed.
    m_previous = ImageBindApi::Install(&m_api);
    context.fileList = &host;
    context.timeBase = &timeBase;
    context.sceneParams = &params;
  }
  void TearDown() override {
    ImageBindApi::Install(m_previous);
    while (PlayerContext::Depth() > 0) PlayerContext::Pop();
    GLTest::TearDown();
  }

  // Publishes an image of `name` and answers its bind.
  int32_t Bind(Image& image, bool* uploaded, bool* mipmapped) {
    // The context is current only while this scope lives, so each call pushes it afresh.
    PlayerContextScope scope(context);
    // Parameters are published once per image id; a second Bind of the same image reuses the first
    // entry. The check inside is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    if (!params.table.count({image.GetID(), 0})) {
      EXPECT_TRUE(image.PublishFileParam(&context, params.find_or_add_named_group("?")));
    }
    return image.BindFromPlayer(uploaded, mipmapped);
  }

  // The context keeps the addresses of host, params and timeBase. Members are destroyed in reverse
  // order, so declaring these before the context lets them outlive it.
  engine_test::TableImportHost host;
  engine_test::RecordingSceneParams params;
  TimeBaseC timeBase{120, 4, 2};
  PlayerContext context{PlayerContext::Draw};

 private:
  engine_test::ImporterBindApi m_api;
  ImageBindApi* m_previous = nullptr;
};

TEST_F(ImageBindGLTest, APngFileBindsItsMipmappedTextureAndIsRemembered) {
  testimg::PngSpec spec;
  spec.width = 8;
  spec.height = 4;
  // Samples go in row by row with three channels together, 4 * 8 * 3 = 96 in all.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c) spec.samples.push_back(testimg::pattern(x, y, c));
  const std::vector<uint8_t> bytes = testimg::encode_png(spec);
  const std::string path = plat::join_path(testing::TempDir(), "engine_image.png");
  ASSERT_TRUE(plat::write_whole_file(path, bytes.data(), bytes.size()));
  PngImageC png;
  ASSERT_TRUE(png.import_file(path.c_str(), nullptr));
  FileHandleC handle;
  handle.set_importable(&png);
  host.files = {{"wall.png", &handle}};

  SmartPointer<Image> image(new Image);
  // The table knows the file as wall.png, so the bind has to resolve this longer name to that
  // entry for the handle check below to hold.
  image->SetName("wall.png.png");
  bool uploaded = false, mipmapped = false;
  ASSERT_EQ(Bind(*image, &uploaded, &mipmapped), Image::BOUND);
  EXPECT_TRUE(uploaded);
  EXPECT_TRUE(mipmapped);
  // Without this check a texture name of 0 would match an empty binding and the comparison below
  // would prove nothing.
  ASSERT_NE(png.get_texture_name(), 0u);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), png.get_texture_name());
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(image->GetFileHandle(), &handle);

  // Drawn over the whole viewport, each texel covers 8 x 16 pixels and shows the file's
  // pixel (stored bottom row first, pitch in pixels).
  ASSERT_EQ(png.get_data_width(), 8);
  ASSERT_EQ(png.get_data_height(), 4);
  const int bpp = png.get_data_bpp() / 8;
  ASSERT_GE(bpp, 3);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Texel centres fall on pixel edges here: sample them unfiltered.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glTexCoord2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  // The sampled pixel is the middle of the texel's block. Texel (7, 3) covers columns 56 to 63 and
  // rows 48 to 63 and is read at (60, 56); its bytes start at (3 * pitch + 7) * bpp.
  for (const auto& [tx, ty] : {std::pair{0, 0}, std::pair{7, 3}, std::pair{3, 1}}) {
    const uint8_t* texel = png.get_data() + (ty * png.get_data_pitch() + tx) * bpp;
    EXPECT_TRUE(testgl::near(pixel(tx * 8 + 4, ty * 16 + 8), {texel[0], texel[1], texel[2], 255}, 2))
        << tx << "," << ty << ": " << pixel(tx * 8 + 4, ty * 16 + 8);
  }
  {
    PlayerContextScope scope(context);
    EXPECT_EQ(image->GetWidth(), png.get_data_width());
    EXPECT_EQ(image->GetHeight(), png.get_data_height());
  }

  // Bound again: the same texture, not sent anew.
  glBindTexture(GL_TEXTURE_2D, 0);
  // Texture 0 was bound just before, so the name found afterwards can only come from this second
  // bind, even though it uploads nothing.
  ASSERT_EQ(Bind(*image, &uploaded, &mipmapped), Image::BOUND);
  EXPECT_FALSE(uploaded);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), png.get_texture_name());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ImageBindGLTest, ANestedSceneIsEvaluatedBetweenSavedMatricesAndBoundClamped) {
  NestedScene scene;
  FileHandleC handle;
  handle.set_importable(&scene);
  host.files = {{"inner", &handle}};

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A frustum and a rotation differ from what the nested scene loads, so a matrix that was not
  // restored shows up in the comparison.
  glFrustum(-1, 1, -1, 1, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(30, 0, 1, 0);
  const auto modelView = Matrix(GL_MODELVIEW_MATRIX), projection = Matrix(GL_PROJECTION_MATRIX);
  GLint modelViewDepth = 0, projectionDepth = 0;
  // Pushing copies the top matrix, so a push without its pop would leave both matrices looking
  // right. Only the stack depths reveal it.
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelViewDepth);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);

  SmartPointer<Image> image(new Image);
  image->SetName("inner");
  // Both flags start at the opposite of the expected result, so the bind must write each of them
  // to pass.
  bool uploaded = false, mipmapped = true;
  ASSERT_EQ(Bind(*image, &uploaded, &mipmapped), Image::BOUND);
  EXPECT_EQ(scene.evaluated.size(), 1u);
  EXPECT_EQ(scene.bound, (std::vector<uint32_t>{BIND_TEXTURE_LINEAR | BIND_TEXTURE_CLAMP}));
  EXPECT_TRUE(uploaded);
  EXPECT_FALSE(mipmapped);
  EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX), modelView);
  EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), projection);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, modelViewDepth);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, projectionDepth);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  // A class without an identifier word is not remembered by binding.
  image->BindFileHandles(nullptr);
  // With the handle cleared, a non-null one after the next bind could only have been stored by
  // that bind.
  ASSERT_EQ(image->GetFileHandle(), nullptr);
  ASSERT_EQ(Bind(*image, &uploaded, &mipmapped), Image::BOUND);
  EXPECT_EQ(image->GetFileHandle(), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
