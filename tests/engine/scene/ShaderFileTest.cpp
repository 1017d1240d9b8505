// Shader constants by parameter ID and name, their binary records, shader files and the
// shaders' string trees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/Controller.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Shader.hpp"
#include "engine/scene/ShaderConstants.hpp"
#include "platform/fs.hpp"
#include "tests/support/engine/ByteBuilder.hpp"

namespace {

// Shader files the tests write are the shader-file fuzzer's seeds: with
// ENGINE_SHADER_SEED_DIR set, each is copied there under `name`.
void OfferShaderSeed(const std::string& name, const std::string& path) {
  // An unset variable gives null here, and the && below then skips the read. Read and write
  // results are dropped, so a seed that cannot be copied never fails the test that offers it.
  const char* dir = std::getenv("ENGINE_SHADER_SEED_DIR");
  std::vector<uint8_t> bytes;
  if (dir && plat::read_whole_file(path, bytes)) plat::write_whole_file(plat::join_path(dir, name), bytes.data(), bytes.size());
}

// The process ID keeps test runs side by side from sharing a file. Within one process the same
// name gives the same path, so callers need distinct names or must remove the file before using
// the name again.
std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return plat::join_path(dir ? dir : "/tmp", "shaderfile_" + std::to_string(::getpid()) + "_" + name);
}

// Writes `value` through the address the table hands out for `id`.
class ConstantWriter : public Controller {
 public:
  static constexpr TypeRecord TYPE{"ConstantWriter", &Controller::TYPE};
  const TypeRecord& GetTypeRecord() const override { return TYPE; }
  ConstantWriter(int32_t id, float value) : m_id(id), m_value(value) {}
  // The address is looked up again on each call and not kept, so a table whose entries were
  // replaced is not written through an old pointer. With no target, or an ID the table does not
  // answer, nothing is written and the result is false.
  bool Update(float time) override {
    auto* field = static_cast<float*>(GetTarget() ? GetTarget()->GetParam(m_id) : nullptr);
    if (field) *field = m_value * time;
    return field != nullptr;
  }

 private:
  int32_t m_id;
  float m_value;
};

// Builds four entries: "first" with one register holding 0 to 3, "second" with two registers
// holding 4 to 11, an empty entry, and a nameless constant with one register and no values given.
// Other tests rely on the quantity of 4 and on these positions, so a change here shifts expected
// IDs, byte counts and child counts.
SmartPointer<ShaderConstants> SampleTable() {
  SmartPointer<ShaderConstants> table(new ShaderConstants);
  const float first[4] = {0, 1, 2, 3};
  // Double on purpose, beside the float array above: AddConstant takes both, and the values are
  // read back as floats.
  const double second[8] = {4, 5, 6, 7, 8, 9, 10, 11};
  table->AddConstant("first", 0, 1, 23, 0, first);
  table->AddConstant("second", 4, 2, 4, 2, second);
  // The empty entry takes index 2, which makes the nameless constant index 3.
  table->GetConstants().push_back(nullptr);
  table->AddConstant(nullptr, 9, 1, 22, 0);
  return table;
}

// An ID is 0x5000 plus 16 times the entry index plus the float's position. 0x5013 is entry 1,
// float 3, which holds 4 + 3 = 7. 0x5004 is past the four floats of entry 0, 0x5018 past the eight
// of entry 1, 0x5020 falls on the empty entry, and 0x5040 is past the last entry. The nameless
// entry answers 0 for 0x5030, so values that were not given read as zero.
TEST(ShaderConstants, ParamIdsAddressEveryFloatOfEveryConstant) {
  SmartPointer<ShaderConstants> table = SampleTable();
  struct Case {
    int32_t id;
    float expected;  // NaN: null
  } cases[] = {
      {0x5000, 0.0f}, {0x5003, 3.0f}, {0x5013, 7.0f}, {0x5017, 11.0f}, {0x5010, 4.0f},
      {0x4fff, NAN},  {0x5004, NAN},  {0x5018, NAN},  {0x5020, NAN},   {0x5030, 0.0f},
      {0x5033, 0.0f}, {0x5034, NAN}, {0x5040, NAN},  {0, NAN},       {-1, NAN},       {0x7fffffff, NAN},
  };
  for (const Case& c : cases) {
    auto* field = static_cast<float*>(table->GetParam(c.id));
    // NaN compares unequal to itself, so the marker has to be found with isnan and not with ==.
    if (std::isnan(c.expected)) {
      EXPECT_EQ(field, nullptr) << std::hex << c.id;
    } else {
      // ASSERT and not EXPECT, because the next line reads through the pointer.
      ASSERT_NE(field, nullptr) << std::hex << c.id;
      EXPECT_EQ(*field, c.expected) << std::hex << c.id;
    }
  }
  // IDs registered on the table's Object part are not the table's answer.
  float own = 1.0f;
  table->AddParam(7, &own);
  EXPECT_EQ(table->GetParam(7), nullptr);

  // Controllers of the table write through the same addresses.
  auto* writer = new ConstantWriter(0x5012, 2.0f);
  ASSERT_TRUE(table->AttachController(writer));
  EXPECT_TRUE(table->UpdateControllers(3.0f));
  EXPECT_EQ(table->GetConstant(1)->GetData()[2], 6.0f);
  EXPECT_EQ(table->GetConstant(1)->GetData()[1], 5.0f);
}

// The first constant is built as "B" and its object name is then set to "A". Looking up "B" still
// finds it, and "A" finds nothing. With two constants called "B" the earlier one wins, case
// matters, and neither null nor "" matches the nameless entry.
TEST(ShaderConstants, FindByNameUsesTheConstantsOwnNameAndReleaseAllKeepsTheQuantity) {
  SmartPointer<ShaderConstants> table(new ShaderConstants);
  ShaderConst* b = table->AddConstant("B", 0, 1, 23, 0);
  b->SetName("A");
  table->AddConstant(nullptr, 1, 1, 23, 0);
  ShaderConst* later = table->AddConstant("B", 2, 1, 23, 0);
  EXPECT_EQ(table->FindByName("B").Get(), b);
  EXPECT_EQ(table->FindByName("A").Get(), nullptr);
  EXPECT_EQ(table->FindByName("b").Get(), nullptr);
  EXPECT_EQ(table->FindByName(nullptr).Get(), nullptr);
  EXPECT_EQ(table->FindByName("").Get(), nullptr);

  // This reference keeps the last constant alive past ReleaseAll. The table empties its entries
  // but not their number: the quantity stays 3, entry 0 reads null, and the kept constant still
  // knows its register.
  SmartPointer<ShaderConst> kept(later);
  table->ReleaseAll();
  EXPECT_EQ(table->GetQuantity(), 3);
  EXPECT_EQ(table->GetConstant(0), nullptr);
  EXPECT_EQ(kept->GetRegister(), 2);
}

// A table is written as a quantity followed by its records. A record has five 4-byte numbers, the
// letters of its name and 16 bytes for each register, so "second" takes 20 + 6 + 2 * 16 = 58
// bytes.
TEST(ShaderConstants, BinaryTablesRoundTripAndABadOneChangesNothing) {
  SmartPointer<ShaderConstants> table = SampleTable();
  ShaderFileWriter writer;
  table->WriteBinary(writer);
  // 4 + (20 + 5 + 16) + (20 + 6 + 32) + the empty entry as a default (20) + (20 + 16).
  EXPECT_EQ(writer.GetBytes().size(), 4u + 41 + 58 + 20 + 36);

  SmartPointer<ShaderConstants> read(new ShaderConstants);
  // The extra pointer lets the test count references after the table has been refilled. A count of
  // 1 then means that the table let go of the entry it replaced.
  SmartPointer<ShaderConst> old(read->AddConstant("old", 3, 1, 23, 0));
  ShaderFileReader reader(writer.GetBytes().data(), writer.GetBytes().size());
  ASSERT_TRUE(read->ReadBinary(reader));
  // The reader must stop exactly at the end of the table, because in a shader file the table
  // follows other data in the same reader.
  EXPECT_EQ(reader.GetRemaining(), 0u);
  ASSERT_EQ(read->GetQuantity(), 4);
  EXPECT_EQ(read->FindByName("old").Get(), nullptr);
  EXPECT_EQ(old->GetReferences(), 1);
  const ShaderConst* second = read->GetConstant(1);
  EXPECT_STREQ(second->GetConstantName(), "second");
  EXPECT_EQ(second->GetRegister(), 4);
  EXPECT_EQ(second->GetSize(), 2);
  EXPECT_EQ(second->GetType(), 4);
  EXPECT_EQ(second->GetTypeOption(), 2);
  // The last of the eight values, given as a double and stored as a float.
  EXPECT_EQ(second->GetData()[7], 11.0f);
  // A nameless constant comes back with an empty name; the empty entry as a default one.
  ASSERT_NE(read->GetConstant(3)->GetConstantName(), nullptr);
  EXPECT_STREQ(read->GetConstant(3)->GetConstantName(), "");
  EXPECT_EQ(read->GetConstant(2)->GetType(), 23);
  EXPECT_EQ(read->GetConstant(2)->GetSize(), 0);

  // Every cut, and counts the bytes do not back, fail and leave the table as it was.
  const std::vector<uint8_t> whole = writer.GetBytes();
  // The cuts run from no bytes at all to one byte short of the whole. The quantity is asserted
  // first because the next check reads entry 1, which must still be the one from the good read.
  for (size_t n = 0; n < whole.size(); ++n) {
    ShaderFileReader cut(whole.data(), n);
    EXPECT_FALSE(read->ReadBinary(cut)) << n;
    ASSERT_EQ(read->GetQuantity(), 4) << n;
    EXPECT_STREQ(read->GetConstant(1)->GetConstantName(), "second");
  }
  // The smallest records: a table of default constants, 20 bytes each.
  SmartPointer<ShaderConstants> defaults(new ShaderConstants);
  // A bound on the quantity may not assume more than 20 bytes for a record, or this valid table
  // would be refused. The table then reads its own output back, replacing the entries it was
  // written from.
  for (int i = 0; i < 3; ++i) defaults->GetConstants().push_back(new ShaderConst);
  ShaderFileWriter smallest;
  defaults->WriteBinary(smallest);
  ASSERT_EQ(smallest.GetBytes().size(), 4u + 3 * 20);
  ShaderFileReader smallestReader(smallest.GetBytes().data(), smallest.GetBytes().size());
  ASSERT_TRUE(defaults->ReadBinary(smallestReader));
  EXPECT_EQ(defaults->GetQuantity(), 3);

  // 0x40000000 is chosen for overflow: times 4 or times 16 it leaves 0 in 32 bits, so a length
  // worked out in 32 bits would seem to fit. The other two are a negative number and the largest
  // positive one.
  for (int32_t bad : {-1, 0x7fffffff, 0x40000000}) {
    for (int field : {0, 1, 2}) {  // the quantity, the first size, the first name length
      ByteBuilder b;
      // The numbers are quantity, register, size, type, type option and name length. The register
      // values would stand between size and type, but a size of 0 has none. One field is bad at a
      // time, so each refusal is owed to that field alone.
      b.I32(field == 0 ? bad : 1).I32(0).I32(field == 1 ? bad : 0).I32(23).I32(0).I32(field == 2 ? bad : 0);
      ShaderFileReader r(b.data(), static_cast<size_t>(b.size()));
      EXPECT_FALSE(read->ReadBinary(r)) << bad << " in field " << field;
      EXPECT_EQ(read->GetQuantity(), 4);
    }
  }
}

// ---- shader files ----

struct FileCase {
  // Serves as the trace label, the temporary file's name and the seed's name, so it must be unique
  // and fit in a path.
  const char* name;
  bool vertex;
  // Null leaves the slot without a program, and such a slot gets no record in the file.
  const char* program0;
  const char* program1;
  bool table;
};

// Each case saves a shader, checks the raw bytes at known offsets, and loads the file again.
// Checking the bytes as well pins the layout itself: a writer and reader that changed together
// would still agree with each other.
TEST(ShaderFile, ShadersRoundTripThroughTheirFiles) {
  const FileCase cases[] = {
      {"vertex_both", true, "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n", "second", true},
      {"pixel_both", false, "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n", "x", true},
      {"vertex_only_program1", true, nullptr, "only one", false},
      {"pixel_only_program1", false, nullptr, "only one", true},
      {"pixel_none", false, nullptr, nullptr, false},
      {"vertex_none", true, nullptr, nullptr, true},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPointer<Shader> shader;
    // The last hint is -1 so that a negative value is seen to survive the file.
    const int32_t hints[8] = {3, 4, 5, 6, 7, 8, 9, -1};
    // The table made by SampleTable() is held by a temporary that ends with the statement, so the
    // shader has to take its own reference while it is being built.
    if (c.vertex)
      shader = new VertexShader(c.table ? SampleTable().Get() : nullptr, 0, 1, 2, hints);
    else
      shader = new PixelShader(c.table ? SampleTable().Get() : nullptr);
    shader->SetProgram(0, c.program0);
    // 9 and 10 both differ from 11, the version of a slot that was never set. A loaded 11
    // therefore shows that the slot was not in the file, even though a version was set here.
    shader->SetVersion(0, 9);
    shader->SetProgram(1, c.program1);
    shader->SetVersion(1, 10);
    const std::string path = TempPath(c.name);
    ASSERT_TRUE(shader->SaveToFile(path.c_str()));
    OfferShaderSeed(std::string(c.name) + ".shader", path);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(plat::read_whole_file(path, bytes));
    // A vertex shader file starts with eleven 4-byte hints: vertex, normal, color and eight
    // texcoords. A pixel shader file starts directly with the program count.
    const size_t hintBytes = c.vertex ? 44 : 0;
    int32_t count = -1;
    // The count covers the programs present, not the slots. Copying with memcpy avoids an
    // unaligned read and takes the bytes in the host's order.
    std::memcpy(&count, bytes.data() + hintBytes, 4);
    EXPECT_EQ(count, (c.program0 ? 1 : 0) + (c.program1 ? 1 : 0));
    if (c.program1 && !c.program0) {
      int32_t index = -1;
      // The slot index opens each program record. With only program 1 set, the first record must
      // say 1, at offset 4 in a pixel file and 48 in a vertex file.
      std::memcpy(&index, bytes.data() + hintBytes + 4, 4);
      EXPECT_EQ(index, 1);
    }
    if (c.vertex) {
      int32_t first = 0;
      std::memcpy(&first, bytes.data() + 4, 4);
      EXPECT_EQ(first, 1);  // the normal hint, after the vertex hint 0
    }
    // With no program records, the table's quantity comes right after the count. A shader without
    // a table still writes a quantity of 0.
    if (count == 0) {
      int32_t quantity = -1;
      std::memcpy(&quantity, bytes.data() + hintBytes + 4, 4);
      EXPECT_EQ(quantity, c.table ? 4 : 0);
    }

    SmartPointer<Shader> read;
    if (c.vertex)
      read = VertexShader::LoadFromFile(path.c_str());
    else
      read = PixelShader::LoadFromFile(path.c_str());
    ASSERT_NE(read.Get(), nullptr);
    EXPECT_EQ(read->GetShaderType(), shader->GetShaderType());
    for (int i = 0; i < 2; ++i) {
      const char* expected = i == 0 ? c.program0 : c.program1;
      if (expected) {
        EXPECT_STREQ(read->GetProgram(i), expected);
        EXPECT_EQ(read->GetVersion(i), i == 0 ? 9 : 10);
      } else {
        EXPECT_EQ(read->GetProgram(i), nullptr);
        EXPECT_EQ(read->GetVersion(i), 11);
      }
    }
    // Loading makes a table even when the saved shader had none, so the two cases differ only in
    // the quantity.
    ASSERT_NE(read->GetConstants(), nullptr);
    EXPECT_EQ(read->GetConstants()->GetQuantity(), c.table ? 4 : 0);
    if (c.vertex) {
      auto* vs = static_cast<VertexShader*>(read.Get());
      EXPECT_EQ(vs->GetNormalHint(), 1);
      EXPECT_EQ(vs->GetColorHint(), 2);
      EXPECT_EQ(vs->GetTexcoordHint(7), -1);
    }
    std::remove(path.c_str());
  }
}

// The shader must refill the table it already has and not swap in a new one, since others may hold
// the same table.
TEST(ShaderFile, ReadingIntoAShaderWithATableRefillsThatTable) {
  SmartPointer<PixelShader> source(new PixelShader(SampleTable()));
  ShaderFileWriter writer;
  // The source has no programs, so this writes a count of 0 followed by the table.
  source->WritePrograms(writer);

  SmartPointer<ShaderConstants> table(new ShaderConstants);
  table->AddConstant("stale", 0, 1, 23, 0);
  SmartPointer<PixelShader> target(new PixelShader(table));
  target->SetProgram(0, "old text");
  target->SetVersion(0, 10);
  ShaderFileReader reader(writer.GetBytes().data(), writer.GetBytes().size());
  ASSERT_TRUE(target->ReadPrograms(reader));
  EXPECT_EQ(target->GetConstants(), table.Get());
  EXPECT_EQ(table->GetQuantity(), 4);
  EXPECT_EQ(table->FindByName("stale").Get(), nullptr);
  // The input names no slot, and slot 0 loses its old text and version. A read replaces both slots
  // and does not merge into them.
  EXPECT_EQ(target->GetProgram(0), nullptr);
  EXPECT_EQ(target->GetVersion(0), 11);
}

// Each set of bytes is tried three ways: as a pixel shader file, as a vertex shader file behind
// eleven hints, and through ReadPrograms into a shader that already has contents. The first two
// must give null, and the third must leave text, version and table untouched.
TEST(ShaderFile, BadFilesGiveNoShaderAndAFailedReadChangesNothing) {
  auto record = [](ByteBuilder& b, int32_t index, const std::string& text, int32_t version) {
    b.I32(index).Str(text).I32(version);
  };
  struct Bad {
    const char* name;
    ByteBuilder bytes;
  };
  std::vector<Bad> bad;
  {
    ByteBuilder b;
    b.I32(1);
    record(b, 2, "past the slots", 9);
    // A valid empty table ends the data, which leaves the slot index as the only thing wrong. The
    // valid slots are 0 and 1.
    b.I32(0);
    bad.push_back({"index_2", b});
  }
  {
    ByteBuilder b;
    b.I32(1);
    record(b, -1, "before the slots", 9);
    b.I32(0);
    bad.push_back({"index_minus_1", b});
  }
  {
    ByteBuilder b;
    // The text claims 40 bytes and 5 follow.
    b.I32(1).I32(0).I32(40).Raw("short", 5);
    bad.push_back({"short_text", b});
  }
  {
    ByteBuilder b;
    // One record follows a count of 0x7fffffff, so the count cannot be trusted for a reservation
    // or a loop without checking it against the bytes.
    b.I32(0x7fffffff);
    record(b, 0, "x", 9);
    bad.push_back({"huge_count", b});
  }
  {
    ByteBuilder b;
    b.I32(1).I32(0).I32(-5).I32(9).I32(0);
    bad.push_back({"negative_length", b});
  }
  {
    ByteBuilder b;
    // No programs, then a table of two with only its first constant present: register 0, one
    // register of values, type 23, option 0 and an empty name. The data ends exactly where the
    // second record would begin.
    b.I32(0).I32(2).I32(0).I32(1).F32(1).F32(2).F32(3).F32(4).I32(23).I32(0).I32(0);
    bad.push_back({"table_short_by_a_constant", b});
  }
  bad.push_back({"empty", ByteBuilder{}});
  {
    ByteBuilder b;
    // The quantity is required even when there is no table, so a file that stops after the program
    // count is refused.
    b.I32(0);
    bad.push_back({"no_table", b});
  }

  // This shader meets every bad input in turn. The short table fails only after a valid program
  // count of 0, which would clear slot 0, so a read must not touch the slots until the table has
  // been read too.
  SmartPointer<PixelShader> kept(new PixelShader(SampleTable()));
  kept->SetProgram(0, "kept");
  kept->SetVersion(0, 10);
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath(c.name);
    ASSERT_TRUE(plat::write_whole_file(path, c.bytes.data(), static_cast<size_t>(c.bytes.size())));
    EXPECT_EQ(PixelShader::LoadFromFile(path.c_str()), nullptr);
    // The same bytes after eleven hints, as a vertex shader file.
    ByteBuilder withHints;
    for (int i = 0; i < 11; ++i) withHints.I32(i);
    withHints.Raw(c.bytes.data(), static_cast<size_t>(c.bytes.size()));
    ASSERT_TRUE(plat::write_whole_file(path, withHints.data(), static_cast<size_t>(withHints.size())));
    EXPECT_EQ(VertexShader::LoadFromFile(path.c_str()), nullptr);
    std::remove(path.c_str());

    ShaderFileReader reader(c.bytes.data(), static_cast<size_t>(c.bytes.size()));
    EXPECT_FALSE(kept->ReadPrograms(reader));
    EXPECT_STREQ(kept->GetProgram(0), "kept");
    EXPECT_EQ(kept->GetVersion(0), 10);
    EXPECT_EQ(kept->GetConstants()->GetQuantity(), 4);
  }
  EXPECT_EQ(PixelShader::LoadFromFile("/nonexistent/dir/file.shader"), nullptr);
  EXPECT_EQ(VertexShader::LoadFromFile(nullptr), nullptr);
  EXPECT_FALSE(kept->SaveToFile("/nonexistent/dir/file.shader"));
}

// ---- string trees ----

std::vector<std::string> Lines(const StringTree& tree) {
  std::vector<std::string> lines;
  for (int i = 0; i < tree.GetStringCount(); ++i) lines.emplace_back(tree.GetString(i) ? tree.GetString(i) : "<null>");
  return lines;
}

TEST(ShaderStringTree, LinesMatchTheirGoldenText) {
  ShaderConst data("scale", 4, 2, 23, 1);
  // Gives 1 to 8, printed with two decimals in groups of four, one group for each register.
  for (int i = 0; i < 8; ++i) data.GetData()[i] = static_cast<float>(i + 1);
  auto tree = data.GetStringTree(true);
  EXPECT_EQ(Lines(*tree), (std::vector<std::string>{
                              StringTree::FormatTitle(ShaderConst::TYPE, "scale").get(),
                              "name = scale",
                              "register = 4",
                              "data = [1.00,2.00,3.00,4.00], [5.00,6.00,7.00,8.00]",
                              "size = 2",
                              "type = 23",
                              "type option = 1",
                          }));
  EXPECT_EQ(tree->GetChildCount(), 1);
  // No name and no registers: both lines keep their label and end after the equals sign.
  ShaderConst empty;
  auto emptyTree = empty.GetStringTree(true);
  EXPECT_EQ(std::string(emptyTree->GetString(1)), "name = ");
  EXPECT_EQ(std::string(emptyTree->GetString(3)), "data = ");

  // A long table of values is held to 1023 characters.
  ShaderConst big("big", 0, 200, 23, 0);
  auto bigTree = big.GetStringTree(true);
  // Each of the 200 registers prints as 21 characters with 2 between neighbours, 4598 in all, so
  // the cut is reached. The limit applies to the values and not to the label before them.
  EXPECT_EQ(std::string(bigTree->GetString(3)).size(), std::string("data = ").size() + 1023);

  SmartPointer<ShaderConstants> table = SampleTable();
  auto tableTree = table->GetStringTree(true);
  EXPECT_EQ(std::string(tableTree->GetString(1)), "quantity = 4");
  // The part for the base object comes first and the four entries follow, so child 3 is entry 2,
  // the empty one, and it keeps its place as null.
  EXPECT_EQ(tableTree->GetChildCount(), 5);
  EXPECT_EQ(tableTree->GetChild(3), nullptr);

  const int32_t hints[8] = {3, 4, 5, 6, 7, 8, 9, -1};
  VertexShader vs(table, 0, 1, 2, hints);
  vs.SetName("vs");
  vs.SetProgram(1, "text");
  vs.SetVersion(1, 9);
  // The bytes sit at the edges of what is printed as a character: space and '~' show as
  // themselves, while 0, 0x7f and 0x80 become dots.
  const uint8_t user[8] = {'A', 'b', 0, 0x7f, 0x80, '~', ' ', '9'};
  std::memcpy(vs.GetUserData(), user, 8);
  auto vsTree = vs.GetStringTree(true);
  EXPECT_EQ(Lines(*vsTree), (std::vector<std::string>{
                                StringTree::FormatTitle(VertexShader::TYPE, "vs").get(),
                                "vertex register hint = 0",
                                "normal register hint = 1",
                                "color register hint = 2",
                                "texcoord register hint = 3,4,5,6,7,8,9,-1",
                            }));
  // The shader's own lines are in a child of the vertex shader's tree, which has to be expanded
  // before it can be read. Slot 0 was never set, hence version 11 and NONE.
  auto shaderTree = vsTree->GetChild(0)->Expand();
  EXPECT_EQ(Lines(*shaderTree), (std::vector<std::string>{
                                    StringTree::FormatTitle(Shader::TYPE, "vs").get(),
                                    "program[0] version = 11",
                                    "program[0] source = NONE",
                                    "program[1] version = 9",
                                    "program[1] source = text",
                                    "user data = [  A,   b,   .,   .,   .,   ~,    ,   9]",
                                }));
  // The base object's part and the table make two children. Without a table only the first is
  // left, as the next check shows.
  EXPECT_EQ(shaderTree->GetChildCount(), 2);
  PixelShader bare;
  // The qualified name calls Shader's version directly, past the one PixelShader supplies, which
  // adds no line beyond its title.
  EXPECT_EQ(bare.Shader::GetStringTree(true)->GetChildCount(), 1);
  EXPECT_EQ(bare.GetStringTree(true)->GetStringCount(), 1);
}

}  // namespace
