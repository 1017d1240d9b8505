/*
 * Exercises the inner nodes of the scene tree: how child slots fill, grow and empty, which
 * attachments are refused, how bounds merge, and how drawing and picking descend. The trees are
 * made of test leaves whose world bounds are preset by hand, so the expected spheres and hits can
 * be worked out on paper. Once children are attached, the bound and picking tests compute
 * transforms before bounds. The switch test reads a log shared between frames, which is why it
 * clears it before each one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SceneSamples.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/RayHit.hpp"
#include "engine/scene/SwitchNode.hpp"

namespace {

SmartPointer<TestLeaf> Leaf(const char* name, Vector3 center = {}, float radius = 0.0f) {
  SmartPointer<TestLeaf> leaf(new TestLeaf);
  leaf->SetName(name);
  leaf->worldBound.center = center;
  leaf->worldBound.radius = radius;
  return leaf;
}

TEST(NodeSlots, AddRemovePutAndTake) {
  SmartPointer<Node> node(new Node(3, 2));
  SmartPointer<TestLeaf> c[5] = {Leaf("a"), Leaf("b"), Leaf("c"), Leaf("d"), Leaf("e")};
  struct Step {
    const char* what;
    int result, quantity, used;
  };
  std::vector<Step> steps;
  // The call passed as an argument runs before this body does, so the quantity and used count
  // noted are those the call left behind.
  auto note = [&](const char* what, int result) { steps.push_back({what, result, node->GetQuantity(), node->GetUsed()}); };
  for (int i = 0; i < 4; ++i) note("add", node->AddChild(c[i]));
  note("remove b", node->RemoveChild(c[1]));
  note("add e into the freed slot", node->AddChild(c[4]));
  note("remove b again", node->RemoveChild(c[1]));
  // PutChildAt returns the child it displaced, so null is expected from an empty slot; -2 would
  // show that something was already there.
  note("put b at 10", node->PutChildAt(10, c[1]).Get() == nullptr ? 10 : -2);
  // The node starts with 3 slots and grows by 2, so the fourth add leaves 5. Index 10 lies beyond
  // those and leaves 10 + 2 = 12. Removing b empties slot 1 without closing the gap, so quantity
  // stays 5 while used drops to 3, and e then lands in slot 1.
  const Step expected[] = {{"add", 0, 3, 1},  {"add", 1, 3, 2},  {"add", 2, 3, 3},  {"add", 3, 5, 4},
                           {"remove b", 1, 5, 3}, {"add e into the freed slot", 1, 5, 4},
                           {"remove b again", -1, 5, 4}, {"put b at 10", 10, 12, 5}};
  ASSERT_EQ(steps.size(), std::size(expected));
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].result, expected[i].result) << expected[i].what;
    EXPECT_EQ(steps[i].quantity, expected[i].quantity) << expected[i].what;
    EXPECT_EQ(steps[i].used, expected[i].used) << expected[i].what;
  }
  EXPECT_EQ(c[4]->GetParent(), node.Get());
  EXPECT_EQ(node->GetChildAt(1).Get(), c[4].Get());
  EXPECT_EQ(node->GetChildAt(12).Get(), nullptr);

  // Replacing through PutChildAt hands back the previous child without a parent.
  SmartPointer<Spatial> previous = node->PutChildAt(0, nullptr);
  EXPECT_EQ(previous.Get(), c[0].Get());
  EXPECT_EQ(c[0]->GetParent(), nullptr);
  EXPECT_EQ(node->GetUsed(), 4);
  EXPECT_EQ(node->TakeChildAt(10).Get(), c[1].Get());
  EXPECT_EQ(node->TakeChildAt(40).Get(), nullptr);
  EXPECT_EQ(node->GetUsed(), 3);

  // A dying node leaves its children without a parent.
  node = nullptr;
  EXPECT_EQ(c[2]->GetParent(), nullptr);
  // The reference left is the one in c; the node's slot has given up its own.
  EXPECT_EQ(c[2]->GetReferences(), 1);
}

TEST(NodeSlots, RefusesChildrenThatWouldBreakTheTree) {
  SmartPointer<Node> root(new Node), middle(new Node), other(new Node);
  ASSERT_EQ(root->AddChild(middle), 0);
  EXPECT_EQ(other->AddChild(middle), -1) << "a child already held by another node";
  EXPECT_EQ(middle->AddChild(root), -1) << "an ancestor";
  EXPECT_EQ(middle->AddChild(middle), -1) << "the node itself";
  EXPECT_EQ(middle->PutChildAt(0, root).Get(), nullptr);
  // PutChildAt also returns null after filling an empty slot, so this count is what proves that
  // the ancestor was refused.
  EXPECT_EQ(middle->GetUsed(), 0);
  EXPECT_EQ(middle->GetParent(), root.Get());
  EXPECT_EQ(other->GetUsed(), 0);
}

TEST(NodeBound, MergesTheChildrensWorldBounds) {
  SmartPointer<Node> node(new Node(3, 1));
  node->nodeBound.radius = 7;
  node->ComputeWorldBound();
  EXPECT_EQ(node->nodeBound.radius, 7.0f) << "no children keeps the old bound";

  SmartPointer<TestLeaf> a = Leaf("a", {-3, 0, 0}, 1), b = Leaf("b", {3, 0, 0}, 1);
  // Slot 0 stays empty, so the merge has to skip a gap before it reaches a.
  node->PutChildAt(1, a);
  node->ComputeWorldTransform(0.0f);
  node->ComputeWorldBound();
  EXPECT_EQ(node->nodeBound.center, a->worldBound.center);
  EXPECT_EQ(node->nodeBound.radius, 1.0f);
  node->AddChild(b);
  node->ComputeWorldTransform(0.0f);
  node->ComputeWorldBound();
  // The spheres span x = -3 - 1 to x = 3 + 1, so the sphere around both has radius 4 and its
  // centre at the origin.
  EXPECT_NEAR(node->nodeBound.radius, 4.0f, 1e-5f);
  EXPECT_NEAR(node->nodeBound.center.x, 0.0f, 1e-5f);
}

TEST(NodePicking, DescendsOnlyThroughBoundsTheRayMeets) {
  SmartPointer<Node> root(new Node), left(new Node), right(new Node);
  SmartPointer<TestLeaf> a = Leaf("a", {-5, 0, 0}, 1), b = Leaf("b", {5, 0, 0}, 1);
  root->AddChild(left);
  root->AddChild(right);
  left->AddChild(a);
  right->AddChild(b);
  root->ComputeWorldTransform(0.0f);
  root->ComputeWorldBound();
  // b's bound would meet the ray, but its node's bound is moved away.
  right->nodeBound.center = {5, 50, 0};
  // Both rays append to this vector, so the single hit expected covers the two calls together. The
  // caller owns the hits and deletes them.
  std::vector<RayHit*> hits;
  root->CollectRayHits({-5, 0, 10}, {0, 0, -1}, hits);
  root->CollectRayHits({5, 0, 10}, {0, 0, -1}, hits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->GetObject(), a.Get());
  for (RayHit* hit : hits) delete hit;
}

TEST(SwitchNode, DrawsAndPicksOnlyTheActiveChildButUpdatesAll) {
  SmartPointer<SwitchNode> node(new SwitchNode(2, 1));
  SmartPointer<TestLeaf> a = Leaf("a", {0, 0, 0}, 1), b = Leaf("b", {0, 0, 0}, 1);
  node->AddChild(a);
  node->AddChild(b);
  LogRenderer renderer;
  SmartPointer<Camera> camera(new Camera);
  renderer.SetCamera(camera);
  // -1 selects nothing, 1 selects b, and 2 is one past the last child and must act like no
  // selection.
  for (int active : {-1, 1, 2}) {
    SCOPED_TRACE(active);
    node->SetActiveChild(active);
    SceneLog().clear();
    RunFrame(*node, 0.0f, renderer);
    std::vector<std::string> expected = {"transform a", "bound a", "transform b", "bound b"};
    if (active == 1) expected.push_back("draw b");
    EXPECT_EQ(SceneLog(), expected);
    std::vector<RayHit*> hits;
    node->CollectRayHits({0, 0, 5}, {0, 0, -1}, hits);
    EXPECT_EQ(hits.size(), active == 1 ? 1u : 0u);
    for (RayHit* hit : hits) delete hit;
  }
}

}  // namespace
