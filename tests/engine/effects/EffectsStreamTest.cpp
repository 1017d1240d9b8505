/*
 * Round-trips the procedural effects through stream images and checks the numeric parameter ids
 * that reach their fields. A table of kinds drives the general test, which measures, saves,
 * reloads and truncates each class with default and with changed fields. Hand-built records then
 * pin the byte order of the metaballs and the size of the texture transformer's record, which
 * carries none of its own fields. The last tests compare parameter addresses and types field by
 * field, and derive texture unit counts from extension strings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/animation/RawKeyOstiController.hpp"
#include "engine/core/Stream.hpp"
#include "engine/effects/EffectMetaballs.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/effects/EffectSpikes.hpp"
#include "engine/effects/EffectTCBCurveField.hpp"
#include "engine/effects/EffectTCBCurveMorph.hpp"
#include "engine/effects/EffectTexTransformer.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

// Shared by the curve field and the curve morph, which both hold a TCBCurveSet. It sets fourteen
// values, which at 4 bytes apiece make up the 56 bytes of the curve field's record; the morph adds
// one float for 60.
void SetCurveFields(TCBCurveSet& s) {
  s.layout = 3;
  s.curves = 7;
  s.segments = 5;
  s.size[0] = 1.5f;
  s.size[1] = 2.5f;
  s.size[2] = 3.5f;
  s.tension = 0.25f;
  s.continuity = -0.5f;
  s.bias = 0.75f;
  s.seed = 99;
  s.samples = 33;
  s.start = 0.125f;
  s.end = 0.875f;
  s.lineWidth = 3;
}

// Each class with its record size after the effect part and a way to give every saved
// field a value other than its default.
struct Kind {
  // Written without the Qel prefix that the stream records use. Only differences of name lengths
  // are taken from it, so the prefix cancels out.
  const char* name;
  int recordBytes;
  std::function<EffectState*()> make;
  std::function<void(EffectState&)> change;
};

const std::vector<Kind>& Kinds() {
  // The sizes follow from the fields. Metaballs: twelve 4-byte values and one flag byte give 49,
  // and eight balls of seven 4-byte values give 224, together 273. Spikes: three groups of two
  // floats and two flag bytes give 30, then a 4-byte angle and a flag byte make 35.
  static const std::vector<Kind> kinds = {
      {"EffectMetaballs", 273, [] { return new EffectMetaballs; },
       [](EffectState& e) {
         auto& m = static_cast<EffectMetaballs&>(e);
         m.size[1] = 80;
         m.capacity[2] = 32;
         m.showPoints = 1;
         m.resolution[0] = 12;
         m.threshold = 2;
         m.timeShift = -1;
         m.timeScale = 3;
         // Different members are set in the last three balls, so a wrong stride or a loop that
         // ends early shows up in the image.
         m.balls[5].enabled = 1;
         m.balls[5].radius = 7;
         m.balls[6].spare[1] = 4;
         m.balls[7].centre[2] = -9;
       }},
      {"EffectSpikes", 35, [] { return new EffectSpikes; },
       [](EffectState& e) {
         auto& s = static_cast<EffectSpikes&>(e);
         s.a = {1, 2, 1, 0};
         s.b = {3, 4, 0, 1};
         s.c = {5, 6, 9, 1};  // a flag byte of 9 saves back as 9
         s.angle = 30;
         s.smoothNormals = 1;
       }},
      {"EffectTCBCurveField", 56, [] { return new EffectTCBCurveField; },
       [](EffectState& e) { SetCurveFields(static_cast<EffectTCBCurveField&>(e).GetCurves()); }},
      {"EffectTCBCurveMorph", 60, [] { return new EffectTCBCurveMorph; },
       [](EffectState& e) {
         auto& m = static_cast<EffectTCBCurveMorph&>(e);
         SetCurveFields(m.GetCurves());
         m.morph = 2.25f;
       }},
      {"EffectTexTransformer", 0, [] { return new EffectTexTransformer; },
       [](EffectState& e) {
         // These fields are not saved, so the record size stays 0 even after the change.
         auto& t = static_cast<EffectTexTransformer&>(e);
         t.order = 3;
         t.translate[0] = 0.5f;
       }},
  };
  return kinds;
}

// Uses EXPECT because ASSERT cannot return from a function with a result; after a failed save the
// caller still gets whatever is in the image.
std::vector<uint8_t> SaveAlone(EffectState* effect) {
  Stream stream;
  stream.Insert(effect);
  std::vector<uint8_t> image;
  EXPECT_TRUE(stream.SaveToMemory(image));
  return image;
}

TEST(EffectStreams, EveryClassSavesLoadsAndSavesTheSameBytes) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    for (bool changed : {false, true}) {
      SmartPointer<EffectState> effect(k.make());
      SmartPointer<EffectModel> plain(new EffectModel);
      if (changed) {
        k.change(*effect);
        effect->SetName("effect");
        plain->SetName("effect");
        // The controller makes the image longer than the effect's own record, but must leave the
        // size difference measured below unchanged.
        auto* controller = new FloatOstiController;
        controller->SetParamID(10240);
        ASSERT_TRUE(effect->AttachController(controller));
      }
      // The model effect adds nothing to the effect part.
      SmartPointer<EffectModel> bare(new EffectModel);
      // The bare effect takes the same name so that the name's length drops out of the difference.
      // For EffectMetaballs the expected difference is 273 plus 15 - 11 letters of class name,
      // that is 277; for EffectTexTransformer it is 0 + 9.
      bare->SetName(effect->GetName());
      // (Less the longer class name.)
      EXPECT_EQ(effect->GetDiskUsed() - bare->GetDiskUsed(),
                k.recordBytes + static_cast<int>(std::strlen(k.name) - std::strlen("EffectModel")));
      Stream stream;
      stream.Insert(effect);
      std::vector<uint8_t> image;
      ExpectExactImage(stream, &image);
      if (changed) OfferStreamSeed(std::string("effect_") + k.name, image);

      // The effect's record cut anywhere fails and keeps nothing.
      const size_t recordEnd = 13 + static_cast<size_t>(effect->GetDiskUsed());
      // An attached controller is stored after the effect, so the image may be longer than this
      // end. The cuts stay inside the effect's record.
      ASSERT_LE(recordEnd, image.size());
      for (size_t n = 1; n < recordEnd; ++n) {
        Stream cut;
        EXPECT_FALSE(cut.Load(0, static_cast<int>(n), image.data())) << n;
        EXPECT_EQ(cut.GetObjectCount(), 0);
      }
    }
  }
}

TEST(EffectStreams, AHandMadeMetaballRecordLandsInItsFields) {
  // Built byte by byte instead of by the save code, so that a mistake made alike in saving and
  // loading cannot hide.
  ByteBuilder b;
  b.TopLevel().Record("QelEffectMetaballs", 1, "blob");
  b.I32(0).I32(0);  // owner and next
  // Sizes, capacities, the flag byte, resolutions, threshold and the two time values, in file
  // order.
  b.F32(10).F32(20).F32(30).I32(4).I32(5).I32(6).U8(1).I32(3).I32(2).I32(1).F32(0.5f).F32(1.5f).F32(2.5f);
  for (int k = 0; k < 8; ++k)
    b.I32(k).F32(100.0f + k).F32(200.0f + k).F32(300.0f + k).F32(400.0f + k).F32(500.0f + k).F32(600.0f + k);
  Stream s;
  ASSERT_TRUE(s.Load(0, b.size(), b.data()));
  auto* m = static_cast<EffectMetaballs*>(s.GetObjectAt(0)->CastTo(EffectMetaballs::TYPE));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->size[2], 30.0f);
  EXPECT_EQ(m->capacity[0], 4);
  EXPECT_EQ(m->showPoints, 1);
  EXPECT_EQ(m->resolution[0], 3);
  EXPECT_EQ(m->resolution[2], 1);
  EXPECT_EQ(m->threshold, 0.5f);
  EXPECT_EQ(m->timeShift, 1.5f);
  EXPECT_EQ(m->timeScale, 2.5f);
  // In each ball the hundreds tell the field and the units tell the ball: 303 is the fourth value
  // of ball 3, and 407 the fifth value of ball 7. The values are small whole numbers, which floats
  // hold exactly, so plain equality works.
  EXPECT_EQ(m->balls[5].enabled, 5);
  EXPECT_EQ(m->balls[5].radius, 105.0f);
  EXPECT_EQ(m->balls[3].spare[1], 303.0f);
  EXPECT_EQ(m->balls[7].centre[0], 407.0f);
  EXPECT_EQ(m->balls[7].centre[2], 607.0f);
  std::vector<uint8_t> again;
  ASSERT_TRUE(s.SaveToMemory(again));
  EXPECT_EQ(again, b.bytes);
}

TEST(EffectStreams, TheTextureTransformerSavesOnlyTheEffectPart) {
  SmartPointer<EffectTexTransformer> t(new EffectTexTransformer);
  t->order = 4;
  t->unit = 2;
  t->soloUnit = 1;
  t->rotate[2] = 90;
  t->scale[1] = 3;
  const std::vector<uint8_t> image = SaveAlone(t);
  // Only the length of this record is compared: an unnamed effect with empty owner and next links
  // and nothing after them.
  ByteBuilder b;
  b.TopLevel().Record("QelEffectTexTransformer", 1, "", 0, 0).I32(0).I32(0);
  ASSERT_EQ(image.size(), b.bytes.size());
  Stream s;
  ASSERT_TRUE(s.Load(0, static_cast<int>(image.size()), image.data()));
  auto* back = static_cast<EffectTexTransformer*>(s.GetObjectAt(0)->CastTo(EffectTexTransformer::TYPE));
  ASSERT_NE(back, nullptr);
  // The loaded object shows its constructor's values, not the ones set above: zeros, and a scale
  // of 1.
  EXPECT_EQ(back->order, 0);
  EXPECT_EQ(back->unit, 0);
  EXPECT_EQ(back->soloUnit, 0);
  EXPECT_EQ(back->rotate[2], 0.0f);
  EXPECT_EQ(back->scale[1], 1.0f);
  EXPECT_EQ(back->GetUnitCount(), 0);
}

TEST(EffectParams, MetaballIdsWithTheirTypes) {
  EffectMetaballs m;
  // From 10253 on, each ball takes seven ids, so a member's id is 10253 + 7 * ball + its place in
  // the ball. Ball 5 starts at 10253 + 35 = 10288, and the centre of ball 7 at 10302 + 4 = 10306.
  const struct {
    int32_t id;
    const void* field;
    ParamType type;
  } rows[] = {
      {10240, &m.size[0], ParamType::Float},       {10242, &m.size[2], ParamType::Float},
      {10243, &m.capacity[0], ParamType::Int32},   {10245, &m.capacity[2], ParamType::Int32},
      {10246, &m.showPoints, ParamType::Bool},     {10247, &m.resolution[0], ParamType::Int32},
      {10249, &m.resolution[2], ParamType::Int32}, {10250, &m.threshold, ParamType::Float},
      {10251, &m.timeShift, ParamType::Float},     {10252, &m.timeScale, ParamType::Float},
      {10253, &m.balls[0].enabled, ParamType::Int32}, {10254, &m.balls[0].radius, ParamType::Float},
      {10255, &m.balls[0].spare[0], ParamType::Float}, {10256, &m.balls[0].spare[1], ParamType::Float},
      {10257, &m.balls[0].centre[0], ParamType::Vector3}, {10258, &m.balls[0].centre[1], ParamType::Float},
      {10259, &m.balls[0].centre[2], ParamType::Float}, {10288, &m.balls[5].enabled, ParamType::Int32},
      {10289, &m.balls[5].radius, ParamType::Float}, {10306, &m.balls[7].centre[0], ParamType::Vector3},
      {10308, &m.balls[7].centre[2], ParamType::Float},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(m.GetParamType(row.id), row.type) << row.id;
    // Addresses are compared, not values, so each id must give the member itself and not a copy.
    EXPECT_EQ(m.GetParam(row.id, row.type), row.field) << row.id;
  }
  // The eighth ball ends at 10308, so this is the first id past the table.
  EXPECT_EQ(m.GetParam(10309), nullptr);
  // A vector writer fills the whole centre through x, and nothing past it through z.
  EXPECT_NE(m.GetParamAs<Vector3>(10306), nullptr);
  // Three floats written from the last coordinate would run past the ball, so only the first
  // coordinate's id accepts a vector.
  EXPECT_EQ(m.GetParamAs<Vector3>(10308), nullptr);
  EXPECT_EQ(m.GetParamAs<Vector3>(10307), nullptr);
}

TEST(EffectParams, SpikeAndTransformerIdsWithTheirTypes) {
  EffectSpikes s;
  // Each of the three groups takes four ids, starting at 10240, 10244 and 10248; the angle and the
  // smoothing flag follow.
  const struct {
    int32_t id;
    const void* field;
    ParamType type;
  } spikes[] = {
      {10240, &s.a.sizeX, ParamType::Float}, {10241, &s.a.sizeY, ParamType::Float}, {10242, &s.a.flipX, ParamType::Bool},
      {10243, &s.a.flipY, ParamType::Bool},  {10244, &s.b.sizeX, ParamType::Float}, {10247, &s.b.flipY, ParamType::Bool},
      {10248, &s.c.sizeX, ParamType::Float}, {10251, &s.c.flipY, ParamType::Bool},  {10252, &s.angle, ParamType::Float},
      {10253, &s.smoothNormals, ParamType::Bool},
  };
  for (const auto& row : spikes) EXPECT_EQ(s.GetParam(row.id, row.type), row.field) << row.id;
  EffectTexTransformer t;
  const struct {
    int32_t id;
    const void* field;
    ParamType type;
  } transformer[] = {
      {10240, &t.order, ParamType::Int32},      {10241, &t.unit, ParamType::Int32},        {10242, &t.soloUnit, ParamType::Int32},
      {10243, &t.translate[0], ParamType::Float}, {10245, &t.translate[2], ParamType::Float}, {10246, &t.rotate[0], ParamType::Float},
      {10248, &t.rotate[2], ParamType::Float},  {10249, &t.scale[0], ParamType::Float},    {10251, &t.scale[2], ParamType::Float},
  };
  for (const auto& row : transformer) EXPECT_EQ(t.GetParam(row.id, row.type), row.field) << row.id;
  // Three integers and three triples of floats use up the ids from 10240 to 10251.
  EXPECT_EQ(t.GetParam(10252), nullptr);
}

TEST(TextureUnits, ComeFromTheExtensionListAndTheReportedCount) {
  // The extension must match as a whole word, so a longer name that begins with it still gives one
  // unit. With the extension present the reported count is held between 1 and 8: 12 becomes 8,
  // while 0 and -3 become 1.
  const struct {
    const char* extensions;
    int reported, units;
  } rows[] = {
      {nullptr, 4, 1},
      {"", 4, 1},
      {"GL_EXT_texture GL_ARB_multitexture_plus", 4, 1},
      {"GL_EXT_texture GL_ARB_multitexture GL_ARB_imaging", 4, 4},
      {"GL_ARB_multitexture", 12, 8},
      {"GL_ARB_multitexture", 0, 1},
      {"GL_ARB_multitexture", -3, 1},
  };
  for (const auto& row : rows)
    EXPECT_EQ(EffectTexTransformer::TextureUnitCount(row.extensions, row.reported), row.units)
        << (row.extensions ? row.extensions : "(null)") << " " << row.reported;
}

}  // namespace
