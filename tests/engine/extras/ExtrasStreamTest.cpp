// Streams of the extras: every class, default and rich, reports the record size it writes,
// saves, loads and saves back byte for byte, and refuses truncated records and hostile
// counts; the odd field orders, the old particle-controller record and the string trees.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ExtrasSamples.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/extras/DlodNode.hpp"
#include "engine/extras/LightTargetNode.hpp"
#include "engine/extras/ParticleController.hpp"
#include "engine/extras/PointController.hpp"
#include "engine/extras/SkinController.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/Polypoint.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "tests/support/engine/StreamCheck.hpp"

using namespace extras_test;

namespace {

// A count field of a record, at `offset` bytes from the record's start.
struct CountField {
  int offset;
  // Whether a count of -1 must also fail the load. Where this is false the round-trip test skips
  // -1 and patches in only the two large positive values.
  bool negativeFails;
};

// One object graph to save, with the sizes the round-trip test checks it against. `top` holds the
// references that keep the graph alive once its builder returns; `subject` is a plain pointer into
// that graph, so it may be used only while `top` is kept.
struct Sample {
  std::vector<SmartPointer<Object>> top;
  Object* subject = nullptr;
  int baseDisk = 0;  // the base class's part of the subject's record
  int extra = 0;     // the bytes the class adds, from the record layout
  std::vector<CountField> counts;
};

// The qualified call bypasses the virtual override, so this yields only Object's share of the
// record, whatever the object's real class. Subtracting it from the virtual GetDiskUsed() leaves
// the bytes added by the derived classes.
int ObjectDisk(const Object& o) { return o.Object::GetDiskUsed(); }
// The cast is unchecked, so the caller must pass a Controller.
int ControllerDisk(const Object& o) { return static_cast<const Controller&>(o).Controller::GetDiskUsed(); }
int NodeDisk(const Object& o) { return static_cast<const Node&>(o).Node::GetDiskUsed(); }

SkinController::Influence Influence(int vertex, float weight, const Vector3& offset) { return {vertex, weight, offset}; }

Sample GoalSample(bool rich) {
  Sample s;
  if (!rich) {
    SmartPointer<IKGoal> goal(new IKGoal);
    s.top = {goal.Get()};
    s.subject = goal;
  } else {
    Arm arm = MakeArm({1, 1, 0}, 4);
    IKGoal* goal = arm.controller->GetGoal(0);
    goal->SetName("reach");
    goal->weight = 0.5f;
    // The local Arm goes away at the end of this block. The goal outlives it because the root
    // holds the base node, whose attached controller holds the goal; saving the root reaches the
    // goal along the same path.
    s.top = {arm.root.Get()};
    s.subject = goal;
  }
  s.baseDisk = ObjectDisk(*s.subject);
  // The same twelve bytes for both samples: a goal adds no array, so neither its links nor its
  // weight change the size of its record. The name set above does not count here, as baseDisk is
  // read after it is set.
  s.extra = 12;
  return s;
}

Sample JointSample(bool rich) {
  Sample s;
  if (!rich) {
    SmartPointer<IKJoint> joint(new IKJoint);
    s.top = {joint.Get()};
    s.subject = joint;
  } else {
    Arm arm = MakeArm({1, 1, 0}, 4);
    IKJoint& joint = arm.Joint(0);
    joint.SetName("shoulder");
    joint.allowTranslation[0] = true;
    joint.SetTranslationRange(0, -1.0f, 2.0f);
    joint.SetRotationRange(2, -0.5f, 0.75f);
    joint.dampRotation[2] = 0.5f;
    s.top = {arm.root.Get()};
    s.subject = &joint;
  }
  s.baseDisk = ObjectDisk(*s.subject);
  // 78 bytes of per-axis translation and rotation settings, then the 4-byte link to the joint's
  // node. AJointWhoseNodeIsATextureHasNoNodeAndAWrongBoneIsNull patches that link at offset 78, so
  // a change to this layout has to be made there as well.
  s.extra = 82;
  return s;
}

Sample IKControllerSample(bool rich) {
  Sample s;
  if (!rich) {
    SmartPointer<IKController> controller(new IKController);
    s.top = {controller.Get()};
    s.subject = controller;
    s.extra = 16;
  } else {
    Arm arm = MakeArm({1, 1, 0}, 7);
    arm.controller->SetName("solver");
    arm.controller->order = IKController::ROOT_TO_END;
    s.top = {arm.root.Get()};
    s.subject = arm.controller;
    // Sixteen fixed bytes, then a 4-byte link for each of the three joints and the one goal: 16 +
    // 4 * 4 = 32.
    s.extra = 16 + 4 * (3 + 1);
  }
  s.baseDisk = ControllerDisk(*s.subject);
  // The joint count and the goal count are the first two fields of the controller's own part, four
  // bytes apart.
  s.counts = {{s.baseDisk, true}, {s.baseDisk + 4, true}};
  return s;
}

Sample SkinSample(bool rich) {
  Sample s;
  if (!rich) {
    SmartPointer<SkinController> skin(new SkinController);
    s.top = {skin.Get()};
    s.subject = skin;
    s.extra = 4;
  } else {
    SmartPointer<Node> root(new Node(3, 1));
    auto* bone0 = new Node;
    auto* bone1 = new Node;
    bone0->SetName("upper");
    auto* mesh = new TriMesh(3, Vectors({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), nullptr, nullptr, nullptr, 1,
                             new SmartIntDataContainer(3));
    root->AddChild(bone0);
    root->AddChild(bone1);
    root->AddChild(mesh);
    auto* skin = new SkinController;
    skin->SetName("skin");
    // Across the two bones the weights of a vertex add up to one: vertex 1 gets 0.5 + 0.5 and
    // vertex 2 gets 0.25 + 0.75, while vertex 0 hangs on the first bone alone.
    skin->SetBones({bone0, bone1}, {{Influence(0, 1.0f, {0, 0, 0}), Influence(1, 0.5f, {1, 0, 0}),
                                     Influence(2, 0.25f, {0, 1, 0})},
                                    {Influence(1, 0.5f, {1, 2, 3}), Influence(2, 0.75f, {0, 1, 0})}});
    mesh->AttachController(skin);
    s.top = {root.Get()};
    s.subject = skin;
    // The bone count takes 4 bytes, a bone 8 (its link and its influence count) and an influence
    // 20 (vertex, weight and a three-float offset). Two bones with 3 + 2 influences give 4 + 16 +
    // 100 = 120.
    s.extra = 4 + 8 * 2 + 20 * 5;
  }
  s.baseDisk = ControllerDisk(*s.subject);
  s.counts = {{s.baseDisk, true}};
  // The links of both bones come before the first influence count, which therefore lies at 4 + 4 *
  // 2 = 12 bytes into the skin's part. The default sample has no bones and so no such field.
  if (rich) s.counts.push_back({s.baseDisk + 4 + 4 * 2, false});
  return s;
}

Sample ParticlesSample(bool rich) {
  Sample s;
  SmartPointer<Particles> particles = rich ? MakeParticles(3, true, true, true, true) : SmartPointer<Particles>(new Particles);
  if (rich) {
    particles->SetName("spray");
    // Fewer active particles than stored ones: the record still carries all three sizes, as the
    // extra bytes below count on.
    particles->activeQuantity = 2;
    particles->sizeAdjust = 1.5f;
    particles->useTexture[2] = true;
    auto* controller = new ParticleController;
    particles->AttachController(controller);
  }
  s.top = {particles.Get()};
  s.subject = particles;
  s.baseDisk = static_cast<const Geometry&>(*particles).Geometry::GetDiskUsed();
  // Two 4-byte fields and five one-byte texture flags make 13, and a size takes 4 more per
  // particle, so the rich sample adds 13 + 12 = 25 bytes.
  s.extra = 13 + (rich ? 4 * 3 : 0);
  // The sizes follow the vertex quantity, the first field after the Spatial part.
  s.counts = {{static_cast<const Spatial&>(*particles).Spatial::GetDiskUsed(), true}};
  return s;
}

Sample ParticleControllerSample(bool rich) {
  Sample s;
  SmartPointer<ParticleController> controller(new ParticleController);
  if (!rich) {
    s.top = {controller.Get()};
    s.extra = 40;
  } else {
    SmartPointer<Particles> particles = MakeParticles(3, true, false);
    // Attaching has to come before the motion is filled in: it sizes the per-particle arrays to
    // the three particles, and pointAngularAxes[1] below indexes one of them directly.
    particles->AttachController(controller);
    controller->SetName("wind");
    controller->motion.systemLinearSpeed = 2.0f;
    controller->motion.systemAngularAxis = {0, 1, 0};
    controller->motion.pointLinearSpeeds = {1, 2, 3};
    controller->motion.pointAngularAxes[1] = {1, 0, 0};
    controller->systemSizeChange = -0.25f;
    controller->pointSizeChanges = {0.5f, 0.0f, -1.0f};
    s.top = {particles.Get()};
    // A particle costs 36 bytes: 32 for its linear and angular speeds and axes, and 4 for its size
    // change. Three of them give 40 + 108 = 148.
    s.extra = 40 + 36 * 3;
  }
  s.subject = controller;
  s.baseDisk = ControllerDisk(*controller);
  // The count is the last field of the 36-byte motion header, hence offset 32.
  // PointControllerSample uses the same offset, because both records begin with that header.
  s.counts = {{s.baseDisk + 32, true}};
  return s;
}

Sample PointControllerSample(bool rich) {
  Sample s;
  SmartPointer<PointController> controller(new PointController);
  if (!rich) {
    s.top = {controller.Get()};
    s.extra = 36;
  } else {
    SmartPointer<Polypoint> points(
        new Polypoint(3, Vectors({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), nullptr, nullptr, nullptr));
    // As with the particles, attaching gives the per-point arrays their three entries, without
    // which pointLinearAxes[2] below would be out of range.
    points->AttachController(controller);
    controller->SetName("drift");
    controller->motion.systemAngularSpeed = 0.5f;
    controller->motion.pointLinearSpeeds = {1, 2, 3};
    controller->motion.pointLinearAxes[2] = {0, 2, 0};
    s.top = {points.Get()};
    // The same layout as a particle controller's without the size changes: 36 fixed bytes and 32
    // per point, so 36 + 96 = 132.
    s.extra = 36 + 32 * 3;
  }
  s.subject = controller;
  s.baseDisk = ControllerDisk(*controller);
  s.counts = {{s.baseDisk + 32, true}};
  return s;
}

Sample LightTargetSample(bool rich) {
  Sample s;
  SmartPointer<LightTargetNode> node(new LightTargetNode);
  if (rich) {
    auto* light = new DirectionalLight;
    light->SetName("sun");
    light->SetAimType(Light::LT_TARGET);
    node->SetLight(light);
    node->SetName("aim");
    node->AddChild(new Node);
  }
  s.top = {node.Get()};
  s.subject = node;
  s.baseDisk = NodeDisk(*node);
  // The link to the light takes four bytes whether or not a light is set; the child node is
  // counted in the Node part.
  s.extra = 4;
  return s;
}

Sample DlodSample(bool rich) {
  Sample s;
  SmartPointer<DlodNode> node(new DlodNode);
  // A node whose distances were not set still writes one minimum and one maximum, so the default
  // sample adds 24 + 4 * 2 = 32 bytes.
  int m = 1, x = 1;
  if (rich) {
    node->SetName("lod");
    for (int i = 0; i < 3; ++i) node->PutChildAt(i, new Node);
    node->SetModelDistances(0, 0.0f, 5.0f);
    node->SetModelDistances(1, 5.0f, 10.0f);
    node->SetModelDistances(2, 10.0f, 100.0f);
    // Index 3 gets a minimum but no maximum. The two arrays may therefore differ in length, which
    // is why their sizes are read back separately instead of being taken as three.
    node->SetModelMinDistance(3, 1.0f);
    node->SetModelCenter({1, 2, 3});
    node->SetActiveChild(1);
    m = static_cast<int>(node->GetModelMinDistances().size());
    x = static_cast<int>(node->GetModelMaxDistances().size());
  }
  s.top = {node.Get()};
  s.subject = node;
  s.baseDisk = NodeDisk(*node);
  // The base here is Node, so the 24 fixed bytes include what SwitchNode adds between Node and
  // DlodNode.
  s.extra = 24 + 4 * (m + x);
  const int switchDisk = static_cast<const SwitchNode&>(*node).SwitchNode::GetDiskUsed();
  // These offsets start from the SwitchNode part instead. The count of minima follows 12 bytes of
  // other data; the count of maxima comes after that count and the m minima, so with m = 1 it is
  // at switchDisk + 20.
  s.counts = {{switchDisk + 12, true}, {switchDisk + 16 + 4 * m, true}};
  return s;
}

// The name serves three purposes: prefixed with "Qel" it must equal the class's type name, it
// becomes part of the seed's name, and it is the suffix of the parameterised test, so it may hold
// only letters, digits and underscores.
struct Case {
  const char* name;
  Sample (*build)(bool rich);
};

const Case CASES[] = {
    {"IKGoal", GoalSample},
    {"IKJoint", JointSample},
    {"IKController", IKControllerSample},
    {"SkinController", SkinSample},
    {"Particles", ParticlesSample},
    {"ParticleController", ParticleControllerSample},
    {"PointController", PointControllerSample},
    {"LightTargetNode", LightTargetSample},
    {"DlodNode", DlodSample},
};

// The offset of the object's record in the saved image.
int RecordOffset(Stream& stream, const Object* subject) {
  // Replays the layout of a save: records follow one another in registration order, and a
  // top-level object's record has 13 bytes in front of it. A first, top-level object is thus found
  // at 13. The result is -1 when the subject is not registered.
  stream.RegisterAll();
  int at = 0;
  int found = -1;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) {
    const Object* object = stream.GetRegisteredAt(i);
    if (stream.IsTopLevel(object)) at += 13;
    // Taken after the 13 leading bytes and before the object's own size is added, so it marks the
    // first byte of the record itself.
    if (object == subject) found = at;
    at += object->GetDiskUsed();
  }
  // The registry was filled only to measure; emptying it leaves the stream with just its top-level
  // objects for the next use.
  stream.ClearRegistry();
  return found;
}

bool LoadsImage(const std::vector<uint8_t>& image, size_t size) {
  // A new stream for each attempt, so nothing carries over from one damaged image to the next, and
  // what a successful load made goes away with the stream on return.
  Stream stream;
  return stream.Load(0, static_cast<int>(size), image.data());
}

class ExtrasStream : public testing::TestWithParam<Case> {};

TEST_P(ExtrasStream, DefaultAndRichRecordsRoundTripAndRefuseCorruption) {
  for (bool rich : {false, true}) {
    SCOPED_TRACE(rich ? "rich" : "default");
    Sample sample = GetParam().build(rich);
    // Checks the reported size against the layout worked out by hand in the builder, separately
    // from the save below, which would not reveal a wrong size by itself here.
    EXPECT_EQ(sample.subject->GetDiskUsed() - sample.baseDisk, sample.extra);
    EXPECT_EQ(sample.subject->GetTypeRecord().GetName(), std::string("Qel") + GetParam().name);

    Stream stream;
    for (auto& object : sample.top) stream.Insert(object);
    std::vector<uint8_t> image;
    ExpectExactImage(stream, &image);
    ASSERT_FALSE(image.empty());
    OfferStreamSeed(std::string("extras_") + GetParam().name + (rich ? "_rich" : "_default"), image);

    // Cut anywhere inside the record: the load fails and releases what it made.
    const int start = RecordOffset(stream, sample.subject);
    ASSERT_GE(start, 0);
    const int end = start + sample.subject->GetDiskUsed();
    // Every shorter length is tried, but a failure is demanded only strictly inside the subject's
    // record. A cut elsewhere merely has to return, since its outcome depends on the records
    // around the subject.
    for (int size = 0; size < static_cast<int>(image.size()); ++size) {
      const bool loaded = LoadsImage(image, static_cast<size_t>(size));
      if (size > start && size < end) {
        EXPECT_FALSE(loaded) << "cut at " << size;
      }
    }

    // Hostile counts fail before anything is allocated from them.
    for (const CountField& field : sample.counts) {
      // Both positive values can defeat a size computed in 32 bits: 0x7fffffff * 4 wraps round to
      // -4, and 0x10000000 * 16 wraps round to 0, which would look as if it fitted in the
      // remaining bytes.
      for (int32_t value : {0x7fffffff, 0x10000000, -1}) {
        if (value < 0 && !field.negativeFails) continue;
        std::vector<uint8_t> patched = image;
        // Copied bytewise because records are packed and the field may not be aligned for an int.
        // The patch goes into a fresh copy, so only one count is wrong at a time.
        std::memcpy(patched.data() + start + field.offset, &value, 4);
        EXPECT_FALSE(LoadsImage(patched, patched.size())) << "count at " << field.offset << " = " << value;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllClasses, ExtrasStream, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ---- record details ----

std::vector<std::string> Lines(const Object& object) {
  auto tree = object.GetStringTree(true);
  std::vector<std::string> lines;
  // A null string becomes an empty line, because building a std::string from null is undefined.
  // The check of an out-of-range controller order relies on this.
  for (int i = 0; i < tree->GetStringCount(); ++i) lines.emplace_back(tree->GetString(i) ? tree->GetString(i) : "");
  return lines;
}

std::vector<std::string> ChildLines(const Object& object, int child) {
  auto tree = object.GetStringTree(true);
  StringTree* node = tree->GetChild(child);
  std::vector<std::string> lines;
  // No such child gives an empty list, so a comparison against expected lines fails instead of
  // crashing.
  if (!node) return lines;
  for (int i = 0; i < node->GetStringCount(); ++i) lines.emplace_back(node->GetString(i) ? node->GetString(i) : "");
  return lines;
}

TEST(ExtrasRecords, ParticlesWriteUseTexture0BeforeTheSizes) {
  SmartPointer<Particles> particles = MakeParticles(2, false, false, true, true);
  particles->activeQuantity = 1;
  particles->sizeAdjust = 2.0f;
  Stream stream;
  stream.Insert(particles);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));
  // Skips the Geometry part, which leaves `start` at the first byte that Particles itself adds.
  const int start = RecordOffset(stream, particles) + static_cast<const Geometry&>(*particles).Geometry::GetDiskUsed();
  ASSERT_LE(start + 13 + 8, static_cast<int>(image.size()));
  // Only a place to put the decoded fields, not an image of the record: the compiler pads after
  // use0, whereas the record has the sizes at offset 9. That is why the fields are copied one by
  // one.
  struct {
    int32_t active;
    float adjust;
    uint8_t use0;
    float sizes[2];
    uint8_t use123B[4];
  } record;
  const uint8_t* at = image.data() + start;
  std::memcpy(&record.active, at, 4);
  std::memcpy(&record.adjust, at + 4, 4);
  record.use0 = at[8];
  std::memcpy(record.sizes, at + 9, 8);
  // Two sizes from offset 9 end at 17, where the remaining four flags begin: textures 1 to 3, then
  // B. The whole part is 13 + 8 = 21 bytes.
  std::memcpy(record.use123B, at + 17, 4);
  EXPECT_EQ(record.active, 1);
  EXPECT_EQ(record.adjust, 2.0f);
  EXPECT_EQ(record.use0, 1);
  EXPECT_EQ(record.sizes[0], 0.5f);
  EXPECT_EQ(record.sizes[1], 0.25f);
  EXPECT_EQ(record.use123B[0], 0);
  EXPECT_EQ(record.use123B[1], 0);
  EXPECT_EQ(record.use123B[2], 0);
  EXPECT_EQ(record.use123B[3], 1);
}

TEST(ExtrasRecords, ALoadedParticleSetHasAFreshMeshAndSavingWritesNone) {
  SmartPointer<Particles> particles = MakeParticles(3, true, true);
  Stream stream;
  stream.Insert(particles);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));
  stream.RegisterAll();
  for (int i = 0; i < stream.GetRegisteredCount(); ++i)
    EXPECT_FALSE(stream.GetRegisteredAt(i)->IsDerivedFrom(TriMesh::TYPE)) << "the quad mesh is never saved";
  stream.ClearRegistry();

  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  auto* loaded = static_cast<Particles*>(again.GetObjectAt(0)->CastTo(Particles::TYPE));
  ASSERT_NE(loaded, nullptr);
  TriMesh* mesh = loaded->GetMesh();
  ASSERT_NE(mesh, nullptr);
  // The original set is still alive, so its mesh cannot have been freed and its address reused;
  // different pointers really do mean different meshes.
  EXPECT_NE(mesh, particles->GetMesh());
  // A particle is drawn as a quad of four vertices and two triangles, so three particles make 12
  // and 6.
  EXPECT_EQ(mesh->GetVertexQuantity(), 12);
  EXPECT_EQ(mesh->GetTriangleQuantity(), 6);
  EXPECT_EQ(mesh->GetNormals()->GetCount(), 12);
  ASSERT_EQ(mesh->GetColors()->GetCount(), 12);
  // Vertex 4 * 2 + 3 = 11 is the last corner of particle 2, whose red was set to 0.1 * 2. It shows
  // that a particle's colour reaches all the way to its last corner.
  EXPECT_FLOAT_EQ(mesh->GetColors()->GetArray()[4 * 2 + 3].r, 0.2f);
}

// The header of a file image of the given version, then the image.
std::vector<uint8_t> WithHeader(const char* version, const std::vector<uint8_t>& image) {
  // The header has a fixed size and its text is shorter, so the rest stays zero and the text ends
  // in a null. The image then starts exactly at HEADER_SIZE.
  std::vector<uint8_t> file(Stream::HEADER_SIZE, 0);
  std::string header = std::string("Orvex3D Version ") + version;
  std::memcpy(file.data(), header.data(), header.size());
  file.insert(file.end(), image.begin(), image.end());
  return file;
}

TEST(ExtrasRecords, AnOldParticleControllerRecordCarriesFourMoreBytes) {
  SmartPointer<Particles> particles = MakeParticles(2, false, false);
  auto* controller = new ParticleController;
  particles->AttachController(controller);
  controller->systemSizeChange = 0.75f;
  controller->pointSizeChanges = {1.5f, -2.5f};
  controller->motion.pointLinearSpeeds = {3, 4};
  Stream stream;
  stream.Insert(particles);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));
  const int start = RecordOffset(stream, controller);
  // The bytes after the system size change, which ends the record's fixed part.
  const size_t split = static_cast<size_t>(start + ControllerDisk(*controller) + 36 + 32 * 2 + 4);
  std::vector<uint8_t> old(image.begin(), image.begin() + static_cast<long>(split));
  old.insert(old.end(), {0xAB, 0xCD, 0xEF, 0x01});
  old.insert(old.end(), image.begin() + static_cast<long>(split), image.end());

  for (const auto& [version, bytes] :
       {std::pair{"1.03", WithHeader("1.03", old)}, std::pair{"1.06", WithHeader("1.06", image)}}) {
    SCOPED_TRACE(version);
    Stream loaded;
    ASSERT_TRUE(loaded.LoadWithHeader(static_cast<int>(bytes.size()), bytes.data()));
    auto* p = static_cast<Particles*>(loaded.GetObjectAt(0)->CastTo(Particles::TYPE));
    ASSERT_NE(p, nullptr);
    auto* c = static_cast<ParticleController*>(p->GetFirstController()->CastTo(ParticleController::TYPE));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->systemSizeChange, 0.75f);
    EXPECT_EQ(c->pointSizeChanges, (std::vector<float>{1.5f, -2.5f}));
    EXPECT_EQ(c->motion.pointLinearSpeeds, (std::vector<float>{3, 4}));
    if (std::string(version) == "1.03") OfferStreamSeed("extras_ParticleController_103", bytes);
  }
  // The old record read as a current one is four bytes off and fails or differs.
  Stream current;
  // Either outcome is accepted. If the load succeeds, the inserted bytes are taken as the first
  // size change and 1.5 as the second, so the pair cannot match.
  if (current.Load(0, static_cast<int>(old.size()), old.data())) {
    auto* p = static_cast<Particles*>(current.GetObjectAt(0)->CastTo(Particles::TYPE));
    auto* c = static_cast<ParticleController*>(p->GetFirstController()->CastTo(ParticleController::TYPE));
    EXPECT_NE(c->pointSizeChanges, (std::vector<float>{1.5f, -2.5f}));
  }
}

TEST(ExtrasRecords, AJointWhoseNodeIsATextureHasNoNodeAndAWrongBoneIsNull) {
  // A joint and a skin bone whose links name a texture.
  SmartPointer<Node> root(new Node(2, 1));
  auto* mesh = new TriMesh(3, Vectors({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), nullptr, nullptr, nullptr, 1,
                           new SmartIntDataContainer(3));
  root->AddChild(mesh);
  auto* texture = new Texture;
  auto* textures = new TextureState;
  textures->SetTexture(0, texture);
  root->PutRenderState(textures);
  auto* skin = new SkinController;
  auto* bone = new Node;
  root->AddChild(bone);
  skin->SetBones({bone}, {{Influence(0, 1.0f, {5, 5, 5})}});
  mesh->AttachController(skin);
  Arm arm = MakeArm({1, 1, 0}, 1);
  root->AddChild(arm.root);
  Stream stream;
  stream.Insert(root);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));

  // Point the bone's and the first joint's links at the texture.
  stream.RegisterAll();
  // Link ids exist only while the registry is filled, so they are read between RegisterAll and
  // ClearRegistry. They match those in the image because the graph has not changed since the save.
  const int32_t textureId = stream.GetLinkId(texture);
  const int32_t boneId = stream.GetLinkId(bone);
  const int32_t baseId = stream.GetLinkId(arm.base);
  stream.ClearRegistry();
  const int skinStart = RecordOffset(stream, skin) + ControllerDisk(*skin);
  // The first bone's link comes straight after the 4-byte bone count.
  std::memcpy(image.data() + skinStart + 4, &textureId, 4);
  const int jointStart = RecordOffset(stream, &arm.Joint(0)) + ObjectDisk(arm.Joint(0));
  int32_t seen = 0;
  // Reads the link before overwriting it: if the joint's layout shifts, the check against baseId
  // stops the test here, and no unrelated bytes get patched.
  std::memcpy(&seen, image.data() + jointStart + 78, 4);
  ASSERT_EQ(seen, baseId);
  std::memcpy(image.data() + jointStart + 78, &textureId, 4);
  ASSERT_NE(boneId, 0);

  Stream loaded;
  ASSERT_TRUE(loaded.Load(0, static_cast<int>(image.size()), image.data()));
  auto* loadedRoot = static_cast<Node*>(loaded.GetObjectAt(0));
  auto* loadedMesh = static_cast<TriMesh*>(loadedRoot->GetChildAt(0)->CastTo(TriMesh::TYPE));
  ASSERT_NE(loadedMesh, nullptr);
  auto* loadedSkin = static_cast<SkinController*>(loadedMesh->GetFirstController()->CastTo(SkinController::TYPE));
  ASSERT_NE(loadedSkin, nullptr);
  EXPECT_EQ(loadedSkin->GetBone(0), nullptr);
  auto* solver = static_cast<IKController*>(loadedRoot->GetObjectByName("base")->GetFirstController());
  ASSERT_NE(solver, nullptr);
  EXPECT_EQ(solver->GetJoint(0)->GetObject(), nullptr);
  // Only joint 0 was redirected; joint 1 keeps its node, so one link of the wrong type does not
  // spoil the others.
  EXPECT_NE(solver->GetJoint(1)->GetObject(), nullptr);
  // Both still update without touching a null.
  loadedRoot->ComputeWorldTransform(0.0f);
  EXPECT_TRUE(loadedSkin->Update(0.0f));
}

TEST(ExtrasRecords, PlainLinksToObjectsTheLoadDoesNotKeepAreDropped) {
  // A goal saved on its own: its target and effector are saved with it but nothing holds
  // them, so they die with the load and the loaded goal names neither.
  SmartPointer<Node> a(new Node), b(new Node);
  SmartPointer<IKGoal> goal(new IKGoal(a, b, 1.0f));
  Stream stream;
  stream.Insert(goal);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));
  Stream loaded;
  ASSERT_TRUE(loaded.Load(0, static_cast<int>(image.size()), image.data()));
  auto* copy = static_cast<IKGoal*>(loaded.GetObjectAt(0));
  EXPECT_EQ(copy->GetTarget(), nullptr);
  EXPECT_EQ(copy->GetEffector(), nullptr);
  std::vector<uint8_t> again;
  // Links that became null must still be writable, so the loaded goal can be saved again.
  EXPECT_TRUE(loaded.SaveToMemory(again));
}

// ---- string trees ----

TEST(ExtrasTrees, LinesMatchTheGoldenText) {
  Arm arm = MakeArm({1, 1, 0}, 6);
  IKJoint& joint = arm.Joint(0);
  joint.allowTranslation[0] = true;
  const std::vector<std::string> jointLines = Lines(joint);
  ASSERT_EQ(jointLines.size(), 9u);
  EXPECT_EQ(jointLines[1], "allow trn = ( true false false )");
  EXPECT_EQ(jointLines[4], "damp trn = (x: 1.000000, y: 1.000000, z: 1.000000)");
  EXPECT_EQ(jointLines[5], "allow rot = ( false false true )");
  EXPECT_EQ(jointLines[6], "min rot = (x: -3.141593, y: -3.141593, z: -3.141593)");
  EXPECT_EQ(jointLines[2], "min trn = (x: -INFINITY, y: -INFINITY, z: -INFINITY)");

  IKGoal& goal = *arm.controller->GetGoal(0);
  EXPECT_EQ(Lines(goal)[1], "weight = 1.000000");

  std::vector<std::string> controllerLines = Lines(*arm.controller);
  ASSERT_EQ(controllerLines.size(), 5u);
  EXPECT_EQ(controllerLines[1], "joint quantity = 3");
  EXPECT_EQ(controllerLines[2], "goal quantity = 1");
  EXPECT_EQ(controllerLines[3], "iterations = 6");
  EXPECT_EQ(controllerLines[4], "order = END_TO_ROOT");
  arm.controller->order = IKController::ROOT_TO_END;
  EXPECT_EQ(Lines(*arm.controller)[4], "order = ROOT_TO_END");
  // A value that is neither of the two orders leaves the line in place but without text, so the
  // line count stays at five.
  arm.controller->order = 2;
  EXPECT_EQ(Lines(*arm.controller)[4], "");
  // Child 0 belongs to the base class; the controller's own children follow, the joints at 1 and
  // the goals at 2.
  EXPECT_EQ(ChildLines(*arm.controller, 1), std::vector<std::string>{"joints"});
  auto tree = arm.controller->GetStringTree(true);
  EXPECT_EQ(tree->GetChild(1)->GetChildCount(), 3);
  EXPECT_EQ(tree->GetChild(2)->GetChildCount(), 1);

  Sample skin = SkinSample(true);
  const std::vector<std::string> skinLines = Lines(*skin.subject);
  EXPECT_EQ(skinLines[1], "bone quantity =  2");
  const std::vector<std::string> bones = ChildLines(*skin.subject, 1);
  ASSERT_EQ(bones.size(), 3u);
  EXPECT_EQ(bones[0], "bones");
  EXPECT_EQ(bones[1], "<upper> (vertices influenced = 3)");
  EXPECT_NE(bones[2].find(" (vertices influenced = 2)"), std::string::npos);
  // The second bone has no name and is shown by its address, which differs from run to run.
  // Searching backwards from position 0 can match only at the start, so this checks the prefix
  // alone.
  EXPECT_NE(bones[2].rfind("0x", 0), std::string::npos) << bones[2];

  SmartPointer<Particles> particles = MakeParticles(2, false, false, false, true);
  const std::vector<std::string> particleLines = Lines(*particles);
  // The first line is taken from the object itself, so the comparison fixes the text and order of
  // the other seven.
  EXPECT_EQ(particleLines, (std::vector<std::string>{Lines(*particles)[0], "active quantity = 2", "size adjust = 1.000000",
                                                     "use texture0 = false", "use texture1 = false",
                                                     "use texture2 = false", "use texture3 = false",
                                                     "use textureB = true"}));
  EXPECT_EQ(ChildLines(*particles, 1), (std::vector<std::string>{"sizes", "0.500000", "0.250000"}));

  SmartPointer<LightTargetNode> aim(new LightTargetNode);
  EXPECT_EQ(aim->GetStringTree(true)->GetChildCount(), 1);
  aim->SetLight(new DirectionalLight);
  auto aimTree = aim->GetStringTree(true);
  // The light adds one child after the base part, which stays at index 0.
  ASSERT_EQ(aimTree->GetChildCount(), 2);
  EXPECT_NE(std::string(aimTree->GetChild(0)->GetString(0)).find("Spatial"), std::string::npos);
}

}  // namespace
