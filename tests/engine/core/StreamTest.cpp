/*
 * Saves and loads object graphs through Stream, in memory and in files, and checks the bytes, the
 * rebuilt links and the number of live sample objects. Images come either from a real graph that
 * is saved or from a byte builder that writes records by hand, which allows ids, counts and links
 * that a save would not produce. The fixture compares the live count before and after each test,
 * so a leak in a failed load shows even where the test does not look for it. Several images are
 * also offered as named seeds.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/engine/ByteBuilder.hpp"
#include "SampleClasses.hpp"
#include "tests/support/engine/StreamCheck.hpp"
#include "engine/core/Stream.hpp"
#include "platform/fs.hpp"

namespace {

std::string TempPath(const std::string& name) {
  return plat::join_path(testing::TempDir(), "stream_test_" + name);
}

// The assertion returns from this helper alone; the calling test is marked as failed but runs on.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(plat::write_whole_file(path, bytes.data(), bytes.size()));
}

// A header line and its NUL.
std::vector<uint8_t> Header(const char* line) {
  std::vector<uint8_t> h(line, line + std::strlen(line));
  // The terminating zero belongs to the header, so a line of 20 characters makes 21 bytes.
  h.push_back(0);
  return h;
}

// Copies into an allocation of exactly the image's size, so that the sanitizer sees any
// read past its end.
bool LoadExact(Stream& stream, const std::vector<uint8_t>& image, size_t size) {
  // For size 0 one byte is allocated and none is copied, so the empty image goes through the same
  // path.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size > 0 ? size : 1]);
  std::memcpy(copy.get(), image.data(), size);
  return stream.Load(0, static_cast<int>(size), copy.get());
}

void OfferSeed(const std::string& name, const std::vector<uint8_t>& image) { OfferStreamSeed(name, image); }

// ---- a rich graph: two top-level nodes sharing a child, a chain of two controllers,
// names, flags, and a top-level node that the first one references ----

struct Graph {
  // Plain pointers: nothing owns these objects until InsertInto hands them to the stream and to
  // each other. A Graph that is never inserted would leak, and the pointers are good only as long
  // as the stream or another holder keeps the objects.
  SampleNode* root = new SampleNode;
  SampleNode* second = new SampleNode;
  SampleNode* shared = new SampleNode;
  SampleNode* referencedTop = new SampleNode;
  SampleController* c1 = new SampleController;
  SampleController* c2 = new SampleController;

  void InsertInto(Stream& s) {
    root->SetName("root");
    root->m_value = 1.5f;
    shared->SetName("shared child");
    second->m_value = -2;
    referencedTop->SetName("top too");
    root->AddChild(shared);
    // This node is a child here and is inserted as a top-level object below, so it must still be
    // saved once, with its marker. The null child after it makes sure that an empty slot survives
    // saving.
    root->AddChild(referencedTop);
    root->AddChild(nullptr);
    second->AddChild(shared);
    shared->AttachController(c1);
    // The second controller goes behind the first; the round trip test relies on that order.
    shared->AttachController(c2);
    c2->SetName("second controller");
    s.Insert(root);
    s.Insert(second);
    s.Insert(referencedTop);
  }
};

std::vector<uint8_t> SaveRichImage() {
  Stream s;
  Graph g;
  g.InsertInto(s);
  std::vector<uint8_t> image;
  EXPECT_TRUE(s.SaveToMemory(image));
  return image;
}

class StreamTest : public testing::Test {
 protected:
  // The count is compared with its value at the start, not with zero. TearDown runs after the test
  // body has ended, when its local streams and smart pointers have already let go of their
  // objects.
  void SetUp() override { m_live = g_liveSamples; }
  void TearDown() override { EXPECT_EQ(g_liveSamples, m_live) << "sample objects leaked or lost"; }
  int m_live = 0;
};

TEST_F(StreamTest, ImageSizeIsMarkersPlusDiskUsed) {
  Stream s;
  Graph g;
  g.InsertInto(s);
  int disk = s.GetDiskUsed();
  // The shared child and the referenced top-level node are each added once, although two holders
  // lead to each of them.
  EXPECT_EQ(disk, g.root->GetDiskUsed() + g.second->GetDiskUsed() + g.shared->GetDiskUsed() +
                      g.referencedTop->GetDiskUsed() + g.c1->GetDiskUsed() + g.c2->GetDiskUsed());
  std::vector<uint8_t> image;
  ASSERT_TRUE(s.SaveToMemory(image));
  // Each top-level object has a marker of 13 bytes before its record, so three of them add 39
  // bytes to the records.
  EXPECT_EQ(image.size(), static_cast<size_t>(13 * 3 + disk));
  OfferSeed("rich", image);
}

TEST_F(StreamTest, EveryClassSavesExactlyItsDiskSize) {
  {
    Stream s;
    Graph g;
    g.InsertInto(s);
    ExpectExactImage(s);
  }
  // The unary plus turns each lambda into a plain function pointer, which gives the list a single
  // element type.
  for (auto make : {+[]() -> Object* { return new SampleNode; }, +[]() -> Object* { return new SampleController; },
                    +[]() -> Object* { return new SampleOstiController; },
                    +[]() -> Object* { return new SampleEffect; }}) {
    Stream s;
    // One object without a name and one with a name, since the name changes the length of the
    // record.
    s.Insert(make());  // default
    Object* named = make();
    named->SetName("a name");
    s.Insert(named);
    ExpectExactImage(s);
  }
}

TEST_F(StreamTest, RecordLayoutOfASingleObject) {
  Stream s;
  auto* n = new SampleNode;
  n->SetName("ab");
  n->m_value = 2.0f;
  s.Insert(n);
  std::vector<uint8_t> image;
  ASSERT_TRUE(s.SaveToMemory(image));
  ByteBuilder expected;
  // The first object gets link id 1. Name, flag, ID and first controller link follow, and then the
  // node's own part: the value and a child count of 0.
  expected.TopLevel().Record("QelSampleNode", 1, "ab", 0, n->GetID(), 0).F32(2.0f).I32(0);
  EXPECT_EQ(image, expected.bytes);
  EXPECT_EQ(image.size(), static_cast<size_t>(13 + n->GetDiskUsed()));
  OfferSeed("single", image);
}

// A class whose GetDiskUsed disagrees with its Save makes the save fail instead of
// overflowing or leaving a gap.
struct MiscountedNode : SampleNode {
  int delta;
  explicit MiscountedNode(int d) : delta(d) {}
  int GetDiskUsed() const override { return SampleNode::GetDiskUsed() + delta; }
};

TEST_F(StreamTest, SizeMismatchFailsTheSave) {
  // With -1 the save has one byte more than announced, with 1 it has one byte less. Both must fail
  // and leave the output empty, so that a caller cannot take a partial image for a good one.
  for (int delta : {-1, 1}) {
    Stream s;
    s.Insert(new MiscountedNode(delta));
    std::vector<uint8_t> image;
    EXPECT_FALSE(s.SaveToMemory(image)) << delta;
    EXPECT_TRUE(image.empty());
  }
}

TEST_F(StreamTest, RoundTripIsByteIdenticalAndRestoresTheGraph) {
  std::vector<uint8_t> first = SaveRichImage();
  Stream s;
  ASSERT_TRUE(s.Load(0, static_cast<int>(first.size()), first.data()));
  std::vector<uint8_t> again;
  ASSERT_TRUE(s.SaveToMemory(again));
  EXPECT_EQ(again, first);

  // Registration order: root, its shared child, the child's controllers, the referenced
  // top-level node, then the second root.
  ASSERT_EQ(s.GetObjectCount(), 3);
  // The order differs from the insertion order, which was root, second, referencedTop. Root leads
  // to referencedTop, so that node is registered and written before second, and the loaded list
  // follows the image. Saving again gives the same bytes because this order registers the objects
  // in the same sequence.
  auto* root = static_cast<SampleNode*>(s.GetObjectAt(0));
  auto* top = static_cast<SampleNode*>(s.GetObjectAt(1));
  auto* second = static_cast<SampleNode*>(s.GetObjectAt(2));
  EXPECT_STREQ(root->GetName(), "root");
  EXPECT_STREQ(top->GetName(), "top too");
  EXPECT_EQ(second->m_value, -2.0f);
  ASSERT_EQ(root->GetChildCount(), 3);
  EXPECT_EQ(root->GetChild(1), top);
  EXPECT_EQ(root->GetChild(2), nullptr);
  Object* shared = root->GetChild(0);
  EXPECT_EQ(second->GetChild(0), shared);  // one object for both parents
  // The two parents make up the whole count. The controllers point back at this object as their
  // target, but that link is not counted; otherwise object and controller would keep each other
  // alive.
  EXPECT_EQ(shared->GetReferences(), 2);
  EXPECT_EQ(root->GetReferences(), 1);  // the top-level list only

  Controller* c1 = shared->GetFirstController();
  ASSERT_NE(c1, nullptr);
  ASSERT_NE(c1->GetNext(), nullptr);
  EXPECT_STREQ(c1->GetNext()->GetName(), "second controller");
  EXPECT_EQ(c1->GetNext()->GetNext(), nullptr);
  EXPECT_EQ(c1->GetTarget(), shared);
}

TEST_F(StreamTest, IDsAndFlagsSurviveTheRoundTrip) {
  ByteBuilder b;
  // The link id 40 serves only to connect records within the image, while the negative ID belongs
  // to the object and has to come back unchanged.
  b.TopLevel().Record("QelSampleNode", 40, "n", 1, -123456, 0).F32(0).I32(0);
  Stream s;
  ASSERT_TRUE(s.Load(0, b.size(), b.data()));
  ASSERT_EQ(s.GetObjectCount(), 1);
  EXPECT_EQ(s.GetObjectAt(0)->GetID(), -123456);
  EXPECT_EQ(s.GetObjectAt(0)->GetFlag(), 1);
  std::vector<uint8_t> image;
  ASSERT_TRUE(s.SaveToMemory(image));
  ByteBuilder expected;
  expected.TopLevel().Record("QelSampleNode", 1, "n", 1, -123456, 0).F32(0).I32(0);
  EXPECT_EQ(image, expected.bytes);  // the link id is renumbered, the ID kept
}

TEST_F(StreamTest, HandBuiltLinksResolveByIdAndUnknownIdsBecomeNull) {
  // Saved ids as an old file has them (addresses); the child comes after its parent.
  ByteBuilder b;
  // Three children are linked: 0x10 belongs to a record that comes later, 999 to no record, and 0
  // stands for no object. The first works only because links are resolved after all records have
  // been read.
  b.TopLevel().Record("QelSampleNode", 0x80001000, "parent").F32(1).I32(3).I32(0x10).I32(999).I32(0);
  b.Record("QelSampleNode", 0x10, "child").F32(2).I32(0);
  // Has no marker in front and no link leads to it, so nothing holds it once the load has
  // finished.
  b.Record("QelSampleNode", 0x20, "orphan").F32(3).I32(0);
  OfferSeed("old_links", b.bytes);
  Stream s;
  ASSERT_TRUE(s.Load(0, b.size(), b.data()));
  ASSERT_EQ(s.GetObjectCount(), 1);
  auto* parent = static_cast<SampleNode*>(s.GetObjectAt(0));
  ASSERT_EQ(parent->GetChildCount(), 3);
  ASSERT_NE(parent->GetChild(0), nullptr);
  EXPECT_STREQ(parent->GetChild(0)->GetName(), "child");
  EXPECT_EQ(parent->GetChild(1), nullptr);
  EXPECT_EQ(parent->GetChild(2), nullptr);
  EXPECT_EQ(g_liveSamples, m_live + 2);  // the orphan is released with the load
}

TEST_F(StreamTest, LegacyClassNames) {
  // The old prefix is replaced first and the container rename then works on the result, as the
  // third row needs both. The last three rows must stay as they are: the match is case-sensitive,
  // a name shorter than the prefix is accepted, and a container name must match as a whole.
  const std::pair<const char*, const char*> cases[] = {
      {"VokSampleNode", "QelSampleNode"},
      {"QelSmartVector3DataContainer", "QelSmartVector3fDataContainer"},
      {"VokSmartVector2DataContainer", "QelSmartVector2fDataContainer"},
      {"qelSmartVector2DataContainer", "qelSmartVector2DataContainer"},
      {"Vo", "Vo"},
      {"QelSmartVector3DataContainerX", "QelSmartVector3DataContainerX"},
  };
  for (const auto& [old, current] : cases) EXPECT_EQ(Stream::ApplyLegacyNames(old), current);

  ByteBuilder b;
  b.TopLevel().Record("VokSampleNode", 5).F32(0).I32(0);
  Stream s;
  ASSERT_TRUE(s.Load(0, b.size(), b.data()));
  ASSERT_EQ(s.GetObjectCount(), 1);
  EXPECT_TRUE(s.GetObjectAt(0)->IsExactType(SampleNode::TYPE));
}

TEST_F(StreamTest, FailedLoadsLeaveNothingBehind) {
  // All cases but the one with link id 0 start with this valid node, so an object has already been
  // created when the load fails and has to be released again.
  auto node = [](ByteBuilder& b, int32_t id) { b.TopLevel().Record("QelSampleNode", id).F32(0).I32(0); };
  struct Case {
    const char* what;
    ByteBuilder bytes;
  } cases[6];
  cases[0].what = "unknown class";
  node(cases[0].bytes, 1);
  cases[0].bytes.Record("QelNoSuchClass", 2);
  cases[1].what = "abstract class";
  node(cases[1].bytes, 1);
  cases[1].bytes.Record("QelObject", 2);
  cases[2].what = "empty class name";
  node(cases[2].bytes, 1);
  // A class name of length 0, where the next record would begin.
  cases[2].bytes.I32(0);
  cases[3].what = "repeated link id";
  node(cases[3].bytes, 1);
  node(cases[3].bytes, 1);
  cases[4].what = "link id 0";
  node(cases[4].bytes, 0);
  cases[5].what = "marker without record";
  node(cases[5].bytes, 1);
  cases[5].bytes.TopLevel();
  for (const Case& c : cases) {
    Stream s;
    s.Insert(new SampleNode);  // replaced by the load, even a failed one
    EXPECT_FALSE(s.Load(0, c.bytes.size(), c.bytes.data())) << c.what;
    EXPECT_EQ(s.GetObjectCount(), 0) << c.what;
    EXPECT_EQ(g_liveSamples, m_live) << c.what;
  }
}

TEST_F(StreamTest, TruncationAtEveryOffsetFailsCleanly) {
  std::vector<uint8_t> image = SaveRichImage();
  int successes = 0;
  // Stops one byte short of the whole image, so each load here sees an incomplete one.
  for (size_t n = 0; n < image.size(); ++n) {
    Stream s;
    if (LoadExact(s, image, n)) ++successes;  // cut exactly between two records
    else EXPECT_EQ(s.GetObjectCount(), 0);
  }
  // The image has six records, so the cuts that succeed are those after 0, 1, 2, 3, 4 and 5 of
  // them. Links to records that were cut off become null and do not fail the load. A cut right
  // after a marker does fail, because a record must follow it.
  EXPECT_EQ(successes, 6);  // the empty image and the five shorter record sequences
}

TEST_F(StreamTest, HugeCountsFailBeforeAllocating) {
  for (int32_t huge : {0x7fffffff, -5}) {
    // The first image puts the bad number where the length of the object's name belongs, the
    // second where the child count belongs, with a single id behind it. A negative number must be
    // refused like a huge one, before it is used as a size.
    ByteBuilder name, children;
    name.TopLevel().Str("QelSampleNode").I32(1).I32(huge);
    children.TopLevel().Record("QelSampleNode", 1).F32(0).I32(huge).I32(0);
    for (ByteBuilder* b : {&name, &children}) {
      Stream s;
      EXPECT_FALSE(s.Load(0, b->size(), b->data())) << huge;
      EXPECT_EQ(g_liveSamples, m_live);
    }
  }
}

TEST_F(StreamTest, ReferenceCyclesFromTheImageAreRefused) {
  ByteBuilder b;
  // A node that is its own child, and a controller that is its own first controller and
  // its own next.
  b.TopLevel().Record("QelSampleNode", 1).F32(0).I32(1).I32(1);
  b.TopLevel().Record("QelSampleController", 2, "", 0, 5, 2).I32(0).I32(2);
  OfferSeed("cycles", b.bytes);
  Stream s;
  // The load itself succeeds; only the links that would close a cycle are lost.
  ASSERT_TRUE(s.Load(0, b.size(), b.data()));
  auto* node = static_cast<SampleNode*>(s.GetObjectAt(0));
  EXPECT_EQ(node->GetChild(0), nullptr);
  Object* controller = s.GetObjectAt(1);
  EXPECT_EQ(controller->GetFirstController(), nullptr);
  EXPECT_EQ(static_cast<Controller*>(controller)->GetNext(), nullptr);
}

// Cycles closed over several objects: two nodes as each other's children, a grandchild
// holding its grandparent, and two controllers as each other's next. Whatever order the
// links resolve in, the link that would close the cycle is stored as null, so nothing leaks
// (the fixture checks the live count) and the image saves back and loads again.
TEST_F(StreamTest, LongerReferenceCyclesAreRefused) {
  // The links run 1 to 2 and back in the pair, and 3 to 2 to 1 and back to 3 in the triangle. In
  // the controller chain the last value of each record is the link to the next controller.
  ByteBuilder pair, triangle, chain;
  pair.TopLevel().Record("QelSampleNode", 1).F32(0).I32(1).I32(2);
  pair.Record("QelSampleNode", 2).F32(0).I32(1).I32(1);
  triangle.TopLevel().Record("QelSampleNode", 3).F32(0).I32(1).I32(2);
  triangle.Record("QelSampleNode", 2).F32(0).I32(1).I32(1);
  triangle.Record("QelSampleNode", 1).F32(0).I32(1).I32(3);
  chain.TopLevel().Record("QelSampleTimedController", 1).I32(0).F32(0).F32(0).F32(0).F32(1).I32(1).I32(0).I32(2);
  chain.Record("QelSampleTimedController", 2).I32(0).F32(0).F32(0).F32(0).F32(1).I32(1).I32(0).I32(1);
  struct Case {
    const char* name;
    ByteBuilder* image;
  } cases[] = {{"cycle_pair", &pair}, {"cycle_grandchild", &triangle}, {"cycle_controller_next", &chain}};
  for (const Case& c : cases) {
    OfferSeed(c.name, c.image->bytes);
    Stream s;
    ASSERT_TRUE(s.Load(0, c.image->size(), c.image->data())) << c.name;
    // A cycle would read as a path beyond the limit.
    Object* top = s.GetObjectAt(0);
    // With its closing link gone, the triangle leaves three objects in a row at most. The limit of
    // 10 gives a path that still runs in a circle enough room to exceed 3.
    EXPECT_LE(Object::LongestLinkPath({top}, 10), 3) << c.name;
    ExpectExactImage(s);
  }
}

// A chain of `depth` nodes, each the only child of the one before.
ByteBuilder NestedNodes(int depth) {
  ByteBuilder b;
  b.TopLevel();
  // Node i links to i + 1 and the last one has no children. For depth 3 the links are 1 to 2 and 2
  // to 3. Ids that count up from 1 are also what a save assigns, so a loaded chain can be compared
  // byte for byte.
  for (int i = 1; i <= depth; ++i) {
    b.Record("QelSampleNode", i).F32(0);
    if (i < depth)
      b.I32(1).I32(i + 1);
    else
      b.I32(0);
  }
  return b;
}

// The same shape built from next links: for length 3 the records link to 2, 3 and 0, where 0 ends
// the chain.
ByteBuilder ChainedControllers(int length) {
  ByteBuilder b;
  b.TopLevel();
  for (int i = 1; i <= length; ++i)
    b.Record("QelSampleTimedController", i).I32(0).F32(0).F32(0).F32(0).F32(1).I32(1).I32(0).I32(i < length ? i + 1 : 0);
  return b;
}

TEST_F(StreamTest, NestingDeeperThanTheLimitFailsTheLoad) {
  // Tests both sides of the limit, as a chain of exactly MAX_LINK_DEPTH loads and one more node
  // fails. Children and next controllers fall under the same limit. Rows without a name are not
  // offered as seeds.
  const struct {
    const char* name;
    ByteBuilder image;
    bool loads;
  } cases[] = {
      {"depth_nodes_1000", NestedNodes(1000), true},
      {"depth_nodes_limit", NestedNodes(Object::MAX_LINK_DEPTH), true},
      {nullptr, NestedNodes(Object::MAX_LINK_DEPTH + 1), false},
      {"depth_nodes_2000", NestedNodes(2000), false},
      {"depth_controllers_2000", ChainedControllers(2000), false},
      {nullptr, ChainedControllers(1000), true},
  };
  for (const auto& c : cases) {
    if (c.name) OfferSeed(c.name, c.image.bytes);
    Stream s;
    EXPECT_EQ(s.Load(0, c.image.size(), c.image.data()), c.loads) << (c.name ? c.name : "");
    EXPECT_EQ(s.GetObjectCount(), c.loads ? 1 : 0);
    if (c.loads) {
      std::vector<uint8_t> saved;
      ASSERT_TRUE(s.SaveToMemory(saved));
      EXPECT_EQ(saved, c.image.bytes);
    }
    // Releases the chain inside the loop, so that a leak is reported for the case that caused it
    // and not just at the end of the test.
    s.RemoveAll();
    EXPECT_EQ(g_liveSamples, m_live);
  }
}

TEST_F(StreamTest, ControllerTargetMustHoldTheController) {
  // The controller names node 1 as its target, but node 1 does not hold it.
  ByteBuilder b;
  b.TopLevel().Record("QelSampleNode", 1).F32(0).I32(0);
  b.TopLevel().Record("QelSampleController", 2).I32(1).I32(0);
  Stream s;
  ASSERT_TRUE(s.Load(0, b.size(), b.data()));
  EXPECT_EQ(static_cast<Controller*>(s.GetObjectAt(1))->GetTarget(), nullptr);
  // The list alone holds node 1, so it is destroyed here while the controller lives on. Since a
  // target is not counted, a target kept from the image would now point to freed memory.
  s.RemoveObject(s.GetObjectAt(0));
}

TEST_F(StreamTest, LinkToAnObjectOfTheWrongClassIsNull) {
  ByteBuilder b;
  b.TopLevel().Record("QelSampleNode", 1, "", 0, 5, 2).F32(0).I32(0);  // "controller" 2 is a node
  b.Record("QelSampleNode", 2).F32(0).I32(0);
  Stream s;
  ASSERT_TRUE(s.Load(0, b.size(), b.data()));
  // The id does resolve to an object, but that object is no Controller, so the link is treated as
  // null.
  EXPECT_EQ(s.GetObjectAt(0)->GetFirstController(), nullptr);
}

TEST_F(StreamTest, MemoryImagesReadAsVersion106) {
  ByteBuilder b;
  Stream s;
  // This value is what a stream reports before it has read anything.
  EXPECT_EQ(s.GetVersion().Value(), -101);
  // An empty image is a valid one: the load succeeds with no objects and still sets the version.
  EXPECT_TRUE(s.Load(0, 0, b.data()));
  EXPECT_EQ(s.GetVersion(), (StreamVersion{1, 6}));
}

TEST_F(StreamTest, FileHeaders) {
  // The expected version is the major number times 100 plus the minor one: 9.99 gives 999 and 1.-5
  // gives 100 - 5 = 95. The rows with 6 and 95 are read as numbers and refused afterwards, so the
  // stream keeps their version. The other refused rows leave -101, the value of a fresh stream.
  struct Case {
    std::vector<uint8_t> bytes;
    bool loads;
    int version;
  } cases[] = {
      {Header("Orvex3D Version 1.06"), true, 106},
      {Header("Orvex3D Version 1.03"), true, 103},
      {Header("Orvex3D Version 9.99"), true, 999},
      {std::vector<uint8_t>(Stream::HEADER, Stream::HEADER + 20), false, -101},  // 20 bytes
      {Header("Orvex3D Version 1.6"), false, -101},  // 19 characters (padded to 21 bytes below)
      {Header("Orvex3D Version 0.06"), false, 6},
      {Header("Orvex3D Version 1.-5"), false, 95},
      {Header("Orvex3D Version 10.6"), false, -101},
      {Header("orvex3D Version 1.06"), false, -101},
      // 21 characters and no terminating zero.
      {std::vector<uint8_t>(Stream::HEADER, Stream::HEADER + 20), false, -101},
  };
  // Brings both rows to the full 21 bytes, so that length alone cannot refuse them: row 9 has a
  // digit where the zero belongs, and row 4 has a line one character too short.
  cases[9].bytes.push_back('7');
  cases[4].bytes.push_back(0);
  std::string path = TempPath("header");
  for (const Case& c : cases) {
    WriteBytes(path, c.bytes);
    Stream s;
    EXPECT_EQ(s.LoadFile(path.c_str()), c.loads) << c.bytes.data();
    EXPECT_EQ(s.GetVersion().Value(), c.version) << c.bytes.data();
  }
  Stream s;
  EXPECT_FALSE(s.LoadFile(TempPath("missing").c_str()));
}

TEST_F(StreamTest, FilesKeepTheirVersionAndReportLoadFailures) {
  std::vector<uint8_t> good = Header("Orvex3D Version 1.03");
  ByteBuilder rec;
  rec.TopLevel().Record("QelSampleNode", 3).F32(0).I32(0);
  good.insert(good.end(), rec.bytes.begin(), rec.bytes.end());
  std::string path = TempPath("versioned");
  WriteBytes(path, good);
  Stream s;
  ASSERT_TRUE(s.LoadFile(path.c_str()));
  EXPECT_EQ(s.GetVersion().Value(), 103);
  ASSERT_EQ(s.GetObjectCount(), 1);
  // The version from the header must be set before the records are read, since Load may depend on
  // it.
  EXPECT_EQ(static_cast<SampleNode*>(s.GetObjectAt(0))->m_versionSeenByLoad, 103);

  // A memory image is 1.06 whatever the stream read before.
  ASSERT_TRUE(s.Load(0, rec.size(), rec.data()));
  EXPECT_EQ(s.GetVersion().Value(), 106);
  EXPECT_EQ(static_cast<SampleNode*>(s.GetObjectAt(0))->m_versionSeenByLoad, 106);

  // The valid node comes first and the unknown class after it, so the failure happens once an
  // object exists. The object from the previous load must be gone as well.
  std::vector<uint8_t> bad = good;
  ByteBuilder unknown;
  unknown.Record("QelNoSuchClass", 4);
  bad.insert(bad.end(), unknown.bytes.begin(), unknown.bytes.end());
  WriteBytes(path, bad);
  EXPECT_FALSE(s.LoadFile(path.c_str()));
  EXPECT_EQ(s.GetObjectCount(), 0);
}

TEST_F(StreamTest, SaveFileWritesHeaderAndImageAndReportsWriteErrors) {
  Stream s;
  Graph g;
  g.InsertInto(s);
  std::string path = TempPath("saved");
  ASSERT_TRUE(s.SaveFile(path.c_str()));
  std::vector<uint8_t> file, image;
  ASSERT_TRUE(plat::read_whole_file(path, file));
  ASSERT_TRUE(s.SaveToMemory(image));
  // The file is the memory image with the header in front: 20 characters and a zero, 21 bytes. The
  // comparison below includes that zero.
  ASSERT_EQ(file.size(), image.size() + 21);
  EXPECT_EQ(std::memcmp(file.data(), "Orvex3D Version 1.06", 21), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin() + 21));

  Stream back;
  ASSERT_TRUE(back.LoadFile(path.c_str()));
  EXPECT_EQ(back.GetObjectCount(), 3);

  EXPECT_FALSE(s.SaveFile(TempPath("no/such/dir").c_str()));
  // On Linux this device can be opened, but writing to it fails for lack of space, so the error
  // appears only when data is written or flushed.
  EXPECT_FALSE(s.SaveFile("/dev/full"));
}

TEST_F(StreamTest, TopLevelList) {
  Stream s;
  // The test holds a reference of its own to both objects, so they outlive their removal and their
  // counts can still be read.
  SmartPointer<SampleNode> a(new SampleNode), b(new SampleNode);
  EXPECT_FALSE(s.Insert(nullptr));
  EXPECT_TRUE(s.Insert(a));
  EXPECT_FALSE(s.Insert(a));
  EXPECT_TRUE(s.Insert(b));
  // One reference is the test's and one the list's; the refused second insert must not have added
  // a third.
  EXPECT_EQ(a->GetReferences(), 2);
  EXPECT_EQ(s.GetObjectAt(-1), nullptr);
  EXPECT_EQ(s.GetObjectAt(2), nullptr);
  EXPECT_TRUE(s.IsTopLevel(b));
  EXPECT_TRUE(s.RemoveObject(a));
  EXPECT_FALSE(s.RemoveObject(a));
  // The list closes the gap, so b moves from index 1 to 0.
  EXPECT_EQ(s.GetObjectAt(0), b);
  EXPECT_EQ(a->GetReferences(), 1);
  s.RemoveAll();
  EXPECT_EQ(s.GetObjectCount(), 0);
  EXPECT_EQ(b->GetReferences(), 1);
}

}  // namespace
