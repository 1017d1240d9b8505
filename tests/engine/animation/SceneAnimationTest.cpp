// A scene with a controller of every kind, built in code, saved, loaded back, bound and
// published under a record, then updated through the scene's own passes.
#include <cmath>

#include "AnimationFixture.hpp"
#include "engine/animation/MorphOstiController.hpp"
#include "engine/animation/PerAxisOstiController.hpp"
#include "engine/animation/QuaternionOstiController.hpp"
#include "engine/animation/RawKeyOstiController.hpp"
#include "engine/core/Math.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/PointLight.hpp"
#include "engine/scene/TriMesh.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

using namespace anim_test;

// A raw-key controller whose records hold `keys` (time, values); Bezier records get
// tangents of a third.
template <class C>
C* Raw(const char* name, int32_t type, int32_t param, std::initializer_list<std::vector<float>> keys, int32_t kind = 0) {
  // Each inner list is the time followed by one value per channel: k[0] becomes the key's time and
  // the rest is passed by pointer, so a list must hold at least 1 + channels floats. {1, 2, 4, 6}
  // is the key at time 1 with the vector (2, 4, 6).
  auto* c = new C;
  c->SetName(name);
  c->SetFlag(1);
  c->SetExposed(true);
  c->SetType(type);
  c->SetParamID(param);
  // Tested at compile time, so one template serves classes with and without a value kind; for the
  // latter the kind argument is ignored.
  if constexpr (requires { c->SetValueKind(0); }) c->SetValueKind(kind);
  RawKeyList* list = c->CreateKeys();
  for (const std::vector<float>& k : keys) {
    const int i = list->Add(k[0], k.data() + 1);
    for (int ch = 0; ch < list->GetLayout().channels; ++ch) {
      list->SetInTangent(i, ch, 1.0f / 3, 0.0f);
      list->SetOutTangent(i, ch, 1.0f / 3, 0.0f);
    }
  }
  // Runs after the keys are in, since the range is taken from them.
  c->UpdateTimeRange();
  return c;
}

// Builds a separate container on each call, so the mesh and the first morph target below hold
// equal coordinates without sharing storage; the morph can overwrite the mesh's vertices and leave
// its target as it was.
SmartVector3fDataContainer* Points(std::initializer_list<Vector3> points) {
  auto* c = new SmartVector3fDataContainer;
  c->GetElements().assign(points);
  return c;
}

// Quaternions here are given w first and use half the angle: 90 degrees gives w = cos 45 and z =
// sin 45, both about 0.707.
Quaternion AboutZ(float degrees) {
  const float half = degrees * Math::DEG_TO_RAD / 2;
  return Quaternion(std::cos(half), 0.0f, 0.0f, std::sin(half));
}

// The insert and attach order is a contract with the test: root and lamp come back as objects 0
// and 1, and Box, Arm and Sheet as root's children 0, 1 and 2.
std::vector<uint8_t> BuildScene() {
  SmartPointer<Node> root(new Node);
  root->SetName("Root");
  auto* box = new Node;
  box->SetName("Box");
  root->AddChild(box);
  box->AttachController(Raw<Vector3OstiController>("move", 3, Spatial::PARAM_LOCAL_TRANSLATE,
                                                   {{0, 0, 0, 0}, {1, 2, 4, 6}}));
  // The second key sits exactly at 0.5, the time the test updates to, so Box must be hidden by
  // then.
  box->AttachController(Raw<IntOstiController>("show", 0, Spatial::PARAM_VISIBLE, {{0, 1}, {0.5f, 0}}, 2));
  auto* turn = new QuaternionOstiController;
  turn->SetName("turn");
  turn->SetFlag(1);
  turn->SetType(2);
  turn->SetParamID(Spatial::PARAM_LOCAL_ROTATE);
  turn->SetKeys({{0.0f, Quaternion(1, 0, 0, 0), 0}, {1.0f, AboutZ(90), 0}});
  turn->UpdateTimeRange();
  box->AttachController(turn);

  auto* arm = new Node;
  arm->SetName("Arm");
  root->AddChild(arm);
  auto* euler = new EulerOstiController;
  euler->SetName("bend");
  euler->SetFlag(1);
  euler->SetParamID(Spatial::PARAM_LOCAL_ROTATE);
  arm->AttachController(euler);
  for (int axis = 0; axis < 3; ++axis) {
    auto* child = Raw<FloatOstiController>(euler->GetAxisTrackName(axis), 1, PerAxisOstiController::PARAM_FIRST + axis,
                                           {{0, 0}, {1, axis == 2 ? 90.0f : 0.0f}}, 1);
    // An axis track targets the composite and sets one of its axis values by parameter number; the
    // composite in turn drives the node. Axis 2 alone turns, from 0 to 90.
    child->SetTarget(euler);
    euler->SetChild(axis, child);
  }
  auto* grow = new IVector3OstiController;
  grow->SetName("grow");
  grow->SetFlag(1);
  grow->SetParamID(Spatial::PARAM_LOCAL_SCALE);
  arm->AttachController(grow);
  for (int axis = 0; axis < 3; ++axis) {
    auto* child = Raw<FloatOstiController>(grow->GetAxisTrackName(axis), 2, PerAxisOstiController::PARAM_FIRST + axis,
                                           {{0, 1}, {1, 3}});
    child->SetTarget(grow);
    grow->SetChild(axis, child);
  }

  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2};
  auto* groups = new SmartIntDataContainer;
  groups->GetElements() = {1};
  auto* mesh = new TriMesh(3, Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), nullptr, nullptr, nullptr, 1, indices, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, groups);
  mesh->SetName("Sheet");
  root->AddChild(mesh);
  auto* morph = new MorphOstiController;
  morph->SetName("fold");
  morph->SetFlag(1);
  morph->GetTargets().emplace_back(Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  // Just vertex 2 moves, from (0, 1, 0) to (0, 0, 1); a weight of 0.5 puts it at (0, 0.5, 0.5).
  morph->GetTargets().emplace_back(Points({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
  MorphOstiController::RawKey first, second;
  first.list = {0.0f};
  second.seconds = 1.0f;
  second.list = {1.0f};
  morph->SetKeys({first, second});
  morph->UpdateTimeRange();
  mesh->AttachController(morph);

  SmartPointer<PointLight> lamp(new PointLight);
  lamp->SetName("Lamp");
  lamp->AttachController(Raw<FloatOstiController>("dim", 1, Light::PARAM_INTENSITY, {{0, 1}, {1, 0}}));
  lamp->AttachController(Raw<ColorRGBOstiController>("tint", 2, Light::PARAM_DIFFUSE,
                                                      {{0, 1, 1, 1, 1}, {1, 2, -1, 0.5f, 1}}));
  Stream s;
  s.Insert(root);
  s.Insert(lamp);
  std::vector<uint8_t> image;
  EXPECT_TRUE(s.SaveToMemory(image));
  return image;
}

class SceneAnimation : public AnimationTest {};

TEST_F(SceneAnimation, EveryControllerKindAnimatesALoadedScene) {
  const std::vector<uint8_t> image = BuildScene();
  OfferStreamSeed("anim_scene_every_controller", image);
  Stream s;
  ASSERT_TRUE(s.Load(0, static_cast<int>(image.size()), image.data()));
  ExpectExactImage(s);
  auto* root = static_cast<Node*>(s.GetObjectAt(0));
  auto* lamp = static_cast<PointLight*>(s.GetObjectAt(1));

  // The importer's binding pass, then the effect's publishing pass.
  s.RegisterAll();
  std::vector<Object*> objects;
  // The pointers are copied out before the registry is cleared, and binding finishes for the whole
  // list before publishing starts.
  for (int i = 0; i < s.GetRegisteredCount(); ++i) objects.push_back(s.GetRegisteredAt(i));
  s.ClearRegistry();
  for (Object* o : objects) EXPECT_EQ(o->BindFileHandles(&record), 0) << o->GetTypeRecord().GetName();
  for (Object* o : objects) EXPECT_EQ(o->PublishParams(&record), 0) << o->GetTypeRecord().GetName();
  // One group per animated object; the composites' children publish under the object the
  // composite animates.
  EXPECT_EQ(params.groups.size(), 3u);  // Box, Arm, Lamp: the morph publishes nothing
  EXPECT_TRUE(params.groups.count("Arm"));
  EXPECT_EQ(params.table.size(), 10u);

  root->ComputeWorldTransform(0.5f);
  // The lamp was saved as a second top-level object, outside root's tree, so the pass over root
  // does not reach it.
  lamp->UpdateControllers(0.5f);
  auto* box = static_cast<Node*>(root->GetChildAt(0).Get());
  auto* arm = static_cast<Node*>(root->GetChildAt(1).Get());
  auto* mesh = static_cast<TriMesh*>(root->GetChildAt(2).Get());
  EXPECT_NEAR(box->localTranslate.x, 1.0f, 1e-3f);
  EXPECT_NEAR(box->localTranslate.z, 3.0f, 1e-3f);
  EXPECT_FALSE(box->visible);
  EXPECT_NEAR(box->localRotate.w, AboutZ(45).w, 1e-4f);
  EXPECT_NEAR(box->localRotate.z, AboutZ(45).z, 1e-4f);
  EXPECT_NEAR(arm->localRotate.w, AboutZ(45).w, 1e-4f);
  EXPECT_NEAR(arm->localRotate.z, AboutZ(45).z, 1e-4f);
  // All three axis tracks run from 1 to 3, so y stands at 2 half-way.
  EXPECT_NEAR(arm->localScale.y, 2.0f, 1e-4f);
  EXPECT_NEAR(mesh->GetVertices()->GetElements()[2].z, 0.5f, 1e-5f);
  EXPECT_NEAR(mesh->GetVertices()->GetElements()[2].y, 0.5f, 1e-5f);
  // The mesh was built without normals, so they come from the morph. At the half-way pose the
  // edges are (1, 0, 0) and (0, 0.5, 0.5), whose cross product is (0, -0.5, 0.5); the expected
  // -0.5 is that product without scaling to unit length, which would give about -0.707.
  ASSERT_NE(mesh->GetNormals(), nullptr);
  EXPECT_NEAR(mesh->GetNormals()->GetElements()[0].y, -0.5f, 1e-5f);
  EXPECT_NEAR(lamp->intensity, 0.5f, 1e-5f);
  EXPECT_NEAR(lamp->diffuse.r, 1.0f, 1e-5f);  // 1.5 clamped
  EXPECT_NEAR(lamp->diffuse.g, 0.0f, 1e-5f);
  EXPECT_NEAR(lamp->diffuse.b, 0.75f, 1e-5f);

  // Bound scenes keep tracks, not records: saved again, the image carries the tracks.
  std::vector<uint8_t> bound;
  // Just root's tree goes into this second image; the lamp is left out.
  Stream again;
  again.Insert(root);
  ASSERT_TRUE(again.SaveToMemory(bound));
  OfferStreamSeed("anim_scene_every_controller_bound", bound);
}

}  // namespace
