// The stream records of the controllers against hand-assembled bytes, so that the layouts
// are not tested only against our own Save; their sizes, round trips, and images whose
// counts lie.
#include "AnimationFixture.hpp"
#include "engine/animation/MorphOstiController.hpp"
#include "engine/animation/PerAxisOstiController.hpp"
#include "engine/animation/QuaternionOstiController.hpp"
#include "engine/animation/RawKeyOstiController.hpp"
#include "engine/scene/Node.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

using namespace anim_test;

constexpr int32_t HUGE_COUNT = 0x7FFFFFFF;
// A pattern unlike the key data, so a loader that dropped or zeroed the reserved word would show
// up when the saved bytes are compared.
constexpr int32_t RESERVED = static_cast<int32_t>(0xEEEEEEEE);

// A raw record of `size` bytes: time, reserved bytes for the vectors, the values, then
// quarters up to the size.
void RawRecord(ByteBuilder& b, int size, float seconds, bool reserved, const std::vector<float>& values) {
  // All fields are four bytes wide, so the fill lands exactly on a size that is a multiple of
  // four. For a 28-byte float record the time and value take 8 bytes and five quarters follow; for
  // a 40-byte three-channel vector record the time, reserved word and values take 20, again
  // leaving five.
  const int start = b.size();
  b.F32(seconds);
  if (reserved) b.I32(RESERVED);
  for (float v : values) b.F32(v);
  while (b.size() - start < size) b.F32(0.25f);
}

// A trailing record that misparses unless the one before it was read to its last byte.
void Trailer(ByteBuilder& b, int32_t linkId) {
  b.TopLevel();
  OstiPart o;
  o.name = "after";
  WriteOsti(b, "QelVector2OstiController", linkId, o).U8(0);
}

// One row for a class and key type: recordSize is the whole key record in bytes including its
// time, reserved says whether a filler word follows the time, and channels counts the values after
// that.
struct RawCase {
  const char* className;
  int32_t type;
  int recordSize;
  bool reserved;
  int channels;
};

// The record sizes by class and key type, as the exporter writes them.
const RawCase RAW_CASES[] = {
    {"QelFloatOstiController", 0, 8, false, 1},     {"QelFloatOstiController", 1, 8, false, 1},
    {"QelFloatOstiController", 2, 28, false, 1},    {"QelFloatOstiController", 3, 36, false, 1},
    {"QelIntOstiController", 1, 8, false, 1},       {"QelIntOstiController", 2, 28, false, 1},
    {"QelIntOstiController", 3, 36, false, 1},      {"QelColorRGBOstiController", 1, 20, false, 4},
    {"QelColorRGBOstiController", 2, 40, false, 4}, {"QelColorRGBOstiController", 3, 120, false, 4},
    {"QelVector3OstiController", 0, 20, true, 3},   {"QelVector3OstiController", 2, 40, true, 3},
    {"QelVector3OstiController", 3, 96, true, 3},   {"QelVector2OstiController", 1, 16, true, 2},
    {"QelVector2OstiController", 2, 36, true, 2},   {"QelVector2OstiController", 3, 68, true, 2},
};

// The defaults agree with the bytes RawImage writes, so a default RawLies gives a valid image.
// Cases fill it by position, so the member order matters: {0, 2, HUGE_COUNT} leaves children and
// keys true and lies about the labels.
struct RawLies {
  int32_t children = 0;
  int32_t keys = 2;
  int32_t labels = 2;
  int32_t labelLength = 2;
  int32_t type = -1;  // the case's own
};

std::vector<uint8_t> RawImage(const RawCase& c, const RawLies& lies = {}) {
  ByteBuilder b;
  b.TopLevel();
  OstiPart o;
  o.type = lies.type >= 0 ? lies.type : c.type;
  o.paramID = 1125;
  o.minTime = 0.0f;
  o.maxTime = 1.0f;
  WriteOsti(b, c.className, 1, o);
  // Patched in place, which works just here, while the child count is still the last thing in the
  // buffer.
  std::memcpy(b.bytes.data() + b.size() - 4, &lies.children, 4);  // the child count just written
  const std::string name = c.className;
  // Float controllers store an extra number ahead of the key flag, whereas integer controllers
  // have theirs after the key records, followed by the labels.
  if (name == "QelFloatOstiController") b.I32(1);
  b.U8(1).I32(lies.keys);
  // Channel 3 is fixed at 1 while the others count up from base: base 2 gives 2, 3, 4 for a
  // three-channel vector and 2, 3, 4, 1 for a colour.
  auto values = [&](float base) {
    std::vector<float> v;
    for (int ch = 0; ch < c.channels; ++ch) v.push_back(ch == 3 ? 1.0f : base + ch);
    return v;
  };
  // Two records are written whatever lies.keys says; a lie changes the count and not the data.
  RawRecord(b, c.recordSize, 0.0f, c.reserved, values(0.5f));
  RawRecord(b, c.recordSize, 1.0f, c.reserved, values(2.0f));
  if (name == "QelIntOstiController") {
    b.I32(1).I32(lies.labels);
    // A label is a number, a text length and the text. The first is written by hand so its length
    // can lie.
    b.I32(3).I32(lies.labelLength).Raw("ab", 2);
    b.I32(7).Str("xyz");
  }
  Trailer(b, 2);
  return b.bytes;
}

std::string SeedName(const RawCase& c) { return std::string("anim_") + (c.className + 3) + "_type" + std::to_string(c.type); }

TEST(AnimationStream, RawKeyRecordsHaveTheExportersLayouts) {
  for (const RawCase& c : RAW_CASES) {
    const std::vector<uint8_t> image = RawImage(c);
    Stream s;
    ASSERT_TRUE(s.Load(0, static_cast<int>(image.size()), image.data())) << SeedName(c);
    ASSERT_EQ(s.GetObjectCount(), 2) << SeedName(c);
    auto* controller = static_cast<RawKeyOstiController*>(s.GetObjectAt(0));
    ASSERT_NE(controller->GetKeys(), nullptr);
    EXPECT_EQ(controller->GetKeys()->GetCount(), 2);
    EXPECT_EQ(controller->GetKeys()->GetTime(1), 1.0f);
    // Key 1 was built from base 2, so the last channel reads 2 for a float or integer, 3 or 4 for
    // a vector, and the fixed 1 for a colour.
    EXPECT_EQ(controller->GetKeys()->GetValue(1, c.channels - 1), c.channels == 4 ? 1.0f : 2.0f + (c.channels - 1));
    if (c.type == 2) {
      EXPECT_EQ(controller->GetKeys()->GetTcb(1, RawKeyList::BIAS), 0.25f);
    }
    std::vector<uint8_t> saved;
    ASSERT_TRUE(s.SaveToMemory(saved));
    EXPECT_EQ(saved, image) << SeedName(c) << ": reserved bytes and every field come back as read";
    ExpectExactImage(s);
    OfferStreamSeed(SeedName(c), image);
  }
}

TEST(AnimationStream, IntegerLabelsAndValueKindFollowTheRecords) {
  const std::vector<uint8_t> image = RawImage(RAW_CASES[4]);
  Stream s;
  ASSERT_TRUE(s.Load(0, static_cast<int>(image.size()), image.data()));
  auto* c = static_cast<IntOstiController*>(s.GetObjectAt(0));
  EXPECT_EQ(c->GetValueKind(), 1);
  ASSERT_EQ(c->GetLabelCount(), 2);
  EXPECT_EQ(c->GetLabelText(0), "ab");
  EXPECT_EQ(c->GetLabelText(1), "xyz");
  EXPECT_EQ(c->GetParamID(), 1125);
  EXPECT_TRUE(c->GetExposed());
}

TEST(AnimationStream, LyingCountsAndUnknownKeyTypesFailTheLoad) {
  // rawCase indexes RAW_CASES and must be revisited when rows there move: the label cases need an
  // integer row, for example. In the product case, 0x01000000 records of 120 bytes make
  // 2,013,265,920 bytes, which still fits an int32_t, so the load has to fail for lack of data and
  // not on overflow.
  const struct {
    const char* what;
    int rawCase;
    RawLies lies;
  } cases[] = {
      {"child count", 0, {HUGE_COUNT}},
      {"negative child count", 0, {-1}},
      {"key count", 3, {0, HUGE_COUNT}},
      {"key count times record size", 9, {0, 0x01000000}},
      {"negative key count", 7, {0, -2}},
      {"label count", 4, {0, 2, HUGE_COUNT}},
      {"label length", 4, {0, 2, 2, HUGE_COUNT}},
      {"negative label length", 4, {0, 2, 2, -5}},
      {"key type 4", 0, {0, 2, 2, 2, 4}},
      {"key type -1 read as unsigned", 12, {0, 2, 2, 2, 0x7FFFFFFF}},
  };
  for (const auto& t : cases) {
    const std::vector<uint8_t> image = RawImage(RAW_CASES[t.rawCase], t.lies);
    Stream s;
    EXPECT_FALSE(s.Load(0, static_cast<int>(image.size()), image.data())) << t.what;
    // A failed load must also leave the stream without half-read objects.
    EXPECT_EQ(s.GetObjectCount(), 0) << t.what;
  }
}

// Quaternion controller: two raw records and a track of two keys.
std::vector<uint8_t> QuaternionImage(int32_t rawCount = 2, int32_t trackCount = 2) {
  // Both record kinds take 44 bytes but order their fields differently: the raw one starts with a
  // float time and has the spins right after the rotation, the track one has an integer time after
  // the rotation and the spins last. A reader that mixed them up would keep its place, so the test
  // compares field values as well.
  ByteBuilder b;
  b.TopLevel();
  OstiPart o;
  o.type = 2;
  o.paramID = 1026;
  WriteOsti(b, "QelQuaternionOstiController", 1, o);
  b.U8(1).I32(rawCount);
  for (int i = 0; i < 2; ++i)  // time, w x y z, spins, ease in/out, T, C, B
    b.F32(static_cast<float>(i)).F32(1).F32(0).F32(0).F32(0).I32(i).F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f).F32(0.5f);
  b.U8(1).U8(4).U8(3).U8(2).I32(trackCount);
  for (int i = 0; i < 2; ++i)  // w x y z, time, ease in/out, T, C, B, spins
    b.F32(1).F32(0).F32(0).F32(0).I32(2048 * i).F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f).F32(0.5f).I32(i);
  Trailer(b, 2);
  return b.bytes;
}

TEST(AnimationStream, QuaternionRecordsAndTrack) {
  const std::vector<uint8_t> image = QuaternionImage();
  Stream s;
  ASSERT_TRUE(s.Load(0, static_cast<int>(image.size()), image.data()));
  ASSERT_EQ(s.GetObjectCount(), 2);
  auto* c = static_cast<QuaternionOstiController*>(s.GetObjectAt(0));
  ASSERT_NE(c->GetKeys(), nullptr);
  ASSERT_EQ(c->GetKeys()->size(), 2u);
  EXPECT_EQ((*c->GetKeys())[1].spins, 1);
  EXPECT_EQ((*c->GetKeys())[1].bias, 0.5f);
  ASSERT_NE(c->GetKeyTrack(), nullptr);
  EXPECT_EQ(c->GetKeyTrack()->GetKind(), 4);
  EXPECT_EQ(c->GetKeyTrack()->GetORTBefore(), 3);
  EXPECT_EQ(c->GetKeyTrack()->GetKey(1)->time, 2048);
  EXPECT_EQ(c->GetKeyTrack()->GetKey(1)->spins, 1);
  EXPECT_EQ(c->GetKeyTrack()->GetKey(1)->continuity, 0.4f);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(s.SaveToMemory(saved));
  EXPECT_EQ(saved, image);
  ExpectExactImage(s);
  OfferStreamSeed("anim_QuaternionOstiController", image);
  // One count lies per pass. Naming std::pair in the first element fixes the list's type, which
  // the bare braces after it rely on.
  for (auto [raw, track] : {std::pair{HUGE_COUNT, 2}, {2, HUGE_COUNT}, {-1, 2}, {2, -1}}) {
    const std::vector<uint8_t> lying = QuaternionImage(raw, track);
    Stream l;
    EXPECT_FALSE(l.Load(0, static_cast<int>(lying.size()), lying.data())) << raw << " " << track;
  }
}

struct MorphLies {
  int32_t raw = 2, list = 1, targets = 2, track = 2;
};

// Morph controller of track kind `kind` with two target containers.
std::vector<uint8_t> MorphImage(uint8_t kind, const MorphLies& lies = {}) {
  ByteBuilder b;
  b.TopLevel();
  OstiPart o;
  o.type = kind == 2 ? 1 : 2;
  WriteOsti(b, "QelMorphOstiController", 1, o);
  b.U8(1).I32(lies.raw);
  for (int i = 0; i < 2; ++i) {
    for (int v = 0; v < 7; ++v) b.F32(0.125f * v);
    b.F32(static_cast<float>(i)).I32(lies.list);
    b.F32(static_cast<float>(i));
  }
  // The target count is followed by link ids 2 and 3, which the containers written further down
  // resolve.
  b.I32(lies.targets).I32(2).I32(3);
  b.U8(1).U8(kind).U8(1).U8(2).I32(lies.track);
  for (int i = 0; i < 2; ++i) {
    b.I32(1000 * i);
    // The seventh float is 0.5 * 6 = 3, the value expected back as outNext. Kind 2 then adds a
    // target index, kind 4 one weight for each of the two targets, and kind 8 nothing, so key
    // sizes are 36, 40 and 32 bytes.
    for (int v = 0; v < 7; ++v) b.F32(0.5f * v);
    if (kind == 2) b.I32(i);
    if (kind == 4) b.F32(1.0f - i).F32(static_cast<float>(i));
  }
  for (int32_t id : {2, 3}) {
    // Its one point has x equal to the link id, so reading 3 from target 1 shows the links were
    // resolved in order.
    b.Record("QelSmartVector3fDataContainer", id, "", 0, 600 + id, 0).I32(1);
    b.F32(static_cast<float>(id)).F32(0).F32(0);
  }
  Trailer(b, 4);
  return b.bytes;
}

TEST(AnimationStream, MorphRecordsTargetsAndTracksOfEveryKind) {
  for (uint8_t kind : {2, 4, 8}) {
    const std::vector<uint8_t> image = MorphImage(kind);
    Stream s;
    ASSERT_TRUE(s.Load(0, static_cast<int>(image.size()), image.data())) << int(kind);
    // The target containers are not top-level, so the count covers the controller and the trailer.
    ASSERT_EQ(s.GetObjectCount(), 2);
    auto* c = static_cast<MorphOstiController*>(s.GetObjectAt(0));
    ASSERT_EQ(c->GetTargets().size(), 2u);
    EXPECT_EQ(c->GetTargets()[1]->GetElements()[0].x, 3.0f);
    ASSERT_NE(c->GetKeyTrack(), nullptr);
    EXPECT_EQ(c->GetKeyTrack()->GetKind(), kind);
    EXPECT_EQ(c->GetKeyTrack()->GetKey(1)->outNext, 3.0f);
    if (kind == 2) {
      EXPECT_EQ(static_cast<MorphTargetKey*>(c->GetKeyTrack()->GetKey(1))->targetIndex, 1);
    }
    if (kind == 4) {
      EXPECT_EQ(static_cast<MorphWeightKey*>(c->GetKeyTrack()->GetKey(1))->weights[1], 1.0f);
    }
    EXPECT_EQ((*c->GetKeys())[1].seconds, 1.0f);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(s.SaveToMemory(saved));
    EXPECT_EQ(saved, image) << int(kind);
    ExpectExactImage(s);
    OfferStreamSeed("anim_MorphOstiController_kind" + std::to_string(kind), image);
  }
  // Kind 4 is used because its keys grow with the target count. In the last case 0x20000000
  // weights of four bytes are 0x80000000 bytes, one past the largest int32_t.
  for (const MorphLies& lies : {MorphLies{HUGE_COUNT}, MorphLies{2, HUGE_COUNT}, MorphLies{2, -1},
                                MorphLies{2, 1, HUGE_COUNT}, MorphLies{2, 1, 2, HUGE_COUNT}, MorphLies{2, 1, 2, -3},
                                MorphLies{2, 1, 0x20000000, 2}}) {
    const std::vector<uint8_t> lying = MorphImage(4, lies);
    Stream l;
    EXPECT_FALSE(l.Load(0, static_cast<int>(lying.size()), lying.data()))
        << lies.raw << " " << lies.list << " " << lies.targets << " " << lies.track;
  }
}

// A composite whose three child slots name float controllers targeting it; the last slot
// names the composite itself, which the cycle guard leaves empty.
std::vector<uint8_t> EulerImage(int32_t lastChild) {
  ByteBuilder b;
  b.TopLevel();
  OstiPart o;
  o.paramID = 1026;
  // Links 2 and 3 are the float controllers below. The test passes 1, the composite's own link, or
  // 0, which no record here has.
  o.children = {2, 3, lastChild};
  WriteOsti(b, "QelEulerOstiController", 1, o).U8(4).F32(0.5f).F32(0.25f).F32(0.125f);
  for (int32_t id : {2, 3}) {
    OstiPart child;
    child.target = 1;
    child.paramID = 990 + id;
    child.name = id == 2 ? "turn X" : "turn Y";
    WriteOsti(b, "QelFloatOstiController", id, child).I32(0).U8(1).I32(1).F32(0.0f).F32(0.75f);
  }
  // A separate composite without children; a correct read of its axis values also shows that the
  // records before it were read to their ends.
  b.TopLevel();
  OstiPart v;
  WriteOsti(b, "QelIVector3OstiController", 4, v).F32(1).F32(2).F32(3);
  return b.bytes;
}

TEST(AnimationStream, CompositesKeepTheirChildrenButNotThemselves) {
  const std::vector<uint8_t> image = EulerImage(1);
  Stream s;
  ASSERT_TRUE(s.Load(0, static_cast<int>(image.size()), image.data()));
  auto* e = static_cast<EulerOstiController*>(s.GetObjectAt(0));
  EXPECT_EQ(*e->GetOrdering(), 4);
  EXPECT_EQ(e->GetAxisValue(2), 0.125f);
  ASSERT_EQ(e->GetChildCount(), 3);
  ASSERT_NE(e->GetChild(0), nullptr);
  EXPECT_EQ(e->GetChild(2), nullptr);
  // The children keep their target: the composite holds them.
  EXPECT_EQ(static_cast<Controller*>(e->GetChild(1))->GetTarget(), e);
  EXPECT_EQ(static_cast<IVector3OstiController*>(s.GetObjectAt(1))->GetAxisValue(1), 2.0f);
  e->Update(0.0f);  // no target: the children run, nothing loops
  ExpectExactImage(s);
  OfferStreamSeed("anim_EulerOstiController_self_child", image);
  const std::vector<uint8_t> good = EulerImage(0);
  Stream g;
  ASSERT_TRUE(g.Load(0, static_cast<int>(good.size()), good.data()));
  OfferStreamSeed("anim_EulerOstiController", good);
}

class AnimationStreamUse : public AnimationTest {};

TEST_F(AnimationStreamUse, AColourOnAOneByteFieldWritesNothing) {
  std::vector<uint8_t> image;
  {
    // The block ends the life of the built node's pointer, so the rest of the test works on the
    // loaded copy.
    SmartPointer<Node> node(new Node);
    node->SetName("Box");
    auto* c = new ColorRGBOstiController;
    c->SetFlag(1);
    c->SetParamID(Spatial::PARAM_VISIBLE);
    // Zero colour channels would clear visible if the update wrote them into it, and four floats
    // would run past the one-byte field.
    float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    c->CreateKeys()->Add(0.0f, value);
    node->AttachController(c);
    Stream s;
    s.Insert(node);
    ASSERT_TRUE(s.SaveToMemory(image));
  }
  Stream s;
  ASSERT_TRUE(s.Load(0, static_cast<int>(image.size()), image.data()));
  auto* node = static_cast<Node*>(s.GetObjectAt(0));
  auto* c = static_cast<ColorRGBOstiController*>(node->GetFirstController());
  ASSERT_EQ(c->GetTarget(), node);
  EXPECT_EQ(c->PublishParams(&record), 0);
  node->visible = true;
  c->Update(0.0f);
  EXPECT_TRUE(node->visible);
  OfferStreamSeed("anim_ColorRGBOstiController_on_a_flag", image);
}

}  // namespace
