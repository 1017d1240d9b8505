// The OpenGL renderer's capabilities and state setters against a real context: each setter's
// GL state read back, and the pixels of quads the tests draw themselves under those states.
#include <GL/glew.h>

#include "tests/support/engine/RendererGLFixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/PlayerContext.hpp"
#include "engine/render/GlImageBindApi.hpp"
#include "engine/scene/AlphaState.hpp"
#include "engine/scene/AmbientLight.hpp"
#include "engine/scene/BlendingState.hpp"
#include "engine/scene/CullState.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/DitherState.hpp"
#include "engine/scene/FogState.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/PointLight.hpp"
#include "engine/scene/PolygonOffsetState.hpp"
#include "engine/scene/ShadeState.hpp"
#include "engine/scene/SpotLight.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/VertexColorState.hpp"
#include "engine/scene/WireframeState.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "platform/fs.hpp"
#include "plugins/image/png_image.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/time_base.hpp"
#include "tests/support/engine/ImporterBindApi.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"
#include "tests/support/stand_in_image.hpp"
#include "tools/image_encoders/encoders.hpp"

namespace {

using testgl::Rgba;

// The odd start value survives a query that OpenGL rejects, because a failed glGet leaves its
// output untouched, so a wrong name shows up as -12345 and not as a plausible 0. There is room for
// one integer only: names that return several values, such as GL_POLYGON_MODE, need their own
// array.
GLint GetInt(GLenum name) {
  GLint value = -12345;
  glGetIntegerv(name, &value);
  return value;
}

// Works for names that return up to four floats. Single-valued names such as GL_FOG_START fill
// only element 0, which is why callers read [0] for those and the rest stays -9. A matrix name
// would write sixteen floats and overrun the array.
std::array<GLfloat, 4> GetFloat4(GLenum name) {
  std::array<GLfloat, 4> v{-9, -9, -9, -9};
  glGetFloatv(name, v.data());
  return v;
}

// The light enumerants are consecutive, so GL_LIGHT0 + light addresses any slot. GL_SPOT_DIRECTION
// returns three floats, so element 3 keeps its -9 and must not be compared. Positions and
// directions come back in eye coordinates, as they were stored when the light was set.
std::array<GLfloat, 4> Light4(int light, GLenum name) {
  std::array<GLfloat, 4> v{-9, -9, -9, -9};
  glGetLightfv(static_cast<GLenum>(GL_LIGHT0 + light), name, v.data());
  return v;
}

// For scalar parameters only, such as the cutoff, the exponent and the attenuation factors. A
// vector parameter like GL_POSITION would write past the single float.
GLfloat Light1(int light, GLenum name) {
  GLfloat v = -9;
  glGetLightfv(static_cast<GLenum>(GL_LIGHT0 + light), name, &v);
  return v;
}

// For texture targets and coordinate generation the answer belongs to the active texture unit, so
// callers that check another unit must select it first.
bool On(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

using F4 = std::array<GLfloat, 4>;

// Uses EXPECT and not ASSERT, so a failure reports each wrong component together with the case
// name in `what`.
void ExpectNear4(const F4& got, const F4& want, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " [" << i << "]";
}

// A quad over the viewport's square from (x0, y0) to (x1, y1) in clip coordinates at depth z,
// counter-clockwise unless `clockwise`, with normal +z and texture coordinates 0..1.
void Quad(float x0, float y0, float x1, float y1, float z = 0.0f, bool clockwise = false) {
  // The corner tables run bottom left, bottom right, top right, top left when x0 < x1 and y0 < y1,
  // which is counter-clockwise on screen.
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
  glNormal3f(0, 0, 1);
  glBegin(GL_QUADS);
  for (int k = 0; k < 4; ++k) {
    // Clockwise visits the corners as 3, 2, 1, 0. Position and texture coordinate share the index
    // i, so each corner keeps its texel and only the winding changes.
    const int i = clockwise ? 3 - k : k;
    glTexCoord2f(us[i], vs[i]);
    glVertex3f(xs[i], ys[i], z);
  }
  glEnd();
}

// Covers the whole viewport as long as projection and model-view are identity, which the fixture's
// SetUp arranges. A test that changes a matrix has to restore it before drawing.
void FullQuad(float z = 0.0f, bool clockwise = false) { Quad(-1, -1, 1, 1, z, clockwise); }

// A state that may hand out an effect: the renderer keeps it current only when it does.
class PassSourceState : public RenderState, public EffectPassSource {
 public:
  static constexpr TypeRecord TYPE{"PassSourceState", &RenderState::TYPE};
  const TypeRecord& GetTypeRecord() const override { return TYPE; }
  // Reports the effect state type, the same type whose default state the effect test fetches
  // through GetDefaultState.
  int GetStateType() const override { return CGFX; }

  RenderEffect* GetEffect() override { return effect; }
  void UploadEffectMatrices(PlayerContext&) override {}
  void ApplyChangedParameters() override {}

  // A borrowed pointer: the test owns the effect and must keep it alive longer than this state.
  // Null is the start value, so a fresh state hands out no effect.
  RenderEffect* effect = nullptr;
};

// The smallest effect that can be instantiated. The effect test compares state pointers and draws
// nothing, so the bodies need no behaviour.
class OnePassEffect : public RenderEffect {
 public:
  int BeginPasses() override { return 1; }
  void SelectPass(int) override {}
  void EndPasses() override {}
};

// The renderer with its capability fields in view.
class ProbeRenderer : public OstiOGLRenderer {
 public:
  // Construction alone detects nothing. The accessors below become meaningful after
  // DetectCapabilities, which the tests therefore call first on every probe.
  ProbeRenderer() : OstiOGLRenderer(64, 64) {}
  bool multitexture() const { return m_hasMultitexture; }
  bool separateSpecular() const { return m_hasSeparateSpecular; }
  bool blendColor() const { return m_hasBlendColor; }
  bool stencil() const { return m_hasStencil; }
  bool borderClamp() const { return m_hasBorderClamp; }
  bool envAdd() const { return m_hasTexEnvAdd; }
  bool envCombine() const { return m_hasTexEnvCombine; }
  bool envDot3() const { return m_hasTexEnvDot3; }
  bool dot3BumpMap() const { return m_canDot3BumpMap; }
  int vertexProgram() const { return m_vertexProgramVersion; }
  int fragmentProgram() const { return m_fragmentProgramVersion; }
};

GLuint g_standInTexture = 0;
// Ignores its argument and binds whatever the global holds at the time of the call, so it works
// for the texture of the current test without being registered anew with an id.
void BindStandInTexture(uint32_t) { glBindTexture(GL_TEXTURE_2D, g_standInTexture); }

class OpenGLRendererStatesGLTest : public testgl::RendererGLTest {
 protected:
  void SetUp() override {
    RendererGLTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so it has to be asked
    // about here. Going on would issue OpenGL calls although the setup they rely on failed.
    if (HasFatalFailure()) return;
    // The bind interface is installed process-wide, so the previous one is remembered and put back
    // in TearDown. Otherwise later tests would reach a destroyed fixture member.
    m_previousBind = ImageBindApi::Install(&m_bindApi);
    // The context receives addresses of fixture members, so images published through it find their
    // files in `host`. A test adds entries to `host.files` and does not need to touch the context.
    context.fileList = &host;
    context.timeBase = &timeBase;
    context.sceneParams = &params;
    // With both matrices at identity, vertex coordinates are clip coordinates, which Quad relies
    // on. Model-view is selected last and stays the current matrix mode for the test body.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void TearDown() override {
    ImageBindApi::Install(m_previousBind);
    // The texture goes before the base TearDown runs, and the global returns to 0 so the next test
    // starts without a stale id.
    if (g_standInTexture) glDeleteTextures(1, &g_standInTexture);
    g_standInTexture = 0;
    RendererGLTest::TearDown();
  }

  // A texture whose image is a 2x2 PNG file (mipmapped by its importer): bottom row red,
  // green; top row blue, white.
  SmartPointer<Texture> PngTexture() {
    // The samples are four RGB triples in file order: blue, white, then red, green. Texture
    // coordinate t = 0 shows red and green, so the rows are reversed between the file and OpenGL,
    // and the quadrant test at the end depends on that.
    testimg::PngSpec spec;
    spec.width = 2;
    spec.height = 2;
    // Top row first in the file.
    spec.samples = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
    const std::vector<uint8_t> bytes = testimg::encode_png(spec);
    const std::string path = plat::join_path(testing::TempDir(), "renderer_states.png");
    // EXPECT is used because ASSERT needs a function that returns void, and this one returns the
    // texture.
    EXPECT_TRUE(plat::write_whole_file(path, bytes.data(), bytes.size()));
    EXPECT_TRUE(m_png.import_file(path.c_str(), nullptr));
    m_pngHandle.set_importable(&m_png);
    // The key is the image name below without its last ".png": the image is called "tex.png.png"
    // and is found as "tex.png". Changing one of the two strings alone breaks the lookup.
    host.files["tex.png"] = &m_pngHandle;
    return MakeTexture("tex.png.png");
  }

  // A texture whose image binds a plain texture of its own, without mipmaps.
  SmartPointer<Texture> StandInTexture() {
    // Call this at most once per test. The id lives in a single global, and a second call would
    // replace it, so TearDown would delete only the newer texture.
    glGenTextures(1, &g_standInTexture);
    glBindTexture(GL_TEXTURE_2D, g_standInTexture);
    const uint8_t texel[4] = {10, 20, 30, 255};
    // Only level 0 is specified. With OpenGL's initial minifying filter, which needs mipmaps, such
    // a texture is incomplete, so a renderer has to choose a filter without mipmaps for it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // Unbound again, so that a later binding of this texture comes from the renderer or from an
    // explicit call in the test.
    glBindTexture(GL_TEXTURE_2D, 0);
    m_standIn.on_bind = BindStandInTexture;
    m_standInHandle.set_importable(&m_standIn);
    host.files["plain"] = &m_standInHandle;
    return MakeTexture("plain");
  }

  // Both callers put the importable into `host.files` before they come here, because the image is
  // published by name against the fixture's context. The group "?" is created in `params` on first
  // use.
  SmartPointer<Texture> MakeTexture(const char* imageName) {
    SmartPointer<Image> image(new Image);
    image->SetName(imageName);
    EXPECT_TRUE(image->PublishFileParam(&context, params.find_or_add_named_group("?")));
    SmartPointer<Texture> texture(new Texture);
    texture->SetImage(image.Get());
    return texture;
  }

  // The texture parameter of the 2D texture bound to the active unit.
  static GLint TexParam(GLenum name) {
    // Wrap modes, filters and border colour belong to the texture object and not to the unit.
    // After ApplyTexture with unit 0 this reads the texture that was just applied, and presets
    // made on that texture earlier are still visible here.
    GLint v = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
  }
  static GLint TexEnv(GLenum name) {
    // The environment belongs to the active unit and not to the texture, so values stay from one
    // applied texture to the next. The tests for out-of-range modes depend on this.
    GLint v = -1;
    glGetTexEnviv(GL_TEXTURE_ENV, name, &v);
    return v;
  }

  // One texture state with `texture` in slot `unit`, applied.
  void ApplyTexture(Texture* texture, int unit = 0) {
    // The state is new on each call, so all its other slots are empty. It is gone when the call
    // returns, and what the tests read afterwards is OpenGL's own state.
    SmartPointer<TextureState> state(new TextureState);
    state->SetTexture(unit, texture);
    renderer->SetTextureState(state.Get());
  }

  engine_test::TableImportHost host;
  engine_test::RecordingSceneParams params;
  TimeBaseC timeBase{120, 4, 2};

 private:
  engine_test::ImporterBindApi m_bindApi;
  ImageBindApi* m_previousBind = nullptr;
  PngImageC m_png;
  FileHandleC m_pngHandle;
  standin::ImageC m_standIn{1, 1};
  FileHandleC m_standInHandle;
};

// ---------------------------------------------------------------- capabilities

TEST_F(OpenGLRendererStatesGLTest, CapabilitiesOfTheContextAreAllThere) {
  ProbeRenderer probe;
  EXPECT_TRUE(probe.DetectCapabilities());
  EXPECT_TRUE(probe.HasVertexBufferObjects());
  EXPECT_TRUE(probe.multitexture());
  EXPECT_TRUE(probe.separateSpecular());
  EXPECT_TRUE(probe.blendColor());
  EXPECT_TRUE(probe.stencil());
  EXPECT_TRUE(probe.borderClamp());
  EXPECT_TRUE(probe.envAdd());
  EXPECT_TRUE(probe.envCombine());
  EXPECT_TRUE(probe.envDot3());
  EXPECT_TRUE(probe.dot3BumpMap());
  // The context has 8 units; the renderer uses at most 4.
  EXPECT_GT(GetInt(GL_MAX_TEXTURE_UNITS), 4);
  // The count is the smaller of what the context offers and the renderer's limit of 4, so a
  // context with 8 units still yields 4.
  EXPECT_EQ(probe.GetTextureUnitCount(), 4);
  EXPECT_EQ(probe.vertexProgram(), 9);
  EXPECT_EQ(probe.fragmentProgram(), 10);
}

// A flag whose entry points the loader did not find is false, whatever the strings say.
TEST_F(OpenGLRendererStatesGLTest, AFlagWithoutItsEntryPointsIsOff) {
  // Names the group of capabilities that falls with an entry point. Cases with the same group
  // expect identical results, for example three different functions that each reduce the renderer
  // to one unit.
  enum Lost { UNITS, BLEND_COLOR, PROGRAMS, BUFFERS };
  struct Case {
    const char* what;
    // GLEW keeps extension functions in global pointer variables, so the address of such a
    // variable lets a case clear and restore it. Plain OpenGL 1.1 functions could not be listed
    // here.
    void** entry;
    Lost lost;
  };
  const Case cases[] = {
      {"active texture", reinterpret_cast<void**>(&glActiveTextureARB), UNITS},
      {"client active texture", reinterpret_cast<void**>(&glClientActiveTextureARB), UNITS},
      {"core client active texture", reinterpret_cast<void**>(&glClientActiveTexture), UNITS},
      {"blend colour", reinterpret_cast<void**>(&glBlendColor), BLEND_COLOR},
      {"program string", reinterpret_cast<void**>(&glProgramStringARB), PROGRAMS},
      {"program local parameter", reinterpret_cast<void**>(&glProgramLocalParameter4fvARB), PROGRAMS},
      {"bind buffer", reinterpret_cast<void**>(&glBindBufferARB), BUFFERS},
  };
  for (const Case& c : cases) {
    // One pointer is cleared per pass and put back right after detection, before any expectation
    // runs. Each result therefore shows the effect of exactly one missing function, and the
    // following cases and tests find the loader intact.
    void* saved = *c.entry;
    *c.entry = nullptr;
    ProbeRenderer probe;
    const bool vbo = probe.DetectCapabilities();
    *c.entry = saved;
    // Comparing with `c.lost != UNITS` checks both directions: the flag has to fall when its own
    // function is missing and has to stay when another one is.
    EXPECT_EQ(probe.multitexture(), c.lost != UNITS) << c.what;
    // Without multitexturing the count is 1 and not 0, since the base unit needs no function to
    // select it.
    EXPECT_EQ(probe.GetTextureUnitCount(), c.lost == UNITS ? 1 : 4) << c.what;
    // Bump mapping needs more than one unit, so it falls with multitexturing although the combine
    // flag checked below stays on.
    EXPECT_EQ(probe.dot3BumpMap(), c.lost != UNITS) << c.what;
    EXPECT_EQ(probe.blendColor(), c.lost != BLEND_COLOR) << c.what;
    EXPECT_EQ(probe.vertexProgram(), c.lost == PROGRAMS ? 0 : 9) << c.what;
    EXPECT_EQ(probe.fragmentProgram(), c.lost == PROGRAMS ? 0 : 10) << c.what;
    EXPECT_EQ(vbo, c.lost != BUFFERS) << c.what;
    EXPECT_EQ(probe.HasVertexBufferObjects(), vbo) << c.what;
    // Flags that need no entry point stay as they are.
    EXPECT_TRUE(probe.envCombine()) << c.what;
  }
}

// With those entry points missing the setters never call them: one unit, used without
// selecting units, and blending without equation or constant colour.
TEST_F(OpenGLRendererStatesGLTest, SettersDoNotCallMissingEntryPoints) {
  SmartPointer<Texture> texture = StandInTexture();
  auto savedActive = glActiveTextureARB;
  auto savedEquation = glBlendEquation;
  auto savedColor = glBlendColor;
  // A call through any of these pointers would now crash, so getting through the setters at all is
  // part of the check. Everything up to the restoring lines runs in this condition.
  glActiveTextureARB = nullptr;
  glBlendEquation = nullptr;
  glBlendColor = nullptr;
  ProbeRenderer probe;
  probe.DetectCapabilities();
  SmartPointer<TextureState> textures(new TextureState);
  textures->SetTexture(0, texture.Get());
  // Slot 1 lies past the single unit this renderer knows. Handling it would require selecting a
  // unit, which is impossible here.
  textures->SetTexture(1, texture.Get());
  probe.SetTextureState(textures.Get());
  // Read now, because the empty state two lines further down turns the unit off again.
  const bool unitZeroOn = On(GL_TEXTURE_2D);
  SmartPointer<TextureState> empty(new TextureState);
  probe.SetTextureState(empty.Get());
  const bool unitZeroOff = !On(GL_TEXTURE_2D);
  SmartPointer<BlendingState> blending(new BlendingState);
  blending->enabled = true;
  blending->equation = BlendingState::EQ_SUBTRACT;
  blending->source = BlendingState::BF_SRC_ALPHA;
  probe.SetBlendingState(blending.Get());
  // Restored before the expectations, which themselves need glActiveTextureARB to look at unit 1.
  glActiveTextureARB = savedActive;
  glBlendEquation = savedEquation;
  glBlendColor = savedColor;

  EXPECT_EQ(probe.GetTextureUnitCount(), 1);
  EXPECT_TRUE(unitZeroOn);
  EXPECT_TRUE(unitZeroOff);
  EXPECT_TRUE(On(GL_BLEND));
  EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
  // Subtract was requested, but without glBlendEquation nothing can change it, so OpenGL's initial
  // ADD is still in force. The factors go through glBlendFunc and do arrive.
  EXPECT_EQ(GetInt(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
  // Unit 1 was never selected, so it was never turned on.
  glActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_FALSE(On(GL_TEXTURE_2D));
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

// ---------------------------------------------------------------- value states

TEST_F(OpenGLRendererStatesGLTest, AlphaStateTable) {
  // The function is a plain integer here, so a row can hold values no enumerator has. Valid values
  // run from 0 to 7, which makes 8 and -1 the nearest ones outside.
  struct Case {
    bool enabled;
    int32_t function;
    float reference;
    bool wantOn;
    GLint wantFunction;
    float wantReference;
  };
  // Each case starts from GEQUAL 0.125 with the test on.
  const Case cases[] = {
      {true, AlphaState::CF_GREATER, 0.5f, true, GL_GREATER, 0.5f},
      {true, AlphaState::CF_NEVER, 0.25f, true, GL_NEVER, 0.25f},
      {true, AlphaState::CF_ALWAYS, 1.0f, true, GL_ALWAYS, 1.0f},
      {false, AlphaState::CF_LESS, 0.75f, false, GL_GEQUAL, 0.125f},
      {true, 8, 0.75f, true, GL_GEQUAL, 0.125f},
      {true, -1, 0.75f, true, GL_GEQUAL, 0.125f},
  };
  for (const Case& c : cases) {
    // The preset differs from every function and reference the rows ask for, so a kept value can
    // be told from a written one. With function 8 the test stays on, but the reference 0.75 is not
    // taken either, because glAlphaFunc sets both together.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, 0.125f);
    SmartPointer<AlphaState> state(new AlphaState);
    state->testEnabled = c.enabled;
    state->testFunction = c.function;
    state->reference = c.reference;
    renderer->SetAlphaState(state.Get());
    EXPECT_EQ(On(GL_ALPHA_TEST), c.wantOn) << c.function;
    EXPECT_EQ(GetInt(GL_ALPHA_TEST_FUNC), c.wantFunction) << c.function;
    EXPECT_FLOAT_EQ(GetFloat4(GL_ALPHA_TEST_REF)[0], c.wantReference) << c.function;
  }
  // OpenGL keeps an error until it is read, so one check after the loop covers all rows. An
  // out-of-range number handed on to OpenGL would have left GL_INVALID_ENUM here.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLRendererStatesGLTest, BlendingStateTable) {
  struct Case {
    bool enabled;
    int32_t equation, source, destination;
    bool wantOn;
    GLint wantEquation, wantSource, wantDestination;
  };
  // Each case starts from MAX, (ONE_MINUS_DST_COLOR, SRC_COLOR) with blending on.
  const Case cases[] = {
      {true, BlendingState::EQ_ADD, BlendingState::BF_SRC_ALPHA, BlendingState::BF_ONE_MINUS_SRC_ALPHA, true,
       GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {true, BlendingState::EQ_REVERSE_SUBTRACT, BlendingState::BF_SRC_ALPHA_SATURATE,
       BlendingState::BF_ONE_MINUS_CONSTANT_ALPHA, true, GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA_SATURATE,
       GL_ONE_MINUS_CONSTANT_ALPHA},
      {true, BlendingState::EQ_MIN, BlendingState::BF_CONSTANT_COLOR, BlendingState::BF_DST_ALPHA, true, GL_MIN,
       GL_CONSTANT_COLOR, GL_DST_ALPHA},
      // Off: the equation and factors stay.
      {false, BlendingState::EQ_ADD, BlendingState::BF_ZERO, BlendingState::BF_ZERO, false, GL_MAX,
       GL_ONE_MINUS_DST_COLOR, GL_SRC_COLOR},
      // Out of range: the equation stays; a bad factor keeps both factors.
      {true, 5, BlendingState::BF_ONE, BlendingState::BF_ONE, true, GL_MAX, GL_ONE, GL_ONE},
      {true, BlendingState::EQ_SUBTRACT, BlendingState::BF_ONE, 14, true, GL_FUNC_SUBTRACT, GL_ONE_MINUS_DST_COLOR,
       GL_SRC_COLOR},
      {true, BlendingState::EQ_SUBTRACT, 15, BlendingState::BF_ONE, true, GL_FUNC_SUBTRACT, GL_ONE_MINUS_DST_COLOR,
       GL_SRC_COLOR},
      {true, -1, -1, -1, true, GL_MAX, GL_ONE_MINUS_DST_COLOR, GL_SRC_COLOR},
  };
  for (const Case& c : cases) {
    glEnable(GL_BLEND);
    // No row requests MAX or these two factors, so finding them afterwards means the renderer left
    // them alone. Equation and factors are judged separately: equation 5 with ONE, ONE keeps MAX
    // but sets the factors, while destination 14 sets SUBTRACT but keeps both factors, as
    // glBlendFunc takes them as a pair.
    glBlendEquation(GL_MAX);
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_SRC_COLOR);
    SmartPointer<BlendingState> state(new BlendingState);
    state->enabled = c.enabled;
    state->equation = c.equation;
    state->source = c.source;
    state->destination = c.destination;
    // The separate alpha factors are not used.
    state->sourceAlpha = BlendingState::BF_DST_COLOR;
    state->destinationAlpha = BlendingState::BF_SRC_COLOR;
    state->color = {0.25f, 0.5f, 0.75f};
    state->alpha = 0.125f;
    renderer->SetBlendingState(state.Get());
    const std::string what = std::to_string(c.equation) + "/" + std::to_string(c.source) + "/" +
                             std::to_string(c.destination);
    EXPECT_EQ(On(GL_BLEND), c.wantOn) << what;
    EXPECT_EQ(GetInt(GL_BLEND_EQUATION_RGB), c.wantEquation) << what;
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), c.wantSource) << what;
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), c.wantDestination) << what;
    // The alpha factors must equal the colour factors, not the sourceAlpha and destinationAlpha
    // set above. This pins down that one pair drives all four channels.
    EXPECT_EQ(GetInt(GL_BLEND_SRC_ALPHA), c.wantSource) << what;
    EXPECT_EQ(GetInt(GL_BLEND_DST_ALPHA), c.wantDestination) << what;
    // The constant colour is written whenever blending is enabled, also in rows whose equation or
    // factors are out of range. For the disabled row nothing is asserted about it.
    if (c.enabled) ExpectNear4(GetFloat4(GL_BLEND_COLOR), {0.25f, 0.5f, 0.75f, 0.125f}, what);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLRendererStatesGLTest, CullStateTableWithTheReflectionSwap) {
  struct Case {
    bool enabled;
    int32_t front, cull;
    bool swap;
    GLint wantFront, wantCull;
  };
  // Each case starts from CW, FRONT_AND_BACK.
  const Case cases[] = {
      {true, CullState::FF_CCW, CullState::CF_BACK, false, GL_CCW, GL_BACK},
      {false, CullState::FF_CW, CullState::CF_FRONT, false, GL_CW, GL_FRONT},
      {true, CullState::FF_CCW, CullState::CF_BACK, true, GL_CCW, GL_FRONT},
      {true, CullState::FF_CCW, CullState::CF_FRONT, true, GL_CCW, GL_BACK},
      {true, 2, 2, false, GL_CW, GL_FRONT_AND_BACK},
      {true, -1, -1, true, GL_CW, GL_FRONT_AND_BACK},
  };
  for (const Case& c : cases) {
    // No row asks for FRONT_AND_BACK, so it marks an untouched cull mode. An out-of-range value
    // leaves its setting alone, while the enable still follows the state.
    glFrontFace(GL_CW);
    glCullFace(GL_FRONT_AND_BACK);
    // A mirrored view reverses the winding of everything drawn. The renderer answers by exchanging
    // the culled side and leaves the front-face order as it is: CCW with BACK becomes CCW with
    // FRONT.
    renderer->reflectionCullSwap = c.swap;
    SmartPointer<CullState> state(new CullState);
    state->enabled = c.enabled;
    state->frontFace = c.front;
    state->cullFace = c.cull;
    renderer->SetCullState(state.Get());
    // Unlike blending and fog, a disabled cull state still writes front face and cull mode, as the
    // second row shows with CW and FRONT.
    EXPECT_EQ(On(GL_CULL_FACE), c.enabled) << c.cull << " swap " << c.swap;
    EXPECT_EQ(GetInt(GL_FRONT_FACE), c.wantFront) << c.cull << " swap " << c.swap;
    EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), c.wantCull) << c.cull << " swap " << c.swap;
  }
  renderer->reflectionCullSwap = false;
}

TEST_F(OpenGLRendererStatesGLTest, FogStateTable) {
  struct Case {
    bool enabled;
    int32_t density, apply;
    bool wantOn;
    GLint wantMode, wantHint;
  };
  // Each case starts from EXP2, DONT_CARE, fog on, start 7.
  const Case cases[] = {
      {true, FogState::DF_LINEAR, FogState::AF_VERTEX, true, GL_LINEAR, GL_FASTEST},
      {true, FogState::DF_EXP, FogState::AF_PIXEL, true, GL_EXP, GL_NICEST},
      {true, FogState::DF_EXPSQR, FogState::AF_PIXEL, true, GL_EXP2, GL_NICEST},
      {true, 3, 2, true, GL_EXP2, GL_DONT_CARE},
      {false, FogState::DF_LINEAR, FogState::AF_VERTEX, false, GL_EXP2, GL_DONT_CARE},
  };
  for (const Case& c : cases) {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_EXP2);
    // The start distance 7 is the witness for the disabled row: if the renderer wrote the fog
    // parameters before looking at `enabled`, it would read 2 afterwards.
    glFogf(GL_FOG_START, 7.0f);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    SmartPointer<FogState> state(new FogState);
    state->enabled = c.enabled;
    state->start = 2.0f;
    state->end = 9.0f;
    state->density = 0.5f;
    state->color = {0.25f, 0.5f, 0.75f};
    // The two choices are independent of each other and of the distances. The row with 3 and 2
    // keeps mode EXP2 and hint DONT_CARE, yet start, end, density and colour are still written.
    state->densityFunction = c.density;
    state->applyFunction = c.apply;
    renderer->SetFogState(state.Get());
    EXPECT_EQ(On(GL_FOG), c.wantOn) << c.density;
    EXPECT_EQ(GetInt(GL_FOG_MODE), c.wantMode) << c.density;
    EXPECT_EQ(GetInt(GL_FOG_HINT), c.wantHint) << c.density;
    if (c.enabled) {
      EXPECT_FLOAT_EQ(GetFloat4(GL_FOG_START)[0], 2.0f);
      EXPECT_FLOAT_EQ(GetFloat4(GL_FOG_END)[0], 9.0f);
      EXPECT_FLOAT_EQ(GetFloat4(GL_FOG_DENSITY)[0], 0.5f);
      // The state's colour has three components, and the renderer supplies alpha 1.
      ExpectNear4(GetFloat4(GL_FOG_COLOR), {0.25f, 0.5f, 0.75f, 1.0f}, "fog colour");
    } else {
      EXPECT_FLOAT_EQ(GetFloat4(GL_FOG_START)[0], 7.0f);
    }
  }
}

TEST_F(OpenGLRendererStatesGLTest, MaterialGoesOnTheFrontFaceWithShininessScaledAndClamped) {
  struct Case {
    float shininess, want;
  };
  // The state's shininess runs from 0 to 1 and is multiplied by OpenGL's maximum 128, then
  // clamped: 0.5 gives 64, 2.0 gives 256 and ends at 128, and -1.0 gives -128 and ends at 0.
  const Case cases[] = {{1.0f, 128.0f}, {0.5f, 64.0f}, {0.0f, 0.0f}, {2.0f, 128.0f}, {-1.0f, 0.0f}};
  // A marker for the back material. It has to survive every row, which shows that the renderer
  // writes GL_FRONT and not GL_FRONT_AND_BACK.
  const GLfloat back[4] = {0.125f, 0.125f, 0.125f, 1.0f};
  for (const Case& c : cases) {
    glMaterialfv(GL_BACK, GL_DIFFUSE, back);
    // OpenGL rejects a shininess outside 0 to 128 and keeps the old one. If the clamp were lost,
    // the rows 2.0 and -1.0 would read 32.
    glMaterialf(GL_FRONT, GL_SHININESS, 32.0f);
    SmartPointer<MaterialState> state(new MaterialState);
    state->emissive = {0.1f, 0.2f, 0.3f};
    state->ambient = {0.4f, 0.5f, 0.6f};
    state->diffuse = {0.7f, 0.8f, 0.9f};
    state->specular = {0.3f, 0.2f, 0.1f};
    state->alpha = 0.5f;
    state->shininess = c.shininess;
    renderer->SetMaterialState(state.Get());
    F4 v;
    glGetMaterialfv(GL_FRONT, GL_EMISSION, v.data());
    // Emission gets alpha 1, whereas ambient, diffuse and specular below all carry the material's
    // alpha 0.5.
    ExpectNear4(v, {0.1f, 0.2f, 0.3f, 1.0f}, "emission");
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, v.data());
    ExpectNear4(v, {0.4f, 0.5f, 0.6f, 0.5f}, "ambient");
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v.data());
    ExpectNear4(v, {0.7f, 0.8f, 0.9f, 0.5f}, "diffuse");
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, v.data());
    ExpectNear4(v, {0.3f, 0.2f, 0.1f, 0.5f}, "specular");
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, v.data());
    ExpectNear4(v, {0.125f, 0.125f, 0.125f, 1.0f}, "back diffuse");
    GLfloat shininess = -1;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_FLOAT_EQ(shininess, c.want) << c.shininess;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Dither, polygon offset, shade, vertex colour and wireframe: small switch-like states.
TEST_F(OpenGLRendererStatesGLTest, SwitchStatesTable) {
  SmartPointer<DitherState> dither(new DitherState);
  for (bool on : {true, false}) {
    dither->enabled = on;
    renderer->SetDitherState(dither.Get());
    EXPECT_EQ(On(GL_DITHER), on);
  }

  struct Offset {
    bool fill, line, point;
    float wantScale;
  };
  // Offsets start at (5, 6); they change only when some flag is set.
  for (const Offset& c : {Offset{true, false, false, -1.0f}, Offset{false, true, true, -1.0f},
                          Offset{false, false, false, 5.0f}}) {
    // The state's own factor and units are not set here, so the expected -1 and -2 are its
    // defaults. A row that wants 5 is the one where no flag is set and the preset (5, 6) must
    // remain.
    glPolygonOffset(5.0f, 6.0f);
    SmartPointer<PolygonOffsetState> state(new PolygonOffsetState);
    state->fillEnabled = c.fill;
    state->lineEnabled = c.line;
    state->pointEnabled = c.point;
    renderer->SetPolygonOffsetState(state.Get());
    EXPECT_EQ(On(GL_POLYGON_OFFSET_FILL), c.fill);
    EXPECT_EQ(On(GL_POLYGON_OFFSET_LINE), c.line);
    EXPECT_EQ(On(GL_POLYGON_OFFSET_POINT), c.point);
    EXPECT_FLOAT_EQ(GetFloat4(GL_POLYGON_OFFSET_FACTOR)[0], c.wantScale);
    EXPECT_FLOAT_EQ(GetFloat4(GL_POLYGON_OFFSET_UNITS)[0], c.wantScale == 5.0f ? 6.0f : -2.0f);
  }

  struct Shade {
    int32_t mode;
    GLint from, want;
  };
  for (const Shade& c : {Shade{ShadeState::SM_FLAT, GL_SMOOTH, GL_FLAT},
                         Shade{ShadeState::SM_SMOOTH, GL_FLAT, GL_SMOOTH},
                         Shade{2, GL_FLAT, GL_FLAT}, Shade{-1, GL_SMOOTH, GL_SMOOTH}}) {
    // In the valid rows the starting model is the opposite of the wanted one, so the renderer has
    // to change it. In the rows with 2 and -1 start and result are equal, so it must not.
    glShadeModel(static_cast<GLenum>(c.from));
    SmartPointer<ShadeState> state(new ShadeState);
    state->mode = c.mode;
    renderer->SetShadeState(state.Get());
    EXPECT_EQ(GetInt(GL_SHADE_MODEL), c.want) << c.mode;
  }

  struct VertexColor {
    // A byte and not a bool: any non-zero value counts as on, which the row with 7 checks.
    uint8_t enabled;
    int32_t mode, face;
    GLint wantMode, wantFace;
  };
  // Each case starts from SPECULAR on BACK, off.
  for (const VertexColor& c :
       {VertexColor{1, VertexColorState::VM_EMISSION, VertexColorState::VF_FRONT, GL_EMISSION, GL_FRONT},
        VertexColor{1, VertexColorState::VM_AMBIENT_AND_DIFFUSE, VertexColorState::VF_FRONT_AND_BACK,
                    GL_AMBIENT_AND_DIFFUSE, GL_FRONT_AND_BACK},
        VertexColor{7, VertexColorState::VM_DIFFUSE, VertexColorState::VF_BACK, GL_DIFFUSE, GL_BACK},
        VertexColor{1, 5, VertexColorState::VF_FRONT, GL_SPECULAR, GL_BACK},
        VertexColor{1, VertexColorState::VM_AMBIENT, 3, GL_SPECULAR, GL_BACK},
        VertexColor{0, VertexColorState::VM_AMBIENT, VertexColorState::VF_FRONT, GL_SPECULAR, GL_BACK}}) {
    glDisable(GL_COLOR_MATERIAL);
    // glColorMaterial takes face and mode together, so one bad value keeps both: mode 5 with FRONT
    // still reads SPECULAR on BACK. The enable is independent of that and goes on all the same.
    glColorMaterial(GL_BACK, GL_SPECULAR);
    SmartPointer<VertexColorState> state(new VertexColorState);
    state->enabled = c.enabled;
    state->mode = c.mode;
    state->face = c.face;
    renderer->SetVertexColorState(state.Get());
    EXPECT_EQ(On(GL_COLOR_MATERIAL), c.enabled != 0) << c.mode << "/" << c.face;
    EXPECT_EQ(GetInt(GL_COLOR_MATERIAL_PARAMETER), c.wantMode) << c.mode << "/" << c.face;
    EXPECT_EQ(GetInt(GL_COLOR_MATERIAL_FACE), c.wantFace) << c.mode << "/" << c.face;
  }

  SmartPointer<WireframeState> wireframe(new WireframeState);
  for (bool on : {true, false}) {
    wireframe->enabled = on;
    renderer->SetWireframeState(wireframe.Get());
    // GL_POLYGON_MODE returns two values, front then back, so this cannot go through GetInt.
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], on ? GL_LINE : GL_FILL);
    EXPECT_EQ(modes[1], on ? GL_LINE : GL_FILL);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLRendererStatesGLTest, ZBufferStateTableAndTheDefaultStateTurnsDepthOff) {
  struct Case {
    bool enabled, writable;
    // Depth comparisons use AlphaState's enumerators, so both states share one numbering and the
    // same out-of-range limits.
    int32_t function;
    GLint wantFunction;
  };
  // Each case starts from GREATER with test and writes on.
  const Case cases[] = {
      {true, true, AlphaState::CF_LEQUAL, GL_LEQUAL},
      {true, false, AlphaState::CF_NEVER, GL_NEVER},
      {false, true, AlphaState::CF_LESS, GL_ALWAYS},
      {true, true, 8, GL_GREATER},
      {true, true, -3, GL_GREATER},
  };
  for (const Case& c : cases) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_GREATER);
    SmartPointer<ZBufferState> state(new ZBufferState);
    state->enabled = c.enabled;
    state->writable = c.writable;
    state->compareFunction = c.function;
    renderer->SetZBufferState(state.Get());
    // A disabled state turns the test off and also replaces the requested LESS by ALWAYS, so the
    // function reads as harmless even if something else enables the test later.
    EXPECT_EQ(On(GL_DEPTH_TEST), c.enabled) << c.function;
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), c.wantFunction) << c.function;
    // The write mask follows `writable` alone, whether or not the test is enabled.
    EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), c.writable ? GL_TRUE : GL_FALSE) << c.function;
  }

  // Switched on once more, since the last row's result should not decide what the default state
  // has to undo. The default then has to clear both.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  renderer->SetZBufferState(static_cast<ZBufferState*>(RenderState::GetDefaultState(RenderState::ZBUFFER)));
  EXPECT_FALSE(On(GL_DEPTH_TEST));
  EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_FALSE);
  EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_ALWAYS);
}

TEST_F(OpenGLRendererStatesGLTest, EffectStateIsCurrentOnlyWhenItHandsOutAnEffect) {
  // Declared before the states that point at it, so it is destroyed after them.
  OnePassEffect effect;
  SmartPointer<PassSourceState> withEffect(new PassSourceState);
  withEffect->effect = &effect;
  SmartPointer<PassSourceState> withoutEffect(new PassSourceState);
  SmartPointer<DitherState> plain(new DitherState);

  renderer->SetCgFXState(withEffect.Get());
  // PassSourceState has two bases, and the EffectPassSource part may lie at another address than
  // the object. The cast makes the comparison use the pointer the renderer stores.
  EXPECT_EQ(renderer->currentEffectState, static_cast<EffectPassSource*>(withEffect.Get()));
  renderer->SetCgFXState(withoutEffect.Get());
  EXPECT_EQ(renderer->currentEffectState, nullptr);
  // The effect state is made current again before each of the following negative checks. Without
  // that, a null pointer left by the previous check would hide a call that does nothing.
  renderer->SetCgFXState(withEffect.Get());
  // A dither state is no EffectPassSource at all, so the renderer has to find this out at run time
  // and clear its pointer, not keep the old one.
  renderer->SetCgFXState(plain.Get());
  EXPECT_EQ(renderer->currentEffectState, nullptr);
  renderer->SetCgFXState(withEffect.Get());
  renderer->SetCgFXState(nullptr);
  EXPECT_EQ(renderer->currentEffectState, nullptr);
  // The default state of the type hands out none.
  renderer->SetCgFXState(withEffect.Get());
  renderer->SetCgFXState(RenderState::GetDefaultState(RenderState::CGFX));
  EXPECT_EQ(renderer->currentEffectState, nullptr);
}

TEST_F(OpenGLRendererStatesGLTest, DefaultStatesAddAmbientStippleAndNormalizeAlsoUnderOverride) {
  // Each setting below starts opposite to its default, so a change is visible in either direction.
  // The loop ends with the override on, hence the reset after it.
  for (bool override : {false, true}) {
    const GLfloat ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_LINE_STIPPLE);
    glDisable(GL_NORMALIZE);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    renderer->SetStateOverride(override);
    renderer->ApplyDefaultStates();
    ExpectNear4(GetFloat4(GL_LIGHT_MODEL_AMBIENT), {0, 0, 0, 1}, "ambient");
    EXPECT_FALSE(On(GL_LINE_STIPPLE)) << override;
    EXPECT_TRUE(On(GL_NORMALIZE)) << override;
    // The default states themselves only without the override.
    EXPECT_EQ(On(GL_BLEND), override);
    // Under the override blending and the depth test stay on as preset, and culling stays off.
    // Without it the defaults turn blending and depth off and culling on, which the pixel tests
    // further down build on.
    EXPECT_EQ(On(GL_DEPTH_TEST), override);
    EXPECT_EQ(On(GL_CULL_FACE), !override);
  }
  renderer->SetStateOverride(false);
}

TEST_F(OpenGLRendererStatesGLTest, BackgroundColourIsStoredAndBecomesTheOpaqueClearColour) {
  // The colour has no alpha of its own. OpenGL's clear colour gets 1, while the getter returns
  // what was passed in.
  renderer->SetBackgroundColor({0.25f, 0.5f, 0.75f});
  EXPECT_FLOAT_EQ(renderer->GetBackgroundColor().g, 0.5f);
  ExpectNear4(GetFloat4(GL_COLOR_CLEAR_VALUE), {0.25f, 0.5f, 0.75f, 1.0f}, "clear colour");
}

// ---------------------------------------------------------------- lights

// One light of each kind with distinct colours; `spot` aims down -z.
struct LightSet {
  // The lights are shared by all cases of a test and changed in place, so a test that alters one
  // has to put it back before a later case relies on it.
  SmartPointer<DirectionalLight> directional{new DirectionalLight};
  SmartPointer<PointLight> point{new PointLight};
  SmartPointer<SpotLight> spot{new SpotLight};
  SmartPointer<AmbientLight> ambient{new AmbientLight};
  LightSet() {
    // The casts give the braced list one common element type. The ambient light is left out on
    // purpose and gets its own colour below.
    for (Light* l : {static_cast<Light*>(directional.Get()), static_cast<Light*>(point.Get()),
                     static_cast<Light*>(spot.Get())}) {
      l->ambient = {0.1f, 0.2f, 0.3f};
      l->diffuse = {0.8f, 0.6f, 0.4f};
      l->specular = {0.5f, 0.25f, 0.125f};
      // A half, so that a scaled colour can be told from an unscaled one. In the expectations only
      // diffuse shrinks, from (0.8, 0.6, 0.4) to (0.4, 0.3, 0.2), while ambient and specular
      // arrive unchanged.
      l->intensity = 0.5f;
    }
    ambient->ambient = {0.3f, 0.2f, 0.1f};
    directional->direction = {0.0f, -1.0f, 0.0f};
    point->location = {1.0f, 2.0f, 3.0f};
    spot->location = {-1.0f, 0.0f, 2.0f};
    spot->direction = {0.0f, 0.0f, -1.0f};
    spot->angle = 30.0f;
    // The exponent is a fraction of 128, so this one arrives in OpenGL as 32.
    spot->exponent = 0.25f;
  }
};

TEST_F(OpenGLRendererStatesGLTest, LightingModesScaleAndBlackenTheColours) {
  // Mode 0 passes all colours, 1 switches lighting off, 2 blackens ambient and diffuse and keeps
  // specular, and 3 blackens specular only. Blackened colours keep alpha 1.
  struct Case {
    int32_t mode;
    bool lighting;
    F4 ambient, diffuse, specular;
  };
  const Case cases[] = {
      {0, true, {0.1f, 0.2f, 0.3f, 1}, {0.4f, 0.3f, 0.2f, 1}, {0.5f, 0.25f, 0.125f, 1}},
      {1, false, {}, {}, {}},
      {2, true, {0, 0, 0, 1}, {0, 0, 0, 1}, {0.5f, 0.25f, 0.125f, 1}},
      {3, true, {0.1f, 0.2f, 0.3f, 1}, {0.4f, 0.3f, 0.2f, 1}, {0, 0, 0, 1}},
  };
  LightSet lights;
  for (const Case& c : cases) {
    glEnable(GL_LIGHTING);
    SmartPointer<LightState> state(new LightState);
    state->AttachLight(lights.directional.Get());
    state->AttachLight(lights.point.Get());
    renderer->lightingMode = c.mode;
    renderer->SetLightState(state.Get());
    const std::string what = "mode " + std::to_string(c.mode);
    EXPECT_EQ(On(GL_LIGHTING), c.lighting) << what;
    // The colours of the unlit row are placeholders. What the single lights hold is not part of
    // the expectation when lighting is off as a whole.
    if (!c.lighting) continue;
    // Slot 0 holds the directional light and slot 1 the point light. Both have the same colours,
    // so one expectation serves them.
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(On(static_cast<GLenum>(GL_LIGHT0 + i))) << what;
      ExpectNear4(Light4(i, GL_AMBIENT), c.ambient, what + " ambient");
      ExpectNear4(Light4(i, GL_DIFFUSE), c.diffuse, what + " diffuse");
      ExpectNear4(Light4(i, GL_SPECULAR), c.specular, what + " specular");
    }
  }
  renderer->lightingMode = 0;
}

TEST_F(OpenGLRendererStatesGLTest, LightsOffAmbientOnlyAndTheUnusedSlotsOff) {
  LightSet lights;
  // All eight start on, so a light found off later was switched off by the renderer and was not
  // simply in its initial state.
  for (int i = 0; i < 8; ++i) glEnable(static_cast<GLenum>(GL_LIGHT0 + i));

  // Three lights, all off: lighting off as a whole.
  {
    glEnable(GL_LIGHTING);
    SmartPointer<LightState> state(new LightState);
    for (Light* l : {static_cast<Light*>(lights.directional.Get()), static_cast<Light*>(lights.point.Get()),
                     static_cast<Light*>(lights.spot.Get())}) {
      state->AttachLight(l);
      l->on = false;
    }
    renderer->SetLightState(state.Get());
    EXPECT_FALSE(On(GL_LIGHTING));
    for (Light* l : {static_cast<Light*>(lights.directional.Get()), static_cast<Light*>(lights.point.Get()),
                     static_cast<Light*>(lights.spot.Get())})
      l->on = true;
  }
  // Only an ambient light: lighting on through the light model, its GL light off.
  {
    glDisable(GL_LIGHTING);
    SmartPointer<LightState> state(new LightState);
    state->AttachLight(lights.ambient.Get());
    renderer->SetLightState(state.Get());
    EXPECT_TRUE(On(GL_LIGHTING));
    ExpectNear4(GetFloat4(GL_LIGHT_MODEL_AMBIENT), {0.3f, 0.2f, 0.1f, 1.0f}, "model ambient");
    // The ambient light takes slot 0 of the state, but its colour goes into the light model.
    // GL_LIGHT0 has to be off, or its own parameters would be added to the scene.
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(On(static_cast<GLenum>(GL_LIGHT0 + i))) << i;
  }
  // n lights: 0..n-1 on, n..7 off; a light that is off among them is off.
  {
    // On again, because the ambient block before has just left all of them off.
    for (int i = 0; i < 8; ++i) glEnable(static_cast<GLenum>(GL_LIGHT0 + i));
    SmartPointer<LightState> state(new LightState);
    state->AttachLight(lights.directional.Get());
    state->AttachLight(lights.point.Get());
    state->AttachLight(lights.spot.Get());
    lights.point->on = false;
    renderer->SetLightState(state.Get());
    // Safe to put back at once for the checks below: OpenGL keeps what SetLightState wrote and
    // does not look at the light object again.
    lights.point->on = true;
    EXPECT_TRUE(On(GL_LIGHTING));
    // Slots are not closed up. The point light in slot 1 is off, and the spot light still uses
    // GL_LIGHT2 and not GL_LIGHT1.
    const bool want[8] = {true, false, true, false, false, false, false, false};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(On(static_cast<GLenum>(GL_LIGHT0 + i)), want[i]) << i;
  }
  // An empty state: lighting off.
  {
    glEnable(GL_LIGHTING);
    SmartPointer<LightState> state(new LightState);
    renderer->SetLightState(state.Get());
    EXPECT_FALSE(On(GL_LIGHTING));
  }
}

// A light state listed directly can have a hole after RemoveLight: the empty slot is skipped
// and the lights after it still shine.
TEST_F(OpenGLRendererStatesGLTest, AnEmptySlotInTheMiddleIsSkipped) {
  LightSet lights;
  SmartPointer<LightState> state(new LightState);
  state->AttachLight(lights.directional.Get());
  state->AttachLight(lights.point.Get());
  state->AttachLight(lights.spot.Get());
  state->RemoveLight(1);
  ASSERT_EQ(state->GetLight(1), nullptr);
  // The count is the number of lights, not of slots: 2 here, although the spot light sits in slot
  // 2. A loop that stopped at the count would visit slots 0 and 1 and miss it.
  ASSERT_EQ(state->GetLightCount(), 2);
  // Switched on beforehand, so skipping the hole is not enough: the renderer must also turn off
  // the OpenGL light that belongs to it.
  glEnable(GL_LIGHT1);
  renderer->SetLightState(state.Get());
  EXPECT_TRUE(On(GL_LIGHTING));
  EXPECT_TRUE(On(GL_LIGHT0));
  EXPECT_FALSE(On(GL_LIGHT1));
  EXPECT_TRUE(On(GL_LIGHT2));
  EXPECT_FLOAT_EQ(Light1(2, GL_SPOT_CUTOFF), 30.0f);
  // Only a hole before the one light that is on.
  state->RemoveLight(0);
  lights.spot->on = true;
  // Slots 0 and 1 are now both empty and the count is 1. Lighting must come on for the light in
  // slot 2, and GL_LIGHT0, still on from the previous call, must go off.
  glDisable(GL_LIGHTING);
  renderer->SetLightState(state.Get());
  EXPECT_TRUE(On(GL_LIGHTING));
  EXPECT_FALSE(On(GL_LIGHT0));
  EXPECT_TRUE(On(GL_LIGHT2));
}

TEST_F(OpenGLRendererStatesGLTest, PositionsGoInUnderTheCurrentViewAndSpotsAreSetUp) {
  LightSet lights;
  lights.point->attenuate = true;
  lights.point->attenuationConstant = 0.5f;
  lights.point->attenuationLinear = 0.25f;
  lights.point->attenuationQuadratic = 0.125f;
  SmartPointer<LightState> state(new LightState);
  state->AttachLight(lights.directional.Get());
  state->AttachLight(lights.point.Get());
  state->AttachLight(lights.spot.Get());

  // A view that turns +y into -z and moves everything 10 along -z: eye = R·p + (0, 0, -10).
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The last matrix call acts on the point first: the rotation maps (x, y, z) to (x, z, -y), then
  // the translation subtracts 10 from z.
  glTranslatef(0, 0, -10);
  glRotatef(-90, 1, 0, 0);
  renderer->SetLightState(state.Get());
  // OpenGL transforms a light position when it is set and stores the result. Resetting the matrix
  // now does not disturb the values read below, and it leaves the fixture's identity in place.
  glLoadIdentity();

  // Directional: (-direction, 0) = (0, 1, 0, 0) turned: (0, 0, -1, 0).
  ExpectNear4(Light4(0, GL_POSITION), {0, 0, -1, 0}, "directional");
  // Point (1, 2, 3): (1, 3, -2) + (0, 0, -10).
  ExpectNear4(Light4(1, GL_POSITION), {1, 3, -12, 1}, "point");
  // Spot (-1, 0, 2): (-1, 2, 0) + (0, 0, -10); its direction (0, 0, -1) turns to (0, -1, 0).
  ExpectNear4(Light4(2, GL_POSITION), {-1, 2, -10, 1}, "spot");
  // Compared by component, because only three floats are returned. The direction takes the
  // rotation but not the translation.
  const F4 spotDirection = Light4(2, GL_SPOT_DIRECTION);
  EXPECT_NEAR(spotDirection[0], 0.0f, 1e-5f);
  EXPECT_NEAR(spotDirection[1], -1.0f, 1e-5f);
  EXPECT_NEAR(spotDirection[2], 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(Light1(2, GL_SPOT_CUTOFF), 30.0f);
  // 0.25 of the full 128.
  EXPECT_FLOAT_EQ(Light1(2, GL_SPOT_EXPONENT), 32.0f);
  // Lights that are not spots get OpenGL's values for a non-spot.
  EXPECT_FLOAT_EQ(Light1(1, GL_SPOT_CUTOFF), 180.0f);
  EXPECT_FLOAT_EQ(Light1(1, GL_SPOT_EXPONENT), 0.0f);
  // Attenuation: the light's own when enabled, else (1, 0, 0).
  EXPECT_FLOAT_EQ(Light1(1, GL_CONSTANT_ATTENUATION), 0.5f);
  EXPECT_FLOAT_EQ(Light1(1, GL_LINEAR_ATTENUATION), 0.25f);
  EXPECT_FLOAT_EQ(Light1(1, GL_QUADRATIC_ATTENUATION), 0.125f);
  // The spot light did not ask for attenuation, so it gets constant 1 and no falloff, although the
  // point light before it had other factors.
  EXPECT_FLOAT_EQ(Light1(2, GL_CONSTANT_ATTENUATION), 1.0f);
  EXPECT_FLOAT_EQ(Light1(2, GL_LINEAR_ATTENUATION), 0.0f);
  EXPECT_FLOAT_EQ(Light1(2, GL_QUADRATIC_ATTENUATION), 0.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// OpenGL refuses cutoffs outside [0, 90] other than 180 and exponents above 128, and would
// keep the previous light's values.
TEST_F(OpenGLRendererStatesGLTest, SpotCutoffAndExponentAreClampedIntoOpenGLsRange) {
  // Angles are clamped to 0 to 90 except for exactly 180, which passes as "no cone": 120 and 200
  // become 90, and -5 becomes 0. Exponents are scaled by 128 and clamped: 2.0 ends at 128, 0.1
  // gives 12.8. NaN becomes 0 in both, and needs care because every ordered comparison with it is
  // false.
  struct Case {
    float angle, exponent;
    float wantCutoff, wantExponent;
  };
  const Case cases[] = {
      {45.0f, 0.5f, 45.0f, 64.0f},   {90.0f, 1.0f, 90.0f, 128.0f},  {120.0f, 2.0f, 90.0f, 128.0f},
      {180.0f, 0.0f, 180.0f, 0.0f},  {-5.0f, -1.0f, 0.0f, 0.0f},    {200.0f, 0.1f, 90.0f, 12.8f},
      {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
  };
  LightSet lights;
  SmartPointer<LightState> state(new LightState);
  state->AttachLight(lights.spot.Get());
  for (const Case& c : cases) {
    // 10 and 3 stand for a previous light's values. No row expects them, so reading one back means
    // OpenGL refused what the renderer sent.
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 10.0f);
    glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 3.0f);
    lights.spot->angle = c.angle;
    lights.spot->exponent = c.exponent;
    renderer->SetLightState(state.Get());
    EXPECT_FLOAT_EQ(Light1(0, GL_SPOT_CUTOFF), c.wantCutoff) << c.angle;
    EXPECT_NEAR(Light1(0, GL_SPOT_EXPONENT), c.wantExponent, 1e-4f) << c.exponent;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLRendererStatesGLTest, SeparateSpecularFollowsTheLightsThatAreSetUp) {
  struct Case {
    // One light that is on and asks for its highlight after texturing is enough to switch the
    // whole model, since OpenGL has a single setting for all lights. The directional light stays
    // on in every row.
    bool directionalAfter, pointAfter, pointOn;
    GLint want;
  };
  const Case cases[] = {
      {false, false, true, GL_SINGLE_COLOR},
      {false, true, true, GL_SEPARATE_SPECULAR_COLOR},
      {true, false, true, GL_SEPARATE_SPECULAR_COLOR},
      // A light that is off is not set up.
      {false, true, false, GL_SINGLE_COLOR},
  };
  LightSet lights;
  SmartPointer<LightState> state(new LightState);
  state->AttachLight(lights.directional.Get());
  state->AttachLight(lights.point.Get());
  for (const Case& c : cases) {
    // Each row writes all three fields, so no row inherits a flag from the one before it.
    lights.directional->specularAfterTexture = c.directionalAfter;
    lights.point->specularAfterTexture = c.pointAfter;
    lights.point->on = c.pointOn;
    // Start from the other setting.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL,
                  c.want == GL_SINGLE_COLOR ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    renderer->SetLightState(state.Get());
    EXPECT_EQ(GetInt(GL_LIGHT_MODEL_COLOR_CONTROL), c.want) << c.directionalAfter << c.pointAfter << c.pointOn;
  }
}

// ---------------------------------------------------------------- textures

TEST_F(OpenGLRendererStatesGLTest, WrapAndFiltersWithAndWithoutMipmaps) {
  SmartPointer<Texture> mipmapped = PngTexture();
  SmartPointer<Texture> plain = StandInTexture();

  struct Wrap {
    int32_t mode;
    GLint s, t;
  };
  // Each case starts from MIRRORED_REPEAT on both.
  for (const Wrap& c : {Wrap{Texture::WM_CLAMP_S_CLAMP_T, GL_CLAMP, GL_CLAMP},
                        Wrap{Texture::WM_CLAMP_S_WRAP_T, GL_CLAMP, GL_REPEAT},
                        Wrap{Texture::WM_WRAP_S_CLAMP_T, GL_REPEAT, GL_CLAMP},
                        Wrap{Texture::WM_WRAP_S_WRAP_T, GL_REPEAT, GL_REPEAT},
                        Wrap{Texture::WM_CLAMP_BORDER_S_CLAMP_BORDER_T, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER},
                        Wrap{5, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT},
                        Wrap{-1, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT}}) {
    // The wrap modes are preset on the texture object itself. ApplyTexture then binds the same
    // object through the callback, so a mode outside 0 to 4 must leave the MIRRORED_REPEAT that
    // was put there.
    glBindTexture(GL_TEXTURE_2D, g_standInTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    plain->uvMode = c.mode;
    ApplyTexture(plain.Get());
    EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_S), c.s) << c.mode;
    EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_T), c.t) << c.mode;
  }

  struct Filter {
    int32_t filter, mipmap;
    // The magnifying filter follows `filter` and the minifying filter follows `mipmap`,
    // independently: FM_LINEAR with MM_NEAREST gives LINEAR and NEAREST. The last column holds for
    // the texture that has mipmaps.
    GLint mag, minMipmapped;
  };
  // Each case starts from the bound texture's (LINEAR, NEAREST_MIPMAP_LINEAR) or the value the
  // previous case left.
  const Filter filters[] = {
      {Texture::FM_NEAREST, Texture::MM_NONE, GL_NEAREST, GL_NEAREST},
      {Texture::FM_LINEAR, Texture::MM_NEAREST, GL_LINEAR, GL_NEAREST},
      {Texture::FM_NEAREST, Texture::MM_LINEAR, GL_NEAREST, GL_LINEAR},
      {Texture::FM_LINEAR, Texture::MM_NEAREST_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST},
      {Texture::FM_LINEAR, Texture::MM_NEAREST_LINEAR, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
      {Texture::FM_LINEAR, Texture::MM_LINEAR_NEAREST, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
      {Texture::FM_NEAREST, Texture::MM_LINEAR_LINEAR, GL_NEAREST, GL_LINEAR_MIPMAP_LINEAR},
      // Out of range: both filters as the previous case left them.
      {2, 7, GL_NEAREST, GL_LINEAR_MIPMAP_LINEAR},
  };
  // The order of the rows matters, because the texture object keeps its filters. The last row is
  // out of range and expects exactly what the row before it has set.
  for (const Filter& c : filters) {
    mipmapped->filter = c.filter;
    mipmapped->mipmap = c.mipmap;
    ApplyTexture(mipmapped.Get());
    EXPECT_EQ(TexParam(GL_TEXTURE_MAG_FILTER), c.mag) << c.filter << "/" << c.mipmap;
    EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), c.minMipmapped) << c.filter << "/" << c.mipmap;
    // Without mipmaps the minifying filter is always linear.
    glBindTexture(GL_TEXTURE_2D, g_standInTexture);
    // Preset to NEAREST, so that the LINEAR expected below has to be written by the renderer in
    // every row, also in the one with out-of-range values.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    plain->filter = c.filter;
    plain->mipmap = c.mipmap;
    ApplyTexture(plain.Get());
    EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR) << c.mipmap;
  }

  // Border and environment colours with alpha 0, and the environment modes.
  plain->borderColor = {0.25f, 0.5f, 0.75f};
  // The same three numbers as the border colour but in reverse order, so the two colours cannot be
  // mistaken for each other when read back.
  plain->blendColor = {0.75f, 0.5f, 0.25f};
  struct Apply {
    int32_t apply;
    GLint want;
  };
  // The rows build on each other: 6 and -1 are not valid modes and keep the ADD that the fifth row
  // left in the unit's environment.
  for (const Apply& c : {Apply{Texture::AM_REPLACE, GL_REPLACE}, Apply{Texture::AM_DECAL, GL_DECAL},
                         Apply{Texture::AM_MODULATE, GL_MODULATE}, Apply{Texture::AM_BLEND, GL_BLEND},
                         Apply{Texture::AM_ADD, GL_ADD}, Apply{6, GL_ADD}, Apply{-1, GL_ADD}}) {
    plain->apply = c.apply;
    ApplyTexture(plain.Get());
    EXPECT_EQ(TexEnv(GL_TEXTURE_ENV_MODE), c.want) << c.apply;
    // An unknown mode does not switch texturing off. The unit keeps working with the mode it had.
    EXPECT_TRUE(On(GL_TEXTURE_2D)) << c.apply;
  }
  F4 border;
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border.data());
  ExpectNear4(border, {0.25f, 0.5f, 0.75f, 0.0f}, "border");
  F4 env;
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env.data());
  ExpectNear4(env, {0.75f, 0.5f, 0.25f, 0.0f}, "env colour");

  // Perspective correction.
  plain->correction = Texture::CM_AFFINE;
  ApplyTexture(plain.Get());
  EXPECT_EQ(GetInt(GL_PERSPECTIVE_CORRECTION_HINT), GL_FASTEST);
  plain->correction = Texture::CM_PERSPECTIVE;
  ApplyTexture(plain.Get());
  EXPECT_EQ(GetInt(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
  // Out of range, so the hint keeps the NICEST of the call before.
  plain->correction = 2;
  ApplyTexture(plain.Get());
  EXPECT_EQ(GetInt(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
}

TEST_F(OpenGLRendererStatesGLTest, CombineSetsEveryTermAndDot3AlphaDisablesItsUnit) {
  SmartPointer<Texture> texture = StandInTexture();
  texture->apply = Texture::AM_COMBINE;
  texture->combineFunctionRGB = Texture::ACF_INTERPOLATE;
  texture->combineFunctionAlpha = Texture::ACF_MODULATE;
  // The three entries of each source table differ, so a source written to the wrong argument slot
  // would be noticed. Colour and alpha tables also differ in their order.
  const int32_t sourcesRGB[3] = {Texture::ACS_TEXTURE, Texture::ACS_PREVIOUS, Texture::ACS_CONSTANT};
  const int32_t sourcesAlpha[3] = {Texture::ACS_PRIMARY_COLOR, Texture::ACS_TEXTURE, Texture::ACS_PREVIOUS};
  const int32_t operandsRGB[3] = {Texture::ACO_ONE_MINUS_SRC_COLOR, Texture::ACO_SRC_ALPHA, Texture::ACO_SRC_COLOR};
  const int32_t operandsAlpha[3] = {Texture::ACO_SRC_ALPHA, Texture::ACO_ONE_MINUS_SRC_ALPHA, Texture::ACO_SRC_ALPHA};
  for (int i = 0; i < 3; ++i) {
    texture->combineSourceRGB[i] = sourcesRGB[i];
    texture->combineSourceAlpha[i] = sourcesAlpha[i];
    texture->combineOperandRGB[i] = operandsRGB[i];
    texture->combineOperandAlpha[i] = operandsAlpha[i];
  }
  // Different scales for colour and alpha, so exchanging the two would show as 2 and 4 in the
  // wrong places.
  texture->combineScaleRGB = Texture::ACSC_FOUR;
  texture->combineScaleAlpha = Texture::ACSC_TWO;
  ApplyTexture(texture.Get());
  EXPECT_TRUE(On(GL_TEXTURE_2D));
  EXPECT_EQ(TexEnv(GL_TEXTURE_ENV_MODE), GL_COMBINE);
  EXPECT_EQ(TexEnv(GL_COMBINE_RGB), GL_INTERPOLATE);
  EXPECT_EQ(TexEnv(GL_COMBINE_ALPHA), GL_MODULATE);
  EXPECT_EQ(TexEnv(GL_SOURCE0_RGB), GL_TEXTURE);
  EXPECT_EQ(TexEnv(GL_SOURCE1_RGB), GL_PREVIOUS);
  EXPECT_EQ(TexEnv(GL_SOURCE2_RGB), GL_CONSTANT);
  EXPECT_EQ(TexEnv(GL_SOURCE0_ALPHA), GL_PRIMARY_COLOR);
  EXPECT_EQ(TexEnv(GL_SOURCE1_ALPHA), GL_TEXTURE);
  EXPECT_EQ(TexEnv(GL_SOURCE2_ALPHA), GL_PREVIOUS);
  EXPECT_EQ(TexEnv(GL_OPERAND0_RGB), GL_ONE_MINUS_SRC_COLOR);
  EXPECT_EQ(TexEnv(GL_OPERAND1_RGB), GL_SRC_ALPHA);
  EXPECT_EQ(TexEnv(GL_OPERAND2_RGB), GL_SRC_COLOR);
  EXPECT_EQ(TexEnv(GL_OPERAND0_ALPHA), GL_SRC_ALPHA);
  EXPECT_EQ(TexEnv(GL_OPERAND1_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(TexEnv(GL_OPERAND2_ALPHA), GL_SRC_ALPHA);
  GLfloat scale = 0;
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, &scale);
  EXPECT_FLOAT_EQ(scale, 4.0f);
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_ALPHA_SCALE, &scale);
  EXPECT_FLOAT_EQ(scale, 2.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Out-of-range terms leave what the previous apply set.
  texture->combineFunctionRGB = 8;
  // Each term is checked for itself. The bad source 4 keeps PREVIOUS in its own slot, and the
  // terms that are still valid are written as usual.
  texture->combineSourceRGB[1] = 4;
  texture->combineOperandAlpha[0] = -1;
  texture->combineScaleRGB = 3;
  ApplyTexture(texture.Get());
  EXPECT_EQ(TexEnv(GL_COMBINE_RGB), GL_INTERPOLATE);
  EXPECT_EQ(TexEnv(GL_SOURCE1_RGB), GL_PREVIOUS);
  EXPECT_EQ(TexEnv(GL_OPERAND0_ALPHA), GL_SRC_ALPHA);
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, &scale);
  EXPECT_FLOAT_EQ(scale, 4.0f);

  // DOT3 on RGB is fine here (the context has dot3); on alpha it turns the unit off.
  texture->combineFunctionRGB = Texture::ACF_DOT3_RGB;
  ApplyTexture(texture.Get());
  EXPECT_TRUE(On(GL_TEXTURE_2D));
  EXPECT_EQ(TexEnv(GL_COMBINE_RGB), GL_DOT3_RGB);
  for (int32_t alpha : {Texture::ACF_DOT3_RGB, Texture::ACF_DOT3_RGBA}) {
    // This request is never carried out: the alpha function is refused first and the colour
    // function stays at the DOT3_RGB of the previous apply. OpenGL accepts dot3 as a colour
    // function but has no such alpha function, hence the unit goes off.
    texture->combineFunctionRGB = Texture::ACF_MODULATE;
    texture->combineFunctionAlpha = alpha;
    ApplyTexture(texture.Get());
    EXPECT_FALSE(On(GL_TEXTURE_2D)) << alpha;
    EXPECT_EQ(TexEnv(GL_COMBINE_RGB), GL_DOT3_RGB) << alpha;
  }
}

TEST_F(OpenGLRendererStatesGLTest, SphereMapGenerationAndIgnoreLeavesIt) {
  SmartPointer<Texture> texture = StandInTexture();
  texture->envmap = Texture::EM_SPHERE;
  // R is switched on in advance to show that sphere mapping enables S and T only and does not
  // clean up the other coordinates.
  glEnable(GL_TEXTURE_GEN_R);
  ApplyTexture(texture.Get());
  EXPECT_TRUE(On(GL_TEXTURE_GEN_S));
  EXPECT_TRUE(On(GL_TEXTURE_GEN_T));
  EXPECT_TRUE(On(GL_TEXTURE_GEN_R));
  GLint mode = 0;
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);

  texture->envmap = Texture::EM_IGNORE;
  // Creates a mixture no mode would produce: S on, T off, Q on. With EM_IGNORE exactly this
  // mixture has to be found again.
  glDisable(GL_TEXTURE_GEN_T);
  glEnable(GL_TEXTURE_GEN_Q);
  ApplyTexture(texture.Get());
  EXPECT_TRUE(On(GL_TEXTURE_GEN_S));
  EXPECT_FALSE(On(GL_TEXTURE_GEN_T));
  EXPECT_TRUE(On(GL_TEXTURE_GEN_Q));

  // This is the mode that does clear all four, including R, which has been on since the start of
  // the test.
  texture->envmap = Texture::EM_NONE;
  ApplyTexture(texture.Get());
  for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) EXPECT_FALSE(On(gen));
}

// Units past the renderer's four are never touched; kept units keep their 2D enable when
// their slot is empty; a texture whose image cannot bind turns its unit off; unit 0 is
// active afterwards.
TEST_F(OpenGLRendererStatesGLTest, UnitsBeyondTheCountAndKeptUnitsAreLeftAlone) {
  ASSERT_EQ(renderer->GetTextureUnitCount(), 4);
  // Units 4 and 5 have to exist, as they are the witnesses for what lies beyond the renderer's
  // four.
  ASSERT_GE(GetInt(GL_MAX_TEXTURE_UNITS), 6);
  SmartPointer<Texture> texture = StandInTexture();
  SmartPointer<Texture> unbound(new Texture);  // no image
  SmartPointer<Image> missing(new Image);
  // No entry in `host.files` has this name and the image is not published, so there is nothing it
  // could bind.
  missing->SetName("nowhere");
  SmartPointer<Texture> notFound(new Texture);
  notFound->SetImage(missing.Get());

  auto enableAll = [] {
    for (int u = 0; u < 6; ++u) {
      glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + u));
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_TEXTURE_3D);
      glEnable(GL_TEXTURE_CUBE_MAP);
    }
    // Unit 3 is left active on purpose. Finding unit 0 active after the setter then proves that
    // the renderer selected it.
    glActiveTextureARB(GL_TEXTURE3_ARB);
  };
  // Selects the unit, asks, and returns to unit 0. It changes the active unit itself, so that one
  // has to be checked before the first call of this helper.
  auto unitState = [](int u, GLenum target) {
    glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + u));
    const bool on = glIsEnabled(target);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    return on;
  };

  struct Case {
    const char* what;
    Texture* slots[4];
    // What enableAll switched on and should still be on. Units 4 and 5 are true in every row, and
    // unit 2 is too, because it is kept: the renderer does not turn it off for an empty slot.
    bool want2D[6];
  };
  // Unit 2 is kept throughout.
  const Case cases[] = {
      {"all empty", {nullptr, nullptr, nullptr, nullptr}, {false, false, true, false, true, true}},
      {"unit 1 only", {nullptr, texture.Get(), nullptr, nullptr}, {false, true, true, false, true, true}},
      {"kept unit with a texture", {nullptr, nullptr, texture.Get(), nullptr}, {false, false, true, false, true, true}},
      {"no image, image not found", {unbound.Get(), notFound.Get(), nullptr, texture.Get()},
       {false, false, true, true, true, true}},
  };
  // Asks for unit 2 by number and gets it. From here until the release the unit counts as kept.
  ASSERT_EQ(renderer->AcquireTextureUnit(2), 2);
  for (const Case& c : cases) {
    enableAll();
    SmartPointer<TextureState> state(new TextureState);
    for (int u = 0; u < 4; ++u) state->SetTexture(u, c.slots[u]);
    renderer->SetTextureState(state.Get());
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB) << c.what;
    for (int u = 0; u < 6; ++u) {
      EXPECT_EQ(unitState(u, GL_TEXTURE_2D), c.want2D[u]) << c.what << " unit " << u;
      // 3D and cube maps go off on every unit the renderer uses, kept or not.
      EXPECT_EQ(unitState(u, GL_TEXTURE_3D), u >= 4) << c.what << " unit " << u;
      // Unit 2 is no exception here: keeping a unit protects its 2D enable alone, so cube maps
      // read on for units 4 and 5 only.
      EXPECT_EQ(unitState(u, GL_TEXTURE_CUBE_MAP), u >= 4) << c.what << " unit " << u;
    }
  }
  renderer->ReleaseTextureUnit(2);
  // The renderer does not touch units 4 and 5, so what enableAll switched on there has to be
  // switched off by the test. The loop covers the same six units.
  for (int u = 0; u < 6; ++u) {
    glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + u));
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_3D);
    glDisable(GL_TEXTURE_CUBE_MAP);
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Before detection the renderer knows no texture unit and leaves them all alone.
TEST_F(OpenGLRendererStatesGLTest, ARendererWithoutDetectionTouchesNoUnit) {
  // Deliberately without DetectCapabilities, so the unit count is still 0 and the setter has no
  // unit to visit.
  OstiOGLRenderer fresh(64, 64);
  ASSERT_EQ(fresh.GetTextureUnitCount(), 0);
  SmartPointer<Texture> texture = StandInTexture();
  // Both directions are needed: an empty state must not turn the enabled unit off, and further
  // down a state with a texture must not turn the disabled unit on.
  glEnable(GL_TEXTURE_2D);
  SmartPointer<TextureState> empty(new TextureState);
  fresh.SetTextureState(empty.Get());
  EXPECT_TRUE(On(GL_TEXTURE_2D));
  glDisable(GL_TEXTURE_2D);
  SmartPointer<TextureState> full(new TextureState);
  full->SetTexture(0, texture.Get());
  fresh.SetTextureState(full.Get());
  EXPECT_FALSE(On(GL_TEXTURE_2D));
}

// ---------------------------------------------------------------- pixels

TEST_F(OpenGLRendererStatesGLTest, ADirectionalLightGivesTheComputedDiffuseValue) {
  renderer->ApplyDefaultStates();
  SmartPointer<DirectionalLight> light(new DirectionalLight);
  // The light shines along -z onto a quad whose normal is +z, so it falls in head-on and the
  // diffuse factor is exactly 1.
  light->direction = {0.0f, 0.0f, -1.0f};
  light->ambient = {0.0f, 0.0f, 0.0f};
  light->diffuse = {1.0f, 1.0f, 1.0f};
  light->intensity = 0.5f;
  SmartPointer<LightState> lights(new LightState);
  lights->AttachLight(light.Get());
  SmartPointer<MaterialState> material(new MaterialState);
  // With black ambient on light and material, only the diffuse term contributes to the colour read
  // back.
  material->ambient = {0.0f, 0.0f, 0.0f};
  material->diffuse = {0.8f, 0.6f, 0.4f};
  renderer->SetLightState(lights.Get());
  renderer->SetMaterialState(material.Get());

  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  FullQuad();
  // 0.5 × (0.8, 0.6, 0.4) of 255.
  EXPECT_TRUE(testgl::near(pixel(32, 32), {102, 77, 51, 255}, 3)) << pixel(32, 32);

  // Lighting mode 1 draws unlit, in the current colour.
  renderer->lightingMode = 1;
  renderer->SetLightState(lights.Get());
  // Only the renderer's field returns to 0. OpenGL's lighting stays off until the next
  // SetLightState, so the quad below is drawn unlit.
  renderer->lightingMode = 0;
  // While lighting is on the material decides the colour, and this one matters only now that it is
  // off.
  glColor4f(1, 1, 1, 1);
  FullQuad();
  EXPECT_TRUE(testgl::near(pixel(32, 32), {255, 255, 255, 255}, 2)) << pixel(32, 32);
}

TEST_F(OpenGLRendererStatesGLTest, AlphaTestCutsOutTheTransparentHalf) {
  renderer->ApplyDefaultStates();
  SmartPointer<AlphaState> alpha(new AlphaState);
  alpha->testEnabled = true;
  alpha->testFunction = AlphaState::CF_GREATER;
  alpha->reference = 0.5f;
  renderer->SetAlphaState(alpha.Get());
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 0, 0, 0.25f);
  // The left half, pixels 0 to 31. Its alpha 0.25 is not greater than 0.5, so the fragments are
  // dropped and the blue background remains at pixel 16.
  Quad(-1, -1, 0, 1);
  glColor4f(0, 1, 0, 0.75f);
  Quad(0, -1, 1, 1);
  EXPECT_TRUE(testgl::near(pixel(16, 32), {0, 0, 255, 255}, 2)) << pixel(16, 32);
  // 0.75 passes the test, and 0.75 × 255 is about 191. The colour arrives undimmed because the
  // default states have blending off.
  EXPECT_TRUE(testgl::near(pixel(48, 32), {0, 255, 0, 191}, 2)) << pixel(48, 32);
}

TEST_F(OpenGLRendererStatesGLTest, SubtractAndMinBlending) {
  struct Case {
    int32_t equation;
    Rgba want;
  };
  // Source (0.25, 0.75, 0.1) over destination (0.5, 0.5, 0.5), factors ONE, ONE.
  const Case cases[] = {
      {BlendingState::EQ_SUBTRACT, {0, 64, 0, 255}},
      {BlendingState::EQ_MIN, {64, 128, 26, 255}},
  };
  renderer->ApplyDefaultStates();
  for (const Case& c : cases) {
    SmartPointer<BlendingState> blending(new BlendingState);
    blending->enabled = true;
    blending->equation = c.equation;
    // With factors ONE, subtract is source minus destination, clamped at 0: red 0.25 - 0.5 gives 0
    // and green 0.75 - 0.5 gives 64. MIN takes the smaller value per channel and ignores the
    // factors: 64, 128, 26.
    blending->source = BlendingState::BF_ONE;
    blending->destination = BlendingState::BF_ONE;
    renderer->SetBlendingState(blending.Get());
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0.25f, 0.75f, 0.1f, 1.0f);
    FullQuad();
    const Rgba got = pixel(32, 32);
    // Alpha is replaced by 255 before comparing, because the equation acts on alpha as well:
    // subtract gives 1 - 1 = 0 there.
    EXPECT_TRUE(testgl::near({got.r, got.g, got.b, 255}, c.want, 3)) << c.equation << ": " << got;
  }
}

TEST_F(OpenGLRendererStatesGLTest, DepthOrderCullingAndWireframe) {
  renderer->ApplyDefaultStates();
  glClearColor(0, 0, 0, 1);
  // Depth: red near, then green far. With a LESS z-buffer the near one stays; with the
  // default z-buffer (no test) the later one wins.
  struct Depth {
    bool explicitState;
    Rgba want;
  };
  for (const Depth& c : {Depth{true, {255, 0, 0, 255}}, Depth{false, {0, 255, 0, 255}}}) {
    // Left as constructed when `explicitState` is false, which means no depth test.
    SmartPointer<ZBufferState> z(new ZBufferState);
    if (c.explicitState) {
      z->enabled = true;
      z->writable = true;
      z->compareFunction = AlphaState::CF_LESS;
    }
    // glClear obeys the depth mask, and the default z-buffer state turns the mask off. Without
    // this line the depth buffer would keep old values and the first quad could be rejected.
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer->SetZBufferState(z.Get());
    glColor4f(1, 0, 0, 1);
    FullQuad(-0.5f);
    glColor4f(0, 1, 0, 1);
    // The quads lie at window depths 0.25 and 0.75. Under LESS 0.75 fails against the stored 0.25
    // and red stays, and without a test green simply overwrites it.
    FullQuad(0.5f);
    EXPECT_TRUE(testgl::near(pixel(32, 32), c.want, 2)) << c.explicitState << ": " << pixel(32, 32);
  }
  // Depth testing is off from here on, so the quads of the following cases at z = 0 cannot be
  // hidden by what this loop stored.
  renderer->SetZBufferState(static_cast<ZBufferState*>(RenderState::GetDefaultState(RenderState::ZBUFFER)));

  // Culling of a clockwise (back-facing) quad.
  struct Cull {
    bool enabled, swap, clockwise;
    bool drawn;
  };
  // The state's remaining fields stay at their defaults, with counter-clockwise as front and the
  // back culled. A clockwise quad vanishes with culling on and no swap. With the swap the front is
  // culled, so the clockwise quad appears and the counter-clockwise one vanishes.
  for (const Cull& c : {Cull{true, false, true, false}, Cull{false, false, true, true}, Cull{true, false, false, true},
                        Cull{true, true, false, false}, Cull{true, true, true, true}}) {
    SmartPointer<CullState> cull(new CullState);
    cull->enabled = c.enabled;
    renderer->reflectionCullSwap = c.swap;
    renderer->SetCullState(cull.Get());
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 0, 1);
    FullQuad(0.0f, c.clockwise);
    const Rgba want = c.drawn ? Rgba{255, 255, 0, 255} : Rgba{0, 0, 0, 255};
    EXPECT_TRUE(testgl::near(pixel(32, 32), want, 2))
        << c.enabled << c.swap << c.clockwise << ": " << pixel(32, 32);
  }
  renderer->reflectionCullSwap = false;
  renderer->SetCullState(static_cast<CullState*>(RenderState::GetDefaultState(RenderState::CULL)));

  // Wireframe leaves the interior as background; filled covers it.
  SmartPointer<WireframeState> wire(new WireframeState);
  for (bool on : {true, false}) {
    wire->enabled = on;
    renderer->SetWireframeState(wire.Get());
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    // Covers pixels 16 to 47 in both directions, so the centre pixel lies well inside and far from
    // every edge. In line mode OpenGL draws the four sides and no diagonal through the middle.
    Quad(-0.5f, -0.5f, 0.5f, 0.5f);
    const Rgba want = on ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
    EXPECT_TRUE(testgl::near(pixel(32, 32), want, 2)) << on << ": " << pixel(32, 32);
  }
  // The outline of the wireframe quad itself is drawn: some pixel of its left edge column.
  wire->enabled = true;
  renderer->SetWireframeState(wire.Get());
  glClear(GL_COLOR_BUFFER_BIT);
  Quad(-0.5f, -0.5f, 0.5f, 0.5f);
  bool edge = false;
  // The left edge is at x = 16, exactly between pixels 15 and 16. Which of the two a line lights
  // up depends on rasterization, so three neighbours are read and one bright pixel is enough. The
  // colour is still the white set in the loop.
  for (const Rgba& p : read_pixels(15, 32, 3, 1)) edge = edge || p.r > 200;
  EXPECT_TRUE(edge);
  wire->enabled = false;
  renderer->SetWireframeState(wire.Get());
}

TEST_F(OpenGLRendererStatesGLTest, ReplaceAndModulateFromAPngThroughTheImage) {
  renderer->ApplyDefaultStates();
  SmartPointer<Texture> texture = PngTexture();
  // Nearest filtering gives each quadrant one flat texel colour. With linear filtering the four
  // texels would blend into each other, and the samples at 16 and 48 would be less clear-cut.
  texture->filter = Texture::FM_NEAREST;
  texture->mipmap = Texture::MM_NONE;
  struct Case {
    int32_t apply;
    float scale;
  };
  // Texel colours by quadrant: bottom left red, bottom right green, top left blue, top
  // right white. The vertex colour is mid grey.
  const Rgba texels[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  // The centres of the four quadrants of the 64-pixel square, in the same order as `texels`, with
  // y counted from the bottom.
  const int xs[4] = {16, 48, 16, 48}, ys[4] = {16, 16, 48, 48};
  for (const Case& c : {Case{Texture::AM_REPLACE, 1.0f}, Case{Texture::AM_MODULATE, 0.5f}}) {
    texture->apply = c.apply;
    SmartPointer<TextureState> state(new TextureState);
    state->SetTexture(0, texture.Get());
    renderer->SetTextureState(state.Get());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
    FullQuad();
    for (int q = 0; q < 4; ++q) {
      // Rounds to the nearest byte: 255 × 0.5 + 0.5 is 128. REPLACE ignores the grey vertex
      // colour, hence its scale of 1.
      auto scaled = [&](uint8_t v) { return static_cast<uint8_t>(v * c.scale + 0.5f); };
      const Rgba want{scaled(texels[q].r), scaled(texels[q].g), scaled(texels[q].b), 255};
      const Rgba got = pixel(xs[q], ys[q]);
      EXPECT_TRUE(testgl::near({got.r, got.g, got.b, 255}, want, 3)) << c.apply << " quadrant " << q << ": " << got;
    }
  }
  // Turning texturing off again through an empty state draws the plain colour.
  SmartPointer<TextureState> empty(new TextureState);
  renderer->SetTextureState(empty.Get());
  glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
  FullQuad();
  // Bottom left is the red texel's quadrant, so a unit that was still texturing would leave green
  // and blue at 0 here.
  EXPECT_TRUE(testgl::near(pixel(16, 16), {128, 128, 128, 255}, 2)) << pixel(16, 16);
}

}  // namespace
