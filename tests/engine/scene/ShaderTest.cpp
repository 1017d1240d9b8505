/*
 * Checks how shaders and their constants pass through the binary stream, then their defaults,
 * destruction and string trees. ShaderImage builds an image by hand that serves both as input and
 * as the expected output, so the stream tests pin the format byte by byte and not merely a round
 * trip. Objects refer to each other by link numbers, and the tests cover links that are empty,
 * shared or cut off. The remaining tests build shaders directly, without a stream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Shader.hpp"
#include "tests/support/engine/RecordingRenderer.hpp"
#include "engine/scene/ShaderConstants.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

// A shader of `kind` (link 1) with its table (link 2) of three entries: a constant of size
// 2 (link 3), an empty entry, and a default constant (link 4).
ByteBuilder ShaderImage(const std::string& kind, uint8_t userByte) {
  ByteBuilder b;
  b.TopLevel().Record(kind, 1, "prog");
  // Slot 0 has a text and version 9. Slot 1 has a text of length 0, which loads as null, and
  // version 11.
  b.Str("!!ARBvp1.0\nEND\n").I32(9).I32(0).I32(11);
  for (int i = 0; i < 8; ++i) b.U8(userByte);
  b.I32(2);
  // Only the vertex kind goes on after the table's link. Its eleven hints are 0 and then 101 to
  // 110, all different, so a hint read from the wrong place shows up.
  if (kind == "QelVertexShader")
    for (int i = 0; i < 11; ++i) b.I32(i == 0 ? 0 : 100 + i);
  b.Record("QelShaderConstants", 2, "", 0, 78).I32(3).I32(3).I32(0).I32(4);
  // The order here is register, type, type option, name, size and values. The shader files use
  // another order, with size and values ahead of the type, so the two layouts cannot share one
  // reader.
  b.Record("QelShaderConst", 3, "", 0, 79).I32(4).I32(23).I32(1).Str("scale").I32(2);
  for (int i = 0; i < 8; ++i) b.F32(0.5f * static_cast<float>(i));
  b.Record("QelShaderConst", 4, "", 0, 80).I32(0).I32(22).I32(0).I32(0).I32(0);
  return b;
}

TEST(ShaderStream, RecordsLoadAndSaveByteForByteWithTheUserDataZeroed) {
  for (const char* kind : {"QelVertexShader", "QelPixelShader"}) {
    SCOPED_TRACE(kind);
    // The user bytes go in as 0x5a so that loading has something to clear. The save is then
    // compared with an image whose user bytes are 0, the only place where input and output differ.
    ByteBuilder b = ShaderImage(kind, 0x5a);
    OfferStreamSeed(std::string("shader_") + kind, b.bytes);
    Stream s;
    ASSERT_TRUE(s.Load(0, b.size(), b.data()));
    ASSERT_EQ(s.GetObjectCount(), 1);
    auto* shader = static_cast<Shader*>(s.GetObjectAt(0)->CastTo(Shader::TYPE));
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->GetProgram(0), "!!ARBvp1.0\nEND\n");
    EXPECT_EQ(shader->GetProgram(1), nullptr);
    EXPECT_EQ(shader->GetVersion(0), 9);
    EXPECT_EQ(shader->GetVersion(1), 11);
    const uint8_t zeros[8] = {};
    EXPECT_EQ(std::memcmp(shader->GetUserData(), zeros, 8), 0);

    ShaderConstants* table = shader->GetConstants();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetQuantity(), 3);
    EXPECT_EQ(table->GetConstant(1), nullptr);
    ShaderConst* scale = table->GetConstant(0);
    ASSERT_NE(scale, nullptr);
    EXPECT_STREQ(scale->GetConstantName(), "scale");
    EXPECT_EQ(scale->GetRegister(), 4);
    EXPECT_EQ(scale->GetSize(), 2);
    EXPECT_EQ(scale->GetTypeOption(), 1);
    // The last of two registers' values: 0.5 * 7 = 3.5.
    EXPECT_EQ(scale->GetData()[7], 3.5f);
    ShaderConst* plain = table->GetConstant(2);
    ASSERT_NE(plain, nullptr);
    // In a stream an empty name loads as null, whereas a table read from a shader file gives an
    // empty string.
    EXPECT_EQ(plain->GetConstantName(), nullptr);
    EXPECT_EQ(plain->GetData(), nullptr);
    EXPECT_EQ(plain->GetType(), 22);

    if (shader->GetShaderType() == Shader::SHADER_VERTEX) {
      auto* vs = static_cast<VertexShader*>(shader);
      EXPECT_EQ(vs->GetNormalHint(), 101);
      EXPECT_EQ(vs->GetColorHint(), 102);
      // The hints run vertex, normal, color, then texcoords, so texcoord 7 is the eleventh and
      // holds 100 + 10.
      EXPECT_EQ(vs->GetTexcoordHint(7), 110);
    } else {
      EXPECT_EQ(shader->GetShaderType(), Shader::SHADER_PIXEL);
    }

    std::vector<uint8_t> saved;
    ASSERT_TRUE(s.SaveToMemory(saved));
    EXPECT_EQ(saved, ShaderImage(kind, 0).bytes);
    ExpectExactImage(s);
  }
}

// The image has four records: shader, table and two constants. Cuts exactly after the first,
// second and third still load, which gives the 3 successes. A cut inside a record must fail and
// leave the stream with no objects.
TEST(ShaderStream, EveryCutOfAShaderImageFailsCleanlyButBetweenRecords) {
  ByteBuilder b = ShaderImage("QelVertexShader", 1);
  int successes = 0;
  for (int n = 1; n < b.size(); ++n) {
    Stream s;
    if (s.Load(0, n, b.data())) ++successes;  // the records after the cut are missing links
    else EXPECT_EQ(s.GetObjectCount(), 0) << n;
  }
  EXPECT_EQ(successes, 3);
}

TEST(ShaderStream, ConstantSizesTheBytesDoNotBackFail) {
  // Two registers' worth of values are there, so 3 is the nearest size that is too large.
  // 0x40000000 * 16 leaves 0 in 32 bits and would look like no data at all.
  for (int32_t size : {-1, 3, 0x3fffffff, 0x40000000, 0x7fffffff}) {
    ByteBuilder b;
    b.TopLevel().Record("QelShaderConst", 1).I32(0).I32(23).I32(0).Str("c").I32(size);
    for (int i = 0; i < 8; ++i) b.F32(1);  // two registers' worth
    Stream s;
    EXPECT_FALSE(s.Load(0, b.size(), b.data())) << size;
    EXPECT_EQ(s.GetObjectCount(), 0);
  }
  for (int32_t quantity : {-1, 0x7fffffff}) {
    ByteBuilder b;
    b.TopLevel().Record("QelShaderConstants", 1).I32(quantity).I32(0);
    Stream s;
    EXPECT_FALSE(s.Load(0, b.size(), b.data())) << quantity;
  }
  ByteBuilder abstract;
  // The fields are complete for a shader with no programs and no table, so it is the kind itself
  // that is refused: the stream loads the vertex and pixel kinds, not their shared base.
  abstract.TopLevel().Record("QelShader", 1).I32(0).I32(11).I32(0).I32(11).I32(0).I32(0).I32(0);
  Stream s;
  EXPECT_FALSE(s.Load(0, abstract.size(), abstract.data()));
}

// Both shaders point at one table. It must be stored once and linked twice, so that after loading
// they share a single table again and not two equal copies.
TEST(ShaderStream, BuiltShadersSharingOneTableSaveExactImages) {
  SmartPointer<ShaderConstants> table(new ShaderConstants);
  table->GetConstants().push_back(new ShaderConst("light", 0, 3, 12, 2));
  table->GetConstants().push_back(nullptr);
  table->GetConstants().push_back(new ShaderConst(nullptr, 8, 1, 23, 0));
  // Index 2, because the empty entry pushed before it takes index 1.
  table->GetConstant(2)->GetData()[3] = 1.0f;
  const int32_t texcoords[8] = {8, 9, 10, 11, 12, 13, 14, 15};
  auto* vs = new VertexShader(table, 0, 2, 3, texcoords);
  vs->SetProgram(0, "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n");
  vs->SetProgram(1, "second");
  vs->SetVersion(0, 9);
  auto* ps = new PixelShader(table);
  ps->SetName("fragment");

  Stream s;
  s.Insert(vs);
  s.Insert(ps);
  // Default objects go in as well, so records without texts, table, hints or values are part of
  // the exact image.
  s.Insert(new VertexShader);
  s.Insert(new PixelShader);
  s.Insert(new ShaderConst);
  s.Insert(new ShaderConstants);
  std::vector<uint8_t> image;
  ExpectExactImage(s, &image);
  OfferStreamSeed("shaders", image);
  // 15 is the length of the kind's name. 28 covers two text lengths, two versions, eight user
  // bytes and the table's link; the texts and 44 bytes of hints follow.
  EXPECT_EQ(vs->GetDiskUsed(), 21 + 15 + 28 + static_cast<int>(std::strlen(vs->GetProgram(0))) + 6 + 44);
  // 14 letters of kind name, five 4-byte numbers, the 5 letters of "light" and 3 * 16 bytes of
  // values.
  EXPECT_EQ(table->GetConstant(0)->GetDiskUsed(), 21 + 14 + 20 + 5 + 48);
  // 18 letters of kind name, the quantity, and a 4-byte link for each of the three entries, the
  // empty one included.
  EXPECT_EQ(table->GetDiskUsed(), 21 + 18 + 4 + 12);

  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  auto* vs2 = static_cast<Shader*>(again.GetObjectAt(0));
  auto* ps2 = static_cast<Shader*>(again.GetObjectAt(1));
  EXPECT_EQ(vs2->GetUserData()[0], 0);
  ASSERT_NE(vs2->GetConstants(), nullptr);
  EXPECT_EQ(vs2->GetConstants(), ps2->GetConstants());
  EXPECT_EQ(vs2->GetConstants()->GetConstant(2)->GetData()[3], 1.0f);
}

TEST(Shader, DefaultsAndConstructors) {
  VertexShader vs;
  PixelShader ps;
  // The casts give both list items one type, which the braced list needs.
  for (const Shader* s : {static_cast<const Shader*>(&vs), static_cast<const Shader*>(&ps)}) {
    EXPECT_EQ(s->GetVersion(0), 11);
    EXPECT_EQ(s->GetVersion(1), 11);
    EXPECT_EQ(s->GetProgram(0), nullptr);
    EXPECT_EQ(s->GetConstants(), nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s->GetUserData()[i], 0);
  }
  EXPECT_EQ(vs.GetShaderType(), 1);
  EXPECT_EQ(ps.GetShaderType(), 2);
  EXPECT_EQ(vs.GetTexcoordHint(0), 0);

  ShaderConst plain;
  EXPECT_EQ(plain.GetType(), 23);
  EXPECT_EQ(plain.GetSize(), 0);
  EXPECT_EQ(plain.GetData(), nullptr);
  EXPECT_EQ(plain.GetConstantName(), nullptr);
  ShaderConst made("m", 5, 2, 4, 3);
  EXPECT_STREQ(made.GetConstantName(), "m");
  EXPECT_EQ(made.GetRegister(), 5);
  // No values were passed, so both registers must start at zero and not with whatever the memory
  // held.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(made.GetData()[i], 0.0f);
  EXPECT_EQ(made.GetType(), 4);
  EXPECT_EQ(made.GetTypeOption(), 3);
}

// Neither renderer ever used the shader, yet both must hear of its end, since a renderer may hold
// data keyed by that address.
TEST(Shader, DestructionReachesEveryLiveRenderer) {
  RecordingRenderer first, second;
  const Shader* address = nullptr;
  {
    SmartPointer<PixelShader> ps(new PixelShader);
    address = ps.Get();
  }
  // The shader is gone by now. Its address is only compared, never followed.
  EXPECT_EQ(first.releasedShaders, (std::vector<const Shader*>{address}));
  EXPECT_EQ(second.releasedShaders, (std::vector<const Shader*>{address}));
}

TEST(Shader, StringTreesAreTitledAndChainTheirParts) {
  VertexShader vs;
  vs.SetName("vs");
  // The tree is asked for unexpanded and then opened level by level: vertex shader, shader,
  // object. Each level has its own type in the title and the same object name.
  auto tree = vs.GetStringTree(false)->Expand();
  EXPECT_STREQ(tree->GetString(0), StringTree::FormatTitle(VertexShader::TYPE, "vs").get());
  ASSERT_EQ(tree->GetChildCount(), 1);
  auto shaderPart = tree->GetChild(0)->Expand();
  EXPECT_STREQ(shaderPart->GetString(0), StringTree::FormatTitle(Shader::TYPE, "vs").get());
  auto objectPart = shaderPart->GetChild(0)->Expand();
  EXPECT_STREQ(objectPart->GetString(0), StringTree::FormatTitle(Object::TYPE, "vs").get());

  ShaderConst c("own", 0, 1, 23, 0);
  // The constant's own name goes into its title, even when the object name is set to something
  // else.
  c.SetName("object");
  EXPECT_STREQ(c.GetStringTree(true)->GetString(0), StringTree::FormatTitle(ShaderConst::TYPE, "own").get());
}

}  // namespace
