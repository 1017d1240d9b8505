// The effect importer's parser: each declaration form and initialiser, the first technique's
// passes with their programs, registers and states, and every refused construct with its
// line in the message; the importer keeps the file's bytes in the document.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "platform/fs.hpp"
#include "plugins/outside/plasma/effect_file.hpp"
#include "plugins/outside/plasma/effect_importer.hpp"
#include "sdk/cgfx_effect.hpp"

namespace {

// Effect files the tests parse are the effect-file fuzzer's seeds: with
// EFFECT_FILE_SEED_DIR set, each is written there under `name`.
void OfferEffectSeed(const std::string& name, const std::string& text) {
  // Ordinary runs leave the variable unset, and nothing is written.
  if (const char* dir = std::getenv("EFFECT_FILE_SEED_DIR"))
    plat::write_whole_file(plat::join_path(dir, name), text.data(), text.size());
}

// The fixed file name matters: the refusal test expects it at the start of each message.
bool ParseText(const std::string& text, effect_file::Effect& effect, std::string& error) {
  return effect_file::Parse(text.data(), text.size(), "test.cgfx", effect, error);
}

// Copies the value bytes out as floats, since a byte vector promises no alignment for a cast. The
// division drops a remainder, so a bool's single byte gives an empty vector, and the check keeps
// memcpy from getting the null pointer an empty vector may return.
std::vector<float> Floats(const effect_file::Parameter& p) {
  std::vector<float> out(p.value.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), p.value.data(), 4 * out.size());
  return out;
}

TEST(EffectFile, DeclarationsGiveTypesShapesSizesAndValues) {
  // Eleven declarations, one for each row below. The annotations of `colour` hold declarations of
  // their own, UIName and UIMin, which must not turn up as parameters.
  const std::string text =
      "// parameters\n"
      "uniform float4x4 wvp : WorldViewProjection;\n"
      "float4 colour < string UIName = \"Colour\"; float UIMin = 0; > = {0.2, 0.6, 0.9, 1};\n"
      "/* a block\n comment */ float3 dir = float3(1, -2, 3.5e1);\n"
      "half2 h = half2(0.5f, 2);\n"
      "float2x2 m2 = {{1, 2}, {3, 4}};\n"
      "float3x3 m3 : WorldIT;\n"
      "bool on = true;\n"
      "int count = -7;\n"
      "float f = .25;\n"
      "string label = \"hello\";\n"
      "float4 partial = {1, 2};\n";
  OfferEffectSeed("declarations.cgfx", text);
  effect_file::Effect e;
  std::string error;
  ASSERT_TRUE(ParseText(text, e, error)) << error;
  // What one declaration must parse to, in the order of the text.
  struct Row {
    const char* name;
    const char* semantic;  // null: none
    // The types seen here are 1 bool, 2 int, 3 float, 4 half and 5 string. A scalar has d0 = 1, a
    // vector leaves d1 at 0 and a string has no dimensions. A half takes 4 bytes like a float, so
    // half2 is 8 bytes, while a bool takes 1 and "hello" takes 6 with its ending zero.
    int32_t type, d0, d1, bytes;
    std::vector<float> floats;  // empty: not compared
  } rows[] = {
      {"wvp", "WorldViewProjection", 3, 4, 4, 64, {}},
      {"colour", nullptr, 3, 4, 0, 16, {0.2f, 0.6f, 0.9f, 1.0f}},
      {"dir", nullptr, 3, 3, 0, 12, {1, -2, 35}},
      {"h", nullptr, 4, 2, 0, 8, {0.5f, 2}},
      {"m2", nullptr, 3, 2, 2, 16, {1, 2, 3, 4}},
      {"m3", "WorldIT", 3, 3, 3, 36, {}},
      {"on", nullptr, 1, 1, 0, 1, {}},
      {"count", nullptr, 2, 1, 0, 4, {}},
      {"f", nullptr, 3, 1, 0, 4, {0.25f}},
      {"label", nullptr, 5, 0, 0, 6, {}},
      {"partial", nullptr, 3, 4, 0, 16, {1, 2, 0, 0}},
  };
  // Fatal on a mismatch, because the loop indexes both lists with the same i.
  ASSERT_EQ(e.parameters.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    const effect_file::Parameter& p = e.parameters[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(p.name, r.name);
    EXPECT_EQ(p.hasSemantic, r.semantic != nullptr);
    if (r.semantic) {
      EXPECT_EQ(p.semantic, r.semantic);
    }
    EXPECT_EQ(p.type, r.type);
    EXPECT_EQ(p.dimensions[0], r.d0);
    EXPECT_EQ(p.dimensions[1], r.d1);
    EXPECT_EQ(p.dimensions[2], 0);
    EXPECT_EQ(static_cast<int32_t>(p.value.size()), r.bytes);
    // An empty list skips the comparison, as for the matrices without an initialiser and the
    // values that are not floats. `partial` is compared in full: its two missing elements must be
    // 0.
    if (!r.floats.empty()) {
      EXPECT_EQ(Floats(p), r.floats);
    }
  }
  EXPECT_EQ(e.parameters[6].value[0], 1);
  int32_t count = 0;
  // The int is stored as its four bytes, so it is copied out and not read through Floats.
  std::memcpy(&count, e.parameters[7].value.data(), 4);
  EXPECT_EQ(count, -7);
  EXPECT_STREQ(reinterpret_cast<const char*>(e.parameters[9].value.data()), "hello");
  // The text has no technique, which is no error and gives no passes.
  EXPECT_TRUE(e.passes.empty());

  // Registers: a matrix one per row (padded), a vector or scalar one.
  EXPECT_EQ(effect_file::Registers(e.parameters[4]), (std::vector<float>{1, 2, 0, 0, 3, 4, 0, 0}));
  // Three floats fill a register of four; the last component is 0.
  EXPECT_EQ(effect_file::Registers(e.parameters[2]), (std::vector<float>{1, -2, 35, 0}));
  // The int is converted to the float -7; its bit pattern is not copied.
  EXPECT_EQ(effect_file::Registers(e.parameters[7]), (std::vector<float>{-7, 0, 0, 0}));
}

TEST(EffectFile, TheFirstTechniquesPassesCarryProgramsRegistersAndStates) {
  // The second technique is there to be ignored. It has three passes, so the count below would be
  // 5 if they were added and 3 if they replaced those of Main.
  const std::string text =
      "float4 tint = {1, 0, 0, 1};\n"
      "float4x4 wvp : WorldViewProjection;\n"
      "technique Main {\n"
      "  pass base {\n"
      "    VertexProgram = asm {\n"
      "      !!ARBvp1.0\n"
      "      MOV result.position, vertex.position;\n"
      "      END\n"
      "    };\n"
      "    FragmentProgram = asm { !!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n };\n"
      "    FragmentProgramLocalParameter[0] = tint;\n"
      "    VertexProgramLocalParameter[4] = wvp;\n"
      "    BlendEnable = false;\n"
      "    DepthTestEnable = true;\n"
      "    DepthMask = false;\n"
      "    CullFaceEnable = false;\n"
      "  }\n"
      "  pass { BlendEnable = true; BlendFunc = int2(One, OneMinusSrcAlpha); }\n"
      "}\n"
      "technique Other { pass { BlendEnable = true; } pass { } pass { } }\n";
  OfferEffectSeed("two_passes.cgfx", text);
  effect_file::Effect e;
  std::string error;
  ASSERT_TRUE(ParseText(text, e, error)) << error;
  ASSERT_EQ(e.passes.size(), 2u);
  const effect_file::Pass& base = e.passes[0];
  // rfind from position 0 matches only at the start. The newline and indentation after the asm
  // brace must be gone, because an ARB program string has to begin with its !!ARB header.
  EXPECT_EQ(base.vertexProgram.rfind("!!ARBvp1.0", 0), 0u);
  EXPECT_NE(base.vertexProgram.find("END"), std::string::npos);
  EXPECT_EQ(base.fragmentProgram.rfind("!!ARBfp1.0", 0), 0u);
  // Locals stay in the order they are written, and each names its parameter by index in
  // e.parameters: tint is 0 and wvp is 1.
  ASSERT_EQ(base.locals.size(), 2u);
  EXPECT_TRUE(base.locals[0].fragment);
  EXPECT_EQ(base.locals[0].firstRegister, 0);
  EXPECT_EQ(base.locals[0].parameter, 0);
  EXPECT_FALSE(base.locals[1].fragment);
  // A matrix takes one register per row, so wvp starting at 4 covers registers 4 to 7.
  EXPECT_EQ(base.locals[1].firstRegister, 4);
  EXPECT_EQ(base.locals[1].parameter, 1);
  // A state has three values: 0 for false, 1 for true and -1 where the pass does not mention it.
  EXPECT_EQ(base.states.blend, 0);
  EXPECT_EQ(base.states.depthTest, 1);
  EXPECT_EQ(base.states.depthMask, 0);
  EXPECT_EQ(base.states.cullFace, 0);
  EXPECT_FALSE(base.states.hasBlendFunc);
  const effect_file::Pass& second = e.passes[1];
  // A pass without programs is valid and leaves the strings empty.
  EXPECT_TRUE(second.vertexProgram.empty());
  EXPECT_EQ(second.states.blend, 1);
  // The first pass turned the depth test on, yet this one reads -1: a pass does not take over
  // settings from the one before it.
  EXPECT_EQ(second.states.depthTest, -1);
  EXPECT_TRUE(second.states.hasBlendFunc);
  // The factor names of the file arrive as the GL constants, ready for glBlendFunc.
  EXPECT_EQ(second.states.blendSource, static_cast<uint32_t>(GL_ONE));
  EXPECT_EQ(second.states.blendDestination, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
}

TEST(EffectFile, RefusedConstructsNameTheirLine) {
  struct Case {
    // Labels the trace and names the seed file, so it must stay unique and fit for a file name.
    const char* name;
    std::string text;
    // The part of the message after the file name, which the loop puts in front.
    std::string message;
  } cases[] = {
      {"compile", "float4 c;\ntechnique T { pass P {\n VertexProgram = compile arbvp1 main();\n } }\n",
       "line 3: compiled code is not supported"},
      {"function", "float4 c;\n\nfloat4 main(float4 p : POSITION) : POSITION { return p; }\n",
       "line 3: a function is not supported"},
      {"struct", "struct V { float4 p; };\n", "line 1: a struct is not supported"},
      {"sampler", "float f;\nsampler2D tex;\n", "line 2: a sampler is not supported"},
      {"texture", "\ntexture t;\n", "line 2: a texture is not supported"},
      {"include", "float f;\n#include \"other.cgfx\"\n", "line 2: a preprocessor line is not supported"},
      {"unknown_state", "technique T {\n pass P {\n  AlphaTestEnable = true;\n } }\n",
       "line 3: the state 'AlphaTestEnable' is not supported"},
      {"unknown_type", "float f;\ndouble d;\n", "line 2: the type 'double' is not supported"},
      {"unknown_parameter", "float4 c;\ntechnique T { pass P {\n FragmentProgramLocalParameter[0] = missing;\n } }\n",
       "line 3: the unknown parameter 'missing' is not supported"},
      {"unknown_factor", "technique T { pass P {\n BlendFunc = int2(One, Sometimes);\n } }\n",
       "line 2: the blend factor 'Sometimes' is not supported"},
      {"too_many_values", "float2 v = {1, 2, 3};\n", "line 1: an initialiser of 3 values for 2 elements is not supported"},
      {"string_register", "string s = \"x\";\ntechnique T { pass P { VertexProgramLocalParameter[0] = s; } }\n",
       "line 2: a string parameter in a register is not supported"},
      {"unterminated_comment", "float f;\n/* no end\n\n", "line 2: an unterminated comment is not supported"},
      {"unterminated_asm", "technique T { pass P {\n VertexProgram = asm { !!ARBvp1.0\n", "line 2: an unterminated asm block is not supported"},
      {"missing_semicolon", "float f\nfloat g;\n", "line 2: expected ';' before 'float'"},
      {"missing_brace", "technique T { pass P { BlendEnable = true;\n", "line 2: expected '}' before the end"},
      {"duplicate", "float f;\nfloat f;\n", "line 2: a second parameter 'f' is not supported"},
      {"int_too_large", "int n = 2147483648;\n", "line 1: the int value 2147483648 is not supported"},
      {"int_too_small", "\nint n = -3e40;\n", "line 2: the int value -3e+40 is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OfferEffectSeed(std::string("refused_") + c.name + ".cgfx", c.text);
    effect_file::Effect e;
    // Filled beforehand so that the empty list expected below proves that a failed parse clears
    // what the caller passed in.
    e.passes.resize(3);
    std::string error;
    EXPECT_FALSE(ParseText(c.text, e, error));
    EXPECT_EQ(error, "Effect file 'test.cgfx', " + c.message);
    // Several texts declare a good parameter before the refused line, such as `float f` in the
    // duplicate case; it must not be left behind either.
    EXPECT_TRUE(e.parameters.empty());
    EXPECT_TRUE(e.passes.empty());
  }
}

// Follows one importer from text through a saved document into a second importer, then tries the
// limits of the value calls and a refused file.
TEST(EffectFile, TheImporterKeepsTheBytesInTheDocumentAndRefusedFilesHaveNoEffect) {
  const std::string text = "float4 tint : Tint = {1, 2, 3, 4};\ntechnique T { pass P { BlendEnable = true; } }\n";
  EffectImportC importer;
  ASSERT_TRUE(importer.set_text("tint.cgfx", std::vector<uint8_t>(text.begin(), text.end())));
  ASSERT_NE(importer.get_effect(), nullptr);
  EXPECT_EQ(importer.get_class_kind().get_value(), 0x10ABC000u);
  EXPECT_STREQ(importer.get_info(), "Effect file, 1 parameters, 1 passes");

  MemChunkWriterC writer;
  // Opened without a signature, so the reader below must be opened without one too.
  ASSERT_EQ(writer.open_memory(nullptr, 0), CHUNK_OK);
  EXPECT_EQ(importer.save(&writer), CHUNK_OK);
  // This seed is a document's chunk bytes and not effect text, hence the other extension.
  OfferEffectSeed("document_chunks.bin", std::string(writer.get_data().begin(), writer.get_data().end()));
  MemChunkReaderC reader(nullptr);
  ASSERT_EQ(reader.open_memory(writer.get_data().data(), static_cast<uint32_t>(writer.get_data().size()), nullptr, 0),
            CHUNK_OK);
  EffectImportC loaded;
  EXPECT_EQ(loaded.load(&reader), CHUNK_OK);
  EXPECT_STREQ(loaded.get_file_name(), "tint.cgfx");
  // The second importer was given no text, so this effect can only have been parsed from the bytes
  // in the document.
  CgFXEffect* effect = loaded.get_effect();
  ASSERT_NE(effect, nullptr);
  CgFXParameterDesc desc;
  ASSERT_EQ(effect->GetParameterDesc(0, desc), 0);
  EXPECT_STREQ(desc.name, "tint");
  EXPECT_STREQ(desc.semantic, "Tint");
  // The handle equals the parameter's index, and the value calls below take it as their first
  // argument.
  EXPECT_EQ(desc.handle, 0);
  EXPECT_EQ(desc.bytes, 16);
  // Index 1 is just past the only parameter; a negative result means failure, as 0 means success.
  EXPECT_LT(effect->GetParameterDesc(1, desc), 0);
  // Values copy at most the parameter's bytes.
  float values[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  // Offers 32 bytes to a parameter of 16, so only 9, 8, 7 and 6 are taken.
  effect->SetParameterValue(0, values, sizeof values);
  float back[8] = {};
  effect->GetParameterValue(0, back, sizeof back);
  EXPECT_EQ(back[3], 6.0f);
  // Still the 0 it was initialised with: reading back stops at 16 bytes although the buffer has
  // room for 32.
  EXPECT_EQ(back[4], 0.0f);
  // No parameter has handle 5. The call gives no result to check, so the test asks only that it
  // returns.
  effect->SetParameterValue(5, values, 16);

  EffectImportC refused;
  const std::string bad = "float f;\nsampler2D s;\n";
  // A refusal leaves no effect but keeps the message, which names the file as it was given to
  // set_text.
  EXPECT_FALSE(refused.set_text("bad.cgfx", std::vector<uint8_t>(bad.begin(), bad.end())));
  EXPECT_EQ(refused.get_effect(), nullptr);
  EXPECT_EQ(refused.get_error(), "Effect file 'bad.cgfx', line 2: a sampler is not supported");
}

}  // namespace
