// What the extras do over time: the solver bending joints towards goals, the skin carrying
// vertices by their bones, the particles' quads facing the camera, the particle and point
// controllers' frame-rate independent motion, the level-of-detail selection and the light
// target node.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "ExtrasSamples.hpp"
#include "engine/core/Math.hpp"
#include "engine/core/Stream.hpp"
#include "engine/extras/DlodNode.hpp"
#include "engine/extras/LightTargetNode.hpp"
#include "engine/extras/ParticleController.hpp"
#include "engine/extras/PointController.hpp"
#include "engine/extras/SkinController.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/Polypoint.hpp"
#include "tests/support/engine/RecordingRenderer.hpp"

using namespace extras_test;

namespace {

// Compares component by component, so a failure names the axis that is off. A tolerance of 0
// demands exact equality, which several tests use for values that must not have been touched.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Reads the local rotation, so a turned parent does not show in the result. The decomposition
// returns the z angle first; for a node turned about z alone, that angle is the whole turn in
// radians.
float AngleZ(const Spatial& node) {
  float z = 0, y = 0, x = 0;
  node.localRotate.ToRotationMatrix().ToEulerAnglesZYX(z, y, x);
  return z;
}

// The translation sits in the fourth column, with indices in row, column order.
Vector3 Translation(const Matrix4& m) { return {m(0, 3), m(1, 3), m(2, 3)}; }

// ---- inverse kinematics ----

TEST(InverseKinematics, APlanarArmReachesAReachableTargetAndStretchesTowardsAFarOne) {
  // The arm's two segments reach 2 units in all. (1, 1, 0) is about 1.41 away and (0.5, -1.2, 0)
  // is 1.3 away, so the hand lands on both. (3, 4, 0) is 5 away, so the hand stops at 2 x (0.6,
  // 0.8, 0) = (1.2, 1.6, 0).
  const struct {
    Vector3 goal;
    Vector3 expectedHand;
  } cases[] = {
      {{1, 1, 0}, {1, 1, 0}},
      {{0.5f, -1.2f, 0}, {0.5f, -1.2f, 0}},
      // Out of reach: the straightened arm points at the target.
      {{3, 4, 0}, {1.2f, 1.6f, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.goal.y);
    Arm arm = MakeArm(c.goal, 8);
    // The solved pose stays in the joints' local rotations, so each frame carries on from where
    // the last one ended and the error shrinks over the four updates.
    for (int frame = 0; frame < 4; ++frame) arm.root->ComputeWorldTransform(float(frame));
    // The solver's world fields and the rebuilt world matrix agree on the hand.
    ExpectNear(arm.hand->worldTranslate, c.expectedHand, 1e-3f);
    ExpectNear(Translation(arm.hand->worldMatrix), c.expectedHand, 1e-3f);
  }
}

TEST(InverseKinematics, UnderARotatedScaledParentTheArmStillReachesItsTarget) {
  Arm arm = MakeArm({1, 1, 0}, 8);
  // The whole arm, target included, turned 90 degrees about z and doubled.
  arm.root->localRotate.FromRotationMatrix(Matrix3().FromAxisAngle(Vector3::UNIT_Z, Math::HALF_PI));
  arm.root->localScale = {2, 2, 2};
  arm.root->localTranslate = {5, 0, 0};
  for (int frame = 0; frame < 4; ++frame) arm.root->ComputeWorldTransform(float(frame));
  // The goal is compared in world space, where the parent's scale of 2 also doubles whatever error
  // the solver leaves in the arm's own units.
  ExpectNear(arm.hand->worldTranslate, arm.target->worldTranslate, 2e-3f);
  // Checks the goal itself, so that the hand cannot pass by agreeing with a wrongly placed target:
  // (1, 1, 0) doubled is (2, 2, 0), turned by 90 degrees (-2, 2, 0), and moved by 5 along x (3, 2,
  // 0).
  ExpectNear(arm.target->worldTranslate, {3, 2, 0}, 1e-5f);
}

TEST(InverseKinematics, LimitsAndDampingCutTheFirstJointsTurn) {
  // Only the base turns; the target straight up asks for a quarter turn.
  const struct {
    // The limit and the damping are varied one at a time. The undisturbed turn is pi/2, about
    // 1.571, so a limit of pi never bites while 0.5 cuts it short.
    float maxRot;
    float damp;
    float expected;
  } cases[] = {
      {Math::PI, 1.0f, Math::HALF_PI},
      {0.5f, 1.0f, 0.5f},               // stopped exactly at the limit
      {Math::PI, 0.5f, Math::HALF_PI / 2},  // half the first step
  };
  for (const auto& c : cases) {
    // One solver pass only: with more passes a damped joint would go on closing the remaining gap,
    // and half a step would no longer be the expected result.
    Arm arm = MakeArm({0, 2, 0}, 1);
    // Index 2 is the z axis. Locking the elbow there leaves the base as the only joint that can
    // swing the arm from the x axis up to the y axis.
    arm.Joint(1).allowRotation[2] = false;
    arm.Joint(0).SetRotationRange(2, -Math::PI, c.maxRot);
    arm.Joint(0).dampRotation[2] = c.damp;
    arm.root->ComputeWorldTransform(0.0f);
    EXPECT_NEAR(AngleZ(*arm.base), c.expected, 1e-6f) << c.maxRot << " " << c.damp;
  }
}

TEST(InverseKinematics, AnInactiveControllerOrWeightlessGoalsMoveNothing) {
  // Two ways to switch the solver off, with one difference between them: the inactive controller
  // returns before touching anything, while the weightless goal still lets the world fields be
  // refreshed.
  for (bool inactive : {true, false}) {
    Arm arm = MakeArm({1, 1, 0}, 8);
    if (inactive) arm.controller->SetActive(false);
    else arm.controller->GetGoal(0)->weight = 0.0f;
    // Without this permission the base could not slide at all, and the check of its x translation
    // below would prove nothing.
    arm.Joint(0).allowTranslation[0] = true;
    const Quaternion before = arm.base->localRotate;
    // Calls the controller directly rather than updating the root, so any change in the hand's
    // world position must come from the controller itself.
    arm.controller->Update(0.0f);
    // Exact comparison on purpose: a solver that wrote back a recomputed but nearly equal rotation
    // would fail here.
    EXPECT_EQ(arm.base->localRotate.w, before.w);
    EXPECT_EQ(arm.base->localRotate.z, before.z);
    EXPECT_EQ(arm.elbow->localRotate.z, 0.0f);
    EXPECT_EQ(arm.base->localTranslate.x, 0.0f);
    if (inactive) {
      EXPECT_EQ(arm.hand->worldTranslate.x, 0.0f) << "not even the world fields are refreshed";
    } else {
      EXPECT_EQ(arm.hand->worldTranslate.x, 2.0f) << "the world fields are refreshed once";
    }
  }
}

TEST(InverseKinematics, ATranslationJointReachesTheWantedValueWithinItsLimits) {
  // The slider may move within [-0.5, 1.5] along x. A goal at 1 is met, a goal at 3 is held at 1.5
  // and a goal at -4 at -0.5.
  const struct {
    float goal;
    float expected;
  } cases[] = {{1.0f, 1.0f}, {3.0f, 1.5f}, {-4.0f, -0.5f}};
  for (const auto& c : cases) {
    SmartPointer<Node> root(new Node(2, 1));
    auto* target = new Node;
    auto* slider = new Node;
    // The goal also lies 0.5 up the y axis, where the joint has no freedom, so the slider's y must
    // stay exactly 0 while x is solved.
    target->localTranslate = {c.goal, 0.5f, 0};
    root->AddChild(target);
    root->AddChild(slider);
    std::vector<SmartPointer<IKJoint>> joints{new IKJoint(slider)};
    joints[0]->allowTranslation[0] = true;
    joints[0]->SetTranslationRange(0, -0.5f, 1.5f);
    auto* controller = new IKController(joints, {new IKGoal(target, slider, 1.0f)}, 3, IKController::END_TO_ROOT);
    slider->AttachController(controller);
    root->ComputeWorldTransform(0.0f);
    EXPECT_FLOAT_EQ(slider->localTranslate.x, c.expected);
    EXPECT_EQ(slider->localTranslate.y, 0.0f);
  }
}

TEST(InverseKinematics, AHostileIterationCountRunsNoMoreThanTheCap) {
  // A heavily damped slider closes a small part of its gap per pass, so the pass count
  // shows in where it ends.
  auto run = [](int iterations) {
    // Only the root is held by a smart pointer. The target and slider are used through raw
    // pointers, so the root has to live until the last read from them.
    SmartPointer<Node> root(new Node(2, 1));
    auto* target = new Node;
    auto* slider = new Node;
    target->localTranslate = {1, 0, 0};
    root->AddChild(target);
    root->AddChild(slider);
    std::vector<SmartPointer<IKJoint>> joints{new IKJoint(slider)};
    joints[0]->allowTranslation[0] = true;
    // Each pass closes a thousandth of the remaining gap, so after n passes the slider stands at 1
    // - 0.999^n.
    joints[0]->dampTranslation[0] = 1e-3f;
    auto* controller = new IKController(joints, {new IKGoal(target, slider, 1.0f)}, iterations, 0);
    slider->AttachController(controller);
    root->ComputeWorldTransform(0.0f);
    return slider->localTranslate.x;
  };
  const float capped = run(IKController::MAX_ITERATIONS);
  // The expected value is the closed form of that repeated damping; the tolerance absorbs the
  // float rounding that builds up over the passes.
  EXPECT_NEAR(capped, 1.0f - std::pow(1.0f - 1e-3f, float(IKController::MAX_ITERATIONS)), 1e-3f);
  // Shows that the pass count still matters at the cap, without which the next check would be
  // empty. With this damping the difference exceeds 0.1 only for caps between roughly 240 and
  // 4360, so a cap moved outside that range needs another damping value here.
  EXPECT_LT(run(IKController::MAX_ITERATIONS / 2), capped - 0.1f);
  // Equal pass counts repeat the same float operations, so the results must match to the last bit.
  EXPECT_EQ(run(INT_MAX), capped);
}

TEST(InverseKinematics, JointsWithoutNodesAndGoalsWithoutNodesAreSkipped) {
  Arm arm = MakeArm({1, 1, 0}, 4);
  // The elbow joint loses its node and the goal its target. The base keeps its node and could
  // still turn, but with no goal left to pull it, its rotation must stay at zero and the update
  // must get past both null pointers.
  arm.Joint(1).SetObject(nullptr);
  arm.controller->GetGoal(0)->SetTarget(nullptr);
  arm.root->ComputeWorldTransform(0.0f);
  EXPECT_EQ(arm.base->localRotate.z, 0.0f);
}

// ---- skinning ----

struct Skin {
  // The one owning handle: the raw pointers below stay valid only while this root keeps the tree
  // alive, so a Skin must outlive every use of them.
  SmartPointer<Node> root;
  Node* parent = nullptr;
  Node* bone0 = nullptr;
  Node* bone1 = nullptr;
  TriMesh* mesh = nullptr;
  SkinController* skin = nullptr;
};

// Four vertices (a grouped triangle list of two triangles); bone 0 at (1, 0, 0), bone 1 at
// (0, 2, 0); the mesh under a parent moved to (0, 0, 5) and turned about z.
Skin MakeSkin(std::vector<std::vector<SkinController::Influence>> influences) {
  // The outer list of influences runs parallel to the bones: entry 0 belongs to bone 0 and entry 1
  // to bone 1. Each influence names a vertex, a weight and the vertex's offset in that bone's
  // space.
  Skin s;
  s.root = new Node(3, 1);
  s.bone0 = new Node;
  s.bone1 = new Node;
  s.parent = new Node;
  s.bone0->localTranslate = {1, 0, 0};
  s.bone1->localTranslate = {0, 2, 0};
  s.parent->localTranslate = {0, 0, 5};
  // The turn and the shift by 5 show up only in vertices that no bone claims, because the bones
  // hang under the root and not under this parent. That lets the tests tell the two paths apart by
  // position.
  s.parent->localRotate.FromRotationMatrix(Matrix3().FromAxisAngle(Vector3::UNIT_Z, Math::HALF_PI));
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  auto* groups = new SmartIntDataContainer;
  groups->GetElements() = {1, 1};
  s.mesh = new TriMesh(4, Vectors({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), nullptr, nullptr, nullptr, 2,
                       indices, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, groups);
  s.root->AddChild(s.bone0);
  s.root->AddChild(s.bone1);
  s.root->AddChild(s.parent);
  s.parent->AddChild(s.mesh);
  s.skin = new SkinController;
  s.skin->SetBones({s.bone0, s.bone1}, std::move(influences));
  s.mesh->AttachController(s.skin);
  return s;
}

// Runs one frame's steps in order. The transforms come first because skinned positions are built
// from the bones' world matrices; the bounds and the postprocess controllers follow.
void Frame(Node& root, float time) {
  root.ComputeWorldTransform(time);
  root.ComputeWorldBound();
  root.RunPostprocessControllers(time);
}

TEST(Skinning, VerticesFollowTheirWeightedBonesAndTheRestFollowTheMesh) {
  using I = SkinController::Influence;
  // Vertex indices 7 and -1 lie outside the four vertices and must be passed over without a write.
  // Vertex 0 is shared by both bones at half weight each.
  Skin s = MakeSkin({{I{0, 0.5f, {0, 0, 1}}, I{2, 0.0f, {9, 9, 9}}, I{7, 1.0f, {1, 1, 1}}, I{-1, 1.0f, {1, 1, 1}}},
                     {I{0, 0.5f, {0, 0, 1}}}});
  Frame(*s.root, 0.0f);
  // This pointer is read again after the second frame, so the test also relies on the skin writing
  // into the same array instead of replacing it.
  const Vector3* v = s.mesh->GetVertices()->GetArray();
  // The mean of (1, 0, 1) and (0, 2, 1).
  ExpectNear(v[0], {0.5f, 1.0f, 1.0f}, 1e-6f);
  // Uninfluenced: the rest position through the mesh's world matrix, (1, 0, 0) -> (0, 1, 5).
  ExpectNear(v[1], {0.0f, 1.0f, 5.0f}, 1e-6f);
  // Rest position (0, 1, 0) turned by 90 degrees is (-1, 0, 0), then the parent's shift adds 5
  // along z.
  ExpectNear(v[3], {-1.0f, 0.0f, 5.0f}, 1e-6f);
  // Named by a weight of 0 only: nothing added.
  ExpectNear(v[2], {0, 0, 0}, 0.0f);
  EXPECT_TRUE(s.mesh->verticesInWorld);

  // A second frame starts again from the rest positions, not from the moved ones.
  s.bone0->localTranslate = {3, 0, 0};
  Frame(*s.root, 1.0f);
  // Bone 0 now gives (3, 0, 1) and bone 1 still (0, 2, 1), whose mean is (1.5, 1, 1).
  ExpectNear(v[0], {1.5f, 1.0f, 1.0f}, 1e-6f);
  // Had the second frame started from the moved vertex (0, 1, 5), the mesh's matrix would have
  // sent it on to (-1, 0, 10).
  ExpectNear(v[1], {0.0f, 1.0f, 5.0f}, 1e-6f);
}

TEST(Skinning, AnInactiveSkinStillFlagsWorldSpaceAndMovesNothing) {
  using I = SkinController::Influence;
  Skin s = MakeSkin({{I{0, 1.0f, {0, 0, 1}}}, {}});
  s.skin->SetActive(false);
  Frame(*s.root, 0.0f);
  EXPECT_TRUE(s.mesh->verticesInWorld);
  // Vertex 1 still holds its model-space rest position; an active skin would have sent it to (0,
  // 1, 5).
  ExpectNear(s.mesh->GetVertices()->GetArray()[1], {1, 0, 0}, 0.0f);
  EXPECT_FALSE(s.skin->IsInitialised());
}

TEST(Skinning, ANewVertexArrayIsTakenAsTheRestAgain) {
  using I = SkinController::Influence;
  Skin s = MakeSkin({{I{5, 1.0f, {0, 0, 1}}}, {}});
  // This frame makes the skin take the four-vertex array as its rest, so the larger array set
  // below has to replace a rest already captured.
  Frame(*s.root, 0.0f);
  // Vertex 5 is out of range now; with six vertices it is in range.
  auto* grown = Vectors({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 2, 0}});
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  auto* groups = new SmartIntDataContainer;
  groups->GetElements() = {1, 1};
  s.mesh->SetArrays(6, grown, nullptr, nullptr, nullptr, nullptr, 2, indices, groups);
  Frame(*s.root, 1.0f);
  // Fetched only after the frame, since the mesh has been given a different vertex array.
  const Vector3* v = s.mesh->GetVertices()->GetArray();
  // Vertex 5 now follows bone 0: (1, 0, 0) plus the offset (0, 0, 1). The influence list was not
  // set again; the range test is made against the new vertex count.
  ExpectNear(v[5], {1, 0, 1}, 1e-6f);
  // Vertex 4 has no influence, so its rest position (2, 0, 0) goes through the mesh's matrix:
  // turned to (0, 2, 0), then moved by 5 along z.
  ExpectNear(v[4], {0, 2, 5}, 1e-6f);
}

TEST(Skinning, NormalsFollowABoneTurnedByAQuarterTurn) {
  using I = SkinController::Influence;
  // Every vertex on bone 0, offsets in its xy plane: the face normal is the bone's z.
  Skin s = MakeSkin({{I{0, 1, {0, 0, 0}}, I{1, 1, {1, 0, 0}}, I{2, 1, {1, 1, 0}}, I{3, 1, {0, 1, 0}}}, {}});
  Frame(*s.root, 0.0f);
  // Works on a copy and normalises it, so the test fixes the normal's direction and not its
  // length.
  Vector3 n = s.mesh->GetNormals()->GetArray()[0];
  n.Normalize();
  ExpectNear(n, {0, 0, 1}, 1e-6f);
  // A quarter turn about x carries the bone's z axis onto -y, which is the normal expected after
  // the next frame.
  s.bone0->localRotate.FromRotationMatrix(Matrix3().FromAxisAngle(Vector3::UNIT_X, Math::HALF_PI));
  Frame(*s.root, 1.0f);
  n = s.mesh->GetNormals()->GetArray()[2];
  n.Normalize();
  ExpectNear(n, {0, -1, 0}, 1e-6f);
}

TEST(Skinning, ATargetThatIsNoGeometryIsLeftAlone) {
  SmartPointer<Node> node(new Node);
  auto* skin = new SkinController;
  node->AttachController(skin);
  // The update still returns true for a plain node; what shows that it did nothing is the
  // world-space flag staying off.
  EXPECT_TRUE(skin->Update(0.0f));
  EXPECT_FALSE(node->verticesInWorld);
}

// ---- particles ----

TEST(ParticleQuads, CornersFaceTheCameraInTheParticlesModelSpace) {
  SmartPointer<Node> parent(new Node);
  SmartPointer<Particles> particles = MakeParticles(2, true, true, true, true);
  parent->AddChild(particles);
  parent->localRotate.FromRotationMatrix(Matrix3().FromAxisAngle(Vector3::UNIT_Z, Math::HALF_PI));
  // This scale does not appear in the expected corners. Placing the quads undoes only the world
  // rotation, and the corners stay in model space.
  parent->localScale = {3, 3, 3};
  // Must run before the quads are placed, because their corners are turned by the inverse of the
  // particles' world rotation.
  parent->ComputeWorldTransform(0.0f);
  SmartPointer<Camera> camera(new Camera);
  // After the position come the left, up and viewing directions; the camera looks down -z with
  // left along -x.
  camera->SetFrame({0, 0, 5}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
  particles->PlaceQuads(*camera);

  // R = rot(z, 90): R^T (U + L) = R^T (-1, 1, 0) = (1, 1, 0); R^T (U - L) = R^T (1, 1, 0) = (1, -1, 0).
  const Vector3 a{1, 1, 0}, b{1, -1, 0};
  const Vector3* corners = particles->GetMesh()->GetVertices()->GetArray();
  for (int i = 0; i < 2; ++i) {
    const Vector3 c{float(i), 0, 0};
    // The half extents are 0.5 and 0.25. For particle 1 the four corners become (0.75, -0.25, 0),
    // (1.25, -0.25, 0), (1.25, 0.25, 0) and (0.75, 0.25, 0).
    const float s = 0.5f / float(1 << i);
    ExpectNear(corners[4 * i], c - s * a, 1e-6f);
    ExpectNear(corners[4 * i + 1], c + s * b, 1e-6f);
    ExpectNear(corners[4 * i + 2], c + s * a, 1e-6f);
    ExpectNear(corners[4 * i + 3], c - s * b, 1e-6f);
  }
  TriMesh& mesh = *particles->GetMesh();
  // Each quad is two triangles sharing the diagonal from corner 0 to corner 2, with the second
  // quad's indices shifted by 4.
  EXPECT_EQ(mesh.GetIndices()->GetElements(), (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  EXPECT_EQ(mesh.GetNormals()->GetCount(), 8);
  EXPECT_EQ(mesh.GetTexcoords(0)->GetCount(), 8);
  // Entry 5 is corner 1 of the second particle, so this also checks that the coordinates repeat
  // for each quad.
  EXPECT_FLOAT_EQ(mesh.GetTexcoords(0)->GetArray()[5].y, 1.0f);
  EXPECT_EQ(mesh.GetTexcoords(1)->GetCount(), 0);
  EXPECT_EQ(mesh.GetTexcoordsB()->GetCount(), 8);
  EXPECT_EQ(mesh.GetGroups()->GetCount(), 0);
}

TEST(ParticleQuads, OnlyActiveParticlesThatEveryArrayHoldsArePlaced) {
  SmartPointer<Camera> camera(new Camera);
  camera->SetFrame({0, 0, 5}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
  {
    SmartPointer<Particles> particles = MakeParticles(3, false, false, false, true);
    particles->activeQuantity = 0;
    particles->PlaceQuads(*camera);
    // With nothing active the corner array exists but stays exactly zero.
    for (const Vector3& corner : particles->GetMesh()->GetVertices()->GetElements()) ExpectNear(corner, {0, 0, 0}, 0);
    // Only set B has coordinates; no normals or colours to copy.
    for (int set = 0; set < 4; ++set) EXPECT_EQ(particles->GetMesh()->GetTexcoords(set)->GetCount(), 0);
    EXPECT_EQ(particles->GetMesh()->GetNormals()->GetCount(), 0);
    EXPECT_EQ(particles->GetMesh()->GetColors()->GetCount(), 0);
  }
  {
    // An active quantity beyond the sizes held places only what the arrays hold.
    SmartPointer<Particles> particles = MakeParticles(3, false, false);
    particles->activeQuantity = 50;
    // Three limits meet here: 50 claimed active, 3 positions and 2 sizes. The smallest decides, so
    // two quads are placed.
    particles->GetSizes().resize(2);
    particles->PlaceQuads(*camera);
    EXPECT_EQ(particles->GetPlacedQuantity(), 2);
    const Vector3* corners = particles->GetMesh()->GetVertices()->GetArray();
    // Nothing is rotated here, so U + L is (-1, 1, 0) and the first corner of particle 1 is (1, 0,
    // 0) - 0.25 x (-1, 1, 0).
    ExpectNear(corners[4], {1.25f, -0.25f, 0}, 1e-6f);
    // The third particle has a position but no size, so its corners keep their zeros.
    ExpectNear(corners[8], {0, 0, 0}, 0.0f);
  }
}

// ---- particle and point controllers ----

SmartPointer<Particles> MovingParticles(ParticleController*& controller) {
  // The particles carry the controller, and the caller gets a raw pointer to it through the
  // reference, so the returned handle has to be kept for as long as the controller is used.
  SmartPointer<Particles> particles = MakeParticles(2, true, false);
  controller = new ParticleController;
  // Attaching sizes the per-point arrays to the target, so the test's own values are filled in
  // afterwards.
  particles->AttachController(controller);
  controller->SetMaxTime(100.0f);
  controller->motion.systemLinearSpeed = 2.0f;
  controller->motion.systemLinearAxis = {1, 0, 0};
  controller->motion.systemAngularSpeed = 0.5f;
  controller->motion.pointLinearSpeeds = {1.0f, -3.0f};
  // The second axis has length 2 and is used as given, so that particle moves at -3 x 2 = -6 along
  // z per unit of time.
  controller->motion.pointLinearAxes = {{0, 1, 0}, {0, 0, 2}};
  controller->motion.pointAngularSpeeds = {Math::HALF_PI, 0.0f};
  controller->motion.pointAngularAxes = {{1, 0, 0}, {0, 0, 1}};
  controller->systemSizeChange = 0.5f;
  controller->pointSizeChanges = {1.0f, -2.0f};
  return particles;
}

TEST(ParticleMotion, TheStateAtAControlTimeDoesNotDependOnTheFrameRate) {
  std::vector<Vector3> ends;
  // Both runs end at control time 1.0, one in two steps and the other in four, and must meet the
  // same expected values.
  for (const std::vector<float>& frames : {std::vector<float>{0.5f, 1.0f}, std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}}) {
    ParticleController* controller = nullptr;
    SmartPointer<Particles> particles = MovingParticles(controller);
    for (float t : frames) controller->Update(t);
    // The start moved by 1.0 x speed.
    ExpectNear(particles->localTranslate, {2, 0, 0}, 1e-6f);
    EXPECT_NEAR(AngleZ(*particles), 0.5f, 1e-6f);
    EXPECT_NEAR(particles->sizeAdjust, 1.5f, 1e-6f);
    EXPECT_NEAR(particles->GetSizes()[0], 1.5f, 1e-6f);
    // Unlike the overall size adjustment, a single particle's size has no floor: 0.25 - 2 x 1 =
    // -1.75.
    EXPECT_NEAR(particles->GetSizes()[1], 0.25f - 2.0f, 1e-6f) << "sizes may go negative";
    const Vector3* p = particles->GetVertices()->GetArray();
    ExpectNear(p[0], {0, 1, 0}, 1e-6f);
    ExpectNear(p[1], {1, 0, -6}, 1e-5f);
    // Particle 0 turns by pi/2 about x in one unit of time, which takes a normal along z to -y.
    ExpectNear(particles->GetNormals()->GetArray()[0], {0, -1, 0}, 1e-5f);
    ends.push_back(p[1]);
  }
}

TEST(ParticleMotion, SizeAdjustStopsAtZeroAndShortNormalsBecomeZero) {
  ParticleController* controller = nullptr;
  SmartPointer<Particles> particles = MovingParticles(controller);
  // The adjustment starts at 1, so one unit of time would bring it to -4; it has to be held at 0.
  controller->systemSizeChange = -5.0f;
  // A normal that the turn cannot keep: a quarter turn about an axis of length 0 is the
  // zero matrix (axes are used as given).
  controller->motion.pointAngularAxes[1] = {0, 0, 0};
  // The angle matters as much as the axis: at a quarter turn the cosine is 0, which removes the
  // identity part of the rotation. Any other angle would leave a scaled copy of the normal.
  controller->motion.pointAngularSpeeds[1] = Math::HALF_PI;
  controller->Update(1.0f);
  EXPECT_EQ(particles->sizeAdjust, 0.0f);
  ExpectNear(particles->GetNormals()->GetArray()[1], {0, 0, 0}, 0.0f);
}

TEST(ParticleMotion, AWrongTargetIsNotWrittenAndANullTargetEmptiesTheArrays) {
  ParticleController* controller = nullptr;
  SmartPointer<Particles> particles = MovingParticles(controller);
  EXPECT_EQ(controller->motion.GetCount(), 2);
  // Clearing the target drops the per-point arrays and also returns the system values to their
  // defaults, the linear axis to +z among them.
  controller->SetTarget(nullptr);
  EXPECT_EQ(controller->motion.GetCount(), 0);
  EXPECT_TRUE(controller->pointSizeChanges.empty());
  EXPECT_EQ(controller->motion.systemLinearSpeed, 0.0f);
  EXPECT_EQ(controller->systemSizeChange, 0.0f);
  ExpectNear(controller->motion.systemLinearAxis, {0, 0, 1}, 0.0f);

  // A node is no particle set: nothing of it moves.
  SmartPointer<Node> node(new Node);
  SmartPointer<ParticleController> stray(new ParticleController);
  stray->SetTarget(node);
  stray->SetMaxTime(10.0f);
  // With the default axis, a target that was written to would end up at (0, 0, 1).
  stray->motion.systemLinearSpeed = 1.0f;
  stray->Update(1.0f);
  ExpectNear(node->localTranslate, {0, 0, 0}, 0.0f);
  stray->SetTarget(nullptr);
}

TEST(PointMotion, APointSetMovesLikeTheParticlesWithoutSizes) {
  SmartPointer<Polypoint> points(new Polypoint(3, Vectors({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), nullptr, nullptr, nullptr));
  // Only the first two of three points are active, though all three are given a speed below.
  points->activeQuantity = 2;
  auto* controller = new PointController;
  points->AttachController(controller);
  controller->SetMaxTime(10.0f);
  controller->motion.pointLinearSpeeds = {1, 2, 3};
  controller->motion.systemLinearSpeed = 1.0f;
  // The frames are uneven, with steps of 0.5, 1.0 and 0.5, yet only the final time of 2 counts:
  // speeds 1 and 2 along the default z axis give 2 and 4.
  for (float t : {0.5f, 1.5f, 2.0f}) controller->Update(t);
  const Vector3* p = points->GetVertices()->GetArray();
  ExpectNear(p[0], {0, 0, 2}, 1e-6f);
  ExpectNear(p[1], {1, 0, 4}, 1e-6f);
  ExpectNear(p[2], {2, 0, 0}, 0.0f);  // beyond the active quantity
  ExpectNear(points->localTranslate, {0, 0, 2}, 1e-6f);
  // A polypoint target without normals turns none; an inactive controller moves nothing.
  controller->SetActive(false);
  controller->Update(5.0f);
  ExpectNear(p[0], {0, 0, 2}, 1e-6f);
}

// A vertex quantity may claim more vertices than the target holds (a stream's does, unchecked):
// the controllers keep, save and count points for the vertices there are.
TEST(PointMotion, ControllersKeepPointsOnlyForTheVerticesTheTargetHolds) {
  // About 67 million vertices. At 32 bytes a point, arrays sized by this claim would take 2 GiB,
  // while the real vertex array holds three entries.
  const int claimed = 1 << 26;
  SmartPointer<Polypoint> points(new Polypoint(3, Vectors({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), nullptr, nullptr, nullptr));
  points->SetArrays(claimed, points->GetVertices(), nullptr, nullptr, nullptr, nullptr);
  auto* pointController = new PointController;
  points->AttachController(pointController);
  ParticleController* particleController = nullptr;
  SmartPointer<Particles> particles = MovingParticles(particleController);
  particles->SetArrays(claimed, particles->GetVertices(), particles->GetNormals(), nullptr, nullptr, nullptr);
  // The controller was attached before the vertex quantity was raised, so the target is set again
  // to make it size its arrays under the inflated claim.
  particleController->SetTarget(particles);

  const struct {
    Controller* controller;
    // The empty size comes from a fresh controller with no points. Each point then adds two float
    // speeds and two three-float axes, 8 + 24 = 32 bytes, and a particle 4 more for its size
    // change.
    int count, empty, perPoint;
  } cases[] = {{pointController, pointController->motion.GetCount(), PointController().GetDiskUsed(), 32},
               {particleController, particleController->motion.GetCount(), ParticleController().GetDiskUsed(), 36}};
  ASSERT_EQ(cases[0].count, 3);
  ASSERT_EQ(cases[1].count, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.controller->GetTypeRecord().GetName());
    EXPECT_EQ(c.controller->GetDiskUsed(), c.empty + c.perPoint * c.count);
  }
  // A point set writes nothing per vertex of its own: the image stays small.
  Stream s;
  s.Insert(points);
  std::vector<uint8_t> image;
  ASSERT_TRUE(s.SaveToMemory(image));
  EXPECT_LT(image.size(), 4096u);
}

// ---- level of detail ----

class DrawLog : public RecordingRenderer {
 public:
  // Records the mesh's name in the same list as the base class's own calls, which is why the tests
  // below pick out their one-character names.
  void DrawTriMesh(TriMesh& mesh) override { calls.push_back(mesh.GetName()); }
};

SmartPointer<TriMesh> Named(const char* name) {
  SmartPointer<TriMesh> mesh(new TriMesh(3, Vectors({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), nullptr, nullptr, nullptr, 1,
                                         new SmartIntDataContainer(3)));
  mesh->SetName(name);
  return mesh;
}

TEST(LevelOfDetail, TheFirstBandHoldingTheCameraDistanceSelectsItsChild) {
  SmartPointer<DlodNode> lod(new DlodNode(4, 1));
  lod->localTranslate = {0, 0, -1};
  lod->localScale = {2, 2, 2};
  lod->SetModelCenter({0, 0, 0.5f});  // world centre (0, 0, 0)
  // In world units the bands are 0 to 2, 2 to 4, 3 to 6 and 8 to 10. The lower edge belongs to a
  // band and the upper does not. A distance of 3.9 fits bands 1 and 2 and the first wins; 4.0
  // falls to band 2, and 6.0 lies in the gap.
  const float bands[][2] = {{0, 1}, {1, 2}, {1.5f, 3}, {4, 5}};  // times the scale 2
  for (int i = 0; i < 4; ++i) {
    lod->PutChildAt(i, Named(std::to_string(i).c_str()));
    lod->SetModelDistances(i, bands[i][0], bands[i][1]);
  }
  lod->ComputeWorldTransform(0.0f);
  const struct {
    float distance;
    int child;
  } cases[] = {{0.0f, 0}, {1.0f, 0}, {2.0f, 1}, {3.9f, 1}, {4.0f, 2}, {5.9f, 2}, {6.0f, -1},
               {7.9f, -1}, {8.0f, 3}, {9.99f, 3}, {10.0f, -1}};
  DrawLog renderer;
  SmartPointer<Camera> camera(new Camera);
  for (const auto& c : cases) {
    // The node's centre is the world origin, so a camera at (0, d, 0) is exactly d away.
    camera->SetFrame({0, c.distance, 0}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    // The node takes the camera position from the renderer when it draws, so the camera must be
    // set before that. The log is emptied as well, so each case sees only its own draw.
    renderer.SetCamera(camera);
    renderer.Clear();
    lod->Draw(renderer);
    EXPECT_EQ(lod->GetActiveChild(), c.child) << "distance " << c.distance;
    // Only the chosen child draws (its states are not resolved, so no mesh draw either way
    // but its own).
    std::vector<std::string> expected;
    if (c.child >= 0) expected.push_back(std::to_string(c.child));
    std::vector<std::string> drawn;
    for (const std::string& call : renderer.calls)
      if (call.size() == 1) drawn.push_back(call);
    EXPECT_EQ(drawn, expected) << "distance " << c.distance;
  }
  // Locals are destroyed in reverse order, the camera handle before the renderer, so the renderer
  // lets go of the camera first.
  renderer.SetCamera(nullptr);
  // The world centre and the children's transforms were brought up to date at draw time.
  ExpectNear(lod->GetWorldCenter(), {0, 0, 0}, 1e-6f);
  ExpectNear(Translation(lod->GetChildAt(0)->worldMatrix), {0, 0, -1}, 1e-6f);
}

TEST(LevelOfDetail, ANodeWithoutSlotsSelectsNothingAndBandsGrowToTheIndex) {
  SmartPointer<DlodNode> empty(new DlodNode(0, 0));
  empty->SelectChild({0, 0, 0});
  EXPECT_EQ(empty->GetActiveChild(), -1);
  // Setting band 5 grows both edge lists to six entries but adds no child slots.
  empty->SetModelDistances(5, 1.0f, 2.0f);
  EXPECT_EQ(empty->GetModelMinDistances().size(), 6u);
  EXPECT_EQ(empty->GetModelMaxDistances().size(), 6u);
  EXPECT_EQ(empty->GetModelMaxDistances()[5], 2.0f);
  // The distance of 1.5 does fall inside band 5, from 1 to 2, so only the lack of a child slot
  // keeps it from being chosen.
  empty->SelectChild({0, 0, 1.5f});
  EXPECT_EQ(empty->GetActiveChild(), -1) << "bands beyond the child slots are not looked at";

  // More child slots than bands: only the slots with both edges count.
  SmartPointer<DlodNode> lod(new DlodNode(1, 1));
  lod->PutChildAt(3, Named("far"));
  // Only the lower edge is set, so the list of upper edges does not reach slot 3 and the child
  // there cannot be chosen, even at distance 0.
  lod->SetModelMinDistance(3, 0.0f);
  lod->SelectChild({0, 0, 0});
  EXPECT_EQ(lod->GetActiveChild(), -1);
  // The lowest finite float, still in place because this node's world transform was never
  // computed.
  EXPECT_EQ(lod->GetUpdateTime(), -3.4028235e38f);
}

// ---- light target ----

TEST(LightTarget, TheLightAimsAtTheNodeEveryUpdate) {
  SmartPointer<Node> root(new Node);
  auto* light = new DirectionalLight;
  light->SetAimType(Light::LT_TARGET);
  light->location = {0, 0, 10};
  auto* aim = new LightTargetNode(1, 1, light);
  root->AddChild(aim);
  root->localTranslate = {1, 0, 0};
  root->localScale = {2, 2, 2};
  for (const Vector3& at : {Vector3{0, 0, 0}, Vector3{3, 4, 0}}) {
    aim->localTranslate = at;
    root->ComputeWorldTransform(0.0f);
    // The root's scale and shift applied by hand: (3, 4, 0) becomes (7, 8, 0). The light stays at
    // (0, 0, 10), so it should then point along (7, 8, -10).
    const Vector3 world{1 + 2 * at.x, 2 * at.y, 0};
    ExpectNear(light->GetTargetLocation(), world, 1e-6f);
    Vector3 d = light->direction;
    d.Normalize();
    Vector3 expected = world - light->location;
    expected.Normalize();
    ExpectNear(d, expected, 1e-5f);
  }
  EXPECT_EQ(root->GetObjectByName("x"), nullptr);
  light->SetName("sun");
  // The light was never added as a child; the search reaches it through the target node that
  // refers to it.
  EXPECT_EQ(root->GetObjectByName("sun"), light);

  // Without a light it updates like a plain node.
  SmartPointer<LightTargetNode> plain(new LightTargetNode);
  plain->localTranslate = {1, 2, 3};
  plain->ComputeWorldTransform(0.0f);
  ExpectNear(plain->worldTranslate, {1, 2, 3}, 0.0f);
}

}  // namespace
