/*
 * Exercises the behaviour shared by all objects: type records, IDs, names, size counts, registered
 * parameters, reference counts and the chain of controllers. The controller tests follow ownership
 * from both sides: a target holds a reference to each controller in its chain, and a controller
 * points back at its target without keeping it alive. Destruction is observed through
 * g_liveSamples, a global counter, so tests compare it with a value read beforehand and not with
 * zero.
 */
#include <gtest/gtest.h>

#include "SampleClasses.hpp"
#include "engine/core/ColorRGB.hpp"
#include "engine/core/Controller.hpp"
#include "engine/core/Quaternion.hpp"
#include "engine/core/Vector3.hpp"

namespace {

TEST(Object, TypeTestsWalkTheRecordChain) {
  SampleOstiController osti;
  EXPECT_TRUE(osti.IsExactType(SampleOstiController::TYPE));
  EXPECT_FALSE(osti.IsExactType(Controller::TYPE));
  // A cast to a base record yields the same address. SampleNode is not in the chain, so the cast
  // after the loop gives null.
  for (const TypeRecord* base : {&OstiController::TYPE, &Controller::TYPE, &Object::TYPE})
    EXPECT_EQ(osti.CastTo(*base), &osti) << base->GetName();
  EXPECT_EQ(osti.CastTo(SampleNode::TYPE), nullptr);
  EXPECT_STREQ(Object::TYPE.GetName(), "QelObject");
  EXPECT_EQ(Object::TYPE.GetBase(), nullptr);
  EXPECT_STREQ(SampleOstiController::TYPE.GetName(), "QelSampleOstiController");
}

TEST(Object, NewObjectsTakeDistinctNonZeroIDs) {
  Object a, b;
  EXPECT_NE(a.GetID(), 0);
  EXPECT_NE(b.GetID(), 0);
  EXPECT_NE(a.GetID(), b.GetID());
}

TEST(Object, NamesCompareExactly) {
  Object o;
  EXPECT_EQ(o.GetObjectByName("box"), nullptr);  // unnamed
  o.SetName("Box");
  EXPECT_EQ(o.GetObjectByName(nullptr), nullptr);
  EXPECT_EQ(o.GetObjectByName("box"), nullptr);
  EXPECT_EQ(o.GetObjectByName("Box"), &o);
  std::vector<Object*> found;
  // Matches are appended to the vector, so the second call would keep the first result and add to
  // it. It adds nothing because "Bo" is a mere prefix.
  o.GetAllObjectsByName("Box", found);
  o.GetAllObjectsByName("Bo", found);
  EXPECT_EQ(found, std::vector<Object*>{&o});
  o.SetName(nullptr);
  EXPECT_EQ(o.GetName(), nullptr);
}

TEST(Object, DiskUsedCountsRecordAndName) {
  Object o;
  EXPECT_EQ(o.GetDiskUsed(), 21 + 9);
  // The three letters add 3 to the disk size but 4 to the memory size, one more than the letters
  // themselves.
  o.SetName("abc");
  EXPECT_EQ(o.GetDiskUsed(), 21 + 9 + 3);
  EXPECT_EQ(o.GetMemoryUsed(), static_cast<int>(sizeof(Object)) + 4);
}

TEST(Object, ParamMapKeepsFirstPointer) {
  Object o;
  float a = 0, b = 0;
  EXPECT_TRUE(o.AddParam(1025, &a));
  // A taken ID is refused and the first pointer stays. RemoveParam returns how many entries it
  // removed, so a second call gives 0.
  EXPECT_FALSE(o.AddParam(1025, &b));
  EXPECT_EQ(o.GetParam(1025), &a);
  EXPECT_EQ(o.GetParam(7), nullptr);
  EXPECT_EQ(o.RemoveParam(1025), 1);
  EXPECT_EQ(o.RemoveParam(1025), 0);
  EXPECT_EQ(o.GetParam(1025), nullptr);
}

TEST(Object, TypedParamAnswersOnlyTheRegisteredType) {
  struct Fields {
    bool flag = false;
    float value = 0;
    int32_t count = 0;
    Vector3 vector;
    ColorRGB color;
    Quaternion rotation;
  } f;
  Object o;
  // The type is taken from the pointer passed in. The cast to void* at ID 7 hides it, so that
  // entry is Untyped although ID 2 names the same field.
  ASSERT_TRUE(o.AddParam(1, &f.flag));
  ASSERT_TRUE(o.AddParam(2, &f.value));
  ASSERT_TRUE(o.AddParam(3, &f.count));
  ASSERT_TRUE(o.AddParam(4, &f.vector));
  ASSERT_TRUE(o.AddParam(5, &f.color));
  ASSERT_TRUE(o.AddParam(6, &f.rotation));
  ASSERT_TRUE(o.AddParam(7, static_cast<void*>(&f.value)));  // untyped
  const struct {
    int32_t id;
    ParamType type;
    void* field;
    int size;
  } rows[] = {{1, ParamType::Bool, &f.flag, 1},         {2, ParamType::Float, &f.value, 4},
              {3, ParamType::Int32, &f.count, 4},        {4, ParamType::Vector3, &f.vector, 12},
              {5, ParamType::ColorRGB, &f.color, 12},    {6, ParamType::Quaternion, &f.rotation, 16},
              {7, ParamType::Untyped, &f.value, 0}};
  const ParamType all[] = {ParamType::Bool,    ParamType::Int32,    ParamType::Float,
                           ParamType::Vector3, ParamType::ColorRGB, ParamType::Quaternion};
  // Each of the seven entries is asked for as each of the six types, and the pointer comes back
  // for its own type alone. Equal size is not enough: Int32 and Float both take 4 bytes, Vector3
  // and ColorRGB both 12. ID 7 answers null to all six.
  for (const auto& row : rows) {
    EXPECT_EQ(o.GetParam(row.id), row.field) << row.id;  // the untyped call answers every field
    EXPECT_EQ(o.GetParamType(row.id), row.type) << row.id;
    EXPECT_EQ(Object::GetParamSize(row.type), row.size) << row.id;
    for (ParamType asked : all)
      EXPECT_EQ(o.GetParam(row.id, asked), asked == row.type ? row.field : nullptr)
          << row.id << " asked as " << static_cast<int>(asked);
  }
  // A four-byte writer cannot get the one-byte flag, nor a sixteen-byte one the vector.
  EXPECT_EQ(o.GetParamAs<float>(1), nullptr);
  EXPECT_EQ(o.GetParamAs<Quaternion>(4), nullptr);
  EXPECT_EQ(o.GetParamAs<Vector3>(4), &f.vector);
  EXPECT_EQ(o.GetParamAs<float>(99), nullptr);
  // An unknown ID also reports Untyped, so the type alone does not tell whether an ID is
  // registered.
  EXPECT_EQ(o.GetParamType(99), ParamType::Untyped);
}

TEST(Object, ReleasingAVeryLongChainDoesNotRecurse) {
  // Deep enough to overflow the stack if every release destroyed the next one inside it.
  int live = g_liveSamples;
  constexpr int LENGTH = 300000;
  {
    SmartPointer<Controller> head(new SampleController);
    // A plain pointer, so it adds no reference: head holds the first controller and each
    // controller holds the next. Leaving the block drops the single reference that keeps the chain
    // alive.
    Controller* tail = head;
    for (int i = 1; i < LENGTH; ++i) {
      auto* next = new SampleController;
      tail->SetNext(next);
      tail = next;
    }
    EXPECT_EQ(g_liveSamples, live + LENGTH);
  }
  EXPECT_EQ(g_liveSamples, live);
}

TEST(SmartPointer, CountsReferencesAndDestroysAtZero) {
  int before = g_liveSamples;
  {
    SmartPointer<SampleNode> p(new SampleNode);
    EXPECT_EQ(p->GetReferences(), 1);
    // The new reference must be taken before the old one is released. In the other order the count
    // would pass through 0 and destroy the node.
    p = p.Get();  // self-assignment
    EXPECT_EQ(p->GetReferences(), 1);
    // A pointer to the base type shares the count kept in the object, so q and p together make 2.
    SmartPointer<Object> q(p);
    EXPECT_EQ(p->GetReferences(), 2);
    q = nullptr;
    EXPECT_EQ(p->GetReferences(), 1);
    SmartPointer<SampleNode> r;
    r = p;
    r = r;
    EXPECT_EQ(p->GetReferences(), 2);
  }
  EXPECT_EQ(g_liveSamples, before);
}

// Lists the controllers in chain order without taking references, so the result holds only as long
// as the controllers live.
std::vector<Controller*> Chain(const Object& o) {
  std::vector<Controller*> chain;
  for (Controller* c = o.GetFirstController(); c; c = c->GetNext()) chain.push_back(c);
  return chain;
}

TEST(Object, AttachKeepsOrderAndRefusesDrivenControllers) {
  SampleNode a, b;
  SmartPointer<Controller> c1(new SampleController), c2(new SampleController);
  EXPECT_FALSE(a.AttachController(nullptr));
  EXPECT_TRUE(a.AttachController(c1));
  EXPECT_TRUE(a.AttachController(c2));
  // c1 already has a target. A controller has one next link and one target, so it cannot stand in
  // two chains; the refusal leaves both chains as they were.
  EXPECT_FALSE(b.AttachController(c1));
  EXPECT_EQ(Chain(a), (std::vector<Controller*>{c1, c2}));
  EXPECT_EQ(Chain(b), std::vector<Controller*>{});
  EXPECT_EQ(c1->GetTarget(), &a);
}

TEST(Object, DetachFromEveryPositionKeepsTheRest) {
  // The first, middle and last positions relink the chain differently, so each is tried on a fresh
  // node.
  for (int position = 0; position < 3; ++position) {
    SampleNode a;
    SmartPointer<Controller> c[3] = {new SampleController, new SampleController, new SampleController};
    for (auto& ci : c) ASSERT_TRUE(a.AttachController(ci));
    EXPECT_TRUE(a.DetachController(c[position]));
    EXPECT_FALSE(a.DetachController(c[position]));
    std::vector<Controller*> rest;
    for (int i = 0; i < 3; ++i)
      if (i != position) rest.push_back(c[i]);
    EXPECT_EQ(Chain(a), rest) << "position " << position;
    EXPECT_EQ(c[position]->GetTarget(), nullptr);
    // A link left behind would still lead into the old chain. The count of 1 below is the
    // reference of the array c, so the chain has given up its own.
    EXPECT_EQ(c[position]->GetNext(), nullptr);
    EXPECT_EQ(c[position]->GetReferences(), 1);
  }
}

TEST(Object, DetachDestroysAControllerHeldByNothingElse) {
  SampleNode a;
  Object other;
  // After the attach, the reference held by a is the one that keeps c alive. The failed detach
  // from other must not release it; the successful one destroys c, which must not be used
  // afterwards.
  auto* c = new SampleController;
  ASSERT_TRUE(a.AttachController(c));
  EXPECT_FALSE(other.DetachController(c));
  int before = g_liveSamples;
  EXPECT_TRUE(a.DetachController(c));
  EXPECT_EQ(g_liveSamples, before - 1);
  EXPECT_EQ(a.GetFirstController(), nullptr);
}

TEST(Object, ControllersThatOutliveTheirTargetLoseIt) {
  SmartPointer<Controller> kept(new SampleController);
  {
    SampleNode a;
    a.AttachController(kept);
    EXPECT_TRUE(a.HoldsController(kept));
  }
  // The node is gone but the controller lives on through kept, so the back pointer must have been
  // cleared or it would dangle.
  EXPECT_EQ(kept->GetTarget(), nullptr);
}

TEST(Object, FindOstiControllerMatchesTypeAndParam) {
  SampleNode a;
  auto* plain = new SampleController;
  auto* p5 = new SampleOstiController;
  auto* p7 = new SampleOstiController;
  p5->SetParamID(5);
  p7->SetParamID(7);
  // The three controllers belong to a from here on. Finding p7 means passing one of another type
  // and one of the right type with another parameter.
  a.AttachController(plain);
  a.AttachController(p5);
  a.AttachController(p7);
  EXPECT_EQ(a.FindOstiController(7), p7);
  EXPECT_EQ(a.FindOstiController(5), p5);
  EXPECT_EQ(a.FindOstiController(0), nullptr);
}

}  // namespace
