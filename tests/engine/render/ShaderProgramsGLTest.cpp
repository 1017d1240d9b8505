// Vertex and pixel shaders drawn through the renderer, with pixels read back: a matrix the
// renderer fills, stored and skipped constants, a controller animating a constant, shaders
// read from their files, and the capability checks.
#include "tests/support/engine/RendererGLFixture.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/Controller.hpp"
#include "engine/scene/Shader.hpp"
#include "engine/scene/ShaderConstants.hpp"

namespace {

using testgl::Rgba;

// This machine's capabilities, or none, by choice.
class ProgramRenderer : public OstiOGLRenderer {
 public:
  // Storing the flag changes nothing yet: the versions are set when DetectCapabilities runs, which
  // is why UseRenderer calls it straight after construction.
  ProgramRenderer(int width, int height, bool programs) : OstiOGLRenderer(width, height), m_programs(programs) {}
  bool DetectCapabilities() override {
    // The base detection has to come first, because the two assignments below replace whatever
    // program versions it found. Its own result is handed back unchanged.
    bool buffers = OstiOGLRenderer::DetectCapabilities();
    // With programs on, 9 and 10 equal the default versions of Vertex() and Pixel(), so shaders
    // built with those defaults are within reach. With programs off, both become 0, which the
    // tests expect to mean no support at all.
    m_vertexProgramVersion = m_programs ? 9 : 0;
    m_fragmentProgramVersion = m_programs ? 10 : 0;
    return buffers;
  }

 private:
  bool m_programs;
};

// Clip position = the rows of the model-view-projection matrix in registers 0-3 times the
// vertex; the colour passes through.
constexpr const char* kMatrixVertexProgram =
    "!!ARBvp1.0\n"
    "PARAM mvp[4] = { program.local[0..3] };\n"
    "DP4 result.position.x, mvp[0], vertex.position;\n"
    "DP4 result.position.y, mvp[1], vertex.position;\n"
    "DP4 result.position.z, mvp[2], vertex.position;\n"
    "DP4 result.position.w, mvp[3], vertex.position;\n"
    "MOV result.color, vertex.color;\n"
    "END\n";
// The position_invariant option takes the position from the fixed-function transform, so this
// program needs no matrix registers and can be used with a null constant table.
constexpr const char* kPassVertexProgram =
    "!!ARBvp1.0\n"
    "OPTION ARB_position_invariant;\n"
    "MOV result.color, vertex.color;\n"
    "END\n";
// The colour of register 0, plus register 1 (which a skipped constant leaves alone).
constexpr const char* kTwoRegisterFragmentProgram =
    "!!ARBfp1.0\n"
    "ADD result.color, program.local[0], program.local[1];\n"
    "END\n";

// Two triangles share the diagonal from corner 0 to corner 2. The mesh carries no normals, colours
// or texture coordinates; the typed null pointers in `none` stand in for the vector containers.
// Without vertex colours an unshaded quad is expected to come out white.
SmartPointer<TriMesh> Quad(float x0, float y0, float x1, float y1) {
  auto* positions = new SmartVector3fDataContainer;
  positions->GetElements() = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  SmartVector2fDataContainer* none[4] = {};
  return new TriMesh(4, positions, nullptr, nullptr, none[0], 2, indices, none[1], none[2], none[3], nullptr);
}

// Program text and version both go in slot 0, with all hints zero. The table may be null when the
// program reads no registers. Tests that do use constants also hand the table to the mesh.
SmartPointer<VertexShader> Vertex(const char* text, ShaderConstants* table, int32_t version = 9) {
  const int32_t hints[8] = {};
  auto* shader = new VertexShader(table, 0, 0, 0, hints);
  shader->SetProgram(0, text);
  shader->SetVersion(0, version);
  return shader;
}

// The table given here becomes the shader's own, which the file test relies on: it saves the
// shader and later reads the constants back from the loaded one.
SmartPointer<PixelShader> Pixel(const char* text, ShaderConstants* table, int32_t version = 10) {
  auto* shader = new PixelShader(table);
  shader->SetProgram(0, text);
  shader->SetVersion(0, version);
  return shader;
}

// Writes the time into one float of its target through the parameter ID.
class TimeToConstant : public Controller {
 public:
  static constexpr TypeRecord TYPE{"TimeToConstant", &Controller::TYPE};
  const TypeRecord& GetTypeRecord() const override { return TYPE; }
  explicit TimeToConstant(int32_t id) : m_id(id) {}
  // The field is looked up again on each update, and an ID the target does not know gives false
  // instead of a write. The cast takes the parameter to be a float, so the ID has to name one.
  bool Update(float time) override {
    auto* field = static_cast<float*>(GetTarget()->GetParam(m_id));
    if (field) *field = time;
    return field != nullptr;
  }

 private:
  int32_t m_id;
};

// Starts each test with lighting, depth test, culling, blending and texturing off and both
// matrices at identity, so the pixels depend on the quad and its shaders alone. Coordinates from
// -1 to 1 then span the whole view.
class ShaderProgramsGLTest : public testgl::RendererGLTest {
 protected:
  void SetUp() override {
    RendererGLTest::SetUp();
    // A fatal assertion in the base SetUp ends only that function, so this check keeps the GL
    // calls below from running without a usable context.
    if (HasFatalFailure()) return;
    UseRenderer(true);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // Swaps in a renderer with or without programs; a test may call it again midway. Capabilities
  // are detected before the new renderer takes the fixture's place, and the vertex array is
  // switched on anew for it.
  void UseRenderer(bool programs) {
    auto made = std::make_unique<ProgramRenderer>(kWidth, kHeight, programs);
    made->DetectCapabilities();
    renderer = std::move(made);
    renderer->EnableVertexArray();
  }

  // The mesh's shaders are applied first, so that the geometry is then drawn with them or, where
  // they are refused, with the fixed pipeline.
  void Draw(TriMesh& mesh) {
    renderer->ApplyShaders(&mesh);
    renderer->DrawTriMesh(mesh);
  }

  // Which pixels are lit (any channel above 128).
  std::vector<bool> Coverage() const {
    // Pixels are stored in the order they are read, so the same index in two results means the
    // same place on screen.
    std::vector<bool> lit;
    for (const Rgba& p : read_pixels(0, 0, kWidth, kHeight)) lit.push_back(p.r > 128 || p.g > 128 || p.b > 128);
    return lit;
  }

  // The process ID in the name keeps test processes running at the same time from overwriting each
  // other's files.
  std::string TempPath(const char* name) const {
    return "/tmp/shader_gl_" + std::to_string(::getpid()) + "_" + name;
  }
};

TEST_F(ShaderProgramsGLTest, AFilledMatrixConstantPlacesTheQuadWhereTheFixedPipelineDoes) {
  // The projection differs in x and y, and the model view both shifts and turns, so a transposed
  // matrix or a wrong multiplication order would move the quad.
  glMatrixMode(GL_PROJECTION);
  glOrtho(-2.0, 2.0, -1.5, 1.5, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(0.4f, -0.3f, 0.0f);
  glRotatef(20.0f, 0.0f, 0.0f, 1.0f);

  SmartPointer<TriMesh> plain = Quad(-0.8f, -0.6f, 0.9f, 0.7f);
  AttachDrawEffect(*plain);
  Draw(*plain);
  const std::vector<bool> fixed = Coverage();
  int lit = 0;
  for (bool b : fixed) lit += b;
  // Guards the comparison below, since two blank or two full images would also agree. The quad
  // covers 1.7 x 1.3 = 2.21 of the view's 12 square units, about 18 percent.
  ASSERT_GT(lit, 200);
  ASSERT_LT(lit, kWidth * kHeight - 200);

  // Without this clear, the first quad's pixels would count as coverage of the second.
  glClear(GL_COLOR_BUFFER_BIT);
  SmartPointer<ShaderConstants> table(new ShaderConstants);
  table->AddConstant("mvp", 0, 4, 4, 0);  // model-view-projection, rows in registers 0-3
  SmartPointer<TriMesh> programmed = Quad(-0.8f, -0.6f, 0.9f, 0.7f);
  AttachDrawEffect(*programmed);
  programmed->SetVertexShader(Vertex(kMatrixVertexProgram, table));
  programmed->SetVertexShaderConstants(table);
  Draw(*programmed);
  // A fallback to the fixed pipeline would give the same coverage, so this shows that the vertex
  // program was really the one in use.
  EXPECT_EQ(renderer->GetCurrentVertexShader(), programmed->GetVertexShader());
  const std::vector<bool> shaded = Coverage();
  int differing = 0;
  for (size_t i = 0; i < fixed.size(); ++i) differing += fixed[i] != shaded[i];
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderProgramsGLTest, StoredConstantsAreUploadedSkippedOnesLeaveTheirRegistersAndControllersAnimate) {
  SmartPointer<ShaderConstants> table(new ShaderConstants);
  const float colour[4] = {0.2f, 0.6f, 0.9f, 1.0f};
  table->AddConstant("colour", 0, 1, ShaderConst::TYPE_STORED, 0, colour);
  const float skipped[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  table->AddConstant("skipped", 1, 1, ShaderConst::TYPE_SKIPPED, 0, skipped);
  SmartPointer<TriMesh> mesh = Quad(-0.5f, -0.5f, 0.5f, 0.5f);
  AttachDrawEffect(*mesh);
  mesh->SetVertexShader(Vertex(kPassVertexProgram, nullptr));
  mesh->SetPixelShader(Pixel(kTwoRegisterFragmentProgram, table));
  mesh->SetPixelShaderConstants(table);

  // Register 1 holds zeros before the draw; the skipped constant's ones never reach it.
  ASSERT_TRUE(renderer->SetPixelShader(mesh->GetPixelShader()));
  const float zero[4] = {};
  // Local parameters belong to the program bound at the time, so SetPixelShader has to succeed
  // before this call.
  glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 1, zero);
  Draw(*mesh);
  // The stored colour scales to 0.2 x 255 = 51, 0.6 x 255 = 153 and 0.9 x 255 = 229.5. Had the
  // skipped ones been added from register 1, all three channels would have clamped to 255.
  EXPECT_TRUE(testgl::near(pixel(32, 32), Rgba{51, 153, 230, 255}, 3)) << pixel(32, 32);
  EXPECT_TRUE(testgl::near(pixel(2, 2), Rgba{0, 0, 0, 255}, 3)) << pixel(2, 2);

  // A controller on the table writes the red component through its parameter ID.
  auto* controller = new TimeToConstant(0x5000);
  ASSERT_TRUE(table->AttachController(controller));
  // Time 0.8 lands in the red component, giving 0.8 x 255 = 204 on the next draw while green and
  // blue keep their stored values.
  table->UpdateControllers(0.8f);
  Draw(*mesh);
  EXPECT_TRUE(testgl::near(pixel(32, 32), Rgba{204, 153, 230, 255}, 3)) << pixel(32, 32);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderProgramsGLTest, ShadersReadFromTheirFilesDrawTheSame) {
  SmartPointer<ShaderConstants> table(new ShaderConstants);
  const float colour[4] = {0.2f, 0.6f, 0.9f, 1.0f};
  table->AddConstant("colour", 0, 1, ShaderConst::TYPE_STORED, 0, colour);
  table->AddConstant("skipped", 1, 1, ShaderConst::TYPE_SKIPPED, 0);
  const std::string vsPath = TempPath("vs"), psPath = TempPath("ps");
  ASSERT_TRUE(Vertex(kPassVertexProgram, nullptr)->SaveToFile(vsPath.c_str()));
  ASSERT_TRUE(Pixel(kTwoRegisterFragmentProgram, table)->SaveToFile(psPath.c_str()));
  SmartPointer<VertexShader> vs(VertexShader::LoadFromFile(vsPath.c_str()));
  SmartPointer<PixelShader> ps(PixelShader::LoadFromFile(psPath.c_str()));
  // Both files are deleted before the null checks, so a failed load does not leave them behind.
  std::remove(vsPath.c_str());
  std::remove(psPath.c_str());
  ASSERT_NE(vs.Get(), nullptr);
  ASSERT_NE(ps.Get(), nullptr);

  SmartPointer<TriMesh> mesh = Quad(-0.5f, -0.5f, 0.5f, 0.5f);
  AttachDrawEffect(*mesh);
  mesh->SetVertexShader(vs);
  mesh->SetPixelShader(ps);
  // Uses the table that came out of the file, not the one built above, so the right colour also
  // proves that the constants were saved and loaded.
  mesh->SetPixelShaderConstants(ps->GetConstants());
  ASSERT_TRUE(renderer->SetPixelShader(ps));
  const float zero[4] = {};
  glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 1, zero);
  Draw(*mesh);
  EXPECT_TRUE(testgl::near(pixel(32, 32), Rgba{51, 153, 230, 255}, 3)) << pixel(32, 32);
  EXPECT_EQ(renderer->GetCurrentVertexShader(), vs.Get());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderProgramsGLTest, UnsupportedAndBrokenShadersFallBackToTheFixedColour) {
  struct Case {
    const char* name;
    bool programs;
    const char* fragmentText;
    int32_t version;
  } cases[] = {
      {"version 11", true, kTwoRegisterFragmentProgram, Shader::DEFAULT_VERSION},
      {"syntax error", true, "!!ARBfp1.0\nMOV result.color, nothing here;\nEND\n", 10},
      // A renderer without fragment programs supports no pixel shader, not even version 0.
      {"no programs, version 0", false, kTwoRegisterFragmentProgram, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh renderer per case keeps the current shader of one case out of the next.
    UseRenderer(c.programs);
    glClear(GL_COLOR_BUFFER_BIT);
    SmartPointer<ShaderConstants> table(new ShaderConstants);
    const float colour[4] = {0.2f, 0.6f, 0.9f, 1.0f};
    table->AddConstant("colour", 0, 1, ShaderConst::TYPE_STORED, 0, colour);
    SmartPointer<TriMesh> mesh = Quad(-0.5f, -0.5f, 0.5f, 0.5f);
    AttachDrawEffect(*mesh);
    mesh->SetPixelShader(Pixel(c.fragmentText, table, c.version));
    mesh->SetPixelShaderConstants(table);
    // Constrains only the case without programs: with programs on, the right-hand side is false
    // and the expectation holds whatever the renderer answers.
    EXPECT_FALSE(renderer->SupportsPixelShader(mesh->GetPixelShader()) && !c.programs);
    Draw(*mesh);
    // The second draw covers a shader that has already been refused once; it too must end in the
    // plain white quad with no GL error.
    Draw(*mesh);
    EXPECT_TRUE(testgl::near(pixel(32, 32), Rgba{255, 255, 255, 255}, 3)) << pixel(32, 32);
    EXPECT_EQ(renderer->GetCurrentPixelShader(), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  UseRenderer(false);
  SmartPointer<VertexShader> zero = Vertex(kPassVertexProgram, nullptr, 0);
  // The same version-0 shader is refused at capability 0 and accepted at capability 9, so a
  // capability of 0 is no ordinary version to compare against.
  EXPECT_FALSE(renderer->SupportsVertexShader(zero));
  UseRenderer(true);
  EXPECT_TRUE(renderer->SupportsVertexShader(zero));
}

}  // namespace
