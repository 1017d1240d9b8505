/*
 * Checks seeded TCB curve construction, sampling and morph selection, and the parameter ids
 * through which two effects expose the curve fields. The construction tests set fields on a
 * TCBCurveSet, call Refresh, then read back keys, samples and the build count. Expected keys come
 * from a local generator that has to be drawn from in the same order as the set draws, so one
 * extra or missing draw shifts the comparisons after it. The effect test compares addresses rather
 * than values, which ties an id to one particular member.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/effects/EffectTCBCurveField.hpp"
#include "engine/effects/EffectTCBCurveMorph.hpp"
#include "engine/effects/TCBCurveSet.hpp"

namespace {

// The effects' 15-bit generator, written out here so that the curves are checked against
// the sequence itself and not against the code under test.
class Generator {
 public:
  // The state is unsigned, so the multiply and add in Next wrap modulo 2^32 by definition; a
  // signed state would overflow with undefined behaviour.
  explicit Generator(uint32_t seed) : m_state(seed) {}
  int Next() {
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7fff);
  }
  // Maps a draw of 0 to -s/2 and 32767 to s/2, so s = 100 spans -50 to 50. A size of 0 gives 0 but
  // still consumes a draw, which keeps later points in step.
  float Coordinate(float s) { return static_cast<float>(Next()) / 32767.0f * s - s / 2; }
  // z, then y, then x.
  Vector3 Point(float sx, float sy, float sz) {
    // Each coordinate is assigned in its own statement because a draw advances the state. Passing
    // three calls as constructor arguments would leave their order to the compiler.
    Vector3 p;
    p.z = Coordinate(sz);
    p.y = Coordinate(sy);
    p.x = Coordinate(sx);
    return p;
  }

 private:
  uint32_t m_state;
};

// The three non-fatal checks let one failure report every axis that is off, along with the curve
// and point it belongs to.
void ExpectNear(const Vector3& got, const Vector3& want, float tolerance, const char* what, int i, int j) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what << " curve " << i << " point " << j;
  EXPECT_NEAR(got.y, want.y, tolerance) << what << " curve " << i << " point " << j;
  EXPECT_NEAR(got.z, want.z, tolerance) << what << " curve " << i << " point " << j;
}

TEST(TCBCurveSet, BoxAndConeKeysComeFromTheSeededGeneratorAndTheSamplesMeetThem) {
  for (int32_t layout : {TCBCurveSet::BOX, TCBCurveSet::CONE}) {
    TCBCurveSet set;
    set.layout = layout;
    set.curves = 4;
    set.segments = 8;
    // Nine samples over eight segments put one sample on each of the nine keys, so sample j can be
    // compared directly with key j.
    set.samples = 9;
    set.seed = 1234;
    set.size[0] = 100;
    set.size[1] = 50;
    set.size[2] = 20;
    set.Refresh(nullptr, 0);
    // This must be fatal, since the loop below dereferences the curves by index.
    ASSERT_EQ(set.GetCurveCount(), 4);
    // One generator runs through all four curves without reseeding, so curve 1 continues where the
    // 27 draws of curve 0 ended.
    Generator g(1234);
    for (int i = 0; i < 4; ++i) {
      const Vector3* keys = set.GetCurve(i)->GetPoints();
      for (int j = 0; j <= 8; ++j) {
        // The cone scales its box by j/8: at j = 4, x lies within -25 to 25, and at j = 0 the size
        // is zero, so the key sits exactly at the origin although it still uses three draws.
        const float t = layout == TCBCurveSet::CONE ? j * 0.125f : 1.0f;
        const Vector3 want = g.Point(t * 100, t * 50, t * 20);
        ExpectNear(keys[j], want, 1e-4f, "key", i, j);
        ExpectNear(set.GetSamples(i)[j], want, 1e-3f, "sample", i, j);
      }
      if (layout == TCBCurveSet::CONE) {
        EXPECT_EQ(keys[0], Vector3(0, 0, 0));
      }
    }
  }
}

TEST(TCBCurveSet, BundleAndChainJoinTheMeshVertices) {
  const Vector3 vertices[4] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {4, 4, 4}};
  TCBCurveSet bundle;
  bundle.layout = TCBCurveSet::BUNDLE;
  bundle.Refresh(vertices, 4);
  ASSERT_EQ(bundle.GetCurveCount(), 10);
  // The bundle keeps its default seed and size, so this test also pins those defaults at 0 and 100
  // per axis. The end keys take no draws, which makes 21 draws per curve.
  Generator g(0);
  for (int i = 0; i < 10; ++i) {
    const Vector3* keys = bundle.GetCurve(i)->GetPoints();
    EXPECT_EQ(keys[0], vertices[2]) << i;  // 10 mod 4 for every curve
    EXPECT_EQ(keys[8], vertices[3]) << i;
    // Only the inner keys draw from the generator.
    for (int j = 1; j < 8; ++j) ExpectNear(keys[j], g.Point(100, 100, 100), 1e-4f, "inner key", i, j);
  }

  TCBCurveSet chain;
  chain.layout = TCBCurveSet::CHAIN;
  chain.Refresh(vertices, 4);
  ASSERT_EQ(chain.GetCurveCount(), 10);
  // Curve i runs from vertex i mod 4 to vertex (i + 1) mod 4. Curve 3 therefore closes the loop
  // from 3 back to 0, and curve 4 repeats curve 0.
  const struct {
    int curve, from, to;
  } joins[] = {{0, 0, 1}, {4, 0, 1}, {8, 0, 1}, {1, 1, 2}, {3, 3, 0}, {7, 3, 0}};
  for (const auto& j : joins) {
    EXPECT_EQ(chain.GetCurve(j.curve)->GetPoints()[0], vertices[j.from]) << j.curve;
    EXPECT_EQ(chain.GetCurve(j.curve)->GetPoints()[8], vertices[j.to]) << j.curve;
  }
}

TEST(TCBCurveSet, FieldsThatBuildNothing) {
  const Vector3 vertex(1, 2, 3);
  // The vertex count is 1 except in the two rows that test for missing vertices, so a lack of
  // vertices can't be what empties the others. In the last row even segments + 1 would overflow a
  // 32-bit int, so limits have to be checked without such arithmetic.
  const struct {
    const char* what;
    int32_t layout, curves, segments, samples;
    int vertexCount;
  } rows[] = {
      {"two segments", 0, 10, 2, 50, 1},
      {"no curves", 0, 0, 8, 50, 1},
      {"negative curves", 1, -5, 8, 50, 1},
      {"one sample", 0, 10, 8, 1, 1},
      {"no samples", 0, 10, 8, 0, 1},
      {"negative samples", 0, 10, 8, -7, 1},
      {"unknown layout", 4, 10, 8, 50, 1},
      {"negative layout", -1, 10, 8, 50, 1},
      {"bundle without vertices", 2, 10, 8, 50, 0},
      {"chain without vertices", 3, 10, 8, 50, 0},
      {"keys beyond the budget", 0, 1 << 18, 8, 2, 1},
      {"samples beyond the budget", 0, 1 << 12, 8, 1 << 10, 1},
      {"both huge", 0, 2147483647, 2147483647, 2147483647, 1},
  };
  for (const auto& row : rows) {
    TCBCurveSet set;
    set.layout = row.layout;
    set.curves = row.curves;
    set.segments = row.segments;
    set.samples = row.samples;
    set.Refresh(&vertex, row.vertexCount);
    EXPECT_EQ(set.GetCurveCount(), 0) << row.what;
  }
}

TEST(TCBCurveSet, RebuildsOnlyForConstructionFieldsAndResamplesForTheRange) {
  TCBCurveSet set;
  set.layout = TCBCurveSet::CONE;
  set.Refresh(nullptr, 0);
  ASSERT_EQ(set.GetBuildCount(), 1);
  // The key and the sample are copied by value so that they can be compared with the results of
  // later rebuilds.
  const Vector3 key3 = set.GetCurve(3)->GetPoints()[3];
  const Vector3 last = set.GetSamples(3)[49];

  set.end = 0.5f;
  set.Refresh(nullptr, 0);
  EXPECT_EQ(set.GetBuildCount(), 1) << "a new range only resamples";
  EXPECT_EQ(set.GetCurve(3)->GetPoints()[3], key3);
  for (int k : {0, 17, 49}) {
    // With 50 samples, sample k lies at k/49 of the range. Halving the end puts sample 49 at 0.5
    // and sample 17 at about 0.173.
    const Vector3 want = set.GetCurve(3)->GetPosition(0.5f * static_cast<float>(k) / 49.0f);
    ExpectNear(set.GetSamples(3)[k], want, 1e-5f, "half range", 3, k);
  }

  // The same seed gives the same curves again; a NaN field does not rebuild every time.
  set.end = 1.0f;
  // The NaN causes build 2 and the return to 0 causes build 3, which has to reproduce the first
  // key and sample exactly.
  set.tension = std::numeric_limits<float>::quiet_NaN();
  set.Refresh(nullptr, 0);
  set.tension = 0;
  set.Refresh(nullptr, 0);
  EXPECT_EQ(set.GetBuildCount(), 3);
  EXPECT_EQ(set.GetCurve(3)->GetPoints()[3], key3);
  EXPECT_EQ(set.GetSamples(3)[49], last);
  set.tension = std::numeric_limits<float>::quiet_NaN();
  // NaN never compares equal to itself, so a plain field comparison would see a change on each
  // call. Only the first of these three calls may build, giving 4.
  for (int i = 0; i < 3; ++i) set.Refresh(nullptr, 0);
  EXPECT_EQ(set.GetBuildCount(), 4);
}

TEST(TCBCurveSet, MorphPicksTwoNeighbouringCurvesInsideTheSet) {
  const float inf = std::numeric_limits<float>::infinity();
  // The value wraps modulo the 10 curves, also below zero: -21.75 + 30 = 8.25 gives curves 8 and 9
  // with weight 0.25. At 9.5 the neighbour of the last curve is curve 0. NaN and the infinities
  // fall back to curve 0 with weight 0.
  const struct {
    float morph;
    int index, next;
    float weight;
  } rows[] = {
      {0.0f, 0, 1, 0.0f},  {2.25f, 2, 3, 0.25f}, {9.5f, 9, 0, 0.5f},  {12.5f, 2, 3, 0.5f},
      {-0.5f, 9, 0, 0.5f}, {-10.0f, 0, 1, 0.0f}, {-21.75f, 8, 9, 0.25f}, {1e30f, 0, 1, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0, 1, 0.0f}, {inf, 0, 1, 0.0f}, {-inf, 0, 1, 0.0f},
  };
  for (const auto& row : rows) {
    // None of the rows expects -1, so an output left unwritten fails the checks.
    int index = -1, next = -1;
    float weight = -1;
    ASSERT_TRUE(TCBCurveSet::PickMorph(row.morph, 10, index, next, weight));
    EXPECT_EQ(index, row.index) << row.morph;
    EXPECT_EQ(next, row.next) << row.morph;
    EXPECT_FLOAT_EQ(weight, row.weight) << row.morph;
  }
  int index = 0, next = 0;
  float weight = 0;
  // A single curve is its own neighbour, while a count of zero leaves nothing to pick and returns
  // false.
  EXPECT_TRUE(TCBCurveSet::PickMorph(3.5f, 1, index, next, weight));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(next, 0);
  EXPECT_FALSE(TCBCurveSet::PickMorph(3.5f, 0, index, next, weight));
}

TEST(TCBCurveEffects, AreSiblingsThatShareTheirFields) {
  EffectTCBCurveField field;
  EffectTCBCurveMorph morph;
  EXPECT_EQ(field.GetEffectType(), 7);
  EXPECT_EQ(morph.GetEffectType(), 8);
  EXPECT_EQ(EffectTCBCurveMorph::TYPE.GetBase(), &EffectState::TYPE);
  EXPECT_FALSE(morph.IsDerivedFrom(EffectTCBCurveField::TYPE));
  // Pointers to members let one table check both effects: each id must return the address of that
  // field inside the effect's own curve set.
  const struct {
    int32_t id;
    int32_t TCBCurveSet::*member;
  } ints[] = {{10240, &TCBCurveSet::layout}, {10241, &TCBCurveSet::curves}, {10242, &TCBCurveSet::segments},
              {10249, &TCBCurveSet::seed},   {10250, &TCBCurveSet::samples}};
  for (const auto& f : ints) {
    EXPECT_EQ(field.GetParamAs<int32_t>(f.id), &(field.GetCurves().*f.member)) << f.id;
    EXPECT_EQ(morph.GetParamAs<int32_t>(f.id), &(morph.GetCurves().*f.member)) << f.id;
  }
  const struct {
    int32_t id;
    float TCBCurveSet::*member;
  } floats[] = {{10246, &TCBCurveSet::tension}, {10247, &TCBCurveSet::continuity}, {10248, &TCBCurveSet::bias},
                {10251, &TCBCurveSet::start},   {10252, &TCBCurveSet::end},        {10253, &TCBCurveSet::lineWidth}};
  for (const auto& f : floats) {
    EXPECT_EQ(field.GetParamAs<float>(f.id), &(field.GetCurves().*f.member)) << f.id;
    EXPECT_EQ(morph.GetParamAs<float>(f.id), &(morph.GetCurves().*f.member)) << f.id;
  }
  EXPECT_EQ(field.GetParamAs<float>(10243), &field.GetCurves().size[0]);
  EXPECT_EQ(field.GetParamAs<float>(10245), &field.GetCurves().size[2]);
  // The morph value lives in the effect itself, outside the shared curve set, so the field effect
  // returns null for its id.
  EXPECT_EQ(morph.GetParamAs<float>(10254), &morph.morph);
  EXPECT_EQ(field.GetParam(10254), nullptr);
  EXPECT_EQ(field.GetParamAs<float>(10240), nullptr) << "an integer field takes no float";
}

}  // namespace
