/*
 * Drives composites with up to three float children through Update and checks what reaches the
 * target object. Each child targets the composite and writes one of its axis fields; the composite
 * then combines the fields into a quaternion or a vector for its own target. Setup runs from the
 * composite down: it gets its name and target first, then the children are named after it,
 * attached and published.
 */
#include <cmath>

#include "AnimationFixture.hpp"
#include "engine/animation/PerAxisOstiController.hpp"
#include "engine/core/Math.hpp"

namespace {

using namespace anim_test;

class PerAxis : public AnimationTest {
 protected:
  // A float child for `axis` of the composite, holding `value` (radians) from one key.
  SmartPointer<FloatOstiController> Child(PerAxisOstiController& composite, int axis, float value) {
    SmartPointer<FloatOstiController> c(new FloatOstiController);
    c->SetFlag(1);
    c->SetName(composite.GetAxisTrackName(axis));
    c->SetParamID(PerAxisOstiController::PARAM_FIRST + axis);
    c->SetTarget(&composite);
    RawKeyList* keys = c->CreateKeys();
    // The key sits at `axis` seconds, which gives the children different time ranges for the range
    // test. A single key holds its value at any time, so cases may update at 0 s or 5 s alike.
    keys->Add(static_cast<float>(axis), &value);
    c->UpdateTimeRange();
    composite.SetChild(axis, c);
    // Publishing needs a target name, found by walking from the child through the composite to the
    // object, so the composite must have its target by now.
    EXPECT_EQ(c->PublishParams(&record), 0);
    return c;
  }
  SmartPointer<EulerOstiController> Euler(uint8_t ordering, float x, float y, float z) {
    SmartPointer<EulerOstiController> e(new EulerOstiController);
    e->SetFlag(1);
    // Set before the children are made, because Child builds their names from it, such as "turn
    // X".
    e->SetName("turn");
    e->SetParamID(F_QUAT);
    e->SetTarget(target.object);
    *e->GetOrdering() = ordering;
    // The returned pointer is dropped, so from here on the composite's slot has to keep the child
    // alive.
    Child(*e, 0, x);
    Child(*e, 1, y);
    Child(*e, 2, z);
    return e;
  }
  Target target;
};

Quaternion FromMatrix(const Matrix3& m) {
  Quaternion q;
  q.FromRotationMatrix(m);
  return q;
}

Matrix3 About(int axis, float angle) {
  Matrix3 m;
  m.FromAxisAngle(Vector3(axis == 0, axis == 1, axis == 2), angle);
  return m;
}

// Signs count here: q and -q are the same rotation but would not pass as equal.
void ExpectNear(const Quaternion& a, const Quaternion& b) {
  EXPECT_NEAR(a.w, b.w, 1e-5f);
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(PerAxis, ChildrenWriteTheAnglesAndTheOrderingCombinesThem) {
  const float h = Math::HALF_PI;
  // The right-hand factor of a product turns first. Quarter turns about X and Z do not commute, so
  // orderings 0 and 4 must give different results from the same angles.
  const struct {
    uint8_t ordering;
    float x, y, z;
    Matrix3 expected;
  } cases[] = {
      {0, h, 0, 0, About(0, h)},
      {0, h, 0, h, About(2, h) * About(0, h)},
      {4, h, 0, h, About(0, h) * About(2, h)},  // Z first, then X, then Y
      {5, 0.3f, 0.2f, 0.1f, About(0, 0.3f) * About(1, 0.2f) * About(2, 0.1f)},
      {9, h, 0, h, About(2, h) * About(0, h)},  // no such ordering: evaluated as 0
  };
  for (const auto& t : cases) {
    auto e = Euler(t.ordering, t.x, t.y, t.z);
    e->Update(5.0f);
    ExpectNear(target.q, FromMatrix(t.expected));
    // Falling back to ordering 0 happens during evaluation; the stored byte 9 stays as it was.
    EXPECT_EQ(*e->GetOrdering(), t.ordering);
  }
  auto e = Euler(0, h, 0, 0);
  e->Update(0.0f);
  // Fixed numbers that do not pass through FromMatrix: a 90 degree turn has a half angle of 45
  // degrees, whose cosine and sine are both 0.7071068.
  EXPECT_NEAR(target.q.w, 0.7071068f, 1e-5f);
  EXPECT_NEAR(target.q.x, 0.7071068f, 1e-5f);
  EXPECT_NEAR(e->GetAxisValue(0), h, 1e-6f);
}

TEST_F(PerAxis, AnEmptySlotKeepsItsFieldAndAZeroFlagDoesNothing) {
  auto e = Euler(0, 0.0f, 0.0f, 0.0f);
  e->SetChild(1, nullptr);
  // With no child in the slot nothing overwrites this field, so a value set by hand survives the
  // update and turns the target about Y.
  e->SetAxisValue(1, Math::HALF_PI);
  e->Update(0.0f);
  ExpectNear(target.q, FromMatrix(About(1, Math::HALF_PI)));
  EXPECT_EQ(e->GetAxisType(1), 0);
  e->SetAxisType(1, 3);  // nothing to forward to
  EXPECT_EQ(e->GetAxisKeys(1), nullptr);
  EXPECT_NE(e->GetAxisKeys(0), nullptr);
  // Records go to a child only in the child's layout.
  RawKeyLayout linear, bezier;
  ASSERT_TRUE(RawKeyLayout::For(1, 0, 1, linear) && RawKeyLayout::For(1, 0, 3, bezier));
  EXPECT_FALSE(e->SetAxisKeys(1, std::make_unique<RawKeyList>(linear)));
  EXPECT_FALSE(e->SetAxisKeys(0, std::make_unique<RawKeyList>(bezier)));
  EXPECT_TRUE(e->SetAxisKeys(0, std::make_unique<RawKeyList>(linear)));
  // The accepted list replaces the old one outright, so the child's single key is gone.
  EXPECT_EQ(e->GetAxisKeys(0)->GetCount(), 0);

  auto off = Euler(0, 1.0f, 1.0f, 1.0f);
  off->SetFlag(0);
  target.q = Quaternion(1, 0, 0, 0);
  off->Update(0.0f);
  EXPECT_EQ(target.q, Quaternion(1, 0, 0, 0));
  EXPECT_EQ(off->GetAxisValue(0), 0.0f);  // the children did not run either
}

TEST_F(PerAxis, IndependentComponentsMakeAVectorAndTheRangeSpansTheChildren) {
  SmartPointer<IVector3OstiController> v(new IVector3OstiController);
  v->SetFlag(1);
  v->SetName("move");
  v->SetParamID(F_VEC3);
  v->SetTarget(target.object);
  Child(*v, 0, 1.0f);
  Child(*v, 2, 3.0f);
  v->SetAxisValue(1, 2.0f);
  v->Update(0.0f);
  EXPECT_EQ(target.v3, Vector3(1, 2, 3));
  v->UpdateTimeRange();
  // Children 0 and 2 have their keys at 0 s and 2 s; the empty slot 1 adds nothing to the range.
  EXPECT_FLOAT_EQ(v->GetMinTime(), 0.0f);
  EXPECT_FLOAT_EQ(v->GetMaxTime(), 2.0f);
  SmartPointer<IVector3OstiController> empty(new IVector3OstiController);
  empty->UpdateTimeRange();
  // Without children the minimum ends up above the maximum. FLT_MIN is the smallest positive
  // normal float, not a negative number.
  EXPECT_EQ(empty->GetMinTime(), Math::MAX_REAL);
  EXPECT_EQ(empty->GetMaxTime(), FLT_MIN);
  EXPECT_EQ(empty->GetAxisType(0), 0);
  EXPECT_EQ(v->BuildParam(), 1);
  EXPECT_EQ(v->PublishParams(&record), 0);
}

TEST_F(PerAxis, AxisTrackNames) {
  SmartPointer<EulerOstiController> e(new EulerOstiController);
  EXPECT_STREQ(e->GetAxisTrackName(1), " Y");
  e->SetName("turn");
  EXPECT_STREQ(e->GetAxisTrackName(0), "turn X");
  EXPECT_STREQ(e->GetAxisTrackName(1), "turn Y");
  EXPECT_STREQ(e->GetAxisTrackName(2), "turn Z");
  EXPECT_STREQ(e->GetAxisTrackName(3), "");
  // Counts the slots, not the attached children: none has been set here.
  EXPECT_EQ(e->GetChildCount(), 3);
  // The own fields are typed floats.
  EXPECT_NE(e->GetParamAs<float>(992), nullptr);
  EXPECT_EQ(e->GetParam(993, ParamType::Vector3), nullptr);
}

}  // namespace
