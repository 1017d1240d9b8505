/*
 * Checks how a spatial gets its world matrix, hands out parameters and owns effects, and in which
 * order a frame runs over a small tree. Transforms start from local fields, and a parent's
 * computation carries on to its children. The frame tests share one log that the sample objects
 * and the renderer write to, so the order of its lines is the order of the calls. The last test
 * covers the camera reference a renderer holds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SceneSamples.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Node.hpp"

namespace {

// Sine and cosine of 45 degrees, the half angle that a quaternion for a 90 degree turn needs.
constexpr float HALF_ROOT = 0.70710678f;

// Widens the rotation to 4x4 so that expected matrices can be multiplied out by hand, apart from
// the code under test.
Matrix4 Rot(const Vector3& axis, float angle) {
  Matrix3 r;
  r.FromAxisAngle(axis, angle);
  return Matrix4::FromMatrix3(r);
}

void ExpectNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "entry " << i;
}

void ExpectNear(const Matrix3& a, const Matrix3& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "entry " << i;
}

TEST(SpatialTransform, DefaultsTakeTheParentsMatrixExactly) {
  SmartPointer<Node> parent(new Node);
  SmartPointer<TestLeaf> child(new TestLeaf);
  parent->AddChild(child);
  parent->localTranslate = {1, 2, 3};
  parent->localRotate.FromAngleAxis(0.7f, Vector3(0, 0.6f, 0.8f));
  parent->localScale = {2, 3, 4};
  parent->ComputeWorldTransform(0.0f);
  // Compared exactly, not within a tolerance: default local fields must add no rounding to the
  // parent's matrix. The offset matrix is the same for the same reason.
  EXPECT_EQ(child->worldMatrix, parent->worldMatrix);
  EXPECT_EQ(child->offsetWorldMatrix, parent->worldMatrix);

  SmartPointer<TestLeaf> alone(new TestLeaf);
  alone->ComputeWorldTransform(0.0f);
  EXPECT_EQ(alone->worldMatrix, Matrix4::Identity());
  EXPECT_EQ(alone->GetLastUpdateTime(), 0.0f);
}

// The scale of 2 is along x, in axes turned by 90 degrees about z. A unit y vector lands on that
// axis and doubles, while unit x keeps its length.
TEST(SpatialTransform, ScaleActsAlongTheScaleRotationsAxes) {
  SmartPointer<TestLeaf> leaf(new TestLeaf);
  leaf->localScale = {2, 1, 1};
  leaf->localScaleRotation.FromAngleAxis(1.5707964f, Vector3::UNIT_Z);
  leaf->ComputeWorldTransform(0.0f);
  Vector3 x = leaf->worldMatrix.TransformPoint(Vector3::UNIT_X);
  Vector3 y = leaf->worldMatrix.TransformPoint(Vector3::UNIT_Y);
  EXPECT_NEAR(x.Length(), 1.0f, 1e-5f);
  EXPECT_NEAR(y.Length(), 2.0f, 1e-5f);
}

TEST(SpatialTransform, OffsetWorldMatrixIsTheWorldMatrixTimesTheOffsetProduct) {
  SmartPointer<TestLeaf> leaf(new TestLeaf);
  leaf->localTranslate = {1, 0, -2};
  leaf->localRotate.FromAngleAxis(0.5f, Vector3::UNIT_X);
  leaf->offsetTranslate = {0, 3, 0};
  leaf->offsetRotate.FromAngleAxis(0.25f, Vector3::UNIT_Y);
  leaf->offsetScale = {1, 2, 3};
  leaf->offsetScaleRotation.FromAngleAxis(0.4f, Vector3::UNIT_Z);
  leaf->ComputeWorldTransform(0.0f);

  // The offset fields must not show in worldMatrix, which is what children build on. They appear
  // only in offsetWorldMatrix.
  Matrix4 world = Matrix4::MakeTranslation({1, 0, -2}) * Rot(Vector3::UNIT_X, 0.5f);
  // Read from the right: turn into the scale's axes by 0.4, scale, turn back by -0.4, then rotate
  // and translate. The back turn keeps the scale rotation from turning the object itself.
  Matrix4 offset = Matrix4::MakeTranslation({0, 3, 0}) * Rot(Vector3::UNIT_Y, 0.25f) *
                   Rot(Vector3::UNIT_Z, -0.4f) * Matrix4::MakeScale({1, 2, 3}) * Rot(Vector3::UNIT_Z, 0.4f);
  ExpectNear(leaf->worldMatrix, world);
  ExpectNear(leaf->offsetWorldMatrix, world * offset);
}

TEST(SpatialTransform, WorldRotateTranslateAndScaleFollowTheWorldMatrix) {
  SmartPointer<Node> root(new Node), middle(new Node);
  SmartPointer<TestLeaf> leaf(new TestLeaf);
  root->AddChild(middle);
  middle->AddChild(leaf);
  root->localTranslate = {5, 0, 0};
  root->localRotate.FromAngleAxis(1.0f, Vector3::UNIT_Z);
  root->localScale = {2, 2, 2};
  middle->localTranslate = {0, 1, 0};
  middle->localRotate.FromAngleAxis(-0.3f, Vector3::UNIT_X);
  middle->localScale = {0.5f, 0.5f, 0.5f};
  leaf->localTranslate = {1, 1, 1};
  leaf->localScale = {3, 3, 3};
  root->ComputeWorldTransform(0.0f);

  // Rebuilding the matrix from translation, rotation and one scale number works because all the
  // scales here are the same on the three axes.
  for (Spatial* s : {static_cast<Spatial*>(root), static_cast<Spatial*>(middle), static_cast<Spatial*>(leaf)}) {
    Matrix4 frame = Matrix4::MakeTranslation(s->worldTranslate) * Matrix4::FromMatrix3(s->worldRotate) *
                    Matrix4::MakeScale({s->worldScale, s->worldScale, s->worldScale});
    ExpectNear(frame, s->worldMatrix, 1e-4f);
  }
  // 2 * 0.5 * 3 down the three levels.
  EXPECT_NEAR(leaf->worldScale, 3.0f, 1e-6f);
}

TEST(SpatialTransform, DecompositionGivesTheWorldRotationItself) {
  SmartPointer<TestLeaf> leaf(new TestLeaf);
  leaf->localRotate = Quaternion(HALF_ROOT, 0, 0, HALF_ROOT);  // +90 degrees about z
  leaf->localTranslate = {1, 2, 3};
  leaf->localScale = {2, 2, 2};
  leaf->ComputeWorldTransform(0.0f);
  // Computing the world matrix does not decompose it. The decomposed parts count only after
  // DecomposeWorldMatrix, and the next computation makes them stale again.
  EXPECT_FALSE(leaf->IsDecompositionValid());
  leaf->DecomposeWorldMatrix();
  EXPECT_TRUE(leaf->IsDecompositionValid());
  // The signs tell the rotation from its transpose, which would be the turn by -90 degrees.
  ExpectNear(leaf->GetDecomposedRotate(), Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1));
  EXPECT_NEAR(leaf->GetDecomposedTranslate().y, 2.0f, 1e-5f);
  EXPECT_NEAR(leaf->GetDecomposedScale().x, 2.0f, 1e-5f);
  leaf->ComputeWorldTransform(1.0f);
  EXPECT_FALSE(leaf->IsDecompositionValid());
}

TEST(SpatialParams, FieldsAreRegisteredWithTheirTypes) {
  SmartPointer<TestLeaf> leaf(new TestLeaf);
  // The parameter is the address of the field itself, so a write through it changes the spatial
  // directly.
  EXPECT_EQ(leaf->GetParamAs<Vector3>(Spatial::PARAM_LOCAL_TRANSLATE), &leaf->localTranslate);
  EXPECT_EQ(leaf->GetParamAs<Quaternion>(Spatial::PARAM_LOCAL_ROTATE), &leaf->localRotate);
  EXPECT_EQ(leaf->GetParamAs<Vector3>(Spatial::PARAM_LOCAL_SCALE), &leaf->localScale);
  EXPECT_EQ(leaf->GetParamAs<Quaternion>(Spatial::PARAM_LOCAL_SCALE_ROTATION), &leaf->localScaleRotation);
  EXPECT_EQ(leaf->GetParamAs<bool>(Spatial::PARAM_VISIBLE), &leaf->visible);
  // A writer of another width gets nothing: a quaternion into the one-byte flag, a colour
  // into a quaternion.
  EXPECT_EQ(leaf->GetParamAs<Quaternion>(Spatial::PARAM_VISIBLE), nullptr);
  EXPECT_EQ(leaf->GetParamAs<float>(Spatial::PARAM_LOCAL_ROTATE), nullptr);
}

// Effects form a chain in which each knows its owner and its next. An effect can belong to one
// spatial at a time, so appending it twice, to a second spatial, or appending null is refused.
TEST(SpatialEffects, AppendTakeAndOwners) {
  SmartPointer<TestLeaf> a(new TestLeaf), b(new TestLeaf);
  SmartPointer<TestEffect> e1(new TestEffect), e2(new TestEffect);
  EXPECT_TRUE(a->AppendEffectState(e1));
  EXPECT_FALSE(a->AppendEffectState(e1));
  EXPECT_FALSE(b->AppendEffectState(e1));  // has an owner
  EXPECT_FALSE(a->AppendEffectState(nullptr));
  EXPECT_TRUE(a->AppendEffectState(e2));
  EXPECT_EQ(e1->GetNext(), e2.Get());
  EXPECT_EQ(e2->GetOwner(), a.Get());
  // Only the owner can take an effect out, so b's attempt leaves a's chain as it was.
  EXPECT_FALSE(b->TakeEffectState(e2));
  // Taking the first effect moves the head on to e2 and clears both links of e1, which leaves it
  // free to be appended elsewhere.
  EXPECT_TRUE(a->TakeEffectState(e1));
  EXPECT_EQ(a->GetFirstEffectState(), e2.Get());
  EXPECT_EQ(e1->GetOwner(), nullptr);
  EXPECT_EQ(e1->GetNext(), nullptr);

  // A spatial that dies leaves no owner pointer behind.
  a = nullptr;
  // The test's own pointer keeps e2 alive after its spatial is gone, so the owner link has to be
  // cleared by then.
  EXPECT_EQ(e2->GetOwner(), nullptr);
}

// Three levels: root -> node -> leaf, and root -> hidden leaf, root -> culled leaf.
class FrameProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is shared between tests, so lines from an earlier one would break the comparison.
    SceneLog().clear();
    root = new Node(3, 1);
    node = new Node(1, 1);
    leaf = new TestLeaf;
    hidden = new TestLeaf;
    culled = new TestLeaf;
    root->SetName("root");
    node->SetName("node");
    leaf->SetName("leaf");
    hidden->SetName("hidden");
    culled->SetName("culled");
    // Hidden and culled leaves differ in the flag that keeps them from being drawn. Both still get
    // their transform and bound.
    hidden->visible = false;
    culled->forceCull = true;
    root->AddChild(node);
    root->AddChild(hidden);
    root->AddChild(culled);
    node->AddChild(leaf);
    // Attached in the order post, transform, pre, so the expected log can only come from the mode
    // and not from the order of attachment.
    for (int mode : {Controller::CM_POSTPROCESS, Controller::CM_TRANSFORM, Controller::CM_PREPROCESS}) {
      auto* c = new LogController;
      c->SetName(mode == 0 ? "n0" : mode == 1 ? "n1" : "n2");
      c->SetMode(mode);
      node->AttachController(c);
    }
    auto* state = new TestState(RenderState::ALPHA);
    state->SetName("s");
    node->PutRenderState(state);
    auto* effect = new TestEffect;
    effect->SetName("e");
    node->AppendEffectState(effect);
    // The spheres at x = 1 and x = -1, both of radius 1, reach from -2 to 2, which gives the root
    // a bound of radius 2 around 0.
    leaf->worldBound.center = {1, 0, 0};
    leaf->worldBound.radius = 1;
    hidden->worldBound.center = {-1, 0, 0};
    hidden->worldBound.radius = 1;
    culled->worldBound.radius = 0.5f;
  }

  SmartPointer<Node> root, node;
  SmartPointer<TestLeaf> leaf, hidden, culled;
};

TEST_F(FrameProtocol, RunsInTheFramesOrder) {
  LogRenderer renderer;
  SmartPointer<Camera> camera(new Camera);
  renderer.SetCamera(camera);
  // A mark set before the frame. It must read the same afterwards, so whatever the traversal does
  // to the plane state has to be undone.
  camera->SetPlaneState(0x2a);
  RunFrame(*root, 1.5f, renderer);
  // Preprocess controllers, states and effects come before the node's transform step. Each leaf
  // logs its transform and then its bound, and the postprocess controller waits until the whole
  // tree has its bounds. Drawing comes last and reaches only the leaf that is neither hidden nor
  // culled.
  std::vector<std::string> expected = {
      "pre n0",      "state s",      "effect e",    "transform n1", "transform leaf", "bound leaf",
      "transform hidden", "bound hidden", "transform culled", "bound culled", "post n2", "draw leaf"};
  EXPECT_EQ(SceneLog(), expected);
  EXPECT_EQ(camera->GetPlaneState(), 0x2au);
  EXPECT_EQ(leaf->resolved, 1);
  EXPECT_FLOAT_EQ(node->GetLastUpdateTime(), 1.5f);
  EXPECT_FLOAT_EQ(root->nodeBound.radius, 2.0f);  // the two unit spheres at x = -1 and 1
  EXPECT_NEAR(root->nodeBound.center.x, 0.0f, 1e-6f);
}

TEST_F(FrameProtocol, NothingIsDrawnWithoutACamera) {
  LogRenderer renderer;
  RunFrame(*root, 0.0f, renderer);
  // rfind with position 0 looks only at the start of the line and gives 0 exactly when it begins
  // with "draw".
  for (const std::string& line : SceneLog()) EXPECT_NE(line.rfind("draw", 0), 0u) << line;
}

TEST(Renderer, SetCameraReturnsThePreviousAndKeepsOneReference) {
  LogRenderer renderer;
  SmartPointer<Camera> camera(new Camera);
  EXPECT_EQ(renderer.SetCamera(camera).Get(), nullptr);
  // Setting the camera it already has returns that camera and must neither drop it nor count it
  // twice.
  EXPECT_EQ(renderer.SetCamera(camera).Get(), camera.Get());
  // One reference is the test's and one the renderer's; the pointers returned above ended with
  // their statements.
  EXPECT_EQ(camera->GetReferences(), 2);
  EXPECT_EQ(renderer.GetCamera().Get(), camera.Get());
  EXPECT_EQ(renderer.SetCamera(nullptr).Get(), camera.Get());
  EXPECT_EQ(camera->GetReferences(), 1);
}

}  // namespace
