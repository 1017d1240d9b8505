// Meshes drawn through an effect file's passes by the renderer, with pixels read back: two
// passes blended additively, a vertex program placed by the bound WorldViewProjection
// matrix, the GL state each draw leaves, and a program that does not load.
#include "tests/support/engine/RendererGLFixture.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Matrix4.hpp"
#include "engine/extras/CgFXState.hpp"
#include "engine/scene/Shader.hpp"
#include "engine/scene/ShaderConstants.hpp"
#include "plugins/outside/plasma/effect_importer.hpp"
#include "sdk/file_handle.hpp"

namespace {

using testgl::Rgba;

constexpr const char* kTwoPasses = R"(// two colours, the second added to the first
float4 first = {0.2, 0.3, 0.1, 1};
float4 second = float4(0.4, 0.2, 0.5, 1);
technique Add {
  pass Base {
    FragmentProgram = asm {
      !!ARBfp1.0
      MOV result.color, program.local[0];
      END
    };
    FragmentProgramLocalParameter[0] = first;
  }
  pass Over {
    BlendEnable = true;
    BlendFunc = int2(One, One);
    FragmentProgram = asm {
      !!ARBfp1.0
      MOV result.color, program.local[3];
      END
    };
    FragmentProgramLocalParameter[3] = second;
  }
}
)";

constexpr const char* kPlaced = R"(
float4x4 wvp : WorldViewProjection;
technique Place {
  pass P {
    VertexProgram = asm {
      !!ARBvp1.0
      PARAM m[4] = { program.local[0..3] };
      DP4 result.position.x, m[0], vertex.position;
      DP4 result.position.y, m[1], vertex.position;
      DP4 result.position.z, m[2], vertex.position;
      DP4 result.position.w, m[3], vertex.position;
      MOV result.color, vertex.color;
      END
    };
    VertexProgramLocalParameter[0] = wvp;
  }
}
)";

constexpr const char* kBroken = R"(
technique T { pass P { FragmentProgram = asm { !!ARBfp1.0
MOV result.color, no.such.register;
END
}; } }
)";

SmartPointer<TriMesh> Quad(float x0, float y0, float x1, float y1) {
  auto* positions = new SmartVector3fDataContainer;
  positions->GetElements() = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  SmartVector2fDataContainer* none[4] = {};
  return new TriMesh(4, positions, nullptr, nullptr, none[0], 2, indices, none[1], none[2], none[3], nullptr);
}

class EffectGLTest : public testgl::RendererGLTest {
 protected:
  void SetUp() override {
    RendererGLTest::SetUp();
    if (HasFatalFailure()) return;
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
    renderer->EnableVertexArray();
  }

  void TearDown() override {
    if (renderer) renderer->SetCgFXState(nullptr);
    RendererGLTest::TearDown();
  }

  // The importer of `text`, a handle to it and an enabled state naming it.
  bool Bind(const char* text) {
    const std::string bytes = text;
    if (!importer.set_text("effect.cgfx", std::vector<uint8_t>(bytes.begin(), bytes.end()))) return false;
    handle.set_importable(&importer);
    handle.set_name("effect.cgfx");
    state = new CgFXState;
    state->SetEnabled(true);
    state->SetName("effect.cgfx");
    state->SetFileHandle(&handle);
    return true;
  }

  void Draw(TriMesh& mesh) {
    renderer->SetCgFXState(state);
    renderer->ApplyShaders(&mesh);
    renderer->DrawTriMesh(mesh);
  }

  std::vector<bool> Coverage() const {
    std::vector<bool> lit;
    for (const Rgba& p : read_pixels(0, 0, kWidth, kHeight)) lit.push_back(p.r > 128 || p.g > 128 || p.b > 128);
    return lit;
  }

  EffectImportC importer;
  FileHandleC handle;
  SmartPointer<CgFXState> state;
};

TEST_F(EffectGLTest, TwoPassesAddTheirColoursAndTheBlendStateIsBackAfterwards) {
  ASSERT_TRUE(Bind(kTwoPasses));
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  SmartPointer<TriMesh> mesh = Quad(-0.5f, -0.5f, 0.5f, 0.5f);
  testgl::MeshDrawEffect* drawer = AttachDrawEffect(*mesh);
  Draw(*mesh);
  EXPECT_EQ(drawer->draws, 2);
  EXPECT_TRUE(testgl::near(pixel(32, 32), Rgba{153, 128, 153, 255}, 3)) << pixel(32, 32);
  EXPECT_TRUE(testgl::near(pixel(3, 3), Rgba{0, 0, 0, 255}, 3)) << pixel(3, 3);

  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint source = 0, destination = 0, fragment = -1;
  glGetIntegerv(GL_BLEND_SRC, &source);
  glGetIntegerv(GL_BLEND_DST, &destination);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &fragment);
  EXPECT_EQ(fragment, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // A second frame draws the same; a value set through the state's records reaches the pass.
  glClear(GL_COLOR_BUFFER_BIT);
  auto* first = static_cast<float*>(state->GetParam(0));
  ASSERT_NE(first, nullptr);
  first[0] = 0.0f;
  state->GetParameter(0)->changed = true;
  Draw(*mesh);
  EXPECT_TRUE(testgl::near(pixel(32, 32), Rgba{102, 128, 153, 255}, 3)) << pixel(32, 32);
}

// The renderer keeps its record of the bound shaders: after the passes its own fragment
// program is bound and enabled again, so the next mesh with it draws its colour.
TEST_F(EffectGLTest, TheRenderersOwnProgramIsBoundAgainAfterThePasses) {
  ASSERT_TRUE(Bind(kTwoPasses));
  SmartPointer<ShaderConstants> table(new ShaderConstants);
  const float green[4] = {0, 1, 0, 1};
  table->AddConstant("green", 0, 1, ShaderConst::TYPE_STORED, 0, green);
  SmartPointer<PixelShader> shader(new PixelShader(table));
  shader->SetProgram(0, "!!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n");
  shader->SetVersion(0, 10);

  SmartPointer<TriMesh> through = Quad(-0.9f, -0.5f, -0.1f, 0.5f);
  AttachDrawEffect(*through);
  through->SetPixelShader(shader);
  through->SetPixelShaderConstants(table);
  Draw(*through);
  ASSERT_EQ(renderer->GetCurrentPixelShader(), shader.Get());
  uint32_t name = 0;
  std::memcpy(&name, shader->GetUserData(), sizeof name);
  GLint bound = 0;
  glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
  EXPECT_EQ(static_cast<uint32_t>(bound), name);
  EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));

  renderer->SetCgFXState(nullptr);
  SmartPointer<TriMesh> plain = Quad(0.1f, -0.5f, 0.9f, 0.5f);
  AttachDrawEffect(*plain);
  plain->SetPixelShader(shader);
  plain->SetPixelShaderConstants(table);
  renderer->ApplyShaders(plain);
  renderer->DrawTriMesh(*plain);
  EXPECT_TRUE(testgl::near(pixel(16, 32), Rgba{153, 128, 153, 255}, 3)) << pixel(16, 32);
  EXPECT_TRUE(testgl::near(pixel(48, 32), Rgba{0, 255, 0, 255}, 3)) << pixel(48, 32);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EffectGLTest, TheBoundWorldViewProjectionPlacesTheQuadAsTheFixedPipelineDoes) {
  // View and projection as the scene's render pass would record them (row-major).
  const Matrix4 view(0.94f, -0.34f, 0, 0.3f, 0.34f, 0.94f, 0, -0.2f, 0, 0, 1, 0, 0, 0, 0, 1);
  const Matrix4 projection(0.5f, 0, 0, 0, 0, 0.7f, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
  std::memcpy(context.matrices[PlayerContext::MatrixIndex(PlayerContext::Plain, PlayerContext::View)], view.m, 64);
  std::memcpy(context.matrices[PlayerContext::MatrixIndex(PlayerContext::Plain, PlayerContext::Projection)], projection.m,
              64);

  // The fixed pipeline with the same matrices (OpenGL reads the transposes).
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection.Transpose().m);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view.Transpose().m);
  SmartPointer<TriMesh> plain = Quad(-0.9f, -0.7f, 0.8f, 0.6f);
  AttachDrawEffect(*plain);
  renderer->ApplyShaders(plain);
  renderer->DrawTriMesh(*plain);
  const std::vector<bool> fixed = Coverage();
  int lit = 0;
  for (bool b : fixed) lit += b;
  ASSERT_GT(lit, 200);
  ASSERT_LT(lit, kWidth * kHeight - 200);

  glClear(GL_COLOR_BUFFER_BIT);
  // The program ignores OpenGL's matrices: only the bound parameter places the quad.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ASSERT_TRUE(Bind(kPlaced));
  SmartPointer<TriMesh> placed = Quad(-0.9f, -0.7f, 0.8f, 0.6f);
  AttachDrawEffect(*placed);
  Draw(*placed);
  EXPECT_EQ(state->GetSemanticIndex(16), 0);
  const std::vector<bool> shaded = Coverage();
  int differing = 0;
  for (size_t i = 0; i < fixed.size(); ++i) differing += fixed[i] != shaded[i];
  EXPECT_EQ(differing, 0);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EffectGLTest, AProgramThatDoesNotLoadRefusesTheEffectAndTheMeshDrawsPlainly) {
  ASSERT_TRUE(Bind(kBroken));
  SmartPointer<TriMesh> mesh = Quad(-0.5f, -0.5f, 0.5f, 0.5f);
  testgl::MeshDrawEffect* drawer = AttachDrawEffect(*mesh);
  // The first draw finds the program refused and draws the mesh once without the effect;
  // from then on the state has no effect, and the renderer does not make it current.
  Draw(*mesh);
  EXPECT_EQ(drawer->draws, 1);
  EXPECT_EQ(importer.get_effect(), nullptr);
  Draw(*mesh);
  EXPECT_EQ(drawer->draws, 2);
  EXPECT_TRUE(testgl::near(pixel(32, 32), Rgba{255, 255, 255, 255}, 3)) << pixel(32, 32);
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
