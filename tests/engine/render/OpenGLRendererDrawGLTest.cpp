// The OpenGL renderer's mesh draw, ARB programs, clears and raw image against a real context,
// with pixels and client-array state read back. The tests set the fixed-function state they
// need themselves and give their meshes no render states.
#include "tests/support/engine/RendererGLFixture.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Matrix4.hpp"
#include "engine/scene/Shader.hpp"
#include "engine/scene/ShaderConstants.hpp"
#include "engine/scene/MultiPassDraws.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "platform/debug.hpp"

namespace {

using testgl::Rgba;

// The player renderer drawing with this machine's capabilities (four texture units, vertex
// program version 9, fragment program version 10), and noting the texture states it is
// handed.
class DrawTestRenderer : public OstiOGLRenderer {
 public:
  using OstiOGLRenderer::OstiOGLRenderer;
  // The base detection runs first because it would otherwise overwrite the values set here. Its
  // result, whether buffers are usable, is passed on unchanged.
  bool DetectCapabilities() override {
    bool buffers = OstiOGLRenderer::DetectCapabilities();
    m_hasMultitexture = true;
    m_textureUnitCount = 4;
    m_vertexProgramVersion = 9;
    m_fragmentProgramVersion = 10;
    return buffers;
  }
  // The state is noted before the base class handles it. The list holds plain pointers, so they
  // are good for comparison while the test keeps the states alive.
  void SetTextureState(TextureState* state) override {
    textureStates.push_back(state);
    OstiOGLRenderer::SetTextureState(state);
  }
  std::vector<TextureState*> textureStates;
};

// What an effect state sees of the client arrays and matrices while it draws.
struct ProbeSample {
  // The defaults read as "off" and null, so a field that was not sampled cannot pass for an
  // enabled array.
  bool vertexArray = false, normalArray = false, colorArray = false;
  std::array<bool, 4> texcoordArray{};
  std::array<const void*, 4> texcoordPointer{};
  const void* colorPointer = nullptr;
  float color[4] = {};
  float modelView[16] = {};
};

// The renderer switches most arrays off again after a draw, so their state can only be seen from
// inside it. This effect draws no geometry and just takes a sample each time the renderer runs it.
class ProbeEffect : public EffectState {
 public:
  static constexpr TypeRecord TYPE{"ProbeEffect", &EffectState::TYPE};
  const TypeRecord& GetTypeRecord() const override { return TYPE; }
  int GetEffectType() const override { return 0; }
  bool Draw() override {
    ProbeSample s;
    s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
    s.normalArray = glIsEnabled(GL_NORMAL_ARRAY);
    s.colorArray = glIsEnabled(GL_COLOR_ARRAY);
    glGetPointerv(GL_COLOR_ARRAY_POINTER, const_cast<void**>(&s.colorPointer));
    for (int u = 0; u < 4; ++u) {
      // Texture-coordinate arrays are client state per unit, so the unit has to be selected before
      // its switch and pointer are read.
      glClientActiveTextureARB(GL_TEXTURE0_ARB + u);
      s.texcoordArray[u] = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
      glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, const_cast<void**>(&s.texcoordPointer[u]));
    }
    // The renderer's own draw goes on after this effect, so the selection returns to unit 0, where
    // the probe expects it to have been.
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glGetFloatv(GL_CURRENT_COLOR, s.color);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelView);
    samples.push_back(s);
    return true;
  }
  std::vector<ProbeSample> samples;
};

// The client texture-coordinate array switch of one unit.
bool TexcoordArrayOn(int unit) {
  // Selecting the unit is a side effect of the query, undone below by going back to unit 0.
  glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
  bool on = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTextureARB(GL_TEXTURE0_ARB);
  return on;
}

// The four vertices share one coordinate, since the tests look at which array is bound and not at
// how a texture is mapped. The container is returned as a plain pointer for the mesh constructor.
SmartVector2fDataContainer* Texcoords(float u) {
  auto* c = new SmartVector2fDataContainer(4);
  for (auto& t : c->GetElements()) t = {u, u};
  return c;
}

// A rectangle in clip coordinates, drawn as two counter-clockwise triangles, with the arrays
// asked for.
struct QuadSpec {
  // The defaults cover the middle half of the area in both directions, which holds with the
  // identity matrices that SetUp loads.
  float x0 = -0.5f, y0 = -0.5f, x1 = 0.5f, y1 = 0.5f;
  const ColorRGB* color = nullptr;
  bool normals = false;
  int texcoordSets = 0;
  bool bumpSet = false;
};

// Arrays that were not asked for are passed as null, which is how a mesh says that it lacks them.
SmartPointer<TriMesh> Quad(const QuadSpec& q) {
  auto* positions = new SmartVector3fDataContainer;
  positions->GetElements() = {{q.x0, q.y0, 0}, {q.x1, q.y0, 0}, {q.x1, q.y1, 0}, {q.x0, q.y1, 0}};
  SmartVector3fDataContainer* normals = nullptr;
  if (q.normals) {
    normals = new SmartVector3fDataContainer(4);
    for (auto& n : normals->GetElements()) n = {0, 0, 1};
  }
  SmartColorRGBDataContainer* colors = nullptr;
  if (q.color) {
    colors = new SmartColorRGBDataContainer(4);
    for (auto& c : colors->GetElements()) c = *q.color;
  }
  SmartVector2fDataContainer* sets[4] = {};
  // Set s holds 0.1 * (s + 1), so the sets run from 0.1 to 0.4 and the bump set's 0.9 stands
  // apart. The second bound keeps a larger request inside the array.
  for (int s = 0; s < q.texcoordSets && s < 4; ++s) sets[s] = Texcoords(0.1f * static_cast<float>(s + 1));
  auto* indices = new SmartIntDataContainer;
  // Both triangles start at the lower left corner and share the diagonal 0-2.
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  return new TriMesh(4, positions, normals, colors, sets[0], 2, indices, sets[1], sets[2], sets[3],
                     q.bumpSet ? Texcoords(0.9f) : nullptr);
}

// A pass-through vertex program and a fragment program writing local parameter 0.
constexpr const char* kVertexProgram =
    "!!ARBvp1.0\n"
    "OPTION ARB_position_invariant;\n"
    "MOV result.color, vertex.color;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "END\n";
// The output ignores the vertex colour, so the pixel shows directly what was uploaded to the
// register.
constexpr const char* kFragmentProgram =
    "!!ARBfp1.0\n"
    "MOV result.color, program.local[0];\n"
    "END\n";
// "nowhere" is not declared, so the assembler must reject the text.
constexpr const char* kBrokenVertexProgram =
    "!!ARBvp1.0\n"
    "MOV result.color, nowhere;\n"
    "END\n";

// The first four hints belong to texture units 0 to 3, and -1 keeps a unit's array off. The
// default version equals the one DrawTestRenderer reports, so the shader counts as supported.
SmartPointer<VertexShader> MakeVertexShader(const char* text, std::array<int32_t, 8> hints = {},
                                            int32_t version = 9) {
  auto* shader = new VertexShader(nullptr, 0, 0, 0, hints.data());
  shader->SetProgram(0, text);
  shader->SetVersion(0, version);
  return shader;
}

SmartPointer<PixelShader> MakePixelShader(const char* text) {
  auto* shader = new PixelShader;
  shader->SetProgram(0, text);
  // This matches the fragment program version that DrawTestRenderer reports.
  shader->SetVersion(0, 10);
  return shader;
}

uint32_t ProgramNameOf(const Shader& shader) {
  uint32_t name = 0;
  // The renderer keeps the GL program name in the first four bytes of the shader's user data. Zero
  // means that no program is loaded.
  std::memcpy(&name, shader.GetUserData(), sizeof name);
  return name;
}

ShaderConstants* OneConstant(ShaderConst* constant) {
  auto* table = new ShaderConstants;
  table->GetConstants().push_back(constant);
  return table;
}

// Row-major 4x4 product.
Matrix4 Product(const Matrix4& a, const Matrix4& b) {
  // With column vectors the product applies b first, so projection times world is
  // Product(projection, world).
  Matrix4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a(r, k) * b(k, c);
      out(r, c) = sum;
    }
  return out;
}

// Element i is compared by position alone. GL returns matrices by columns and Matrix4 stores rows,
// so a matrix read from GL has to be compared with the transpose of the expected one.
void ExpectMatrixNear(const float* actual, const Matrix4& expected, float tolerance, const char* what) {
  for (int i = 0; i < 16; ++i) {
    // NaN is checked separately so that the message says what went wrong instead of printing a
    // meaningless difference.
    EXPECT_FALSE(std::isnan(actual[i])) << what << " element " << i;
    EXPECT_NEAR(actual[i], expected.m[i], tolerance) << what << " element " << i;
  }
}

// The debug sink is a plain function, so it reaches the running test's list through this pointer.
// It is null whenever no test is collecting.
std::vector<std::string>* g_debugLines = nullptr;
void CollectDebugLine(const char* text, void*) {
  if (g_debugLines) g_debugLines->push_back(text);
}

class OpenGLRendererDrawGLTest : public testgl::RendererGLTest {
 protected:
  void SetUp() override {
    RendererGLTest::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so this one has to stop
    // by itself before it touches GL.
    if (HasFatalFailure()) return;
    auto capable = std::make_unique<DrawTestRenderer>(kWidth, kHeight);
    // Detection is called again on the finished object, because a virtual call made while the base
    // class is being constructed does not reach this class's override.
    capable->DetectCapabilities();
    // The plain pointer is taken before ownership moves to the fixture's renderer. Both then refer
    // to the same object.
    draw = capable.get();
    renderer = std::move(capable);
    // These settings make a pixel equal to the vertex or program colour, with no lighting,
    // blending, culling or depth test in between.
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
    // Depth and stencil are cleared too, so a test that reads them does not see what an earlier
    // test left.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The renderer's mesh draw leaves the vertex array enabled for the next mesh, so the first
    // draw has to find it enabled as well.
    renderer->EnableVertexArray();
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early, while the sink still points at a vector that is gone.
    // Resetting it here keeps a later debug line from writing to it.
    plat::set_debug_sink(nullptr, nullptr);
    g_debugLines = nullptr;
    RendererGLTest::TearDown();
  }

  // What a mesh's Draw does without render states: its shaders, then the renderer's draw.
  void Draw(TriMesh& mesh) {
    // The shaders must be current before the draw, which takes its constants and
    // texture-coordinate hints from them.
    renderer->ApplyShaders(&mesh);
    renderer->DrawTriMesh(mesh);
  }

  // Gives access to the recorded texture states; the fixture's renderer owns the object.
  DrawTestRenderer* draw = nullptr;
};

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

// ---- pixels ----

TEST_F(OpenGLRendererDrawGLTest, AMeshWithoutColoursIsWhiteAfterAColouredOne) {
  const ColorRGB red{1, 0, 0};
  // The two quads lie left and right of the centre with a gap between them, so one pixel in each
  // and one in the gap tell the draws apart.
  SmartPointer<TriMesh> colored = Quad({.x0 = -0.75f, .x1 = -0.25f, .color = &red});
  SmartPointer<TriMesh> plain = Quad({.x0 = 0.25f, .x1 = 0.75f});
  AttachDrawEffect(*colored);
  AttachDrawEffect(*plain);
  // This colour is neither red nor white. GL also leaves the current colour undefined after
  // drawing from a colour array, so the renderer has to set white itself for the plain mesh.
  glColor4f(0.2f, 0.3f, 0.4f, 1.0f);
  Draw(*colored);
  Draw(*plain);
  EXPECT_TRUE(testgl::near(pixel(16, 32), Rgba{255, 0, 0, 255}, 2)) << pixel(16, 32);
  EXPECT_TRUE(testgl::near(pixel(48, 32), kWhite, 2)) << pixel(48, 32);
  EXPECT_TRUE(testgl::near(pixel(32, 32), kBlack, 2)) << pixel(32, 32);
  // The coloured mesh's array must be off again, or the plain mesh would read colours through a
  // pointer that is not its own.
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

TEST_F(OpenGLRendererDrawGLTest, BufferObjectsAndClientArraysGiveTheSamePixels) {
  // A 20 x 20 grid with a colour per vertex: big enough for buffer objects.
  constexpr int N = 20;
  auto* positions = new SmartVector3fDataContainer(N * N);
  auto* colors = new SmartColorRGBDataContainer(N * N);
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) {
      const float u = static_cast<float>(i) / (N - 1), v = static_cast<float>(j) / (N - 1);
      positions->GetElements()[j * N + i] = {-0.9f + 1.8f * u, -0.9f + 1.8f * v, 0};
      // Colour varies in both directions, so vertices or colours read from a wrong offset change
      // the picture.
      colors->GetElements()[j * N + i] = {u, v, 1.0f - u * v};
    }
  auto* indices = new SmartIntDataContainer;
  for (int j = 0; j + 1 < N; ++j)
    for (int i = 0; i + 1 < N; ++i) {
      const int a = j * N + i;
      // Cell 0 gives the triangles 0, 1, 21 and 0, 21, 20, both counter-clockwise.
      indices->GetElements().insert(indices->GetElements().end(), {a, a + 1, a + N + 1, a, a + N + 1, a + N});
    }
  // There are 19 * 19 cells of two triangles each, which makes 722.
  const int triangles = static_cast<int>(indices->GetElements().size() / 3);
  SmartPointer<TriMesh> mesh = new TriMesh(N * N, positions, nullptr, colors, nullptr, triangles, indices);
  ASSERT_TRUE(mesh->IsDrawable());
  AttachDrawEffect(*mesh);

  // No container has a buffer yet, so this first picture comes from client memory and serves as
  // the reference.
  Draw(*mesh);
  const std::vector<Rgba> client = read_pixels(0, 0, kWidth, kHeight);
  // Two empty pictures would also be equal, so the reference must first show something in the
  // middle.
  EXPECT_FALSE(testgl::near(client[32 * kWidth + 32], kBlack, 10));

  for (SmartDataContainer* c : {static_cast<SmartDataContainer*>(positions), static_cast<SmartDataContainer*>(colors),
                                static_cast<SmartDataContainer*>(indices)}) {
    // The usage is chosen before the buffer is created. A nonzero handle then proves that the
    // second draw can really take the buffer path.
    c->SetUsage(SmartDataContainer::USAGE_STATIC);
    ASSERT_TRUE(c->CreateBuffer());
    ASSERT_NE(c->GetBufferHandle(), 0u);
  }
  // Without this clear, a second draw that did nothing would leave the first picture in place and
  // pass.
  glClear(GL_COLOR_BUFFER_BIT);
  Draw(*mesh);
  const std::vector<Rgba> buffered = read_pixels(0, 0, kWidth, kHeight);
  ASSERT_EQ(client.size(), buffered.size());
  int differing = 0;
  for (size_t i = 0; i < client.size(); ++i)
    if (std::memcmp(&client[i], &buffered[i], sizeof(Rgba)) != 0) ++differing;
  EXPECT_EQ(differing, 0);
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
  // While a buffer is bound, GL takes array pointers as offsets into it, so a binding left behind
  // would break the next mesh drawn from client memory.
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLRendererDrawGLTest, VertexAndFragmentProgramsDrawTheStoredConstantColour) {
  SmartPointer<TriMesh> mesh = Quad({});
  AttachDrawEffect(*mesh);
  mesh->SetVertexShader(MakeVertexShader(kVertexProgram));
  mesh->SetPixelShader(MakePixelShader(kFragmentProgram));
  // The constant starts at register 0 and fills one register of four floats, which is the one the
  // fragment program writes out.
  auto* colour = new ShaderConst("colour", 0, 1, ShaderConst::TYPE_STORED, 0);
  const float stored[4] = {0.2f, 0.6f, 0.9f, 1.0f};
  std::memcpy(colour->GetData(), stored, sizeof stored);
  mesh->SetPixelShaderConstants(OneConstant(colour));

  Draw(*mesh);
  // The stored colour in bytes is 0.2 * 255 = 51, 0.6 * 255 = 153 and 0.9 * 255 = 229.5, hence the
  // tolerance.
  EXPECT_TRUE(testgl::near(pixel(32, 32), Rgba{51, 153, 230, 255}, 2)) << pixel(32, 32);
  EXPECT_TRUE(testgl::near(pixel(4, 4), kBlack, 2)) << pixel(4, 4);
  EXPECT_EQ(renderer->GetCurrentVertexShader(), mesh->GetVertexShader());
  EXPECT_EQ(renderer->GetCurrentPixelShader(), mesh->GetPixelShader());
  // The program was created on first use, during the draw above.
  EXPECT_NE(ProgramNameOf(*mesh->GetVertexShader()), 0u);
  EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The same shaders again only re-enable the targets; a release frees the programs.
  glDisable(GL_VERTEX_PROGRAM_ARB);
  EXPECT_TRUE(renderer->SetVertexShader(mesh->GetVertexShader()));
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
  // The name is saved first because the release sets the shader's copy to zero, and it is needed
  // to ask GL whether the program is gone.
  const GLuint name = ProgramNameOf(*mesh->GetVertexShader());
  renderer->ReleaseShader(mesh->GetVertexShader());
  EXPECT_EQ(ProgramNameOf(*mesh->GetVertexShader()), 0u);
  EXPECT_FALSE(glIsProgramARB(name));
  // Releasing the current shader must also unset it and disable the target, or the next mesh would
  // be drawn with a deleted program.
  EXPECT_EQ(renderer->GetCurrentVertexShader(), nullptr);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
}

// Three ways for a shader to be unusable, with the number of debug lines expected. Text that GL
// rejects is reported; missing text and a default version are passed over silently.
TEST_F(OpenGLRendererDrawGLTest, ARefusedVertexShaderLeavesTheNextMeshToTheFixedPipeline) {
  struct Case {
    const char* name;
    const char* text;
    int32_t version;
    int refusalLines;
  };
  const Case cases[] = {
      {"broken text", kBrokenVertexProgram, 9, 1},
      {"no text", nullptr, 9, 0},
      {"default version", kVertexProgram, Shader::DEFAULT_VERSION, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    g_debugLines = &lines;
    plat::set_debug_sink(CollectDebugLine, nullptr);
    glClear(GL_COLOR_BUFFER_BIT);

    // A mesh drawn through both programs first, in red.
    SmartPointer<TriMesh> programmed = Quad({.x0 = -0.75f, .x1 = -0.25f});
    // This mesh leaves both program targets enabled. Only then does the test show that the refused
    // mesh switches them off.
    AttachDrawEffect(*programmed);
    programmed->SetVertexShader(MakeVertexShader(kVertexProgram));
    programmed->SetPixelShader(MakePixelShader(kFragmentProgram));
    auto* red = new ShaderConst("red", 0, 1, ShaderConst::TYPE_STORED, 0);
    // Red and alpha are set by hand, and the pixel check below relies on the two elements between
    // them being zero.
    red->GetData()[0] = 1.0f;
    red->GetData()[3] = 1.0f;
    programmed->SetPixelShaderConstants(OneConstant(red));
    Draw(*programmed);

    SmartPointer<TriMesh> refused = Quad({.x0 = 0.25f, .x1 = 0.75f});
    AttachDrawEffect(*refused);
    refused->SetVertexShader(MakeVertexShader(c.text, {}, c.version));
    // Each frame tries the shader twice, once directly and once through ApplyShaders, so the
    // broken text is offered four times but may be reported just once.
    for (int frame = 0; frame < 2; ++frame) {
      EXPECT_FALSE(renderer->SetVertexShader(refused->GetVertexShader()));
      Draw(*refused);
    }
    EXPECT_TRUE(testgl::near(pixel(16, 32), Rgba{255, 0, 0, 255}, 2)) << pixel(16, 32);
    // White is the fixed pipeline's colour for a mesh without colours. Black would mean that the
    // mesh was dropped, and red that the previous fragment program was still active.
    EXPECT_TRUE(testgl::near(pixel(48, 32), kWhite, 2)) << pixel(48, 32);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    // A refused shader must not count as current, or a later call could treat it as already
    // loaded.
    EXPECT_EQ(renderer->GetCurrentVertexShader(), nullptr);
    EXPECT_EQ(ProgramNameOf(*refused->GetVertexShader()), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Refused once, not again on the next frame.
    int refusals = 0;
    for (const std::string& line : lines)
      if (line.find("refused") != std::string::npos) ++refusals;
    EXPECT_EQ(refusals, c.refusalLines);
    // The list ends with this round of the loop, so the sink has to be detached before that.
    plat::set_debug_sink(nullptr, nullptr);
    g_debugLines = nullptr;
  }
}

// The clears are called through member pointers so that one body can check them. The three flags
// say which buffers may change, and the depth flag also predicts the depth state left behind.
TEST_F(OpenGLRendererDrawGLTest, RectClearsTouchOnlyTheirBufferInsideTheBox) {
  struct Case {
    const char* name;
    void (OpenGLRenderer::*clear)(int, int, int, int);
    bool color, depth, stencil;
  };
  const Case cases[] = {
      {"colour", &OpenGLRenderer::ClearColorBufferRect, true, false, false},
      {"depth", &OpenGLRenderer::ClearDepthBufferRect, false, true, false},
      {"stencil", &OpenGLRenderer::ClearStencilBufferRect, false, false, true},
      {"all", &OpenGLRenderer::ClearAllBuffersRect, true, true, true},
  };
  // The starting value -1 is not a possible depth, so a failed read cannot look like a result.
  auto depthAt = [](int x, int y) {
    float d = -1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
  };
  auto stencilAt = [](int x, int y) {
    GLubyte s = 0;
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
    return static_cast<int>(s);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // glClear obeys the write masks, and the previous round ended with some of them off. They must
    // be open before the background is laid down.
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Writes switched off and depth test off: the clear must switch them on itself.
    glDisable(GL_DEPTH_TEST);
    // From here on the clear values differ from the background in each buffer, so a write to the
    // wrong one shows up.
    glDepthMask(GL_FALSE);
    glStencilMask(0);
    glClearColor(1, 0, 0, 1);
    glClearDepth(0.25);
    glClearStencil(5);
    (renderer.get()->*c.clear)(8, 8, 16, 16);

    // The box starts at 8 and is 16 wide, so it covers pixels 8 to 23. Pixel 16 is inside, while 7
    // and 30 are outside on either side.
    EXPECT_TRUE(testgl::near(pixel(16, 16), c.color ? Rgba{255, 0, 0, 255} : kBlack, 1)) << pixel(16, 16);
    // The tolerance allows for depth being stored with limited precision.
    EXPECT_NEAR(depthAt(16, 16), c.depth ? 0.25f : 1.0f, 1e-3f);
    EXPECT_EQ(stencilAt(16, 16), c.stencil ? 5 : 0);
    // Outside the box nothing changed.
    EXPECT_TRUE(testgl::near(pixel(30, 30), kBlack, 1)) << pixel(30, 30);
    EXPECT_NEAR(depthAt(30, 30), 1.0f, 1e-3f);
    EXPECT_EQ(stencilAt(30, 30), 0);
    EXPECT_TRUE(testgl::near(pixel(7, 7), kBlack, 1)) << pixel(7, 7);

    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DITHER));
    // A clear that includes depth leaves the depth test and depth writes on; the others leave both
    // off as they found them.
    EXPECT_EQ(static_cast<bool>(glIsEnabled(GL_DEPTH_TEST)), c.depth);
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites == GL_TRUE, c.depth);
  }
  // A box of negative size clears nothing (GL would refuse it and keep the previous box).
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(1, 1, 1, 1);
  // One box has a negative width and the other a negative height. Green must remain, since a clear
  // with either box would paint white.
  renderer->ClearColorBufferRect(8, 8, -16, 16);
  renderer->ClearAllBuffersRect(8, 8, 16, -16);
  EXPECT_TRUE(testgl::near(pixel(16, 16), Rgba{0, 255, 0, 255}, 1)) << pixel(16, 16);
  // A negative size passed on to glScissor would have raised an error here.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The full-area form covers the renderer's size.
  glClearColor(0, 0, 1, 1);
  renderer->ClearColorBuffer();
  // Two opposite corners are enough to show that the box starts at the origin and reaches the full
  // width and height.
  EXPECT_TRUE(testgl::near(pixel(0, 0), Rgba{0, 0, 255, 255}, 1));
  EXPECT_TRUE(testgl::near(pixel(kWidth - 1, kHeight - 1), Rgba{0, 0, 255, 255}, 1));
}

TEST_F(OpenGLRendererDrawGLTest, ABgrImageIsDrawnTopRowFirstWhateverTheUnpackAlignment) {
  // 21 pixels of 3 bytes: rows of 63 bytes, which an alignment of 8 would misread.
  constexpr int W = 21, H = 10;
  // A second renderer with the image's size draws into the same context, leaving the rest of the
  // area black.
  OstiOGLRenderer small(W, H);
  std::vector<uint8_t> image(static_cast<size_t>(W * H * 3));
  for (int row = 0; row < H; ++row)
    for (int x = 0; x < W; ++x) {
      uint8_t* p = &image[static_cast<size_t>((row * W + x) * 3)];
      // Blue and red depend on the row and green on the column, so swapped channels, flipped rows
      // and shifted pixels each give a wrong colour. The largest values, 180 and 200, fit in a
      // byte.
      p[0] = static_cast<uint8_t>(20 * row);        // blue
      p[1] = static_cast<uint8_t>(10 * x);          // green
      p[2] = static_cast<uint8_t>(255 - 20 * row);  // red
    }
  // With this setting GL would expect rows padded to 64 bytes and slip one byte further with every
  // row, so the draw has to set its own alignment.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  small.DrawBgrImage(image.data());
  // The image's row 0 is the top, while GL counts y from the bottom, so it is looked up at y = 9
  // and the last row at y = 0.
  for (int row : {0, 1, 5, H - 1})
    for (int x : {0, 7, W - 1}) {
      const Rgba expected{static_cast<uint8_t>(255 - 20 * row), static_cast<uint8_t>(10 * x),
                          static_cast<uint8_t>(20 * row), 255};
      EXPECT_TRUE(testgl::near(pixel(x, H - 1 - row), expected, 1)) << "row " << row << " x " << x << " "
                                                                      << pixel(x, H - 1 - row);
    }
  // These two pixels lie just right of the image and just above it.
  EXPECT_TRUE(testgl::near(pixel(W + 2, 2), kBlack, 1));
  EXPECT_TRUE(testgl::near(pixel(2, H + 2), kBlack, 1));
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // The caller's alignment must be put back after the draw.
  EXPECT_EQ(alignment, 8);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  GLint depth = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  // A depth of 1 means that the projection pushed for the image was popped again.
  EXPECT_EQ(depth, 1);
  // A null image must be ignored without raising an error.
  small.DrawBgrImage(nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- drawing rules ----

TEST_F(OpenGLRendererDrawGLTest, WithoutAContextRecordNothingIsDrawnAndTheStackIsUntouched) {
  SmartPointer<TriMesh> mesh = Quad({});
  testgl::MeshDrawEffect* effect = AttachDrawEffect(*mesh);
  // The fixture had made a context record current; taking it away is what this test is about.
  PlayerContext::Pop();
  ASSERT_EQ(PlayerContext::Current(), nullptr);
  // A matrix other than the identity is needed to notice a draw that loads the identity and
  // returns.
  glTranslatef(0.1f, 0.0f, 0.0f);
  float before[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  GLint depthBefore = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

  Draw(*mesh);
  // The draw must stop before it reaches the mesh's effects.
  EXPECT_EQ(effect->draws, 0);
  EXPECT_TRUE(testgl::near(pixel(32, 32), kBlack, 1));
  GLint depthAfter = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  // Leaving early after a push would raise the depth with each mesh until the stack overflowed.
  EXPECT_EQ(depthAfter, depthBefore);
  float after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
}

TEST_F(OpenGLRendererDrawGLTest, TheVerticesInWorldFlagDrawsWithTheIdentity) {
  for (bool inWorld : {false, true}) {
    SCOPED_TRACE(inWorld ? "vertices in world" : "offset world matrix");
    glClear(GL_COLOR_BUFFER_BIT);
    SmartPointer<TriMesh> mesh = Quad({.x0 = -0.25f, .y0 = -0.25f, .x1 = 0.25f, .y1 = 0.25f});
    AttachDrawEffect(*mesh);
    // Moved by 0.5, the quad covers x from 0.25 to 0.75 and misses the centre. With the flag set
    // the matrix is ignored and the quad stays in the middle.
    mesh->offsetWorldMatrix = Matrix4::MakeTranslation({0.5f, 0.0f, 0.0f});
    mesh->verticesInWorld = inWorld;
    Draw(*mesh);
    EXPECT_TRUE(testgl::near(pixel(32, 32), inWorld ? kWhite : kBlack, 2)) << pixel(32, 32);
    EXPECT_TRUE(testgl::near(pixel(48, 32), inWorld ? kBlack : kWhite, 2)) << pixel(48, 32);
    const float* world = context.matrices[PlayerContext::MatrixIndex(PlayerContext::Plain, PlayerContext::World)];
    // The record stores matrices by rows, so the x translation is element 3. The renderer's own
    // copy is laid out for GL, by columns, where it is element 12.
    EXPECT_FLOAT_EQ(world[3], inWorld ? 0.0f : 0.5f);
    EXPECT_FLOAT_EQ(renderer->GetWorldMatrix()[12], inWorld ? 0.0f : 0.5f);
  }
}

TEST_F(OpenGLRendererDrawGLTest, TheRecordGetsTheWorldMatrixItsTransposeAndInverses) {
  struct Case {
    const char* name;
    float scale;
  };
  // A zero scale has no inverse, so the second case checks that no division by zero reaches the
  // record.
  for (const Case& c : {Case{"rotated, scaled, moved", 0.5f}, Case{"zero scale", 0.0f}}) {
    SCOPED_TRACE(c.name);
    const float angle = 0.5235988f, cs = std::cos(angle), sn = std::sin(angle);
    const float tx = 0.25f, ty = -0.1f, tz = 0.3f, k = c.scale;
    // The angle is 30 degrees. With scale 0.5 the upper left element is 0.5 * 0.866 = 0.433.
    const Matrix4 world(k * cs, -k * sn, 0, tx, k * sn, k * cs, 0, ty, 0, 0, k, tz, 0, 0, 0, 1);
    // The inverse of s R + t is R^T / s with translation -R^T t / s; nothing for s = 0.
    Matrix4 inverse;
    if (k != 0.0f) {
      inverse = Matrix4(cs / k, sn / k, 0, 0, -sn / k, cs / k, 0, 0, 0, 0, 1 / k, 0, 0, 0, 0, 1);
      // In the first case this is -(0.866 * 0.25 + 0.5 * -0.1) / 0.5, about -0.333.
      inverse(0, 3) = -(cs * tx + sn * ty) / k;
      inverse(1, 3) = -(-sn * tx + cs * ty) / k;
      inverse(2, 3) = -tz / k;
    }
    Matrix4 transposed, inverseTransposed;
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 4; ++col) {
        transposed(r, col) = world(col, r);
        inverseTransposed(r, col) = inverse(col, r);
      }

    SmartPointer<TriMesh> mesh = Quad({});
    AttachDrawEffect(*mesh);
    auto* probe = new ProbeEffect;
    mesh->AppendEffectState(probe);
    mesh->offsetWorldMatrix = world;
    // These bytes make very large floats, so a matrix the renderer forgot to write fails its
    // comparison.
    std::memset(context.matrices, 0x7f, sizeof context.matrices);
    Draw(*mesh);

    using PC = PlayerContext;
    ExpectMatrixNear(context.matrices[PC::MatrixIndex(PC::Plain, PC::World)], world, 1e-6f, "W");
    ExpectMatrixNear(context.matrices[PC::MatrixIndex(PC::Transposed, PC::World)], transposed, 1e-6f, "W^T");
    ExpectMatrixNear(context.matrices[PC::MatrixIndex(PC::Inverse, PC::World)], inverse, 1e-5f, "W^-1");
    ExpectMatrixNear(context.matrices[PC::MatrixIndex(PC::InverseTransposed, PC::World)], inverseTransposed, 1e-5f,
                     "W^-T");
    // Read by position, the column layout of the world matrix equals its transpose.
    ExpectMatrixNear(renderer->GetWorldMatrix(), transposed, 1e-6f, "renderer's world matrix");
    // The sample is taken during the draw, since the model-view may be restored afterwards.
    ASSERT_EQ(probe->samples.size(), 1u);
    ExpectMatrixNear(probe->samples[0].modelView, transposed, 1e-6f, "model-view while drawing");
  }
}

TEST_F(OpenGLRendererDrawGLTest, ATexcoordHintOfMinusOneKeepsOnlyItsUnitsArrayOff) {
  for (int off = 0; off < 4; ++off) {
    SCOPED_TRACE("hint -1 on unit " + std::to_string(off));
    std::array<int32_t, 8> hints{};
    // One unit is switched off per round while the mesh supplies all four sets, so a missing array
    // can only be due to the hint.
    hints[static_cast<size_t>(off)] = -1;
    SmartPointer<TriMesh> mesh = Quad({.texcoordSets = 4});
    auto* probe = new ProbeEffect;
    mesh->AppendEffectState(probe);
    mesh->SetVertexShader(MakeVertexShader(kVertexProgram, hints));
    Draw(*mesh);
    // A refused shader would leave its hints without effect, so the test first makes sure that
    // this one is in use.
    ASSERT_EQ(renderer->GetCurrentVertexShader(), mesh->GetVertexShader());
    ASSERT_EQ(probe->samples.size(), 1u);
    for (int u = 0; u < 4; ++u) EXPECT_EQ(probe->samples[0].texcoordArray[u], u != off) << "unit " << u;
  }
}

// The first mesh leaves its vertex pointer behind in GL. If the second were drawn anyway, it would
// show the first mesh's vertices or read memory that has been freed.
TEST_F(OpenGLRendererDrawGLTest, AMeshWithoutVerticesAfterOneWithVerticesDrawsNothing) {
  struct Case {
    const char* name;
    SmartVector3fDataContainer* vertices;
    int triangles;
  };
  const Case cases[] = {
      {"no vertex container", nullptr, 2},
      {"an empty vertex container", new SmartVector3fDataContainer, 2},
      {"no vertices and no triangles", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    SmartPointer<TriMesh> first = Quad({});
    AttachDrawEffect(*first);
    Draw(*first);
    // The first quad is wiped away, so a pixel lit later must come from the second mesh.
    glClear(GL_COLOR_BUFFER_BIT);

    auto* indices = new SmartIntDataContainer;
    indices->GetElements() = {0, 1, 2, 0, 2, 3};
    // The mesh claims four vertices and has valid indices, so only the missing vertex data can
    // stop the draw.
    SmartPointer<TriMesh> empty = new TriMesh(4, c.vertices, nullptr, nullptr, nullptr, c.triangles, indices);
    testgl::MeshDrawEffect* effect = AttachDrawEffect(*empty);
    Draw(*empty);
    EXPECT_EQ(effect->draws, 0);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(testgl::near(pixel(32, 32), kBlack, 1)) << pixel(32, 32);
    // The draw above turned the vertex array off, and the next round's first mesh needs it on.
    renderer->EnableVertexArray();
  }
}

TEST_F(OpenGLRendererDrawGLTest, ConstantsAreFilledAndUploadedByTypeAMatrixInFewerRegistersByItsFirstRows) {
  // World: scale 2 and a move; projection: an orthographic box of half-size 2.
  const Matrix4 world(2, 0, 0, 0.25f, 0, 2, 0, 0.5f, 0, 0, 2, 0, 0, 0, 0, 1);
  const Matrix4 projection(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
  // Here the first row is (1, 0, 0, 0.125) and the second is (0, 1, 0, 0.25), for example 0.5 *
  // 0.25 = 0.125.
  const Matrix4 mvp = Product(projection, world);
  auto transpose = [](const Matrix4& m) { return m.Transpose(); };
  // No constant in the table uses this value, so a register that still holds it was not uploaded.
  const float sentinel[4] = {-7, -7, -7, -7};
  const float stored[16] = {0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

  struct Case {
    const char* name;
    int type, option, size;
    bool uploaded;
    // Checks the data read row by row, as a Matrix4; unused for stored data.
    enum { STORED, EQUALS, INVERSE_OF_MVP, FIRST_ROW } check;
    Matrix4 expected;
  };
  // The option picks the form of the matrix: 0 as it is, 1 transposed, 2 inverted. For option 3
  // the projection is diagonal, so its expected inverse is its own transpose.
  const Case cases[] = {
      {"stored", ShaderConst::TYPE_STORED, 0, 1, true, Case::STORED, {}},
      {"skipped type", ShaderConst::TYPE_SKIPPED, 0, 1, false, Case::STORED, {}},
      {"matrix in one register", 4, 0, 1, true, Case::FIRST_ROW, mvp},
      {"projection x model-view, option 0", 4, 0, 4, true, Case::EQUALS, mvp},
      {"projection x model-view, option 1", 4, 1, 4, true, Case::EQUALS, transpose(mvp)},
      {"projection x model-view, option 2", 4, 2, 4, true, Case::INVERSE_OF_MVP, {}},
      {"model-view, option 0", 5, 0, 4, true, Case::EQUALS, world},
      {"world, option 1", 6, 1, 4, true, Case::EQUALS, transpose(world)},
      {"projection, option 3", 7, 3, 4, true, Case::EQUALS, Matrix4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1)},
  };
  glMatrixMode(GL_PROJECTION);
  // glOrtho multiplies onto the identity that SetUp loaded, giving the diagonal 0.5, 0.5, -1, 1 of
  // the matrix above.
  glOrtho(-2, 2, -2, 2, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPointer<TriMesh> mesh = Quad({});
    AttachDrawEffect(*mesh);
    mesh->offsetWorldMatrix = world;
    mesh->SetVertexShader(MakeVertexShader(kVertexProgram));
    auto* constant = new ShaderConst("c", 0, c.size, c.type, c.option);
    // Matrix constants start with the stored numbers as well, so the renderer has to replace them
    // for the check to succeed.
    std::memcpy(constant->GetData(), stored, sizeof(float) * 4 * static_cast<size_t>(c.size));
    mesh->SetVertexShaderConstants(OneConstant(constant));

    // Local parameters belong to the bound program, so the shader is loaded and made current
    // before the sentinel is written.
    ASSERT_TRUE(renderer->SetVertexShader(mesh->GetVertexShader()));
    for (int r = 0; r < 4; ++r) glProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, r, sentinel);
    Draw(*mesh);

    const float* data = constant->GetData();
    if (c.check == Case::STORED) {
      EXPECT_EQ(std::memcmp(data, stored, sizeof(float) * 4 * static_cast<size_t>(c.size)), 0);
    } else if (c.check == Case::FIRST_ROW) {
      // One register has room for the first row only, so four floats are compared.
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(data[i], c.expected.m[i], 1e-5f) << i;
    } else {
      Matrix4 got;
      // The data is read as rows, the way a program sees its registers.
      std::memcpy(got.m, data, sizeof got.m);
      if (c.check == Case::EQUALS) ExpectMatrixNear(got.m, c.expected, 1e-5f, "data");
      else ExpectMatrixNear(Product(mvp, got).m, Matrix4::Identity(), 1e-5f, "mvp x data");
    }
    // The upload must match the constant's data register by register. For the skipped type the
    // data is untouched and the sentinel is still there.
    for (int r = 0; r < c.size; ++r) {
      float back[4] = {};
      glGetProgramLocalParameterfvARB(GL_VERTEX_PROGRAM_ARB, r, back);
      for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(back[i], c.uploaded ? data[4 * r + i] : sentinel[i]) << "register " << r << "[" << i << "]";
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLRendererDrawGLTest, AfterAMeshDrawOnlyTheVertexArrayIsStillEnabled) {
  const ColorRGB grey{0.5f, 0.5f, 0.5f};
  SmartPointer<TriMesh> mesh = Quad({.color = &grey, .normals = true, .texcoordSets = 3});
  AttachDrawEffect(*mesh);
  auto* probe = new ProbeEffect;
  mesh->AppendEffectState(probe);
  // Unit 3 is kept by a multi-pass draw that switched its array on; the mesh has no set 3.
  ASSERT_EQ(renderer->AcquireTextureUnit(3), 3);
  glClientActiveTextureARB(GL_TEXTURE3_ARB);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTextureARB(GL_TEXTURE0_ARB);

  Draw(*mesh);
  // The state during the draw is checked first; otherwise arrays that had not been switched on at
  // all would also pass the checks that follow.
  ASSERT_EQ(probe->samples.size(), 1u);
  const ProbeSample& during = probe->samples[0];
  EXPECT_TRUE(during.vertexArray);
  EXPECT_TRUE(during.normalArray);
  EXPECT_TRUE(during.colorArray);
  for (int u = 0; u < 3; ++u) EXPECT_TRUE(during.texcoordArray[u]) << "unit " << u;

  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  for (int u = 0; u < 3; ++u) EXPECT_FALSE(TexcoordArrayOn(u)) << "unit " << u;
  EXPECT_TRUE(TexcoordArrayOn(3)) << "the kept unit is left alone";
  GLint client = 0;
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &client);
  // Array calls that follow assume unit 0, so the renderer has to return to it.
  EXPECT_EQ(client, GL_TEXTURE0_ARB);
  renderer->ReleaseTextureUnit(3);
}

// ---- effect passes and the bump map's dot3 pass ----

class RecordingPasses : public EffectPassSource, public RenderEffect {
 public:
  explicit RecordingPasses(bool hasEffect, int passes) : m_hasEffect(hasEffect), m_passes(passes) {}
  RenderEffect* GetEffect() override {
    log.push_back("effect");
    // Null tells the renderer that there is no effect, and it then draws once without passes.
    return m_hasEffect ? this : nullptr;
  }
  void UploadEffectMatrices(PlayerContext& record) override {
    log.push_back("matrices");
    // Element 3 is the x translation, which shows whether the world matrix was already in the
    // record at this point.
    worldSeen = record.matrices[PlayerContext::MatrixIndex(PlayerContext::Plain, PlayerContext::World)][3];
  }
  void ApplyChangedParameters() override { log.push_back("parameters"); }
  int BeginPasses() override {
    log.push_back("begin");
    // The returned number decides how often the renderer selects a pass and runs the effect
    // states.
    return m_passes;
  }
  void SelectPass(int pass) override { log.push_back("pass " + std::to_string(pass)); }
  void EndPasses() override { log.push_back("end"); }

  std::vector<std::string> log;
  float worldSeen = 0;

 private:
  bool m_hasEffect;
  int m_passes;
};

// An effect state that writes into the pass log as it draws.
class LoggingEffect : public EffectState {
 public:
  static constexpr TypeRecord TYPE{"LoggingEffect", &EffectState::TYPE};
  explicit LoggingEffect(std::vector<std::string>& log) : m_log(log) {}
  const TypeRecord& GetTypeRecord() const override { return TYPE; }
  int GetEffectType() const override { return 0; }
  bool Draw() override {
    m_log.push_back("draw");
    return true;
  }

 private:
  std::vector<std::string>& m_log;
};

// Matrices and parameters are handed over before the effect is asked for, even when there is none.
// Begin and end then enclose the passes, with one draw after each selection.
TEST_F(OpenGLRendererDrawGLTest, TheEffectStatesRunOncePerPassOfTheCurrentEffect) {
  struct Case {
    const char* name;
    bool hasEffect;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"two passes", true,
       {"matrices", "parameters", "effect", "begin", "pass 0", "draw", "pass 1", "draw", "end"}},
      {"no effect", false, {"matrices", "parameters", "effect", "draw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the mesh, so it is destroyed after the effect that refers to its log.
    RecordingPasses passes(c.hasEffect, 2);
    SmartPointer<TriMesh> mesh = Quad({});
    mesh->offsetWorldMatrix = Matrix4::MakeTranslation({0.125f, 0, 0});
    mesh->AppendEffectState(new LoggingEffect(passes.log));
    renderer->currentEffectState = &passes;
    Draw(*mesh);
    // The renderer holds a plain pointer, which would dangle once this round's object is gone.
    renderer->currentEffectState = nullptr;
    EXPECT_EQ(passes.log, c.log);
    EXPECT_FLOAT_EQ(passes.worldSeen, 0.125f);
  }
}

struct BumpLog {
  int calls = 0;
  Geometry* mesh = nullptr;
  std::vector<ColorRGB> vectors;
};

// The callback has no state of its own and finds the log through the owner pointer. The returned
// array belongs to the log and stays valid until the vector is changed, so it must not be touched
// before the draw is finished.
const ColorRGB* WriteLightVectors(const BumpMapDraw& bump, Geometry& mesh) {
  auto* log = static_cast<BumpLog*>(bump.owner);
  ++log->calls;
  log->mesh = &mesh;
  // One vector per vertex is needed because the array takes the place of the mesh's colours.
  log->vectors.assign(static_cast<size_t>(mesh.GetVertexQuantity()), ColorRGB{0.5f, 0.5f, 1.0f});
  return log->vectors.data();
}

TEST_F(OpenGLRendererDrawGLTest, WhileABumpMapDrawsTheMeshSendsLightVectorsAndBumpCoordinates) {
  const ColorRGB red{1, 0, 0};
  // The mesh has every optional array, so those missing from the sample were left out because of
  // the bump map.
  SmartPointer<TriMesh> mesh = Quad({.color = &red, .normals = true, .texcoordSets = 4, .bumpSet = true});
  AttachDrawEffect(*mesh);
  auto* probe = new ProbeEffect;
  mesh->AppendEffectState(probe);
  SmartPointer<TextureState> dot3 = new TextureState;
  BumpLog log;
  BumpMapDraw bump;
  bump.dot3Texture = dot3;
  bump.lightVectors = WriteLightVectors;
  bump.owner = &log;

  // The renderer looks at this pointer while it draws. It is cleared right afterwards because the
  // bump map lives on this test's stack.
  renderer->currentBumpMap = &bump;
  Draw(*mesh);
  renderer->currentBumpMap = nullptr;

  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.mesh, mesh.Get());
  ASSERT_EQ(probe->samples.size(), 1u);
  const ProbeSample& s = probe->samples[0];
  // The light vectors take the place of lighting, so normals are not sent in this pass.
  EXPECT_FALSE(s.normalArray);
  EXPECT_TRUE(s.colorArray);
  // The light vectors come from the bump map's own array; the mesh keeps its colours.
  EXPECT_EQ(s.colorPointer, static_cast<const void*>(log.vectors.data()));
  for (const ColorRGB& c : mesh->GetColors()->GetElements()) EXPECT_EQ(c, red);
  EXPECT_TRUE(s.texcoordArray[0]);
  // Unit 0 reads the bump coordinates instead of the mesh's first set, and the other units stay
  // off.
  EXPECT_EQ(s.texcoordPointer[0], mesh->GetTexcoordsB()->GetData());
  for (int u = 1; u < 4; ++u) EXPECT_FALSE(s.texcoordArray[u]) << "unit " << u;
  ASSERT_FALSE(draw->textureStates.empty());
  // The dot3 texture must be the last state set, or another one would be in force during the draw.
  EXPECT_EQ(draw->textureStates.back(), dot3.Get());
  // The light vector (0.5, 0.5, 1) appears as a colour, with 0.5 * 255 = 127.5 rounding to about
  // 128. Red would mean that the mesh's own colours were sent.
  EXPECT_TRUE(testgl::near(pixel(32, 32), Rgba{128, 128, 255, 255}, 2)) << pixel(32, 32);
}

TEST_F(OpenGLRendererDrawGLTest, ReleasingATextureDeletesItsNameOnce) {
  SmartPointer<Texture> texture = new Texture;
  GLuint name = 0;
  glGenTextures(1, &name);
  // Generating a name only reserves it. The first bind creates the texture, and glIsTexture is
  // false before that.
  glBindTexture(GL_TEXTURE_2D, name);
  glBindTexture(GL_TEXTURE_2D, 0);
  texture->rendererTextureName = name;
  ASSERT_TRUE(glIsTexture(name));
  renderer->ReleaseTexture(texture);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(texture->rendererTextureName, 0u);
  // The name is zero by now, so a second release has nothing to delete. Without that reset it
  // could delete a new texture that had been given the same name.
  renderer->ReleaseTexture(texture);
  renderer->ReleaseTexture(nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
