// The billboard, stream, box-relief and trail effects without a display: their records,
// parameters and the geometry they hand to OpenGL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/animation/RawKeyOstiController.hpp"
#include "engine/core/FactoryMap.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/effects/EffectBillboard.hpp"
#include "engine/effects/EffectBillboardWithTrail.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/effects/EffectStream.hpp"
#include "engine/effects/EffectSupport.hpp"
#include "engine/effects/EffectTexDisplacement.hpp"
#include "engine/scene/KeyframeController.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/TriMesh.hpp"
#include "tests/engine/effects/MeshSamples.hpp"
#include "tests/engine/effects/SpriteEffectSamples.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

using effects_test::FunctionController;
using effects_test::RecordingSink;

// As a model-view matrix this is a camera whose right is +x and whose up is +y, so quad corners
// can be read directly in model units.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void ExpectNear(const Vector3& got, const Vector3& want, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// A mesh of the given positions (no triangles).
SmartPointer<TriMesh> MeshOf(const std::vector<Vector3>& positions) {
  auto* vertices = new SmartVector3fDataContainer(static_cast<int>(positions.size()));
  for (size_t i = 0; i < positions.size(); ++i) vertices->GetElements()[i] = positions[i];
  return SmartPointer<TriMesh>(new TriMesh(static_cast<int>(positions.size()), vertices, nullptr, nullptr, nullptr, 0,
                                           new SmartIntDataContainer(0)));
}

// The cube of side 2 stored as 24 vertices, 4 per face.
std::vector<Vector3> CubeVertices() {
  // Three axes, two sides and four corners per face give 24 entries. Each of the 8 corners appears
  // three times, once for each face that meets there, so merging equal positions leaves 8.
  std::vector<Vector3> v;
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {-1.0f, 1.0f})
      for (int k = 0; k < 4; ++k) {
        float p[3];
        p[axis] = side;
        p[(axis + 1) % 3] = (k == 1 || k == 2) ? 1.0f : -1.0f;
        p[(axis + 2) % 3] = (k >= 2) ? 1.0f : -1.0f;
        v.emplace_back(p[0], p[1], p[2]);
      }
  return v;
}

// ---- registration, records, parameters ----

struct EffectKind {
  // The class name without the Qel prefix that the factory and the type record use.
  const char* name;
  std::function<EffectState*()> makeDefault;
  std::function<void(EffectState&)> setOthers;  // every saved field away from its default
  // Bytes that the effect's own fields take in a saved record. It has to follow the field list:
  // the stream has 13 four-byte values, a 12-byte colour and an alpha, 52 + 12 + 4 = 68.
  int recordBytes;
  int effectType;
};

// The position in this list is the test parameter, so the range in the suite's instantiation must
// match its length. Each setter casts to the class that the maker beside it creates, and the two
// must stay paired.
std::vector<EffectKind> Kinds() {
  return {
      {"EffectBillboard", [] { return new EffectBillboard; },
       [](EffectState& e) {
         auto& b = static_cast<EffectBillboard&>(e);
         b.sizeX = 3.5f, b.sizeY = -2.0f, b.angle = 30.0f;
       },
       12, 1},
      {"EffectStream", [] { return new EffectStream; },
       [](EffectState& e) {
         auto& s = static_cast<EffectStream&>(e);
         s.flares = 7, s.speed = 2.5f, s.sizeX = 1.5f, s.sizeY = 2.5f, s.length = 40.0f, s.radius = 3.0f;
         s.threads = 3, s.angle = 15.0f, s.timeScale = 0.5f, s.timeShift = -1.0f, s.flareWidth = 2.0f;
         s.flareHeight = 3.0f, s.spread = 0.25f, s.color = ColorRGB(0.1f, 0.2f, 0.3f), s.alpha = 0.75f;
       },
       68, 2},
      {"EffectTexDisplacement", [] { return new EffectTexDisplacement; },
       [](EffectState& e) {
         // The field list mixes sizes: six four-byte values, two colours of 12 bytes, one key byte
         // and the sides make 24 + 24 + 1 + 4 = 53.
         auto& t = static_cast<EffectTexDisplacement&>(e);
         t.sizeX = 8, t.sizeY = 4, t.columns = 4, t.rows = 2, t.heightOffset = -1, t.heightScale = 3;
         t.color = ColorRGB(0.5f, 0.25f, 1), t.colorKey = 1, t.keyColor = ColorRGB(0, 1, 0), t.sides = 2;
       },
       53, 5},
      {"EffectBillboardWithTrail", [] { return new EffectBillboardWithTrail; },
       [](EffectState& e) {
         auto& t = static_cast<EffectBillboardWithTrail&>(e);
         t.source = 1, t.sizeX = 2, t.sizeY = 3, t.angle = 45, t.trailColor = ColorRGB(1, 0.5f, 0);
         t.lineWidth = 2, t.trailSteps = 8, t.trailLength = 0.5f, t.offsetKind = 13, t.offsetPhase = 0.25f;
         t.offsetRate = 2, t.offsetRadius = 4;
       },
       56, 6},
  };
}

class SpriteEffectKinds : public ::testing::TestWithParam<int> {
 protected:
  // Built afresh for each test from its parameter, so nothing a test does to it reaches another
  // one.
  EffectKind kind = Kinds()[static_cast<size_t>(GetParam())];
};

TEST_P(SpriteEffectKinds, RegisterWithARealEmptyCreatorAndReportTheirType) {
  const FactoryEntry* entry = FactoryMap::Find((std::string("Qel") + kind.name).c_str());
  ASSERT_NE(entry, nullptr);
  SmartPointer<Object> made(entry->createEmpty());
  ASSERT_NE(made.Get(), nullptr);
  EXPECT_STREQ(made->GetTypeRecord().GetName(), (std::string("Qel") + kind.name).c_str());
  // Type records are compared by address, so the base must be the one EffectState::TYPE object
  // itself.
  EXPECT_EQ(made->GetTypeRecord().GetBase(), &EffectState::TYPE);
  auto* effect = static_cast<EffectState*>(made.Get());
  EXPECT_EQ(effect->GetEffectType(), kind.effectType);
  // The record's class name differs from the model effect's; the rest is the fields.
  EffectModel model;
  // The size is measured against the model effect, which adds no fields. EffectBillboard is 15
  // characters and EffectModel 11, so a billboard takes 4 more bytes for its name and 12 for its
  // fields.
  EXPECT_EQ(effect->GetDiskUsed(), model.GetDiskUsed() - static_cast<int>(std::strlen("EffectModel")) +
                                       static_cast<int>(std::strlen(kind.name)) + kind.recordBytes);
  EXPECT_TRUE(effect->Initialize());
}

TEST_P(SpriteEffectKinds, DefaultAndChangedNamedAndControlledEffectsSaveExactly) {
  // Variant 0 saves the defaults without a name, variant 1 adds changed fields and a name, and
  // variant 2 adds a controller on top of those.
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    SmartPointer<TriMesh> mesh = effects_test::MakeStripedSquare(1);
    EffectState* effect = kind.makeDefault();
    mesh->AppendEffectState(effect);
    if (variant >= 1) {
      kind.setOthers(*effect);
      effect->SetName("effect");
    }
    if (variant == 2) {
      auto* controller = new FloatOstiController;
      // 10241 is a float field in all four kinds, as the parameter table below lists, so one float
      // controller fits each of them.
      controller->SetParamID(10241);
      effect->AttachController(controller);
    }
    Stream stream;
    stream.Insert(mesh);
    std::vector<uint8_t> image;
    ExpectExactImage(stream, &image);
    // The name carries the kind and the variant, so the twelve images do not collide.
    OfferStreamSeed(std::string("effect_") + kind.name + "_" + std::to_string(variant), image);

    Stream loaded;
    ASSERT_TRUE(loaded.Load(0, static_cast<int>(image.size()), image.data()));
    // The mesh was the only object inserted, so it is expected first in the loaded stream, and the
    // effect is reached through it.
    auto* back = static_cast<TriMesh*>(loaded.GetObjectAt(0)->CastTo(TriMesh::TYPE));
    ASSERT_NE(back, nullptr);
    EffectState* again = back->GetFirstEffectState();
    ASSERT_NE(again, nullptr);
    // The link back to the mesh has to be set up again by the load; the effect depends on it to
    // find its positions and states.
    EXPECT_EQ(again->GetOwner(), back);
    EXPECT_EQ(again->GetDiskUsed(), effect->GetDiskUsed());
    EXPECT_EQ(again->GetFirstController() != nullptr, variant == 2);
  }
}

TEST_P(SpriteEffectKinds, ARecordCutAnywhereFailsTheLoadCleanly) {
  SmartPointer<TriMesh> mesh = effects_test::MakeStripedSquare(1);
  EffectState* effect = kind.makeDefault();
  kind.setOthers(*effect);
  mesh->AppendEffectState(effect);
  Stream stream;
  // The effect itself is inserted instead of the mesh, which puts its record first and makes the
  // position of its fields known.
  stream.Insert(effect);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));
  // The effect's record is the first one: cut it short at every byte of its fields.
  const int end = 13 + effect->GetDiskUsed();
  // The first cut leaves out the fields entirely and the last one lacks a single byte. For the
  // billboard that makes 12 loads, and each must fail and leave the stream without objects.
  for (int cut = end - kind.recordBytes; cut < end; ++cut) {
    Stream loaded;
    EXPECT_FALSE(loaded.Load(0, cut, image.data())) << cut;
    EXPECT_EQ(loaded.GetObjectCount(), 0);
  }
}

// The range has to cover the entries of Kinds(): a kind added there is not tested until the upper
// bound grows, and a bound past the end would index outside the list.
INSTANTIATE_TEST_SUITE_P(All, SpriteEffectKinds, ::testing::Range(0, 4), [](const auto& info) {
  return std::string(Kinds()[static_cast<size_t>(info.param)].name);
});

TEST(StreamEffectRecord, AHandBuiltRecordLoadsIntoTheFieldsWithThreadsSeventh) {
  ByteBuilder b;
  // The header and the two counts after it come before the effect's own fields, which follow in
  // the order they are saved.
  b.TopLevel().Record("QelEffectStream", 1, "", 0, 9).I32(0).I32(0);
  b.I32(11);
  // The float values equal their place in the record, with 11 and 17 for the two integers at
  // places 1 and 7. A swapped pair of fields would therefore show up in the checks below.
  for (float f : {2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) b.F32(f);
  b.I32(17);
  for (float f : {8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 17.5f}) b.F32(f);
  Stream loaded;
  ASSERT_TRUE(loaded.Load(0, static_cast<int>(b.bytes.size()), b.data()));
  auto* s = static_cast<EffectStream*>(loaded.GetObjectAt(0)->CastTo(EffectStream::TYPE));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flares, 11);
  EXPECT_EQ(s->speed, 2.0f);
  EXPECT_EQ(s->sizeX, 3.0f);
  EXPECT_EQ(s->sizeY, 4.0f);
  EXPECT_EQ(s->length, 5.0f);
  EXPECT_EQ(s->radius, 6.0f);
  EXPECT_EQ(s->threads, 17);
  EXPECT_EQ(s->angle, 8.0f);
  EXPECT_EQ(s->timeScale, 9.0f);
  EXPECT_EQ(s->timeShift, 10.0f);
  EXPECT_EQ(s->flareWidth, 11.0f);
  EXPECT_EQ(s->flareHeight, 12.0f);
  EXPECT_EQ(s->spread, 13.0f);
  EXPECT_EQ(s->color, ColorRGB(14.0f, 15.0f, 16.0f));
  EXPECT_EQ(s->alpha, 17.5f);
  // No mesh is in the stream, so the effect stays without an owner.
  EXPECT_EQ(s->GetOwner(), nullptr);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(loaded.SaveToMemory(saved));
  // Writing the loaded effect must give back the same bytes, which covers the header as well as
  // the fields.
  EXPECT_EQ(saved, b.bytes);
}

TEST(TexDisplacementRecord, AColourKeyByteOfTwoIsSetAndSavesBackAsTwo) {
  ByteBuilder b;
  b.TopLevel().Record("QelEffectTexDisplacement", 1, "", 0, 9).I32(0).I32(0);
  // In order: a 64 x 64 size, 4 x 4 cells, height offset 0 and scale 10, white, the key byte 2,
  // magenta as key colour, and sides 0.
  b.F32(64).F32(64).I32(4).I32(4).F32(0).F32(10).F32(1).F32(1).F32(1).U8(2).F32(1).F32(0).F32(1).I32(0);
  Stream loaded;
  ASSERT_TRUE(loaded.Load(0, static_cast<int>(b.bytes.size()), b.data()));
  auto* t = static_cast<EffectTexDisplacement*>(loaded.GetObjectAt(0)->CastTo(EffectTexDisplacement::TYPE));
  ASSERT_NE(t, nullptr);
  // The byte is kept as read. Turning it into a plain true would save 1 and break the comparison
  // at the end.
  EXPECT_EQ(t->colorKey, 2);
  // A key-coloured cell is left out with the byte 2 as with 1.
  const uint8_t magenta[4] = {255, 0, 255, 255};
  RecordingSink sink;
  // The result counts the cells visited, 4 x 4 = 16, even though none of them is drawn. With a 1 x
  // 1 image, each cell reads the same magenta pixel.
  EXPECT_EQ(t->ComputeBoxes({magenta, 1, 1}, sink), 16);
  EXPECT_TRUE(sink.calls.empty());
  std::vector<uint8_t> saved;
  ASSERT_TRUE(loaded.SaveToMemory(saved));
  EXPECT_EQ(saved, b.bytes);
}

TEST(SpriteEffectParams, EveryFieldIsRegisteredUnderItsIdWithItsType) {
  EffectBillboard billboard;
  EffectStream stream;
  EffectTexDisplacement boxes;
  EffectBillboardWithTrail trail;
  // IDs start at 10240 in each class and follow the field order. A colour uses one ID for its
  // three floats, so the stream's alpha at 10254 comes directly after its colour at 10253.
  const struct {
    const Object* object;
    int32_t id;
    const void* field;
    ParamType type;
  } rows[] = {
      {&billboard, 10240, &billboard.sizeX, ParamType::Float},
      {&billboard, 10241, &billboard.sizeY, ParamType::Float},
      {&billboard, 10242, &billboard.angle, ParamType::Float},
      {&stream, 10240, &stream.flares, ParamType::Int32},
      {&stream, 10241, &stream.speed, ParamType::Float},
      {&stream, 10242, &stream.sizeX, ParamType::Float},
      {&stream, 10243, &stream.sizeY, ParamType::Float},
      {&stream, 10244, &stream.length, ParamType::Float},
      {&stream, 10245, &stream.radius, ParamType::Float},
      {&stream, 10246, &stream.threads, ParamType::Int32},
      {&stream, 10247, &stream.angle, ParamType::Float},
      {&stream, 10248, &stream.timeScale, ParamType::Float},
      {&stream, 10249, &stream.timeShift, ParamType::Float},
      {&stream, 10250, &stream.flareWidth, ParamType::Float},
      {&stream, 10251, &stream.flareHeight, ParamType::Float},
      {&stream, 10252, &stream.spread, ParamType::Float},
      {&stream, 10253, &stream.color, ParamType::ColorRGB},
      {&stream, 10254, &stream.alpha, ParamType::Float},
      {&boxes, 10240, &boxes.sizeX, ParamType::Float},
      {&boxes, 10241, &boxes.sizeY, ParamType::Float},
      {&boxes, 10242, &boxes.columns, ParamType::Int32},
      {&boxes, 10243, &boxes.rows, ParamType::Int32},
      {&boxes, 10244, &boxes.heightOffset, ParamType::Float},
      {&boxes, 10245, &boxes.heightScale, ParamType::Float},
      {&boxes, 10246, &boxes.color, ParamType::ColorRGB},
      {&boxes, 10247, &boxes.colorKey, ParamType::Bool},
      {&boxes, 10248, &boxes.keyColor, ParamType::ColorRGB},
      {&boxes, 10249, &boxes.sides, ParamType::Int32},
      {&trail, 10240, &trail.source, ParamType::Int32},
      {&trail, 10241, &trail.sizeX, ParamType::Float},
      {&trail, 10242, &trail.sizeY, ParamType::Float},
      {&trail, 10243, &trail.angle, ParamType::Float},
      {&trail, 10244, &trail.trailColor, ParamType::ColorRGB},
      {&trail, 10245, &trail.lineWidth, ParamType::Float},
      {&trail, 10246, &trail.trailSteps, ParamType::Int32},
      {&trail, 10247, &trail.trailLength, ParamType::Float},
      {&trail, 10248, &trail.offsetKind, ParamType::Int32},
      {&trail, 10249, &trail.offsetPhase, ParamType::Float},
      {&trail, 10250, &trail.offsetRate, ParamType::Float},
      {&trail, 10251, &trail.offsetRadius, ParamType::Float},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.object->GetTypeRecord().GetName()) + " " + std::to_string(row.id));
    // The address is compared, not the value, because controllers write through this pointer and
    // must reach the very field.
    EXPECT_EQ(row.object->GetParam(row.id, row.type), row.field);
    EXPECT_EQ(row.object->GetParamType(row.id), row.type);
  }
  // Green and blue have no IDs of their own, and nothing follows the last field.
  EXPECT_EQ(stream.GetParam(10255), nullptr);
  EXPECT_EQ(boxes.GetParam(10250), nullptr);
  EXPECT_EQ(trail.GetParam(10252), nullptr);
  EXPECT_EQ(billboard.GetParam(10243), nullptr);
  // A colour's 12 bytes are never handed out for a 4-byte tail field.
  EXPECT_EQ(stream.GetParam(10254, ParamType::ColorRGB), nullptr);
  EXPECT_EQ(trail.GetParam(10251, ParamType::ColorRGB), nullptr);
  EXPECT_EQ(boxes.GetParam(10249, ParamType::Vector3), nullptr);
}

TEST(SpriteEffectTrees, TheBillboardAndTheStreamListTheirLabelledFields) {
  EffectBillboard billboard;
  billboard.sizeX = 2.5f;
  auto tree = billboard.GetStringTree(true);
  // String 0 comes before the fields, so three fields make four strings.
  ASSERT_EQ(tree->GetStringCount(), 4);
  EXPECT_EQ(std::string(tree->GetString(1)), std::string(StringTree::FormatFloat(2.5f, "size x =").get()));
  EXPECT_EQ(std::string(tree->GetString(3)), std::string(StringTree::FormatFloat(0.0f, "angle =").get()));
  ASSERT_EQ(tree->GetChildCount(), 1);

  EffectStream stream;
  tree = stream.GetStringTree(true);
  // Ten fields are listed after string 0 and time shift is the last one, so flare width, flare
  // height, spread, colour and alpha do not appear.
  ASSERT_EQ(tree->GetStringCount(), 11);
  EXPECT_EQ(std::string(tree->GetString(1)), std::string(StringTree::FormatInt(100, "flares =").get()));
  EXPECT_EQ(std::string(tree->GetString(7)), std::string(StringTree::FormatInt(8, "threads =").get()));
  EXPECT_EQ(std::string(tree->GetString(10)), std::string(StringTree::FormatFloat(0.0f, "time shift =").get()));

  for (Object* o : {static_cast<Object*>(new EffectTexDisplacement), static_cast<Object*>(new EffectBillboardWithTrail)}) {
    // Holds each effect for its turn of the loop and releases it at the end. These two add no
    // field strings of their own, which leaves only string 0.
    SmartPointer<Object> hold(o);
    auto own = o->GetStringTree(true);
    EXPECT_EQ(own->GetStringCount(), 1);
    EXPECT_EQ(own->GetChildCount(), 1);
  }
}

TEST(StreamEffectSeed, TheSeedIsTheGeneratorsNextNumberAtConstruction) {
  EffectSrand(1);
  EffectStream first;
  // Constructing a stream takes one number from the shared generator: 41 and then 18467 are the
  // first two after seed 1. Two streams made in a row thus get different seeds.
  EXPECT_EQ(first.GetSeed(), 41);
  EffectStream second;
  EXPECT_EQ(second.GetSeed(), 18467);
}

// ---- billboard ----

TEST(BillboardGeometry, QuadsFaceTheCameraAndTurnWithTheAngle) {
  SmartPointer<TriMesh> mesh = MeshOf({{1, 2, 3}, {-4, 0, 0}});
  auto* billboard = new EffectBillboard;
  billboard->sizeX = 200;
  billboard->sizeY = 100;
  mesh->AppendEffectState(billboard);
  // Camera right = (0, 1, 0) and up = (0, 0, 1) in model space.
  const float turned[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  // The axes are the rows of the rotation part, read from column-major storage: right is elements
  // 0, 4, 8 and up is 1, 5, 9. Here they give (0, 1, 0) and (0, 0, 1), and the third row, (1, 0,
  // 0), is the normal.
  ASSERT_TRUE(billboard->ComputeQuads(turned));
  ASSERT_EQ(billboard->GetVertexCount(), 8);
  const std::vector<float>& b = billboard->GetQuadBuffer();
  const Vector3 right(0, 1, 0), up(0, 0, 1), facing(1, 0, 0);
  const Vector3 centre(1, 2, 3);
  // Corners go round from the lower left. The first one is (1, 2, 3) less 100 along y and 50 along
  // z, that is (1, -98, -47).
  const Vector3 want[4] = {centre - right * 100 - up * 50, centre + right * 100 - up * 50,
                           centre + right * 100 + up * 50, centre - right * 100 + up * 50};
  for (int k = 0; k < 4; ++k) {
    // A vertex takes eight floats: two texture coordinates, three for the normal and three for the
    // position.
    const float* v = &b[8 * static_cast<size_t>(k)];
    EXPECT_EQ(v[0], FACING_QUAD_TEXCOORDS[k][0]);
    EXPECT_EQ(v[1], FACING_QUAD_TEXCOORDS[k][1]);
    ExpectNear(Vector3(v[2], v[3], v[4]), facing);
    ExpectNear(Vector3(v[5], v[6], v[7]), want[k]);
  }
  // A turn of 90 degrees: the 200 x 100 quad is 100 wide and 200 high.
  billboard->angle = 90;
  ASSERT_TRUE(billboard->ComputeQuads(kIdentity));
  const float* v0 = &billboard->GetQuadBuffer()[0];
  const float* v2 = &billboard->GetQuadBuffer()[16];
  // Vertices 0 and 2 are opposite corners, so their difference is the full extent. Offset 16 is
  // vertex 2, and 5 and 6 are its x and y.
  EXPECT_NEAR(std::fabs(v2[5] - v0[5]), 100.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(v2[6] - v0[6]), 200.0f, 1e-3f);
  // Right and up are used as the matrix holds them: a scale of 2 doubles both extents.
  billboard->angle = 0;
  const float scaled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  ASSERT_TRUE(billboard->ComputeQuads(scaled));
  // The width 200 times the axis length 2 is 400. The normal has to be brought back to length 1
  // separately, which the next check covers.
  EXPECT_NEAR(billboard->GetQuadBuffer()[16 + 5] - billboard->GetQuadBuffer()[5], 400.0f, 1e-3f);
  EXPECT_NEAR(billboard->GetQuadBuffer()[4], 1.0f, 1e-6f);  // the normal stays unit
}

TEST(BillboardGeometry, OneQuadPerDistinctPositionFollowingTheVertices) {
  SmartPointer<TriMesh> cube = MeshOf(CubeVertices());
  auto* billboard = new EffectBillboard;
  cube->AppendEffectState(billboard);
  ASSERT_TRUE(billboard->ComputeQuads(kIdentity));
  // Eight distinct corners with four vertices each, out of the 24 stored ones.
  EXPECT_EQ(billboard->GetVertexCount(), 32);

  SmartPointer<TriMesh> signedZero = MeshOf({{0, 0, 0}, {-0.0f, 0, 0}, {0, 0, 0}});
  auto* zeros = new EffectBillboard;
  signedZero->AppendEffectState(zeros);
  ASSERT_TRUE(zeros->ComputeQuads(kIdentity));
  // 0.0 and -0.0 compare equal as floats, yet index 1 is kept as a point of its own, while the
  // exact repeat at index 2 is dropped. Positions are thus told apart by more than float equality.
  EXPECT_EQ(zeros->GetPointIndices(), (std::vector<int32_t>{0, 1}));

  // Vertices that move in place move their quads; the set of positions stays.
  cube->GetVertices()->GetElements()[0] = Vector3(5, 5, 5);
  ASSERT_TRUE(billboard->ComputeQuads(kIdentity));
  // Corner 0 now differs from its two former duplicates, which would make nine positions if they
  // were searched again. The count of 32 shows that the stored indices are reused.
  EXPECT_EQ(billboard->GetVertexCount(), 32);
  // The first corner is half the default width of 100 to the left of the moved vertex, at -45.
  EXPECT_NEAR(billboard->GetQuadBuffer()[5], 5.0f - 50.0f, 1e-4f);

  // A vertex container that shrinks below a stored index: the positions are found again
  // among the vertices that remain.
  cube->GetVertices()->GetElements().resize(4);
  // Indices stored for the full cube would read past the end of four vertices, so the size must be
  // checked before they are used. The four left are all different and give 16 quad vertices.
  ASSERT_TRUE(billboard->ComputeQuads(kIdentity));
  EXPECT_EQ(billboard->GetVertexCount(), 16);
  for (int32_t index : billboard->GetPointIndices()) EXPECT_LT(index, 4);

  // No vertices: an empty buffer; on a plain node nothing is built.
  SmartPointer<TriMesh> empty = MeshOf({});
  auto* none = new EffectBillboard;
  empty->AppendEffectState(none);
  ASSERT_TRUE(none->ComputeQuads(kIdentity));
  // Built but empty is a different state from not built: the mesh was looked at and had no
  // positions. On a plain node the call fails and the effect stays unbuilt.
  EXPECT_TRUE(none->IsBuilt());
  EXPECT_EQ(none->GetVertexCount(), 0);
  SmartPointer<Node> node(new Node);
  auto* onNode = new EffectBillboard;
  node->AppendEffectState(onNode);
  EXPECT_FALSE(onNode->ComputeQuads(kIdentity));
  EXPECT_FALSE(onNode->IsBuilt());
}

// ---- stream ----

TEST(StreamGeometry, DistancesWrapAlongTheLengthAndStayDefined) {
  // The arguments are start, speed, time and length. 30 + 20 * 1 = 50 stays, and 30 + 20 * 4 = 110
  // wraps to 10. In the third case 30 - 40 = -10 stays negative, because the remainder takes the
  // sign of the dividend.
  EXPECT_NEAR(EffectStream::FlareDistance(30, 20, 1, 100), 50.0f, 1e-4f);
  EXPECT_NEAR(EffectStream::FlareDistance(30, 20, 4, 100), 10.0f, 1e-4f);
  EXPECT_NEAR(EffectStream::FlareDistance(30, 20, -2, 100), -10.0f, 1e-4f);  // behind the start
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (float speed : {1e30f, -1e30f, inf, nan})
    for (float length : {100.0f, -0.015f, -0.01f, 1e30f, nan}) {
      // These speeds push the travelled distance outside the int32 range or make it undefined, so
      // it has to be limited before the integer remainder is taken. The result must be a number
      // and no longer than the length.
      const float d = EffectStream::FlareDistance(30, speed, 1, length);
      EXPECT_FALSE(std::isnan(d));
      if (!std::isnan(length)) {
        EXPECT_LE(std::fabs(d), std::fabs(length) + 1e-3f);
      }
    }
  // The remainder by -1 (a length of -0.01) is 0, also for the lowest int32.
  EXPECT_EQ(EffectStream::FlareDistance(0, -inf, 1, -0.01f), 0.0f);
}

TEST(StreamGeometry, FlaresSitWhereTheGeneratorPutsThemWithTheirControllersApplied) {
  SmartPointer<TriMesh> mesh = MeshOf({});
  auto* material = new MaterialState;
  material->diffuse = ColorRGB(0.5f, 1.0f, 0.25f);
  mesh->PutRenderState(material);
  // Seeding comes before construction because the stream takes its seed then. The replay below
  // starts from the same 41.
  EffectSrand(1);
  auto* stream = new EffectStream;
  ASSERT_EQ(stream->GetSeed(), 41);
  mesh->AppendEffectState(stream);
  stream->threads = 1;
  stream->flares = 3;
  stream->speed = 20;
  stream->length = 100;
  stream->radius = 10;
  stream->spread = 2;
  stream->sizeX = 4;
  stream->sizeY = 2;
  stream->color = ColorRGB(1, 0.5f, 1);
  // The alpha follows the life fraction; the flare width grows with it from 1 to 2.
  auto* alpha = new FunctionController(EffectStream::PARAM_ALPHA, 0, 2, [](float t) { return t / 2; });
  // Both controllers run at the flare's life fraction stretched over their own range. A life of
  // 0.3 calls the alpha one at 0.6, which writes 0.3, and this one at 0.3, which writes a width of
  // 1.3.
  auto* width = new FunctionController(EffectStream::PARAM_FLARE_WIDTH, 0, 1, [](float t) { return 1 + t; });
  stream->AttachController(alpha);
  stream->AttachController(width);
  stream->Update(1.25f);

  RecordingSink sink;
  EXPECT_EQ(stream->ComputeFlares(kIdentity, sink), 3);
  // A flare is ten calls: one normal, one colour, then four pairs of texture coordinate and
  // vertex.
  ASSERT_EQ(sink.calls.size(), 3u * 10u);

  EffectSrand(41);
  const float w = 1.25f;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The replay must draw its numbers in the stream's own order, x, z and start distance, because
    // the generator is one running sequence.
    float ox = EffectRand() * 20.0f / 32767.0f - 10.0f;
    float oz = EffectRand() * 20.0f / 32767.0f - 10.0f;
    const float u = EffectRand() * 100.0f / 32767.0f;
    ox += std::sin(u + w);
    oz += std::cos(i * 3.1415927f + w);
    // The flares have travelled 20 * 1.25 = 25. One that starts at 80 reaches 105 and wraps to 5,
    // a life fraction of 0.05.
    const float d = static_cast<float>(static_cast<int32_t>((u + 20 * w) * 100) % 10000) * 0.01f;
    const float life = std::clamp(d / 100.0f, 0.0f, 1.0f);
    // The spread of 2 multiplies the random position only; the thread's offset is added afterwards
    // and is not spread.
    const Vector3 centre(ox * 2 - 0.4f, oz * 2, d - 0.3f);  // thread 0 sits at (-4, 0, -3) / 100 radius
    const auto* call = &sink.calls[10 * static_cast<size_t>(i)];
    EXPECT_EQ(call[0].what, 'n');
    ExpectNear(Vector3(call[0].v[0], call[0].v[1], call[0].v[2]), Vector3(0, 0, 1));
    EXPECT_EQ(call[1].what, 'c');
    // The material's diffuse colour times the stream's: 0.5 * 1, 1 * 0.5 and 0.25 * 1.
    EXPECT_NEAR(call[1].v[0], 0.5f, 1e-6f);
    EXPECT_NEAR(call[1].v[1], 0.5f, 1e-6f);
    EXPECT_NEAR(call[1].v[2], 0.25f, 1e-6f);
    EXPECT_NEAR(call[1].v[3], life, 1e-5f);
    // Half of sizeX is 2, multiplied by the flare width that the controller set for this flare.
    // Half of sizeY is 1, and the flare height keeps its default.
    const float ex = 2 * (1 + life), ey = 1;
    const Vector3 corners[4] = {centre + Vector3(-ex, -ey, 0), centre + Vector3(ex, -ey, 0),
                                centre + Vector3(ex, ey, 0), centre + Vector3(-ex, ey, 0)};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(call[2 + 2 * k].what, 't');
      EXPECT_EQ(call[2 + 2 * k].v[0], FACING_QUAD_TEXCOORDS[k][0]);
      ExpectNear(Vector3(call[3 + 2 * k].v[0], call[3 + 2 * k].v[1], call[3 + 2 * k].v[2]), corners[k], 1e-3f);
    }
    // The first time is the frame's Update.
    EXPECT_NEAR(alpha->times[static_cast<size_t>(i) + 1], 2 * life, 1e-5f);
  }
  // The fields keep the last flare's values; a second pass draws the same flares.
  EXPECT_EQ(stream->alpha, sink.calls[21].v[3]);
  RecordingSink again;
  // By now the shared generator has been moved on by the test and the controlled fields hold the
  // last flare's values. Equal bytes show that a pass depends on neither.
  stream->ComputeFlares(kIdentity, again);
  ASSERT_EQ(again.calls.size(), sink.calls.size());
  for (size_t k = 0; k < sink.calls.size(); ++k)
    EXPECT_EQ(std::memcmp(sink.calls[k].v, again.calls[k].v, sizeof sink.calls[k].v), 0) << k;

  // Without a material the colour field is used as it is.
  mesh->TakeRenderStateOfType(RenderState::MATERIAL);
  RecordingSink plain;
  stream->ComputeFlares(kIdentity, plain);
  // Green is 0.5 with or without the material, whose green is 1. Red tells the two apart: it is
  // now 1 instead of 0.5.
  EXPECT_EQ(plain.calls[1].v[1], 0.5f);
  EXPECT_EQ(plain.calls[1].v[0], 1.0f);
}

TEST(StreamGeometry, BadCountsAndLengthsDrawNothingOrNoMoreThanTheCap) {
  SmartPointer<TriMesh> mesh = MeshOf({});
  auto* stream = new EffectStream;
  mesh->AppendEffectState(stream);

  // Threads past the table's 16 sit at no offset.
  stream->threads = 17;
  stream->flares = 1;
  // With no spread the random part vanishes, and with a radius of 100 the thread table's
  // hundredths become whole units. A flare's centre in x and y is then its thread's offset alone.
  stream->spread = 0;
  stream->radius = 100;
  RecordingSink sink;
  EXPECT_EQ(stream->ComputeFlares(kIdentity, sink), 17);
  const std::vector<RecordingSink::Call> normals = sink.Of('n');
  ASSERT_EQ(normals.size(), 17u);
  const std::vector<Vector3> v = sink.Vertices();
  auto centreOf = [&](int flare) {
    // Corners 0 and 2 lie opposite each other, so their mean is the centre of the quad.
    return (v[4 * static_cast<size_t>(flare)] + v[4 * static_cast<size_t>(flare) + 2]) * 0.5f;
  };
  EXPECT_NEAR(centreOf(15).x, 2.0f, 1e-4f);
  EXPECT_NEAR(centreOf(16).x, 0.0f, 1e-4f);
  EXPECT_NEAR(centreOf(16).y, 0.0f, 1e-4f);

  // 2^30 flares: no more than the cap.
  stream->threads = 2;
  // Two threads of 2^30 flares make 2^31, one more than an int32 can hold, so the product must not
  // be formed in 32 bits before the cap applies.
  stream->flares = 1 << 30;
  RecordingSink capped;
  EXPECT_EQ(stream->ComputeFlares(kIdentity, capped), EffectStream::MAX_FLARES_DRAWN);
  EXPECT_EQ(capped.Of('n').size(), static_cast<size_t>(EffectStream::MAX_FLARES_DRAWN));

  // Lengths whose hundredfold truncates to 0 draw nothing; no counts, nothing.
  for (float length : {0.0f, 0.005f, -0.009f, std::numeric_limits<float>::quiet_NaN()}) {
    // The remainder is taken by the length times 100 as an integer. 0.005 gives 0.5 and -0.009
    // gives -0.9, and both truncate to 0, by which no remainder can be taken.
    stream->length = length;
    RecordingSink none;
    EXPECT_EQ(stream->ComputeFlares(kIdentity, none), 0);
    EXPECT_FALSE(stream->HasDrawableLength()) << length;
  }
  stream->length = 100;
  for (auto [threads, flares] : {std::pair{0, 5}, {5, 0}, {-3, 5}, {std::numeric_limits<int32_t>::max(), 0}}) {
    // A zero or negative count gives no flares whatever the other one is, even beside the largest
    // thread count.
    stream->threads = threads;
    stream->flares = flares;
    RecordingSink none;
    EXPECT_EQ(stream->ComputeFlares(kIdentity, none), 0);
  }
  // Huge and undefined speeds and shifts still give finite, in-range distances.
  stream->threads = 1;
  stream->flares = 4;
  for (float bad : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    stream->speed = bad;
    stream->timeShift = bad;
    RecordingSink some;
    EXPECT_EQ(stream->ComputeFlares(kIdentity, some), 4);
  }
  // Without an owner nothing is drawn.
  EffectStream alone;
  // A stream on its own has no mesh, so both calls return early.
  RecordingSink none;
  EXPECT_EQ(alone.ComputeFlares(kIdentity, none), 0);
  EXPECT_FALSE(alone.Draw());
}

// ---- texture displacement ----

TEST(BoxGeometry, TheGridIsCentredWithTheExactQuadsOfEachKindOfBox) {
  EffectTexDisplacement boxes;
  boxes.columns = 1;
  boxes.rows = 1;
  boxes.sizeX = 2;
  boxes.sizeY = 4;
  boxes.heightScale = 10;
  // One cell of the 1 x 1 grid at x = (0 - 0) 2, y = 0: width 2, depth 4.
  const struct {
    uint8_t alpha;
    // The top of a box is this offset plus alpha / 255 * heightScale: -20 + 10 = -10 gives a box
    // that hangs below the base plane.
    float offset;
    int32_t sides;
    // Four vertices per quad. A raised box has a top and four walls, 20 vertices, and no bottom. A
    // hanging one lists its corners in the opposite order so that its faces still point outwards.
    // The flat one is two quads back to back.
    std::vector<Vector3> vertices;
  } rows[] = {
      {255, 0, 0,
       {{0, 0, 10}, {2, 0, 10}, {2, 4, 10}, {0, 4, 10}, {0, 0, 10}, {0, 0, 0}, {2, 0, 0}, {2, 0, 10},
        {2, 4, 10}, {2, 4, 0}, {0, 4, 0}, {0, 4, 10}, {0, 4, 10}, {0, 4, 0}, {0, 0, 0}, {0, 0, 10},
        {2, 0, 10}, {2, 0, 0}, {2, 4, 0}, {2, 4, 10}}},
      {255, -20, 0,
       {{0, 0, -10}, {0, 4, -10}, {2, 4, -10}, {2, 0, -10}, {0, 0, -10}, {2, 0, -10}, {2, 0, 0}, {0, 0, 0},
        {2, 4, -10}, {0, 4, -10}, {0, 4, 0}, {2, 4, 0}, {0, 4, -10}, {0, 0, -10}, {0, 0, 0}, {0, 4, 0},
        {2, 0, -10}, {2, 4, -10}, {2, 4, 0}, {2, 0, 0}}},
      {0, 0, 1, {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0}, {0, 0, 0}, {0, 4, 0}, {2, 4, 0}, {2, 0, 0}}},
      {255, 0, 2, {}},
      {255, -20, 1, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.alpha) + " " + std::to_string(row.offset) + " " + std::to_string(row.sides));
    boxes.heightOffset = row.offset;
    boxes.sides = row.sides;
    const uint8_t pixel[4] = {51, 102, 255, row.alpha};
    RecordingSink sink;
    // The cell is counted even in the last two rows, where the sides setting leaves the box out: 2
    // drops a raised one and 1 a hanging one.
    EXPECT_EQ(boxes.ComputeBoxes({pixel, 1, 1}, sink), 1);
    const std::vector<Vector3> v = sink.Vertices();
    ASSERT_EQ(v.size(), row.vertices.size());
    for (size_t k = 0; k < v.size(); ++k) ExpectNear(v[k], row.vertices[k]);
    if (v.empty()) continue;
    // One colour per box, right after its first normal.
    ASSERT_GE(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0].what, 'n');
    EXPECT_EQ(sink.calls[1].what, 'c');
    // OpenGL keeps the current colour until it is changed, so one call serves the whole box.
    EXPECT_EQ(sink.Of('c').size(), 1u);
    EXPECT_NEAR(sink.calls[1].v[0], 0.2f, 1e-6f);
    EXPECT_NEAR(sink.calls[1].v[2], 1.0f, 1e-6f);
  }

  // Rows = 5 uses rows / 2 = 2: the rows start at -2 ch .. 2 ch.
  boxes.columns = 3;
  boxes.rows = 5;
  boxes.sizeX = 3;
  boxes.sizeY = 5;
  boxes.sides = 0;
  boxes.heightOffset = 0;
  RecordingSink sink;
  // The default snapshot has no pixels, and the boxes are still drawn, with 128 standing in for
  // colour and height. The height is then 128 / 255 * 10, about 5.02.
  EXPECT_EQ(boxes.ComputeBoxes({}, sink), 15);
  const std::vector<Vector3> v = sink.Vertices();
  ASSERT_EQ(v.size(), 15u * 20u);
  ExpectNear(v[0], Vector3(-1, -2, 128 / 255.0f * 10));
  // Cell 14 is row 4, column 2, and each box takes 20 vertices. Integer halves put it at x = 2 - 3
  // / 2 = 1 and y = 4 - 5 / 2 = 2.
  ExpectNear(v[20 * 14], Vector3(1, 2, 128 / 255.0f * 10));
  // No image: grey boxes of 128/255 of the colour.
  EXPECT_NEAR(sink.calls[1].v[0], 128 / 255.0f, 1e-6f);
}

TEST(BoxGeometry, KeyColouredCellsAreLeftOutAndPixelIndicesStayInsideTheImage) {
  EffectTexDisplacement boxes;
  boxes.columns = 2;
  boxes.rows = 1;
  boxes.colorKey = 1;
  // The first pixel matches the key colour in its three colour bytes and the second misses it by
  // one in red. Only an exact match is left out, and the alpha of 9 does not prevent it.
  const uint8_t pixels[8] = {255, 0, 255, 9, 254, 0, 255, 9};
  RecordingSink sink;
  EXPECT_EQ(boxes.ComputeBoxes({pixels, 2, 1}, sink), 2);
  ASSERT_EQ(sink.Of('c').size(), 1u);
  EXPECT_NEAR(sink.Of('c')[0].v[0], 254 / 255.0f, 1e-6f);

  // 2^30 rows over an image of 64 rows: (2^30 - 1) 2^-24 rounds to 64 in float.
  const int32_t many = 1 << 30;
  const float sy = 64.0f / static_cast<float>(many);
  // many - 1 has no exact float and rounds up to 2^30, so the scaled row is 64, one past the last
  // row of the image.
  EXPECT_EQ(static_cast<int32_t>(static_cast<float>(many - 1) * sy), 64);
  // The row is held at 63, and 63 * 4 columns gives 252. The next line checks the same limit for
  // columns.
  EXPECT_EQ(EffectTexDisplacement::PixelIndex(many - 1, 0, 1.0f, sy, 4, 64), 63 * 4);
  EXPECT_EQ(EffectTexDisplacement::PixelIndex(0, many - 1, sy, 1.0f, 64, 4), 63);
  // Row 1 and column 3 scale to pixel row 2 and column 6, which is index 22 in an image 8 wide.
  EXPECT_EQ(EffectTexDisplacement::PixelIndex(1, 3, 2.0f, 2.0f, 8, 8), 2 * 8 + 6);

  // Fewer than one column or row: nothing, and false before any drawing.
  boxes.columns = 0;
  RecordingSink none;
  EXPECT_EQ(boxes.ComputeBoxes({}, none), 0);
  EXPECT_FALSE(boxes.Draw());
  // Very many cells: no more than the cap.
  boxes.columns = many;
  boxes.rows = many;
  boxes.colorKey = 0;
  RecordingSink capped;
  // The grid asks for 2^60 cells, far beyond 32 bits, so the cap has to work without a 32-bit
  // product of rows and columns.
  EXPECT_EQ(boxes.ComputeBoxes({pixels, 2, 1}, capped), EffectTexDisplacement::MAX_CELLS_DRAWN);
}

// ---- billboard with trail ----

TEST(TrailGeometry, OffsetsFollowTheirKinds) {
  const float r = 10;
  // Kind 1 is a circle in the xy plane that starts at the top: angle 0 gives (0, r) and a quarter
  // turn gives (r, 0).
  EXPECT_NEAR(EffectBillboardWithTrail::Offset(1, 1.5707964f, r).x, 10.0f, 1e-4f);
  ExpectNear(EffectBillboardWithTrail::Offset(1, 0, r), Vector3(0, 10, 0));
  const float a = 0.7f, s = r * std::sin(a), c = r * std::cos(a);
  // Maps the generator's 0 to 32767 onto -r to r.
  auto rnd = [r] { return EffectRand() * 2.0f * r / 32767.0f - r; };
  for (int kind = 0; kind <= 14; ++kind) {
    SCOPED_TRACE(kind);
    Vector3 want(0, 0, 0);
    // Offset seeds the generator with the integer part of its angle, which is 0 for 0.7. The
    // expected values are drawn from the same seed, before Offset is called.
    EffectSrand(0);
    switch (kind) {
      case 1: want = Vector3(s, c, 0); break;
      case 2: want = Vector3(s, 0, c); break;
      case 3: want = Vector3(0, s, c); break;
      case 4: want = Vector3(s, 0, 0); break;
      case 5: want = Vector3(0, s, 0); break;
      case 6: want = Vector3(0, 0, s); break;
      case 7: want.x = rnd(); break;
      case 8: want.y = rnd(); break;
      case 9: want.z = rnd(); break;
      // The order of the draws is part of the result: y before x here, z first in the kinds below.
      // Swapping two of them would exchange the numbers between the axes.
      case 10: want.y = rnd(); want.x = rnd(); break;
      case 11: want.z = rnd(); want.x = rnd(); break;
      case 12: want.z = rnd(); want.y = rnd(); break;
      case 13: want.z = rnd(); want.y = rnd(); want.x = rnd(); break;
      default: break;
    }
    ExpectNear(EffectBillboardWithTrail::Offset(kind, a, r), want);
  }
  // A jitter holds while the integer part of the angle does, and moves when it changes.
  const Vector3 first = EffectBillboardWithTrail::Offset(7, 3.1f, r);
  // 3.1 and 3.9 both seed with 3, hence the zero tolerance, while 4.0 seeds with 4.
  ExpectNear(EffectBillboardWithTrail::Offset(7, 3.9f, r), first, 0);
  EXPECT_NE(EffectBillboardWithTrail::Offset(7, 4.0f, r).x, first.x);
  // Angles beyond the int32 range or undefined reseed defined values.
  EffectBillboardWithTrail::Offset(13, 1e20f, r);
  EffectBillboardWithTrail::Offset(13, std::numeric_limits<float>::quiet_NaN(), r);
}

// A trail mesh under a node that a keyframe controller moves along x = 20 t - 20, and a
// sibling mesh drawn after it.
struct TrailScene {
  TrailScene() {
    root = new Node;
    mover = new Node;
    root->PutChildAt(0, mover);
    mesh = MeshOf({{0, 0, 0}});
    mover->PutChildAt(0, mesh);
    sibling = MeshOf({{0, 0, 0}});
    // The sibling comes after the trail's mesh under the same node, so it shows whether other
    // parts of the scene are put back when the trail is done.
    mover->PutChildAt(1, sibling);
    auto* keys = new KeyframeController;
    const float times[2] = {0, 2};
    const Vector3 places[2] = {{-20, 0, 0}, {20, 0, 0}};
    keys->SetTranslateTrack(2, times, places);
    keys->SetMinTime(0);
    keys->SetMaxTime(2);
    mover->AttachController(keys);
    trail = new EffectBillboardWithTrail;
    mesh->AppendEffectState(trail);
  }
  // Brings the scene to a time: world matrices first, then the bounds that depend on them. The
  // trail has to restore what this call left.
  void Frame(float time) {
    root->ComputeWorldTransform(time);
    root->ComputeWorldBound();
  }
  // The root keeps the tree alive. mover and trail are plain pointers and are valid only while the
  // scene holds their objects.
  SmartPointer<Node> root;
  Node* mover;
  SmartPointer<TriMesh> mesh, sibling;
  EffectBillboardWithTrail* trail;
};

TEST(TrailGeometry, SegmentsJoinThePastPlacesWithFadingAlphaAndTheSceneReturnsToTheFrame) {
  TrailScene scene;
  scene.Frame(1.5f);
  ASSERT_NEAR(scene.mesh->offsetWorldMatrix(0, 3), 10.0f, 1e-4f);
  // Must run before ComputeTrail, which draws its lines from the points found here. The default
  // source gives a single point.
  ASSERT_TRUE(scene.trail->ComputeQuads(kIdentity));
  ASSERT_EQ(scene.trail->GetPoints().size(), 1u);
  RecordingSink sink;
  EXPECT_EQ(scene.trail->ComputeTrail(kIdentity, sink), 5);
  const std::vector<RecordingSink::Call> colours = sink.Of('c');
  const std::vector<Vector3> v = sink.Vertices();
  ASSERT_EQ(colours.size(), 5u);
  ASSERT_EQ(v.size(), 10u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(colours[static_cast<size_t>(i)].v[3], 1.0f - 0.2f * i, 1e-6f);
    // Five steps over one second are 0.2 seconds each. Segment 1 runs from time 1.3 to 1.1, so
    // from x = 6 to 2, with alpha 0.8.
    const float t0 = 1.5f - 0.2f * i, t1 = 1.5f - 0.2f * (i + 1);
    EXPECT_NEAR(v[2 * static_cast<size_t>(i)].x, 20 * t0 - 20, 1e-3f);
    EXPECT_NEAR(v[2 * static_cast<size_t>(i) + 1].x, 20 * t1 - 20, 1e-3f);
  }
  // The mesh, its sibling and the effect's time are at the frame again.
  EXPECT_NEAR(scene.mesh->offsetWorldMatrix(0, 3), 10.0f, 1e-4f);
  EXPECT_NEAR(scene.sibling->offsetWorldMatrix(0, 3), 10.0f, 1e-4f);
  // Evaluating the past also reaches this effect through the scene, so its own time must be
  // shielded from those updates.
  EXPECT_EQ(scene.trail->GetTime(), 1.5f);
  EXPECT_FALSE(scene.trail->IsInTrail());

  // The animated scene with its trail (on the vertices, jittering) saves exactly, and is a
  // seed of the fuzz targets.
  scene.trail->source = 1;
  scene.trail->offsetKind = 13;
  Stream stream;
  stream.Insert(scene.root);
  std::vector<uint8_t> image;
  ExpectExactImage(stream, &image);
  OfferStreamSeed("effect_trail_on_a_moving_node", image);
}

TEST(TrailGeometry, SourcesStepsAndOffsetsShapeThePointsAndTheTrail) {
  TrailScene scene;
  scene.Frame(1.0f);
  EffectBillboardWithTrail& trail = *scene.trail;
  // Source 2 before any other: no points, an empty buffer, no trail lines.
  trail.source = 2;
  // An empty result still counts as success and leaves a buffer of no vertices, which is different
  // from having no buffer.
  ASSERT_TRUE(trail.ComputeQuads(kIdentity));
  EXPECT_TRUE(trail.HasQuadBuffer());
  EXPECT_EQ(trail.GetVertexCount(), 0);
  RecordingSink none;
  trail.ComputeTrail(kIdentity, none);
  EXPECT_TRUE(none.Vertices().empty());

  // Source 1 on a cube: one quad per distinct corner; source 2 afterwards keeps them.
  SmartPointer<TriMesh> cube = MeshOf(CubeVertices());
  auto* cubeTrail = new EffectBillboardWithTrail;
  cube->AppendEffectState(cubeTrail);
  cubeTrail->source = 1;
  ASSERT_TRUE(cubeTrail->ComputeQuads(kIdentity));
  EXPECT_EQ(cubeTrail->GetPoints().size(), 8u);
  // Source 2 does not look for points and reuses those already there, so it keeps the eight
  // corners here and had none in the case above.
  cubeTrail->source = 2;
  ASSERT_TRUE(cubeTrail->ComputeQuads(kIdentity));
  EXPECT_EQ(cubeTrail->GetPoints().size(), 8u);
  cubeTrail->source = 0;
  ASSERT_TRUE(cubeTrail->ComputeQuads(kIdentity));
  ASSERT_EQ(cubeTrail->GetPoints().size(), 1u);

  // The quads sit at the point moved by its offset at the stored time.
  cubeTrail->offsetKind = 1;
  cubeTrail->offsetRadius = 10;
  cubeTrail->Update(1.5707964f);
  ASSERT_TRUE(cubeTrail->ComputeQuads(kIdentity));
  const std::vector<float>& b = cubeTrail->GetQuadBuffer();
  // The mean of corners 0 and 2 is the quad's centre. The time is a quarter turn, so the offset
  // (sin, cos) * 10 puts it at x = 10, y = 0.
  EXPECT_NEAR((b[5] + b[16 + 5]) / 2, 10.0f, 1e-4f);
  EXPECT_NEAR((b[6] + b[16 + 6]) / 2, 0.0f, 1e-4f);

  // Steps below 1 draw no trail; very many are capped.
  trail.source = 0;
  ASSERT_TRUE(trail.ComputeQuads(kIdentity));
  // No steps means that the sink is not touched at all, not even for a colour.
  trail.trailSteps = 0;
  RecordingSink zero;
  EXPECT_EQ(trail.ComputeTrail(kIdentity, zero), 0);
  EXPECT_TRUE(zero.calls.empty());
  trail.trailSteps = 1 << 30;
  RecordingSink capped;
  // Each step evaluates the scene at another time, so the cap limits how long one draw can take.
  EXPECT_EQ(trail.ComputeTrail(kIdentity, capped), EffectBillboardWithTrail::MAX_TRAIL_STEPS);
  // While the trail runs the effect's own update does nothing.
  EXPECT_EQ(trail.GetTime(), 1.0f);
}

}  // namespace
