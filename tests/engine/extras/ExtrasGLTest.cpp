// The extras on screen, read back from a real context: particle quads in their colours, the
// level-of-detail child of the camera's distance, a quad lit by a light that a light target
// node aims, and a strip bent by its skin.
#include "tests/support/engine/RendererGLFixture.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ExtrasSamples.hpp"
#include "engine/core/Math.hpp"
#include "engine/extras/DlodNode.hpp"
#include "engine/extras/LightTargetNode.hpp"
#include "engine/extras/SkinController.hpp"
#include "engine/render/OpenGLCamera.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"

using namespace extras_test;
using testgl::Rgba;

namespace {

// A flat quad at z = 0 over [x0, x1] x [y0, y1], facing +z, in one vertex colour (none
// for a lit quad).
SmartPointer<TriMesh> Quad(float x0, float x1, float y0, float y1, const ColorRGB* colour) {
  auto* colours = new SmartColorRGBDataContainer;
  if (colour) colours->GetElements().assign(4, *colour);
  auto* normals = new SmartVector3fDataContainer;
  normals->GetElements().assign(4, Vector3::UNIT_Z);
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  return SmartPointer<TriMesh>(new TriMesh(4, Vectors({{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}), normals,
                                           colours, nullptr, 2, indices));
}

class ExtrasGLTest : public testgl::RendererGLTest {
 protected:
  // A frame seen from (0, 0, distance) down -z; at distance 5 the view spans [-2.5, 2.5],
  // 12.8 pixels per unit. The camera object's left and up axes are the given ones; the view
  // itself always looks down -z with +y up.
  void DrawFrame(Node& root, float distance, float time = 0.0f, const Vector3& left = {-1, 0, 0},
                 const Vector3& up = {0, 1, 0}) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    SmartPointer<OpenGLCamera> camera(new OpenGLCamera(static_cast<float>(kWidth), static_cast<float>(kHeight)));
    camera->SetFrustum(1.0f, 50.0f, -0.5f, 0.5f, 0.5f, -0.5f);
    camera->SetFrame({0, 0, distance}, left, up, {0, 0, -1});
    camera->UpdateFrustum();
    camera->UpdateViewport();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -distance);
    root.UpdateRenderStates(nullptr);
    root.ComputeWorldTransform(time);
    root.ComputeWorldBound();
    root.RunPostprocessControllers(time);
    renderer->SetCamera(camera);
    renderer->EnableVertexArray();
    renderer->SetStateOverride(false);
    renderer->ApplyDefaultStates();
    if (renderer->BeginDraw()) {
      renderer->DrawScene(root);
      renderer->EndDraw();
    }
    renderer->DisableShaders();
    renderer->SetCamera(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // The pixel of a point of the z = 0 plane seen from distance 5.
  Rgba At(float x, float y) const {
    return pixel(static_cast<int>(32.0f + 12.8f * x), static_cast<int>(32.0f + 12.8f * y));
  }
};

const Rgba BLACK{0, 0, 0, 255};

TEST_F(ExtrasGLTest, ParticleQuadsShowInTheirColoursAndTheGapsStayEmpty) {
  auto* positions = Vectors({{-1.2f, 1.2f, 0}, {1.2f, 1.2f, 0}, {-1.2f, -1.2f, 0}, {1.2f, -1.2f, 0}});
  auto* colours = Colours({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
  SmartPointer<Node> root(new Node);
  // Half-size 0.5: unit quads.
  SmartPointer<Particles> particles(
      new Particles(4, positions, new SmartVector3fDataContainer, colours, {0.5f, 0.5f, 0.5f, 0.5f}, false, false,
                    false, false, false));
  root->AddChild(particles);
  // Turned a quarter turn about z: the centres go round, (x, y) -> (-y, x), and the quads
  // drawn in the particles' place still face the camera.
  particles->localRotate.FromRotationMatrix(Matrix3().FromAxisAngle(Vector3::UNIT_Z, Math::HALF_PI));
  DrawFrame(*root, 5.0f);
  const struct {
    float x, y;
    Rgba colour;
  } expected[] = {{-1.2f, -1.2f, {255, 0, 0, 255}},  {-1.2f, 1.2f, {0, 255, 0, 255}},
                  {1.2f, -1.2f, {0, 0, 255, 255}},   {1.2f, 1.2f, {255, 255, 255, 255}},
                  {0.0f, 0.0f, BLACK},               {-1.2f, 0.0f, BLACK},
                  {-1.2f + 0.45f, -1.2f + 0.45f, {255, 0, 0, 255}},
                  {-1.2f + 0.6f, -1.2f, BLACK}};
  for (const auto& e : expected) EXPECT_TRUE(testgl::near(At(e.x, e.y), e.colour, 3)) << e.x << ", " << e.y << " " << At(e.x, e.y);
}

// The quads face the view whatever sign the camera's left axis has (a camera node's frame
// gives its +x column as left) and when its up axis leans towards the view direction or
// lies along it (a target camera keeps +z as up): they are wound front-on to the camera,
// so back-face culling keeps them, and span their full size across the screen.
TEST_F(ExtrasGLTest, ParticleQuadsFaceTheViewForEveryCameraFrame) {
  const struct {
    const char* name;
    Vector3 left, up;
  } frames[] = {{"left -x", {-1, 0, 0}, {0, 1, 0}},
                {"left +x", {1, 0, 0}, {0, 1, 0}},
                {"up leaning", {-1, 0, 0}, {0, 0.6f, 0.8f}},
                {"up along the view", {-1, 0, 0}, {0, 0, 1}}};
  for (const auto& frame : frames) {
    auto* positions = Vectors({{-1.2f, 0, 0}, {1.2f, 0, 0}});
    auto* colours = Colours({{1, 0, 0}, {0, 1, 0}});
    SmartPointer<Node> root(new Node);
    SmartPointer<Particles> particles(new Particles(2, positions, new SmartVector3fDataContainer, colours,
                                                    {0.5f, 0.5f}, false, false, false, false, false));
    root->AddChild(particles);
    DrawFrame(*root, 5.0f, 0.0f, frame.left, frame.up);
    const struct {
      float x, y;
      Rgba colour;
    } expected[] = {{-1.2f, 0.0f, {255, 0, 0, 255}},         {1.2f, 0.0f, {0, 255, 0, 255}},
                    {-1.2f - 0.4f, 0.4f, {255, 0, 0, 255}},  {1.2f + 0.4f, -0.4f, {0, 255, 0, 255}},
                    {-1.2f, 0.65f, BLACK},                   {1.2f + 0.65f, 0.0f, BLACK}};
    for (const auto& e : expected)
      EXPECT_TRUE(testgl::near(At(e.x, e.y), e.colour, 3))
          << frame.name << ": " << e.x << ", " << e.y << " " << At(e.x, e.y);
  }
}

TEST_F(ExtrasGLTest, TheLevelOfDetailChildFollowsTheCameraDistance) {
  const ColorRGB red{1, 0, 0}, green{0, 1, 0};
  SmartPointer<Node> root(new Node);
  auto* lod = new DlodNode(2, 1);
  SmartPointer<TriMesh> near = Quad(-0.5f, 0.5f, -0.5f, 0.5f, &red);
  SmartPointer<TriMesh> far = Quad(-0.5f, 0.5f, -0.5f, 0.5f, &green);
  AttachDrawEffect(*near);
  AttachDrawEffect(*far);
  lod->PutChildAt(0, near);
  lod->PutChildAt(1, far);
  lod->SetModelDistances(0, 0.0f, 5.0f);
  lod->SetModelDistances(1, 5.0f, 10.0f);
  root->AddChild(lod);
  for (const auto& [distance, colour] : {std::pair{3.0f, Rgba{255, 0, 0, 255}}, std::pair{7.0f, Rgba{0, 255, 0, 255}},
                                         std::pair{12.0f, BLACK}}) {
    DrawFrame(*root, distance);
    EXPECT_TRUE(testgl::near(pixel(32, 32), colour, 3)) << distance << " " << pixel(32, 32);
  }
}

TEST_F(ExtrasGLTest, ALightTargetNodeAimsTheLightThatLightsTheQuad) {
  SmartPointer<Node> root(new Node);
  SmartPointer<TriMesh> quad = Quad(-2.4f, 2.4f, -2.4f, 2.4f, nullptr);
  AttachDrawEffect(*quad);
  root->AddChild(quad);
  auto* light = new DirectionalLight;
  light->SetAimType(Light::LT_TARGET);
  light->ambient = {0, 0, 0};
  light->diffuse = {1, 1, 1};
  light->specular = {0, 0, 0};
  light->location = {0, 0, 10};
  auto* lights = new LightState;
  lights->AttachLight(light);
  root->PutRenderState(lights);
  auto* material = new MaterialState;
  material->ambient = {0, 0, 0};
  material->diffuse = {1, 1, 1};
  root->PutRenderState(material);
  auto* aim = new LightTargetNode(1, 1, light);
  root->AddChild(aim);

  for (const Vector3& target : {Vector3{0, 0, 0}, Vector3{10, 0, 0}, Vector3{0, -4, 3}}) {
    aim->localTranslate = target;
    DrawFrame(*root, 5.0f);
    Vector3 towardsLight = light->location - target;
    towardsLight.Normalize();
    const float intensity = std::max(0.0f, Vector3::UNIT_Z.Dot(towardsLight));
    const uint8_t level = static_cast<uint8_t>(std::lround(255.0f * intensity));
    EXPECT_TRUE(testgl::near(pixel(32, 32), {level, level, level, 255}, 3)) << target.x << " " << pixel(32, 32);
  }
}

TEST_F(ExtrasGLTest, ASkinnedStripCoversTheBentShapeOfItsBones) {
  using I = SkinController::Influence;
  SmartPointer<Node> root(new Node(3, 1));
  auto* bone0 = new Node;
  auto* bone1 = new Node;
  bone1->localTranslate = {1, 0, 0};
  bone0->AddChild(bone1);
  // Two segments of a strip along x, 0.4 wide: x = 0 and 1 on bone 0, x = 2 on bone 1.
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3};
  auto* groups = new SmartIntDataContainer;
  groups->GetElements() = {1, 1, 1, 1};
  const ColorRGB white{1, 1, 1};
  auto* colours = new SmartColorRGBDataContainer;
  colours->GetElements().assign(6, white);
  SmartPointer<TriMesh> strip(new TriMesh(
      6, Vectors({{0, -0.2f, 0}, {0, 0.2f, 0}, {1, -0.2f, 0}, {1, 0.2f, 0}, {2, -0.2f, 0}, {2, 0.2f, 0}}), nullptr,
      colours, nullptr, 4, indices, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, groups));
  AttachDrawEffect(*strip);
  root->AddChild(bone0);
  root->AddChild(strip);
  auto* skin = new SkinController;
  skin->SetBones({bone0, bone1}, {{I{0, 1, {0, -0.2f, 0}}, I{1, 1, {0, 0.2f, 0}}, I{2, 1, {1, -0.2f, 0}},
                                   I{3, 1, {1, 0.2f, 0}}},
                                  {I{4, 1, {1, -0.2f, 0}}, I{5, 1, {1, 0.2f, 0}}}});
  strip->AttachController(skin);

  const Rgba WHITE{255, 255, 255, 255};
  DrawFrame(*root, 5.0f);
  EXPECT_TRUE(testgl::near(At(1.6f, 0.0f), WHITE, 3)) << "straight";
  EXPECT_TRUE(testgl::near(At(1.0f, 0.7f), BLACK, 3));

  // The second bone a quarter turn about z: its vertices go to (1 -+ 0.2 ... , 1).
  bone1->localRotate.FromRotationMatrix(Matrix3().FromAxisAngle(Vector3::UNIT_Z, Math::HALF_PI));
  DrawFrame(*root, 5.0f, 1.0f);
  const Vector3 tip = bone1->worldMatrix.TransformPoint({1, 0.2f, 0});
  EXPECT_NEAR(tip.x, 0.8f, 1e-5f);
  EXPECT_NEAR(tip.y, 1.0f, 1e-5f);
  EXPECT_TRUE(testgl::near(At(0.5f, 0.0f), WHITE, 3)) << "the first segment stays";
  EXPECT_TRUE(testgl::near(At(1.0f, 0.7f), WHITE, 3)) << "the bent segment";
  EXPECT_TRUE(testgl::near(At(1.6f, 0.0f), BLACK, 3)) << "where the straight strip was";
}

}  // namespace
