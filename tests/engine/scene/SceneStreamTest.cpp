/*
 * Checks how scene graphs are saved and loaded: round trips of built scenes, hand-made records
 * with known sizes, files of two versions and images with cyclic, conflicting or very deep links.
 * Small helpers append one record each to a byte builder, where objects refer to each other by
 * link number and 0 means none. The images go through Stream::Load, and the tests then look at the
 * objects, run a frame over them or save them again. The count of live samples shows whether
 * objects outlive their stream.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SceneSamples.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/SwitchNode.hpp"
#include "platform/fs.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

// Writes a node without effects or states: grow by 1, the number of slots, then one link per
// child. The links may name records that come later or do not exist yet.
ByteBuilder& NodeRecord(ByteBuilder& b, int32_t link, std::initializer_list<int32_t> children, bool top = false) {
  // The top-level mark has to come directly before the record it applies to.
  if (top) b.TopLevel();
  b.Record("QelNode", link);
  SpatialPart(b, 0, {});
  b.I32(1).I32(static_cast<int32_t>(children.size()));
  for (int32_t c : children) b.I32(c);
  return b;
}

ByteBuilder& LeafRecord(ByteBuilder& b, int32_t link, int32_t effect = 0, bool top = false) {
  if (top) b.TopLevel();
  b.Record("QelTestLeaf", link);
  SpatialPart(b, effect, {});
  // The leaf's own part: a bound centred on the origin with radius 1.
  return b.F32(0).F32(0).F32(0).F32(1);
}

// The owner and the next effect are written as given, without any check, which lets the tests
// build cycles and false owners.
ByteBuilder& EffectRecord(ByteBuilder& b, int32_t link, int32_t owner, int32_t next, bool top = false) {
  if (top) b.TopLevel();
  return b.Record("QelTestEffect", link).I32(owner).I32(next);
}

// A rich scene: named node with a controller, three render states, two effect states, a
// switch node and leaves.
SmartPointer<Node> RichScene() {
  // Two slots, growing by 3. The string tree test depends on these numbers.
  SmartPointer<Node> root(new Node(2, 3));
  root->SetName("root");
  root->localTranslate = {1, 2, 3};
  root->localRotate = Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
  root->offsetScale = {2, 2, 2};
  root->visible = false;
  auto* c = new LogController;
  c->SetMode(Controller::CM_PREPROCESS);
  c->SetMaxTime(4);
  root->AttachController(c);
  // Each state goes to the front of the list, so the round trip test finds them as ZBUFFER, ALPHA,
  // FOG.
  for (int type : {RenderState::FOG, RenderState::ALPHA, RenderState::ZBUFFER}) root->PutRenderState(new TestState(type));
  root->AppendEffectState(new TestEffect);
  root->AppendEffectState(new TestEffect);
  SmartPointer<SwitchNode> choice(new SwitchNode(3, 1));
  choice->SetActiveChild(2);
  auto* leaf = new TestLeaf;
  leaf->worldBound = {{1, 1, 1}, 2};
  choice->PutChildAt(2, leaf);
  // The switch node goes to slot 1, which leaves slot 0 for the leaf that AddChild places next.
  // Both slots are then used and the node does not have to grow.
  root->PutChildAt(1, choice);
  root->AddChild(new TestLeaf);
  return root;
}

TEST(SceneStream, RichAndDefaultScenesRoundTripByteForByte) {
  {
    Stream stream;
    SmartPointer<Node> root = RichScene();
    stream.Insert(root);
    std::vector<uint8_t> image;
    ExpectExactImage(stream, &image);
    OfferStreamSeed("rich_scene", image);

    Stream loaded;
    ASSERT_TRUE(loaded.Load(0, static_cast<int>(image.size()), image.data()));
    // CastTo gives null for an object of another class, so the result is checked before it is
    // used.
    auto* again = static_cast<Node*>(loaded.GetObjectAt(0)->CastTo(Node::TYPE));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetUsed(), 2);
    EXPECT_FALSE(again->visible);
    std::vector<int> types;
    for (const auto& s : again->GetRenderStates()) types.push_back(s->GetStateType());
    EXPECT_EQ(types, (std::vector<int>{RenderState::ZBUFFER, RenderState::ALPHA, RenderState::FOG}));
    ASSERT_NE(again->GetFirstEffectState(), nullptr);
    EXPECT_EQ(again->GetFirstEffectState()->GetOwner(), again);
    // The second effect is reached only through the first, and its owner has to be restored as
    // well.
    EXPECT_EQ(again->GetFirstEffectState()->GetNext()->GetOwner(), again);
    auto* choice = static_cast<SwitchNode*>(again->GetChildAt(1)->CastTo(SwitchNode::TYPE));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->GetActiveChild(), 2);
    EXPECT_EQ(choice->GetChildAt(2)->GetParent(), choice);
  }
  {
    Stream stream;
    stream.Insert(new Node);
    stream.Insert(new SwitchNode);
    stream.Insert(new TestLeaf);
    ExpectExactImage(stream);
  }
  // Checked outside the blocks, once the streams and scenes that hold the samples are gone.
  EXPECT_EQ(g_liveSceneSamples, 0);
}

TEST(SceneStream, SpatialRecordIs121BytesAnd4PerState) {
  ByteBuilder b;
  b.TopLevel().Record("QelTestLeaf", 1);
  // The fixed part is 121 bytes: 56 for the local transform, 1 for the visible flag, 56 for
  // fourteen more floats and 8 for the effect link and the state count. Each state link adds 4.
  SpatialPart(b, 0, {2, 3, 4}, {7, 8, 9}).F32(0).F32(0).F32(0).F32(1);
  // Links 2 to 4, matching the list above, with type numbers 0, 4 and 8 so that the order can be
  // read back.
  for (int i = 0; i < 3; ++i) b.Record("QelTestState", 2 + i).I32(i * 4);
  Stream stream;
  ASSERT_TRUE(stream.Load(0, b.size(), b.data()));
  auto* leaf = static_cast<TestLeaf*>(stream.GetObjectAt(0));
  EXPECT_EQ(leaf->localTranslate, Vector3(7, 8, 9));
  // Swaps the 9 letters of the base class name for the 11 of "QelTestLeaf", then adds the Spatial
  // part, three state links of 4 bytes and the 16 bytes of the leaf's bound.
  EXPECT_EQ(leaf->GetDiskUsed(), Object().GetDiskUsed() - 9 + 11 + 121 + 12 + 16);
  std::vector<int> types;
  for (const auto& s : leaf->GetRenderStates()) types.push_back(s->GetStateType());
  EXPECT_EQ(types, (std::vector<int>{0, 4, 8}));  // the saved order
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));
  EXPECT_EQ(image, b.bytes);
}

TEST(SceneStream, NodeRecordsOfBothVersions) {
  // A version-1.00 file carries a used count after grow by; version 1.06 has none.
  for (bool old : {true, false}) {
    SCOPED_TRACE(old ? "1.00" : "1.06");
    ByteBuilder b;
    b.TopLevel().Record("QelSwitchNode", 1);
    SpatialPart(b, 0, {});
    b.I32(2);
    // Deliberately not the true number of used slots. The node must still report 2, so the stored
    // value is not taken over.
    if (old) b.I32(99);
    b.I32(3).I32(0).I32(2).I32(3).I32(1);  // slots, then the active child
    LeafRecord(b, 2);
    LeafRecord(b, 3);
    std::string header = old ? "Orvex3D Version 1.00" : "Orvex3D Version 1.06";
    // A file starts with the version text and a zero byte. The records that follow are the same
    // kind that Load takes from memory without a header.
    std::vector<uint8_t> file(header.begin(), header.end());
    file.push_back(0);
    file.insert(file.end(), b.bytes.begin(), b.bytes.end());
    std::string path = ::testing::TempDir() + "/node_version.bin";
    ASSERT_TRUE(plat::write_whole_file(path.c_str(), file.data(), file.size()));
    Stream stream;
    ASSERT_TRUE(stream.LoadFile(path.c_str()));
    auto* node = static_cast<SwitchNode*>(stream.GetObjectAt(0));
    EXPECT_EQ(node->GetUsed(), 2);
    EXPECT_EQ(node->GetQuantity(), 3);
    EXPECT_EQ(node->GetGrowBy(), 2);
    EXPECT_EQ(node->GetActiveChild(), 1);
    // The name length goes from "QelSpatial" to "QelSwitchNode", 10 - 7 + 10 = 13. After the 121
    // bytes come 8 for grow by and the slot count, 12 for three child links and 4 for the active
    // child. The used count of the old version is not part of the size.
    EXPECT_EQ(node->GetDiskUsed(), Spatial::TYPE.GetNameLength() - 7 + 10 + 21 + 121 + 8 + 12 + 4);
    std::remove(path.c_str());
  }
}

// An image, its name for the trace, and whether Load must accept it. Accepting an image does not
// mean keeping all its links: those that break the scene's structure are dropped.
struct Hostile {
  const char* name;
  ByteBuilder bytes;
  bool loads;
};

// The order matters, as HostileLinksAreRefused picks the first five images by index. New ones
// belong after them.
std::vector<Hostile> HostileImages() {
  std::vector<Hostile> images;
  {
    Hostile h{"node_own_child", {}, true};
    NodeRecord(h.bytes, 1, {1}, true);
    images.push_back(std::move(h));
  }
  {
    Hostile h{"nodes_each_others_child", {}, true};
    NodeRecord(h.bytes, 1, {2}, true);
    NodeRecord(h.bytes, 2, {1}, true);
    images.push_back(std::move(h));
  }
  {
    Hostile h{"child_of_two_nodes", {}, true};
    NodeRecord(h.bytes, 1, {3}, true);
    NodeRecord(h.bytes, 2, {3}, true);
    LeafRecord(h.bytes, 3);
    images.push_back(std::move(h));
  }
  {
    Hostile h{"effect_next_cycle", {}, true};
    LeafRecord(h.bytes, 1, 2, true);
    // The leaf names effect 2, which names 3, which names 2 again.
    EffectRecord(h.bytes, 2, 1, 3);
    EffectRecord(h.bytes, 3, 1, 2);
    images.push_back(std::move(h));
  }
  {
    Hostile h{"effect_owner_does_not_hold_it", {}, true};
    LeafRecord(h.bytes, 1, 0, true);
    // The effect claims the leaf as its owner, while the leaf's own effect link is 0.
    EffectRecord(h.bytes, 2, 1, 0, true);
    images.push_back(std::move(h));
  }
  for (int depth : {1000, 2000}) {
    Hostile h{depth == 1000 ? "nodes_nested_1000" : "nodes_nested_2000", {}, depth == 1000};
    // Node i has i + 1 as its only child, and the leaf with link number depth ends the chain. Only
    // the first node is top level. A depth of 1000 must load and 2000 must fail, so the nesting
    // limit lies between them.
    for (int i = 1; i < depth; ++i) NodeRecord(h.bytes, i, {i + 1}, i == 1);
    LeafRecord(h.bytes, depth);
    images.push_back(std::move(h));
  }
  {
    // A leaf whose chain of 2000 controllers runs past the nesting limit.
    Hostile h{"controllers_chained_2000", {}, false};
    h.bytes.TopLevel().Record("QelTestLeaf", 1, "", 0, 77, 2);
    SpatialPart(h.bytes, 0, {}).F32(0).F32(0).F32(0).F32(1);
    // Links 2 to 2001, each controller naming the next and the last one naming 0, so the chain is
    // long but has an end.
    for (int i = 2; i < 2002; ++i)
      h.bytes.Record("QelLogController", i).I32(0).F32(0).F32(0).F32(0).F32(1).I32(1).I32(1).I32(i < 2001 ? i + 1 : 0);
    images.push_back(std::move(h));
  }
  return images;
}

TEST(SceneStream, HostileImagesLoadOrFailCleanly) {
  for (Hostile& h : HostileImages()) {
    SCOPED_TRACE(h.name);
    OfferStreamSeed(h.name, h.bytes.bytes);
    {
      Stream stream;
      ASSERT_EQ(stream.Load(0, h.bytes.size(), h.bytes.data()), h.loads);
      if (!h.loads) {
        // A refused load must not leave part of the objects in the stream.
        EXPECT_EQ(stream.GetObjectCount(), 0);
        continue;
      }
      for (int i = 0; i < stream.GetObjectCount(); ++i) {
        auto* s = static_cast<Spatial*>(stream.GetObjectAt(i)->CastTo(Spatial::TYPE));
        // Effects can be top level too, and they cannot be run as a scene.
        if (s == nullptr) continue;
        LogRenderer renderer;
        // A frame walks children, parents and effects, so a cycle that survived the load would
        // show up here as endless recursion or an endless loop.
        RunFrame(*s, 0.0f, renderer);
        EXPECT_NE(s->GetStringTree(false)->Expand(), nullptr);
      }
      ExpectExactImage(stream);
    }
    // Outside the inner block, so that the stream is already destroyed. A cycle of references left
    // in place would keep its objects alive and show here.
    EXPECT_EQ(g_liveSceneSamples, 0) << "the load left objects alive";
  }
}

TEST(SceneStream, HostileLinksAreRefused) {
  auto images = HostileImages();
  // ASSERT_TRUE needs a function that returns void, which this lambda does. On failure it leaves
  // only the lambda.
  auto load = [](Hostile& h, Stream& stream) { ASSERT_TRUE(stream.Load(0, h.bytes.size(), h.bytes.data())); };
  {
    Stream stream;
    load(images[0], stream);
    // The link to itself is dropped, which leaves the node without children.
    EXPECT_EQ(static_cast<Node*>(stream.GetObjectAt(0))->GetUsed(), 0);
  }
  {
    Stream stream;
    load(images[1], stream);
    auto* a = static_cast<Node*>(stream.GetObjectAt(0));
    auto* b = static_cast<Node*>(stream.GetObjectAt(1));
    // One of the two links must go. The sum is tested so that either may be the one that stays.
    EXPECT_EQ(a->GetUsed() + b->GetUsed(), 1);
  }
  {
    Stream stream;
    load(images[2], stream);
    auto* a = static_cast<Node*>(stream.GetObjectAt(0));
    auto* b = static_cast<Node*>(stream.GetObjectAt(1));
    // The node that comes first keeps the shared leaf, and the second one ends up with an empty
    // slot.
    EXPECT_EQ(a->GetUsed(), 1);
    EXPECT_EQ(b->GetUsed(), 0);
    EXPECT_EQ(a->GetChildAt(0)->GetParent(), a);
  }
  {
    Stream stream;
    load(images[3], stream);
    auto* leaf = static_cast<Spatial*>(stream.GetObjectAt(0));
    EffectState* first = leaf->GetFirstEffectState();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetNext(), nullptr);
    // The chain keeps both effects, and the link from the second back to the first is cut.
    EXPECT_EQ(first->GetNext()->GetNext(), nullptr);
  }
  {
    Stream stream;
    load(images[4], stream);
    auto* effect = static_cast<EffectState*>(stream.GetObjectAt(1));
    // The owner is kept only if it really holds the effect.
    EXPECT_EQ(effect->GetOwner(), nullptr);
  }
}

TEST(SceneStream, StringTrees) {
  SmartPointer<Node> root = RichScene();
  auto tree = root->GetStringTree(true);
  EXPECT_STREQ(tree->GetString(0), "QelNode <root>");
  EXPECT_STREQ(tree->GetString(1), "quantity = 2");
  EXPECT_STREQ(tree->GetString(2), "used = 2");
  EXPECT_STREQ(tree->GetString(3), "grow by = 3");
  ASSERT_EQ(tree->GetChildCount(), 3);  // the Spatial part, two children
  auto spatial = tree->GetChild(0)->Expand();
  ASSERT_NE(spatial, nullptr);
  const char* lines[] = {"QelSpatial <root>",
                         "local translate = (x: 1.000000, y: 2.000000, z: 3.000000)",
                         "local rotate = (w: 0.500, x: 0.500, y: 0.500, z: 0.500)",
                         "local scale = (x: 1.000000, y: 1.000000, z: 1.000000)",
                         "local scale rotation = (w: 0.000, x: 0.000, y: 0.000, z: 0.000)",
                         "offset translate = (x: 0.000000, y: 0.000000, z: 0.000000)",
                         "offset rotate = (w: 0.000, x: 0.000, y: 0.000, z: 0.000)",
                         "offset scale = (x: 2.000000, y: 2.000000, z: 2.000000)",
                         "offset scale rotation = (w: 0.000, x: 0.000, y: 0.000, z: 0.000)",
                         "node bound = (x: 0.000000, y: 0.000000, z: 0.000000, r: 0.000000)",
                         "force cull = false",
                         "visible = false"};
  // Compared by position, so the order of the lines counts as well as their text. The values that
  // differ from the defaults come from RichScene.
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(spatial->GetString(i), lines[i]) << i;
  ASSERT_EQ(spatial->GetChildCount(), 3);
  EXPECT_STREQ(spatial->GetChild(1)->GetString(0), "Effect States");
  EXPECT_EQ(spatial->GetChild(1)->GetChildCount(), 2);
  EXPECT_STREQ(spatial->GetChild(2)->GetString(0), "Render States");
  EXPECT_EQ(spatial->GetChild(2)->GetChildCount(), 3);
  auto choice = tree->GetChild(2)->Expand();  // slot 0 holds the leaf
  // Child 0 is the Spatial part, child 1 the leaf from slot 0 and child 2 the switch node from
  // slot 1. The switch node has no name, so no angle brackets follow its class.
  EXPECT_STREQ(choice->GetString(0), "QelSwitchNode");
  // The only child is the part of its base class. The leaf in slot 2 belongs to that part and does
  // not appear at this level.
  ASSERT_EQ(choice->GetChildCount(), 1);
  EXPECT_STREQ(choice->GetChild(0)->Expand()->GetString(0), "QelNode");
}

}  // namespace
