/*
 * Exercises nodes that act on more than their own children: one turns towards the camera, two
 * drive a camera, one places a light. The fixture puts a board at (2, 0, 0) with a leaf on it, and
 * its tests move the camera, run a frame and read back matrices and update times. The camera and
 * light tests call ComputeWorldTransform directly, then save the same nodes and check the image.
 * The last test streams a mixed graph first and runs a frame on it afterwards.
 */
#include <gtest/gtest.h>

#include "SceneSamples.hpp"
#include "engine/core/Stream.hpp"
#include "engine/scene/BillboardNode.hpp"
#include "engine/scene/CameraNode.hpp"
#include "engine/scene/KeyframeController.hpp"
#include "engine/scene/LightNode.hpp"
#include "engine/scene/PointLight.hpp"
#include "engine/scene/SwitchNode.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class Billboard : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneLog().clear();
    board = new BillboardNode(1, 1);
    leaf = new TestLeaf;
    leaf->SetName("leaf");
    leaf->localTranslate = {0, 0, 1};  // one unit along the board's model z
    board->AddChild(leaf);
    board->localTranslate = {2, 0, 0};
    camera = new Camera;
    renderer.SetCamera(camera);
  }

  SmartPointer<BillboardNode> board;
  SmartPointer<TestLeaf> leaf;
  SmartPointer<Camera> camera;
  LogRenderer renderer;
};

TEST_F(Billboard, TurnsItsFrameAndItsChildrenTowardsTheCamera) {
  camera->SetLocation({12, 0, 0});  // 90 degrees to the side: m = (10, 0, 0), c = 0, sigma = 1
  RunFrame(*board, 3.0f, renderer);
  EXPECT_EQ(board->GetLastBillboardTime(), 3.0f);
  ExpectNear(board->worldRotate * Vector3::UNIT_Z, Vector3::UNIT_X);
  // The children's matrices come from the turned frame: the leaf's model z now points at x.
  ExpectNear(board->worldMatrix.TransformPoint({0, 0, 1}), {3, 0, 0});
  ExpectNear(leaf->worldMatrix.TransformPoint({0, 0, 0}), {3, 0, 0});
  EXPECT_EQ(leaf->GetLastUpdateTime(), 3.0f);
}

TEST_F(Billboard, OnItsAxisTheCameraTurnsNothing) {
  // Seen from the board the camera is at (0, 5, 0), straight along the y axis the board turns
  // about, so there is no heading to turn to. The matrix stays identity and does not even pick up
  // the board's own translation of 2.
  camera->SetLocation({2, 5, 0});
  RunFrame(*board, 1.0f, renderer);
  EXPECT_EQ(board->worldMatrix, Matrix4::Identity());
  EXPECT_EQ(leaf->GetLastUpdateTime(), 3.4028235e38f) << "the children are not updated";

  // A world scale of 0 cannot carry the camera into model space: no turn either.
  camera->SetLocation({12, 0, 0});
  board->localScale = {0, 0, 0};
  RunFrame(*board, 2.0f, renderer);
  EXPECT_EQ(board->worldMatrix, Matrix4::Identity());
  EXPECT_EQ(leaf->GetLastUpdateTime(), 3.4028235e38f);
}

TEST_F(Billboard, RunsItsOwnControllers) {
  auto* keys = new KeyframeController;
  const float times[] = {0, 1};
  const Vector3 translations[] = {{0, 0, 0}, {0, 4, 0}};
  keys->SetTranslateTrack(2, times, translations);
  keys->SetMaxTime(1);
  board->AttachController(keys);
  camera->SetLocation({0, 0, 10});
  // Half way through the track the controller writes (0, 2, 0), which also replaces the x of 2
  // from SetUp. It has to run before the world transform is built, or worldTranslate would lag
  // behind.
  RunFrame(*board, 0.5f, renderer);
  ExpectNear(board->localTranslate, {0, 2, 0});
  ExpectNear(board->worldTranslate, {0, 2, 0});
}

TEST(CameraNodes, CarryTheirCameraAndTarget) {
  SmartPointer<Camera> free(new Camera);
  SmartPointer<CameraNode> node(new CameraNode(free));
  node->localTranslate = {1, 2, 3};
  // A quarter turn about y takes x to (0, 0, -1) and z to (1, 0, 0). The expected left is the
  // turned x axis, the expected direction the opposite of the turned z axis.
  node->localRotate.FromAngleAxis(1.5707964f, Vector3::UNIT_Y);
  node->ComputeWorldTransform(0.0f);
  ExpectNear(free->GetLocation(), {1, 2, 3});
  ExpectNear(free->GetLeft(), {0, 0, -1});
  ExpectNear(free->GetUp(), {0, 1, 0});
  ExpectNear(free->GetDirection(), {-1, 0, 0});

  SmartPointer<Camera> aimed(new Camera);
  aimed->SetCameraType(Camera::CT_TARGET);
  SmartPointer<CameraTargetNode> target(new CameraTargetNode(aimed));
  target->localTranslate = {0, 10, 0};
  target->offsetTranslate = {50, 0, 0};  // the target node does not use the offset
  target->ComputeWorldTransform(0.0f);
  // The camera is at the origin, so the distance is 10 and the direction is the plain difference,
  // not normalised. Had the offset counted, the distance would be about 51.
  EXPECT_NEAR(aimed->GetTargetDistance(), 10.0f, 1e-5f);
  ExpectNear(aimed->GetDirection(), {0, 10, 0});

  Stream stream;
  stream.Insert(node);
  stream.Insert(target);
  std::vector<uint8_t> image;
  ExpectExactImage(stream, &image);
  OfferStreamSeed("camera_nodes", image);
}

TEST(LightNode, PlacesItsLightWithTheOffsetWorldMatrix) {
  SmartPointer<PointLight> light(new PointLight);
  light->SetName("lamp");
  SmartPointer<LightNode> node(new LightNode(light));
  node->localTranslate = {1, 0, 0};
  node->offsetTranslate = {0, 0, 2};
  node->ComputeWorldTransform(0.0f);
  ExpectNear(light->location, {1, 0, 2});
  EXPECT_EQ(node->GetObjectByName("lamp"), light.Get());
  EXPECT_EQ(node->GetDiskUsed(), 21 + 12 + 121 + 8 + 4 + 4);
  Stream stream;
  stream.Insert(node);
  ExpectExactImage(stream);
}

TEST(SceneStream, EveryClassOfTheSceneInOneImage) {
  SmartPointer<Node> root(new Node(1, 2));
  auto* board = new BillboardNode;
  auto* keys = new KeyframeController;
  const float times[] = {0, 1};
  const Vector3 translations[] = {{0, 0, 0}, {1, 1, 1}};
  keys->SetTranslateTrack(2, times, translations);
  keys->SetMaxTime(1);
  board->AttachController(keys);
  board->AddChild(new TestLeaf);
  root->AddChild(board);
  // Two nodes share this camera and the renderer uses it too, so the graph being saved is not a
  // plain tree.
  auto* camera = new Camera;
  root->AddChild(new CameraNode(camera));
  root->AddChild(new CameraTargetNode(camera));
  root->AddChild(new LightNode(new PointLight));
  auto* choice = new SwitchNode;
  choice->AddChild(new TestLeaf);
  choice->SetActiveChild(0);
  root->AddChild(choice);
  root->AppendEffectState(new TestEffect);
  root->PutRenderState(new TestState(RenderState::MATERIAL));
  Stream stream;
  stream.Insert(root);
  std::vector<uint8_t> image;
  ExpectExactImage(stream, &image);
  OfferStreamSeed("every_class", image);
  LogRenderer renderer;
  renderer.SetCamera(camera);
  // Run after the image is taken, because the frame rewrites the board's translation: half way
  // from (0, 0, 0) to (1, 1, 1).
  RunFrame(*root, 0.5f, renderer);
  ExpectNear(board->localTranslate, {0.5f, 0.5f, 0.5f});
}

}  // namespace
