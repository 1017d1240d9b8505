/*
 * Tests how render states are collected while walking the scene tree. Each state type has its own
 * row with a depth: entry 0 holds the default state, pushes go above it, and the entry at the
 * current depth is the one in force. Nodes push their own states, visit their children and pop
 * again, and leaves copy what is in force at that moment. The last test covers the list of states
 * attached to one object, which holds at most one state per type.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SceneSamples.hpp"
#include "engine/scene/Node.hpp"

namespace {

// InitStateStack has to run before any push, since it puts the default states into entry 0 of the
// rows.
std::unique_ptr<RenderStateStack> FreshStack() {
  auto stack = std::make_unique<RenderStateStack>();
  InitStateStack(*stack);
  return stack;
}

TEST(RenderStateStack, PushAndPopKeepTheRowsWithinTheirEntries) {
  auto stack = FreshStack();
  for (int type = 0; type < RenderState::TYPE_COUNT; ++type) {
    EXPECT_EQ(stack->depths[type], 0);
    EXPECT_EQ(stack->rows[type][0], RenderState::GetDefaultState(type));
  }
  SmartPointer<TestState> alpha(new TestState(RenderState::ALPHA));
  int stored = 0;
  for (int i = 0; i < 128; ++i) stored += PushState(*stack, alpha) ? 1 : 0;
  // Entry 0 belongs to the default state, so pushes fill entries 1 to 127 and the 128th is
  // refused.
  EXPECT_EQ(stored, 127);
  EXPECT_EQ(stack->depths[RenderState::ALPHA], 127);
  EXPECT_EQ(stack->rows[RenderState::ALPHA][127], alpha.Get());
  // Three more pops than stored pushes: the extra ones must stop at depth 0 and leave the default
  // in place.
  for (int i = 0; i < 130; ++i) PopState(*stack, alpha);
  EXPECT_EQ(stack->depths[RenderState::ALPHA], 0);
  // Popping also clears the entry, so no pointer to a popped state stays behind in the row.
  EXPECT_EQ(stack->rows[RenderState::ALPHA][1], nullptr);
  // A state of no known type is neither pushed nor popped.
  SmartPointer<TestState> odd(new TestState(14));
  EXPECT_FALSE(PushState(*stack, odd));
  PopState(*stack, odd);
}

TEST(RenderStateStack, SelectFromStackTakesTheEntryAtTheDepth) {
  auto stack = FreshStack();
  SmartPointer<TestState> s[3] = {new TestState(RenderState::FOG), new TestState(RenderState::FOG),
                                  new TestState(RenderState::FOG)};
  for (auto& state : s) PushState(*stack, state);
  // With the default in entry 0, s[0] to s[2] occupy entries 1 to 3, so depth 3 names s[2].
  EXPECT_EQ(s[0]->SelectFromStack(3, stack->rows[RenderState::FOG]), s[2].Get());
  SmartPointer<RenderState> effective[RenderState::TYPE_COUNT];
  CopyEffectiveStates(*stack, effective);
  EXPECT_EQ(effective[RenderState::FOG].Get(), s[2].Get());
  EXPECT_EQ(effective[RenderState::ALPHA].Get(), RenderState::GetDefaultState(RenderState::ALPHA));
  // Copying the same states again changes no count.
  int before = s[2]->GetReferences();
  CopyEffectiveStates(*stack, effective);
  // Each assignment replaces the reference held before, so repeated updates do not pile up
  // references.
  EXPECT_EQ(s[2]->GetReferences(), before);
}

// root [cull] -> inner [z-buffer, alpha] -> near [alpha] ; root -> sibling
TEST(RenderStateStack, TheNearestStateOfEachTypeIsInForce) {
  SmartPointer<Node> root(new Node(2, 1));
  SmartPointer<Node> inner(new Node(1, 1));
  SmartPointer<TestLeaf> nearLeaf(new TestLeaf), sibling(new TestLeaf), plain(new TestLeaf);
  SmartPointer<TestState> cull(new TestState(RenderState::CULL)), zbuffer(new TestState(RenderState::ZBUFFER)),
      farAlpha(new TestState(RenderState::ALPHA)), nearAlpha(new TestState(RenderState::ALPHA));
  root->PutRenderState(cull);
  inner->PutRenderState(zbuffer);
  inner->PutRenderState(farAlpha);
  nearLeaf->PutRenderState(nearAlpha);
  root->AddChild(inner);
  root->AddChild(sibling);
  inner->AddChild(nearLeaf);
  inner->AddChild(plain);

  // Null means that the caller has no stack to hand on, so the update starts from one of its own.
  root->UpdateRenderStates(nullptr);
  struct Case {
    TestLeaf* leaf;
    RenderState* cull;
    RenderState* zbuffer;
    RenderState* alpha;
  } cases[] = {
      {nearLeaf, cull, zbuffer, nearAlpha},
      {plain, cull, zbuffer, farAlpha},
      {sibling, cull, RenderState::GetDefaultState(RenderState::ZBUFFER),
       RenderState::GetDefaultState(RenderState::ALPHA)},
  };
  for (const Case& c : cases) {
    // One update resolves each leaf once; this must be read before the second update below, which
    // visits plain again.
    EXPECT_EQ(c.leaf->resolved, 1);
    EXPECT_EQ(c.leaf->effective[RenderState::CULL].Get(), c.cull);
    EXPECT_EQ(c.leaf->effective[RenderState::ZBUFFER].Get(), c.zbuffer);
    EXPECT_EQ(c.leaf->effective[RenderState::ALPHA].Get(), c.alpha);
    EXPECT_EQ(c.leaf->effective[RenderState::FOG].Get(), RenderState::GetDefaultState(RenderState::FOG));
  }

  // Starting below the root pushes the ancestors' states first.
  plain->UpdateRenderStates(nullptr);
  // The cull state sits on root, two levels above plain, so the whole chain of ancestors has been
  // pushed, not just the parent.
  EXPECT_EQ(plain->effective[RenderState::CULL].Get(), cull.Get());
  EXPECT_EQ(plain->effective[RenderState::ALPHA].Get(), farAlpha.Get());
}

TEST(RenderStateStack, APushDroppedOnAFullRowPopsNothingOfTheAncestors) {
  auto stack = FreshStack();
  SmartPointer<TestState> outer(new TestState(RenderState::SHADE));
  for (int i = 0; i < 127; ++i) PushState(*stack, outer);
  SmartPointer<TestLeaf> leaf(new TestLeaf);
  SmartPointer<TestState> own(new TestState(RenderState::SHADE));
  leaf->PutRenderState(own);
  // The row is already full, so the leaf's own push is refused. Popping regardless would remove an
  // outer entry and leave depth 126, so a pop may follow only a push that was stored.
  leaf->UpdateRenderStates(stack.get());
  EXPECT_EQ(leaf->effective[RenderState::SHADE].Get(), outer.Get());
  EXPECT_EQ(stack->depths[RenderState::SHADE], 127);
  EXPECT_EQ(stack->rows[RenderState::SHADE][127], outer.Get());
}

TEST(RenderStateList, PutTakeAndFind) {
  SmartPointer<TestLeaf> leaf(new TestLeaf);
  SmartPointer<TestState> a(new TestState(RenderState::ALPHA)), b(new TestState(RenderState::ALPHA)),
      fog(new TestState(RenderState::FOG));
  EXPECT_EQ(leaf->PutRenderState(a).Get(), nullptr);
  EXPECT_EQ(leaf->PutRenderState(fog).Get(), nullptr);
  EXPECT_EQ(leaf->GetRenderStates().front().Get(), fog.Get());  // a new type goes first
  // A state of a type already present takes the old one's place and hands it back, so the count
  // stays at 2.
  EXPECT_EQ(leaf->PutRenderState(b).Get(), a.Get());
  EXPECT_EQ(leaf->GetRenderStateCount(), 2);
  EXPECT_EQ(leaf->FindRenderState(RenderState::ALPHA).Get(), b.Get());
  EXPECT_EQ(leaf->FindRenderState(RenderState::LIGHT).Get(), nullptr);
  EXPECT_EQ(leaf->TakeRenderStateOfType(RenderState::FOG).Get(), fog.Get());
  EXPECT_EQ(leaf->TakeRenderStateOfType(RenderState::FOG).Get(), nullptr);
  EXPECT_EQ(leaf->GetRenderStateCount(), 1);
  leaf->ClearRenderStates();
  EXPECT_EQ(leaf->GetRenderStateCount(), 0);
  // The list let go of a when b replaced it, and the returned temporary is gone, which leaves the
  // test's own reference.
  EXPECT_EQ(a->GetReferences(), 1);
}

}  // namespace
