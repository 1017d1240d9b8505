#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/RecordingVertexBuffers.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

using Calls = std::vector<std::string>;

// Any kind other than the three named here yields a colour container, so a further kind needs its
// own line before the last return.
SmartPointer<SmartDataContainer> MakeContainer(const std::string& kind, int count) {
  if (kind == "int") return SmartPointer<SmartDataContainer>(new SmartIntDataContainer(count));
  if (kind == "vector3") return SmartPointer<SmartDataContainer>(new SmartVector3fDataContainer(count));
  if (kind == "vector2") return SmartPointer<SmartDataContainer>(new SmartVector2fDataContainer(count));
  return SmartPointer<SmartDataContainer>(new SmartColorRGBDataContainer(count));
}

// The threshold is 4096 bytes, not an element count, so each kind gets a pair of rows on either
// side of it. Ints take 4 bytes: 1023 make 4092 and stay in memory, 1024 make exactly 4096 and get
// a buffer. Three-float elements take 12 bytes: 341 make 4092, 342 make 4104. Two-float elements
// take 8: 511 make 4088, 512 make 4096.
TEST(DataContainerBuffer, ABufferFromFourKilobytesUpInUploadOrder) {
  const struct {
    const char* kind;
    int count;
    bool buffered;
  } rows[] = {
      {"int", 1023, false},    {"int", 1024, true},    {"vector3", 341, false}, {"vector3", 342, true},
      {"vector2", 511, false}, {"vector2", 512, true}, {"color", 341, false},   {"color", 342, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.kind) + " " + std::to_string(row.count));
    // A fresh recorder for each row restarts the handles at 1, which the checks below rely on. It
    // is declared before the container so that it is destroyed after it and still receives the
    // container's delete call.
    RecordingVertexBuffers gl;
    auto c = MakeContainer(row.kind, row.count);
    c->SetUsage(SmartDataContainer::USAGE_STATIC);
    // True means that nothing failed, not that a buffer exists: the rows below the threshold
    // return true as well, with handle 0.
    EXPECT_TRUE(c->CreateBuffer());
    if (!row.buffered) {
      EXPECT_EQ(c->GetBufferHandle(), 0u);
      EXPECT_EQ(c->GetDrawPointer(), c->GetData());
      EXPECT_NE(c->GetData(), nullptr);
      EXPECT_TRUE(gl.calls.empty());
      continue;
    }
    const std::string target = std::string(row.kind) == "int" ? "elements" : "array";
    const std::string size = std::to_string(c->GetByteSize());
    // The order matters. The first drain discards errors left by earlier calls, so that the second
    // one, straight after the upload, reports only what this sequence caused. The unbind at the
    // end keeps later draws from using this buffer by accident.
    EXPECT_EQ(gl.calls, (Calls{"drain", "create", "bind " + target + " 1", "upload " + target + " " + size + " static",
                               "drain", "unbind " + target}));
    EXPECT_EQ(c->GetBufferHandle(), 1u);
    // With a buffer bound, OpenGL reads the draw pointer as an offset into it, so null means its
    // first byte. Without one, the pointer must be the array's own address.
    EXPECT_EQ(c->GetDrawPointer(), nullptr);
  }
}

TEST(DataContainerBuffer, NoUsageOrNoExtensionMakesNoCall) {
  // Each pass withholds exactly one condition: first the usage is left unset, then the extension
  // is absent. The 5000 ints fill 20000 bytes, so size cannot be the reason that no buffer is
  // made.
  for (bool extension : {true, false}) {
    RecordingVertexBuffers gl;
    gl.extension = extension;
    SmartIntDataContainer c(5000);
    if (!extension) c.SetUsage(SmartDataContainer::USAGE_DYNAMIC);
    EXPECT_TRUE(c.CreateBuffer());
    EXPECT_TRUE(c.BindBuffer());
    EXPECT_TRUE(c.UnbindBuffer());
    c.DeleteBuffer();
    EXPECT_TRUE(gl.calls.empty()) << extension;
    EXPECT_EQ(c.GetDrawPointer(), c.GetData());
  }
}

TEST(DataContainerBuffer, BindingWithoutABufferBindsZeroAndDynamicBuffersUploadOnEveryBind) {
  RecordingVertexBuffers gl;
  // Ten elements fill 120 bytes, far below the threshold, so creation records nothing. Binding
  // still issues a bind of 0, which drops any buffer left bound; otherwise the array's address
  // would be taken as an offset into it.
  SmartVector3fDataContainer small(10);
  small.SetUsage(SmartDataContainer::USAGE_DYNAMIC);
  small.CreateBuffer();
  small.BindBuffer();
  small.UnbindBuffer();
  EXPECT_EQ(gl.calls, (Calls{"bind array 0", "unbind array"}));

  gl.calls.clear();
  SmartVector3fDataContainer big(400);
  big.SetUsage(SmartDataContainer::USAGE_DYNAMIC);
  ASSERT_TRUE(big.CreateBuffer());
  // Index 3 follows drain, create and bind. The size is 400 elements of 12 bytes, and dynamic
  // usage is recorded as "stream".
  EXPECT_EQ(gl.calls[3], "upload array 4800 stream");
  gl.calls.clear();
  big.BindBuffer();
  big.BindBuffer();
  EXPECT_EQ(gl.calls, (Calls{"bind array 1", "upload array 4800 stream", "bind array 1", "upload array 4800 stream"}));

  gl.calls.clear();
  // The earlier container is still alive and holds handle 1, so this one gets 2.
  SmartIntDataContainer indices(2000);
  indices.SetUsage(SmartDataContainer::USAGE_STATIC);
  ASSERT_TRUE(indices.CreateBuffer());
  // Drops the calls made by creation, so the comparison below sees the bind alone and would expose
  // a repeated upload.
  gl.calls.clear();
  indices.BindBuffer();
  EXPECT_EQ(gl.calls, (Calls{"bind elements 2"}));  // static: uploaded once, at creation
}

// Separates an error that was already pending from one raised by the upload. The first must not
// cost the container its buffer, while the second must undo the creation completely.
TEST(DataContainerBuffer, OnlyAnErrorOfTheUploadItselfDeletesTheBuffer) {
  RecordingVertexBuffers gl;
  SmartIntDataContainer c(1024);
  c.SetUsage(SmartDataContainer::USAGE_STATIC);
  gl.errorPending = true;  // left by some unrelated earlier call
  EXPECT_TRUE(c.CreateBuffer());
  EXPECT_EQ(c.GetBufferHandle(), 1u);
  EXPECT_EQ(gl.live, (std::vector<uint32_t>{1}));

  SmartIntDataContainer failing(1024);
  failing.SetUsage(SmartDataContainer::USAGE_STATIC);
  // Creation gets as far as handle 2 before the upload fails. The handle is then deleted and reset
  // to 0, so drawing falls back to the array and only the first container's buffer stays live.
  gl.uploadFails = true;
  EXPECT_FALSE(failing.CreateBuffer());
  EXPECT_EQ(failing.GetBufferHandle(), 0u);
  EXPECT_EQ(failing.GetDrawPointer(), failing.GetData());
  EXPECT_EQ(gl.calls.back(), "delete 2");
  EXPECT_EQ(gl.live, (std::vector<uint32_t>{1}));
}

TEST(DataContainerBuffer, DeletionKeepsTheArrayAndDestructionDeletesTheBuffer) {
  RecordingVertexBuffers gl;
  {
    SmartIntDataContainer c(1024);
    // A marker well inside the array, read back after the buffer is deleted to show that the
    // elements survive it.
    c.GetElements()[1000] = 9;
    c.SetUsage(SmartDataContainer::USAGE_STATIC);
    ASSERT_TRUE(c.CreateBuffer());
    ASSERT_TRUE(c.CreateBuffer());  // a second call makes no second buffer
    EXPECT_EQ(gl.live, (std::vector<uint32_t>{1}));
    c.DeleteBuffer();
    EXPECT_TRUE(gl.live.empty());
    EXPECT_EQ(c.GetCount(), 1024);
    EXPECT_EQ(c.GetElements()[1000], 9);
    ASSERT_TRUE(c.CreateBuffer());
    // The recorder does not reuse handles, so 2 proves that a new buffer was made from the array
    // that was kept.
    EXPECT_EQ(gl.live, (std::vector<uint32_t>{2}));
  }
  EXPECT_TRUE(gl.live.empty());
  EXPECT_EQ(gl.calls.back(), "delete 2");

  {
    // 600 elements of 8 bytes make 4800, enough for a buffer. Freeing must depend on the handle
    // held, not on the usage at the time of destruction.
    SmartVector2fDataContainer c(600);
    c.SetUsage(SmartDataContainer::USAGE_STATIC);
    ASSERT_TRUE(c.CreateBuffer());
    c.SetUsage(SmartDataContainer::USAGE_NONE);  // the buffer made before is still freed
  }
  EXPECT_TRUE(gl.live.empty());
}

TEST(DataContainer, EmptyContainersAndTheDataAccessors) {
  for (const char* kind : {"int", "vector3", "vector2", "color"}) {
    auto c = MakeContainer(kind, 0);
    EXPECT_EQ(c->GetData(), nullptr) << kind;
    EXPECT_EQ(c->GetDrawPointer(), nullptr) << kind;
    EXPECT_EQ(c->GetByteSize(), 0) << kind;
    // A marker value: a copy from an empty container must return 0 and write not even one byte.
    uint8_t untouched = 0xAB;
    EXPECT_EQ(c->CopyDataTo(&untouched), 0) << kind;
    EXPECT_EQ(untouched, 0xAB);
  }
  SmartVector3fDataContainer v(3);
  for (const Vector3& e : v.GetElements()) EXPECT_EQ(e, Vector3(0, 0, 0));  // the count constructor zero-fills
  v.GetElements()[2] = {1, 2, 3};
  EXPECT_EQ(v.GetElementSize(), 12);
  float copy[9];
  // Three elements of 12 bytes give 36 bytes, or nine floats, so copy[8] is the z of the last
  // element.
  EXPECT_EQ(v.CopyDataTo(copy), 36);
  EXPECT_EQ(copy[8], 3.0f);
  Vector3 out(7, 7, 7);
  v.GetElement(2, &out);
  EXPECT_EQ(out, Vector3(1, 2, 3));
  v.GetElement(3, &out);  // outside: untouched
  EXPECT_EQ(out, Vector3(1, 2, 3));
}

// A null argument yields a new empty container whose single reference is the returned pointer. A
// non-null one comes back as the same object with its count raised to 2, so both holders see the
// same elements.
TEST(DataContainer, GetOrCreateSharesOrMakes) {
  SmartPointer<SmartIntDataContainer> made = SmartIntDataContainer::GetOrCreate(nullptr);
  ASSERT_NE(made.Get(), nullptr);
  EXPECT_EQ(made->GetCount(), 0);
  EXPECT_EQ(made->GetReferences(), 1);
  SmartPointer<SmartIntDataContainer> shared = SmartIntDataContainer::GetOrCreate(made);
  EXPECT_EQ(shared.Get(), made.Get());
  EXPECT_EQ(made->GetReferences(), 2);
  EXPECT_NE(SmartVector3fDataContainer::GetOrCreate(nullptr).Get(), nullptr);
  EXPECT_NE(SmartVector2fDataContainer::GetOrCreate(nullptr).Get(), nullptr);
}

TEST(DataContainer, StringTreeShowsTheBufferAndEveryElement) {
  SmartIntDataContainer c(2);
  c.GetElements() = {7, -3};
  c.SetUsage(SmartDataContainer::USAGE_DYNAMIC);
  // Passing false gives a deferred tree, so it has to be expanded before its strings can be read.
  // The class's own strings are the title and one "index value" line per element; the buffer state
  // sits in the child for the base class.
  auto tree = c.GetStringTree(false)->Expand();
  ASSERT_EQ(tree->GetStringCount(), 3);
  EXPECT_STREQ(tree->GetString(0), StringTree::FormatTitle(SmartIntDataContainer::TYPE, nullptr).get());
  EXPECT_STREQ(tree->GetString(1), "0 7");
  EXPECT_STREQ(tree->GetString(2), "1 -3");
  ASSERT_EQ(tree->GetChildCount(), 1);
  auto part = tree->GetChild(0)->Expand();
  ASSERT_EQ(part->GetStringCount(), 3);
  EXPECT_STREQ(part->GetString(0), StringTree::FormatTitle(SmartDataContainer::TYPE, nullptr).get());
  EXPECT_STREQ(part->GetString(1), "VBO type = DYNAMIC");
  // Setting a usage makes no buffer by itself, so the handle is still 0.
  EXPECT_STREQ(part->GetString(2), "VBO handle = 0");
  EXPECT_TRUE(part->GetChild(0)->IsDeferred());

  SmartColorRGBDataContainer colors(1);
  colors.GetElements()[0] = {1, 0.5f, 0};
  auto ctree = colors.GetStringTree(true);
  EXPECT_STREQ(ctree->GetString(1), "0 (r: 1.000000, g: 0.500000, b: 0.000000)");
  EXPECT_STREQ(ctree->GetChild(0)->Expand()->GetString(1), "VBO type = NONE");
}

// ---- stream ----

std::vector<SmartPointer<SmartDataContainer>> RichContainers() {
  // Covers negative values and the largest 32-bit int, and mixes named with unnamed containers so
  // that both forms of the object part are saved. The raw pointers gain their owners when the
  // returned vector is built.
  auto* ints = new SmartIntDataContainer(4);
  ints->GetElements() = {0, 1, -2, 2147483647};
  ints->SetName("indices");
  auto* v3 = new SmartVector3fDataContainer(2);
  v3->GetElements() = {{1, 2, 3}, {-4, 5.5f, 6}};
  auto* v2 = new SmartVector2fDataContainer(3);
  v2->GetElements() = {{0, 1}, {0.25f, 0.75f}, {1, 0}};
  v2->SetName("uv");
  auto* c = new SmartColorRGBDataContainer(1);
  c->GetElements() = {{0.1f, 0.2f, 0.3f}};
  return {ints, v3, v2, c};
}

TEST(DataContainerStream, DefaultAndRichContainersSaveExactImages) {
  for (bool rich : {false, true}) {
    Stream s;
    if (rich) {
      for (auto& c : RichContainers()) s.Insert(c);
    } else {
      for (const char* kind : {"int", "vector3", "vector2", "color"}) s.Insert(MakeContainer(kind, 0));
    }
    std::vector<uint8_t> image;
    ExpectExactImage(s, &image);
    if (rich) OfferStreamSeed("containers", image);
    // In the rich case 24 is the length of the type name, 7 that of "indices", 4 the count and 16
    // the four ints. The empty, unnamed container drops the 7 and the 16.
    EXPECT_EQ(s.GetObjectAt(0)->GetDiskUsed(),
              rich ? 21 + 24 + 7 + 4 + 16 : 21 + 24 + 4);  // Object part, count, elements

    // Every cut inside the image fails and keeps nothing.
    int successes = 0;
    // The loop stops short of the full size, so of the four record ends only the first three are
    // tried. A cut there leaves a shorter but complete stream, which is why exactly three loads
    // succeed.
    for (size_t n = 1; n < image.size(); ++n) {
      Stream cut;
      if (cut.Load(0, static_cast<int>(n), image.data())) ++successes;
      else EXPECT_EQ(cut.GetObjectCount(), 0);
    }
    EXPECT_EQ(successes, 3) << "only cuts between the four top-level records load";
  }
}

TEST(DataContainerStream, CountZeroSavesFourBytesAfterTheObjectPart) {
  ByteBuilder b;
  b.TopLevel().Record("QelSmartIntDataContainer", 1).I32(0);
  Stream s;
  ASSERT_TRUE(s.Load(0, b.size(), b.data()));
  auto* c = static_cast<SmartIntDataContainer*>(s.GetObjectAt(0));
  EXPECT_EQ(c->GetCount(), 0);
  EXPECT_EQ(c->GetData(), nullptr);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(s.SaveToMemory(saved));
  EXPECT_EQ(saved, b.bytes);
}

// The first two rows fall one element short: 3 ints need 12 bytes and 8 are there. The others
// catch arithmetic on huge counts. 0x80000000 elements of 12 bytes wrap to 0 in 32 bits and would
// seem to fit, and 0xffffffff is -1 as a signed int. A failed load must leave no object behind.
TEST(DataContainerStream, CountsTheBytesDoNotBackFailTheLoad) {
  const struct {
    const char* name;
    uint32_t count;
    int elementBytes;  // bytes actually present after the count
  } rows[] = {
      {"QelSmartIntDataContainer", 3, 8},
      {"QelSmartVector3fDataContainer", 2, 12},
      {"QelSmartVector2fDataContainer", 0x7fffffffu, 16},
      {"QelSmartColorRGBDataContainer", 0x80000000u, 24},
      {"QelSmartIntDataContainer", 0xffffffffu, 4},
  };
  for (const auto& row : rows) {
    ByteBuilder b;
    b.TopLevel().Record(row.name, 1).I32(static_cast<int32_t>(row.count));
    for (int i = 0; i < row.elementBytes; ++i) b.U8(0);
    Stream s;
    EXPECT_FALSE(s.Load(0, b.size(), b.data())) << row.name << " " << row.count;
    EXPECT_EQ(s.GetObjectCount(), 0);
  }
}

// Two older type names are accepted on loading but never written back: the object takes the
// current class, and saving uses that class's name.
TEST(DataContainerStream, OlderVectorContainerNamesLoadAsTheCurrentClasses) {
  const struct {
    const char* old;
    const TypeRecord* type;
    int floats;
  } rows[] = {
      {"QelSmartVector3DataContainer", &SmartVector3fDataContainer::TYPE, 3},
      {"QelSmartVector2DataContainer", &SmartVector2fDataContainer::TYPE, 2},
  };
  for (const auto& row : rows) {
    ByteBuilder b;
    b.TopLevel().Record(row.old, 1, "old").I32(1);
    for (int i = 0; i < row.floats; ++i) b.F32(static_cast<float>(i + 1));
    OfferStreamSeed(std::string("legacy_") + row.old, b.bytes);
    Stream s;
    ASSERT_TRUE(s.Load(0, b.size(), b.data())) << row.old;
    Object* o = s.GetObjectAt(0);
    ASSERT_TRUE(o->IsExactType(*row.type)) << row.old;
    float values[3] = {};
    static_cast<SmartDataContainer*>(o)->CopyDataTo(values);
    // The floats are written as 1, 2, 3, so the last component equals the number of floats and
    // shows that the whole element was read.
    EXPECT_EQ(values[row.floats - 1], static_cast<float>(row.floats));
    std::vector<uint8_t> saved;
    ASSERT_TRUE(s.SaveToMemory(saved));
    std::string current = row.type->GetName();
    ByteBuilder expected;
    // Only the type name differs from the input; the object's name, the count and the floats must
    // come back unchanged.
    expected.TopLevel().Record(current, 1, "old").I32(1);
    for (int i = 0; i < row.floats; ++i) expected.F32(static_cast<float>(i + 1));
    EXPECT_EQ(saved, expected.bytes);
  }
}

}  // namespace
