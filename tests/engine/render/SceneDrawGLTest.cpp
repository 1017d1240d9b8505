// A scene as the player gets it: built, saved to a stream image, loaded back, finished,
// bound to its files, its parameters published, and drawn through the renderer's frame
// order under a pushed draw record. Its lit, textured meshes show on screen.
#include <GL/glew.h>

#include "tests/support/engine/RendererGLFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Stream.hpp"
#include "engine/render/OpenGLCamera.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "platform/fs.hpp"
#include "plugins/image/png_image.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/time_base.hpp"
#include "tests/support/engine/ImporterBindApi.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"
#include "tools/image_encoders/encoders.hpp"

namespace {

constexpr uint8_t kTexel[3] = {200, 150, 100};

// A flat quad in the z = 0 plane over [x0, x1] x [-0.8, 0.8] whose normals all are `normal`,
// with texture coordinates over the whole image.
SmartPointer<TriMesh> Quad(const char* name, float x0, float x1, const Vector3& normal) {
  auto* vertices = new SmartVector3fDataContainer;
  vertices->GetElements() = {{x0, -0.8f, 0}, {x1, -0.8f, 0}, {x1, 0.8f, 0}, {x0, 0.8f, 0}};
  auto* normals = new SmartVector3fDataContainer;
  normals->GetElements().assign(4, normal);
  auto* uv = new SmartVector2fDataContainer;
  uv->GetElements() = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  SmartPointer<TriMesh> mesh(new TriMesh(4, vertices, normals, new SmartColorRGBDataContainer, uv, 2, indices,
                                         new SmartVector2fDataContainer, new SmartVector2fDataContainer,
                                         new SmartVector2fDataContainer, new SmartVector2fDataContainer, nullptr,
                                         nullptr, new SmartIntDataContainer));
  mesh->SetName(name);
  return mesh;
}

// Two quads under one root: the left one faces the light, the right one's normals lean 60
// degrees away from it. The root holds the depth test, a white material, one white
// directional light shining down -z and a texture of one colour, modulated.
std::vector<uint8_t> SceneImage() {
  SmartPointer<Node> root(new Node);
  root->SetName("root");
  root->AddChild(Quad("facing", -1.8f, -0.2f, {0, 0, 1}).Get());
  root->AddChild(Quad("leaning", 0.2f, 1.8f, {0.8660254f, 0, 0.5f}).Get());

  auto* depth = new ZBufferState;
  depth->enabled = true;
  depth->writable = true;
  depth->compareFunction = AlphaState::CF_LEQUAL;
  root->PutRenderState(depth);
  auto* material = new MaterialState;
  material->ambient = {0, 0, 0};
  material->diffuse = {1, 1, 1};
  root->PutRenderState(material);
  auto* light = new DirectionalLight;
  light->ambient = {0, 0, 0};
  light->diffuse = {1, 1, 1};
  light->specular = {0, 0, 0};
  light->direction = {0, 0, -1};
  auto* lights = new LightState;
  lights->AttachLight(light);
  root->PutRenderState(lights);

  auto* image = new Image;
  image->SetName("wall.png.png");
  auto* texture = new Texture;
  texture->SetName("wall");
  texture->SetImage(image);
  texture->apply = Texture::AM_MODULATE;
  auto* textures = new TextureState;
  textures->SetTexture(0, texture);
  root->PutRenderState(textures);

  Stream stream;
  stream.Insert(root.Get());
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(stream.SaveToMemory(bytes));
  return bytes;
}

class SceneDrawGLTest : public testgl::RendererGLTest {
 protected:
  void SetUp() override {
    RendererGLTest::SetUp();
    if (HasFatalFailure()) return;
    m_previousBind = ImageBindApi::Install(&m_bindApi);

    testimg::PngSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.samples = {kTexel[0], kTexel[1], kTexel[2], kTexel[0], kTexel[1], kTexel[2],
                    kTexel[0], kTexel[1], kTexel[2], kTexel[0], kTexel[1], kTexel[2]};
    const std::vector<uint8_t> bytes = testimg::encode_png(spec);
    const std::string path = plat::join_path(testing::TempDir(), "scene_draw.png");
    ASSERT_TRUE(plat::write_whole_file(path, bytes.data(), bytes.size()));
    ASSERT_TRUE(m_png.import_file(path.c_str(), nullptr));
    m_handle.set_importable(&m_png);
    m_host.files["wall.png"] = &m_handle;
  }
  void TearDown() override {
    ImageBindApi::Install(m_previousBind);
    RendererGLTest::TearDown();
  }

  // Loads the image as the player does and gives every mesh the model effect's draw.
  SmartPointer<Node> LoadScene(const std::vector<uint8_t>& bytes) {
    Stream stream;
    if (!stream.Load(0, static_cast<int>(bytes.size()), bytes.data()) || stream.GetObjectCount() != 1) return nullptr;
    SmartPointer<Node> root(static_cast<Node*>(stream.GetObjectAt(0)->CastTo(Node::TYPE)));
    if (!root) return nullptr;
    stream.RegisterAll();
    stream.FinishLoad();
    stream.ClearRegistry();

    PlayerContext publish(PlayerContext::Publish);
    publish.fileList = &m_host;
    publish.timeBase = &m_timeBase;
    publish.sceneParams = &m_params;
    {
      PlayerContextScope scope(publish);
      EXPECT_EQ(stream.BindFileHandlesPass(&publish), 0);
      EXPECT_EQ(stream.PublishParamsPass(&publish), 0);
    }
    for (const char* name : {"facing", "leaning"}) {
      auto* mesh = static_cast<TriMesh*>(root->GetObjectByName(name));
      EXPECT_NE(mesh, nullptr) << name;
      if (mesh) AttachDrawEffect(*mesh);
    }
    return root;
  }

  // One frame in the order the 3D-scene effect drives: the camera's projection and the view
  // set, the scene updated, then the renderer's frame sequence.
  void DrawFrame(Node& root, OpenGLCamera& camera) {
    context.timeBase = &m_timeBase;
    context.sceneParams = &m_params;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    camera.UpdateFrustum();
    camera.UpdateViewport();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -5);

    root.UpdateRenderStates(nullptr);
    root.ComputeWorldTransform(0.0f);
    root.ComputeWorldBound();

    renderer->SetCamera(&camera);
    renderer->EnableVertexArray();
    renderer->SetStateOverride(false);
    renderer->ApplyDefaultStates();
    if (renderer->BeginDraw()) {
      renderer->DrawScene(root);
      renderer->EndDraw();
    }
    renderer->DisableShaders();
    renderer->SetCamera(nullptr);
  }

  engine_test::TableImportHost m_host;
  engine_test::RecordingSceneParams m_params;
  TimeBaseC m_timeBase{120, 4, 2};

 private:
  engine_test::ImporterBindApi m_bindApi;
  ImageBindApi* m_previousBind = nullptr;
  PngImageC m_png;
  FileHandleC m_handle;
};

TEST_F(SceneDrawGLTest, ALoadedSceneShowsItsLitTexturedMeshes) {
  SmartPointer<Node> root = LoadScene(SceneImage());
  ASSERT_TRUE(root);
  // A camera at (0, 0, 5) looking down -z: the frustum at distance 5 spans [-2.5, 2.5].
  SmartPointer<OpenGLCamera> camera(new OpenGLCamera(static_cast<float>(kWidth), static_cast<float>(kHeight)));
  camera->SetFrustum(1.0f, 10.0f, -0.5f, 0.5f, 0.5f, -0.5f);
  camera->SetFrame({0, 0, 5}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
  DrawFrame(*root, *camera);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Quad centres at x = -1 and 1 land on pixels 32 -+ 12.8.
  const testgl::Rgba facing = pixel(19, 32);
  const testgl::Rgba leaning = pixel(45, 32);
  EXPECT_TRUE(testgl::near(facing, {kTexel[0], kTexel[1], kTexel[2], 255}, 3)) << facing;
  EXPECT_TRUE(testgl::near(leaning, {kTexel[0] / 2, kTexel[1] / 2, kTexel[2] / 2, 255}, 3)) << leaning;
  EXPECT_TRUE(testgl::near(pixel(32, 32), {0, 0, 0, 255}, 0)) << "the gap between the quads";
  EXPECT_TRUE(testgl::near(pixel(2, 2), {0, 0, 0, 255}, 0)) << "the background";

  // The frame leaves only the vertex array on, and no record behind it.
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_EQ(PlayerContext::Depth(), 1u);
}

}  // namespace
