// The renderer's multi-pass draws against a real context: the mirror through the stencil
// buffer, the shadow plane's stencil marks, the pass sequences of gloss and bump maps and
// the projected texture's coordinate generation, each with the renderer fields put back.
//
// The meshes here are drawn by a renderer whose DrawTriMesh draws the triangles itself and
// writes a line to a log; every mesh carries explicit states that leave its pixels alone
// (depth test LEQUAL with writes, no culling, no lights, no textures, no blending), so the
// expectations hold whatever the state setters do with them.
#include "tests/support/engine/RendererGLFixture.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/AlphaState.hpp"
#include "engine/scene/BlendingState.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/CullState.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/WireframeState.hpp"
#include "engine/scene/ZBufferState.hpp"

namespace {

using testgl::Rgba;

// Draws meshes directly and logs each mesh draw and each blending and texture state it is
// handed, with the state's name.
class LoggingRenderer : public OstiOGLRenderer {
 public:
  LoggingRenderer() : OstiOGLRenderer(64, 64) {}

  // Overwrites the capability fields of the base renderer, so a test picks the branch a draw takes
  // whatever the driver offers. More than one unit also turns multitexture on.
  void SetCapabilities(bool blendColor, bool stencil, bool dot3, int units) {
    m_hasBlendColor = blendColor;
    m_hasStencil = stencil;
    m_canDot3BumpMap = dot3;
    m_textureUnitCount = units;
    m_hasMultitexture = units > 1;
  }

  // The log line is made before anything is drawn, so describe sees the GL state and the renderer
  // fields exactly as the running pass set them. This override applies no render states itself;
  // those reach the log through the two setters below.
  void DrawTriMesh(TriMesh& mesh) override {
    log.push_back(describe ? describe(mesh) : std::string(mesh.GetName()));
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // glMultMatrixf reads its sixteen floats column by column, hence the transpose. Vertices
    // already in world space must not be moved a second time, so the matrix is skipped for them.
    if (!mesh.verticesInWorld) glMultMatrixf(mesh.offsetWorldMatrix.Transpose().m);
    const Vector3* v = mesh.GetVertices()->GetArray();
    const ColorRGB* c = HasElements(mesh.GetColors()) ? mesh.GetColors()->GetArray() : nullptr;
    const int32_t* index = mesh.GetIndices()->GetArray();
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3 * mesh.GetTriangleQuantity(); ++i) {
      int k = index[i];
      if (c) glColor3f(c[k].r, c[k].g, c[k].b);
      else glColor3f(1.0f, 1.0f, 1.0f);
      glVertex3f(v[k].x, v[k].y, v[k].z);
    }
    glEnd();
    glPopMatrix();
  }
  // Logs first and then lets the base class set the state for real, so the pixel tests see true
  // blending. A null state is logged as "blend - off".
  void SetBlendingState(BlendingState* state) override {
    log.push_back(std::string("blend ") + Name(state) + (state && state->enabled ? " on" : " off"));
    OstiOGLRenderer::SetBlendingState(state);
  }
  void SetTextureState(TextureState* state) override {
    log.push_back(std::string("texture ") + Name(state));
    // The hook runs before the base class touches any texture unit, so it sees the active unit,
    // the coordinate generation and the texture matrix as the draw prepared them. The projected
    // texture test relies on this order.
    if (onTextureState) onTextureState(state);
    OstiOGLRenderer::SetTextureState(state);
  }

  std::vector<std::string> log;
  // The log line of a mesh draw; the mesh's name when unset.
  std::function<std::string(const TriMesh&)> describe;
  std::function<void(TextureState*)> onTextureState;

 private:
  static const char* Name(const Object* o) { return o && o->GetName() ? o->GetName() : "-"; }
};

// A node whose draw is a nested mirror, as a reflection node below a reflection would be.
class MirrorNode : public Node {
 public:
  void Draw(Renderer& renderer) override { renderer.DrawPlanarReflection(draw); }
  PlanarReflectionDraw draw;
};

// A two-triangle quad a b c d (in order round the edge) of one colour, with states that
// leave its pixels to its geometry.
SmartPointer<TriMesh> Quad(const char* name, Vector3 a, Vector3 b, Vector3 c, Vector3 d, ColorRGB colour) {
  // The indices split the quad along its a-c diagonal into a b c and a c d, so the corners must
  // follow the edge in order; a crossed order would give overlapping triangles.
  auto* vertices = new SmartVector3fDataContainer;
  vertices->GetElements() = {a, b, c, d};
  auto* colours = new SmartColorRGBDataContainer;
  colours->GetElements().assign(4, colour);
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  SmartPointer<TriMesh> mesh(new TriMesh(4, vertices, nullptr, colours, nullptr, 2, indices));
  mesh->SetName(name);

  auto* z = new ZBufferState;
  z->enabled = true;
  z->writable = true;
  // The multi-pass draws send the same mesh more than once. Less-or-equal lets a later pass
  // through at the depth the earlier one wrote, where a strict less would reject it.
  z->compareFunction = AlphaState::CF_LEQUAL;
  mesh->PutRenderState(z);
  auto* cull = new CullState;
  cull->enabled = false;
  mesh->PutRenderState(cull);
  auto* blend = new BlendingState;
  // Names built from the mesh's name tell its own states from the draw's in the log: for "obj"
  // they read objblend and objtex, next to names such as gloss or bump.
  blend->SetName((std::string(name) + "blend").c_str());
  mesh->PutRenderState(blend);
  auto* texture = new TextureState;
  texture->SetName((std::string(name) + "tex").c_str());
  mesh->PutRenderState(texture);
  mesh->PutRenderState(new LightState);
  mesh->PutRenderState(new AlphaState);
  mesh->PutRenderState(new WireframeState);
  return mesh;
}

// States and world transform resolved, as a frame's update leaves them.
void Update(Spatial& s) {
  s.UpdateRenderStates(nullptr);
  s.ComputeWorldTransform(0.0f);
}

// Gives the stencil test as short text for log lines: "off", "always 3" while a pass marks pixels,
// "equal 3" while it draws only on marked ones.
std::string StencilText() {
  if (!glIsEnabled(GL_STENCIL_TEST)) return "off";
  GLint func = 0, ref = 0;
  glGetIntegerv(GL_STENCIL_FUNC, &func);
  glGetIntegerv(GL_STENCIL_REF, &ref);
  return std::string(func == GL_ALWAYS ? "always " : func == GL_EQUAL ? "equal " : "other ") + std::to_string(ref);
}

int ModelViewDepth() {
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  return depth;
}

class MultiPassDrawsGLTest : public testgl::RendererGLTest {
 protected:
  void SetUp() override {
    RendererGLTest::SetUp();
    // A fatal failure in the base SetUp does not stop this function by itself, and the GL calls
    // below need the context.
    if (HasFatalFailure()) return;
    draws.SetCapabilities(true, true, true, 4);
    draws.SetCamera(new Camera);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Dithering could shift colours by more than the small tolerances of the pixel checks.
    glDisable(GL_DITHER);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    // glClear obeys the stencil and depth write masks, so both are opened first; a closed mask
    // would leave old values in the buffer.
    glStencilMask(~0u);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  void TearDown() override {
    draws.SetCamera(nullptr);
    RendererGLTest::TearDown();
  }

  // Reads one stencil value at window coordinates, counted from the lower left corner.
  static int Stencil(int x, int y) {
    GLubyte value = 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &value);
    return value;
  }
  // One digit per texture unit with unit 0 on the left, so "0100" means that only unit 1 is kept.
  static std::string Kept(const Renderer& r) {
    std::string s;
    for (int u = 0; u < 4; ++u) s += r.IsTextureUnitKept(u) ? '1' : '0';
    return s;
  }

  LoggingRenderer draws;
};

// ---- planar reflection ----

// A mirror in the world plane y = z, facing the viewer (who looks down -z under identity
// matrices), covering x, y in [-0.5, 0.5] on screen. The plane mesh is a quad in its own
// z = 0.1 plane, carried there by a 45-degree turn about x, a scale of 2 and a translation,
// so the world plane exists only through the mesh's world rotate, scale and translate.
// In front of it, a red quad parallel to it (y - z = 1.1) fills screen rows y in [0.2, 0.9];
// its mirror image lies behind the plane on screen rows y in [-0.9, -0.2].
struct MirrorScene {
  SmartPointer<TriMesh> plane;
  SmartPointer<TriMesh> object;
  PlanarReflectionDraw draw;

  MirrorScene() {
    // The local edge y = b, z = h becomes (0.7071, 0.2) after the scale. The 45-degree turn gives
    // y = 0.5 - 0.1414 and z = 0.5 + 0.1414, and the translation cancels the 0.1414 in both,
    // leaving y = z = 0.5. The edge at -b lands on y = z = -0.5 in the same way.
    const float b = 0.35355339f, h = 0.1f;
    plane = Quad("plane", {-0.25f, -b, h}, {0.25f, -b, h}, {0.25f, b, h}, {-0.25f, b, h}, {0.0f, 0.0f, 1.0f});
    plane->localRotate.FromAngleAxis(0.78539816f, Vector3::UNIT_X);
    plane->localScale = {2.0f, 2.0f, 2.0f};
    plane->localTranslate = {0.0f, 0.14142136f, -0.14142136f};
    Update(*plane);
    // Reflecting in y = z swaps the two coordinates. The lower edge (0.2, -0.9) goes to (-0.9,
    // 0.2) and the upper edge (0.9, -0.2) to (-0.2, 0.9), which gives the image its screen rows.
    object = Quad("object", {-0.25f, 0.2f, -0.9f}, {0.25f, 0.2f, -0.9f}, {0.25f, 0.9f, -0.2f}, {-0.25f, 0.9f, -0.2f},
                  {1.0f, 0.0f, 0.0f});
    Update(*object);
    draw.plane = plane;
    draw.objects = object;
    // The normal and the point are given in the plane mesh's own space. The turn carries this
    // normal to (0, 0.707, -0.707), the side of the plane where y exceeds z and where the object
    // stands. The point may have any x and y as long as its z is h.
    draw.normal = {0.0f, 0.0f, -1.0f};
    draw.point = {0.1f, 0.2f, h};
    draw.reflectance = 0.25f;
    draw.stencil = 3;
  }
};

// Pixel column x = 0 and row for a screen y.
constexpr int kColumn = 32;
// Maps -1..1 to the 64 rows of the viewport and cuts off the fraction: -0.35 gives 0.65 * 32 =
// 20.8, so row 20.
int Row(float y) { return static_cast<int>((y + 1.0f) * 32.0f); }

TEST_F(MultiPassDrawsGLTest, MirrorImageShowsOnlyInsideThePlaneBlendedByReflectance) {
  // The mirrored colour weighs in with the reflectance and the plane with the rest: at 0.25 red is
  // 0.25 * 255 = 64 and blue 0.75 * 255 = 191, rounded. The second case swaps the two weights.
  struct Case {
    float reflectance;
    Rgba mixed;  // plane blue and mirrored red
  } cases[] = {{0.25f, {64, 0, 191, 0}}, {0.75f, {191, 0, 64, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reflectance);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // A blend equation left behind by an earlier state must not change the mix.
    glBlendEquation(GL_MIN);
    MirrorScene scene;
    scene.draw.reflectance = c.reflectance;
    const int depth = ModelViewDepth();
    draws.DrawPlanarReflection(scene.draw);

    const Rgba black{0, 0, 0, 0}, blue{0, 0, 255, 0}, red{255, 0, 0, 0};
    // The plane fills rows and columns 16 to 47. The image reaches down to y = -0.9, so row 9 lies
    // inside the image but off the plane and must stay black. Column 56 is to the right of the
    // plane. At y = 0.35 the object has z = -0.75, nearer than the plane's 0.35, and hides it.
    struct Probe {
      const char* where;
      int x, y;
      Rgba expected;
    } probes[] = {
        {"plane over mirror image", kColumn, Row(-0.35f), c.mixed},
        {"mirror image near its top edge", kColumn, Row(-0.26f), c.mixed},
        {"plane above the mirror image", kColumn, Row(-0.11f), blue},
        {"plane alone", kColumn, Row(0.0f), blue},
        {"real object in front of the plane", kColumn, Row(0.35f), red},
        {"real object above the plane", kColumn, Row(0.7f), red},
        {"mirror image outside the plane", kColumn, Row(-0.7f), black},
        {"beside the plane", 56, Row(-0.35f), black},
    };
    for (const Probe& p : probes) {
      Rgba got = pixel(p.x, p.y);
      // Only colour is compared; alpha is set to the 0 that the expected values carry.
      got.a = 0;
      EXPECT_TRUE(testgl::near(got, p.expected, 3)) << p.where << ": " << got << " want " << p.expected;
    }
    // The draw must leave stencil test, blending, clip plane, matrix stack and reflection flags as
    // an ordinary draw expects them, or whatever is drawn next would be cut or mirrored.
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_EQ(ModelViewDepth(), depth);
    EXPECT_FALSE(draws.inReflection);
    EXPECT_FALSE(draws.reflectionCullSwap);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(MultiPassDrawsGLTest, ReflectionPassesAndItsPlainForms) {
  // Taken at the moment of each mesh draw, this shows which pass is running: the marking pass is
  // the one with colour writes off.
  draws.describe = [](const TriMesh& mesh) {
    GLboolean colour[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    return std::string(mesh.GetName()) + " " + StencilText() + (colour[0] ? "" : " nocolour");
  };
  // In the full form the plane is drawn three times: to mark the stencil without colour, to show
  // itself on the marked pixels, and again after the mirrored objects. The real objects come last
  // with no stencil. If the blend colour is missing or the normal has no length, plane and objects
  // are each drawn once; without a plane only the objects remain.
  struct Case {
    const char* name;
    bool blendColor;
    bool zeroNormal;
    bool noPlane;
    std::vector<std::string> draws;  // mesh draws only
  } cases[] = {
      {"all passes", true, false, false,
       {"plane always 3 nocolour", "plane equal 3", "object equal 3", "plane equal 3", "object off"}},
      {"no blend colour", false, false, false, {"plane off", "object off"}},
      {"a normal of no length", true, true, false, {"plane off", "object off"}},
      {"no plane", true, false, true, {"object off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    draws.SetCapabilities(c.blendColor, true, true, 4);
    MirrorScene scene;
    if (c.zeroNormal) scene.draw.normal = {0.0f, 0.0f, 0.0f};
    if (c.noPlane) scene.draw.plane = nullptr;
    draws.log.clear();
    draws.DrawPlanarReflection(scene.draw);
    std::vector<std::string> meshDraws;
    // Searching from position 0 makes this a prefix test. The trailing space belongs to the
    // prefix, and the lines from the state setters start with "blend " or "texture " and drop out.
    for (const std::string& line : draws.log)
      if (line.rfind("plane ", 0) == 0 || line.rfind("object ", 0) == 0) meshDraws.push_back(line);
    EXPECT_EQ(meshDraws, c.draws);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  }
}

TEST_F(MultiPassDrawsGLTest, ReflectionInsideAReflectionDrawsPlainlyUnderTheOuterStencil) {
  MirrorScene scene;
  SmartPointer<TriMesh> innerPlane =
      Quad("inner", {-0.1f, -0.1f, 0.0f}, {0.1f, -0.1f, 0.0f}, {0.1f, 0.1f, 0.0f}, {-0.1f, 0.1f, 0.0f}, {0, 1, 0});
  SmartPointer<TriMesh> innerObject =
      Quad("innerobj", {-0.1f, 0.3f, -0.5f}, {0.1f, 0.3f, -0.5f}, {0.1f, 0.5f, -0.5f}, {-0.1f, 0.5f, -0.5f}, {1, 1, 0});
  SmartPointer<MirrorNode> mirror(new MirrorNode);
  // The inner plane and objects hang on the draw structure and not on the node as children, so
  // updating the parent does not reach them. They get their own Update calls below.
  mirror->draw.plane = innerPlane;
  mirror->draw.objects = innerObject;
  mirror->draw.reflectance = 0.5f;
  mirror->draw.stencil = 9;
  SmartPointer<Node> objects(new Node);
  // Children are drawn in the order they are added, so the object's line comes before the inner
  // mirror's lines in both halves of the expected log.
  objects->AddChild(scene.object);
  objects->AddChild(mirror);
  Update(*objects);
  Update(*innerPlane);
  Update(*innerObject);
  scene.draw.objects = objects;

  // Adds the two reflection flags to the stencil text, so the log shows which draws happen on the
  // mirrored side and whether culling is swapped there.
  draws.describe = [this](const TriMesh& mesh) {
    return std::string(mesh.GetName()) + " " + StencilText() + (draws.inReflection ? " mirrored" : "") +
           (draws.reflectionCullSwap ? " swapped" : "");
  };
  draws.DrawPlanarReflection(scene.draw);
  std::vector<std::string> meshDraws;
  for (const std::string& line : draws.log)
    if (line.rfind("blend ", 0) != 0 && line.rfind("texture ", 0) != 0) meshDraws.push_back(line);
  // Mirrored: the inner mirror draws its objects and then its plane with no stencil pass
  // of its own. Unmirrored at the end: the inner mirror runs all its passes.
  const std::vector<std::string> expected = {
      "plane always 3",          "plane equal 3",
      "object equal 3 mirrored swapped", "innerobj equal 3 mirrored swapped",
      "inner equal 3 mirrored swapped",  "plane equal 3",
      "object off",              "inner always 9",
      "inner equal 9",           "innerobj equal 9 mirrored swapped",
      "inner equal 9",           "innerobj off",
  };
  // Within the outer mirror the stencil stays at "equal 3", which keeps the inner contents inside
  // the outer plane. The value 9 appears only in the unmirrored half, where the inner draw owns
  // the stencil and sets the reflection flags for its own objects alone.
  EXPECT_EQ(meshDraws, expected);
  EXPECT_FALSE(draws.inReflection);
  EXPECT_FALSE(draws.reflectionCullSwap);
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

// ---- planar shadow ----

TEST_F(MultiPassDrawsGLTest, ShadowPlaneCarriesTheStencilValueWhereTheCastersLeaveItVisible) {
  // A blue receiver behind a red caster that covers its middle.
  SmartPointer<TriMesh> plane = Quad("plane", {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f},
                                     {-0.5f, 0.5f, 0.5f}, {0, 0, 1});
  // Under identity matrices the smaller z is nearer, so the caster at -0.5 hides the middle of the
  // plane at 0.5.
  SmartPointer<TriMesh> caster = Quad("caster", {-0.2f, -0.2f, -0.5f}, {0.2f, -0.2f, -0.5f}, {0.2f, 0.2f, -0.5f},
                                      {-0.2f, 0.2f, -0.5f}, {1, 0, 0});
  Update(*plane);
  Update(*caster);
  PlanarShadowDraw shadow{plane, caster, 5};

  // With a stencil buffer the casters go first, so their depth keeps the plane from marking the
  // pixels they hide: 5 on the visible plane, 0 under the caster. Without one the order turns
  // round and nothing is marked, yet the picture is the same.
  struct Case {
    bool stencil;
    int onPlane;  // stencil value on the plane's visible pixels
    std::vector<std::string> draws;
  } cases[] = {{true, 5, {"caster", "plane"}}, {false, 0, {"plane", "caster"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stencil);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    draws.SetCapabilities(true, c.stencil, true, 4);
    draws.log.clear();
    // Blending is switched on beforehand so that the stencil form can be seen to leave it off; the
    // line at the end of the loop clears it for both forms.
    glEnable(GL_BLEND);
    draws.DrawPlanarShadow(shadow);
    std::vector<std::string> meshDraws;
    for (const std::string& line : draws.log)
      if (line == "plane" || line == "caster") meshDraws.push_back(line);
    EXPECT_EQ(meshDraws, c.draws);

    // Pixel (16, 16) is the plane's lower left corner, well clear of the caster, which spans about
    // 26 to 38. Pixel (4, 4) lies off both quads.
    EXPECT_EQ(Stencil(16, 16), c.onPlane) << "plane";
    EXPECT_EQ(Stencil(32, 32), 0) << "caster in front of the plane";
    EXPECT_EQ(Stencil(4, 4), 0) << "outside";
    Rgba middle = pixel(32, 32), side = pixel(16, 16);
    EXPECT_TRUE(testgl::near({middle.r, middle.g, middle.b, 0}, {255, 0, 0, 0}, 2)) << middle;
    EXPECT_TRUE(testgl::near({side.r, side.g, side.b, 0}, {0, 0, 255, 0}, 2)) << side;
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    if (c.stencil) {
      EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
    glDisable(GL_BLEND);
  }
}

// ---- gloss and bump maps ----

class MultiPassTest : public MultiPassDrawsGLTest {
 protected:
  void SetUp() override {
    MultiPassDrawsGLTest::SetUp();
    if (HasFatalFailure()) return;
    object = Quad("obj", {-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}, {1, 1, 1});
    Update(*object);
    // These two states belong to the draw under test and are never attached to the mesh, which has
    // its own.
    blending = new BlendingState;
    texture = new TextureState;
    // Records the renderer fields that steer a pass. "lock=B-" means the blending state is locked
    // and the texture state is not, and kept lists the units as Kept does.
    draws.describe = [this](const TriMesh& mesh) {
      char line[96];
      std::snprintf(line, sizeof line, "%s mode=%d lock=%c%c bump=%c kept=%s", mesh.GetName(),
                    static_cast<int>(draws.lightingMode), draws.blendingLock ? 'B' : '-',
                    draws.textureLock ? 'T' : '-', draws.currentBumpMap ? 'y' : 'n', Kept(draws).c_str());
      return std::string(line);
    };
  }

  SmartPointer<TriMesh> object;
  SmartPointer<BlendingState> blending;
  SmartPointer<TextureState> texture;
};

TEST_F(MultiPassTest, GlossMapDrawsSpecularThenTheRestBlendedWithItsUnitKept) {
  blending->SetName("gloss");
  texture->SetName("gloss");
  GlossMapDraw gloss{object, blending, texture, 1};
  draws.DrawGlossMap(gloss);
  // The first pass runs in mode 2 under the mesh's own states. For the second, the gloss blending
  // is switched on and locked, so objblend does not appear again and cannot replace it. Unit 1 is
  // kept meanwhile, so that setting objtex leaves the gloss texture in place.
  const std::vector<std::string> expected = {
      "blend objblend off", "texture objtex", "obj mode=2 lock=-- bump=n kept=0000",
      "blend gloss on",     "texture gloss",  "texture objtex",
      "obj mode=3 lock=B- bump=n kept=0100", "blend gloss off",
  };
  EXPECT_EQ(draws.log, expected);
  EXPECT_EQ(draws.lightingMode, 0);
  EXPECT_FALSE(draws.blendingLock);
  EXPECT_EQ(Kept(draws), "0000");
  EXPECT_FALSE(blending->enabled);
}

TEST_F(MultiPassTest, GlossMapPutsBackWhatAnEnclosingDrawHadSetAndOnlyTheUnitItTook) {
  struct Case {
    const char* name;
    int unit;
    std::string keptBefore, keptDuring;
  } cases[] = {
      {"unit kept by the enclosing draw", 2, "0010", "0010"},
      {"any free unit", -1, "0000", "0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Inside another multi-pass draw: lighting off, blending locked.
    draws.lightingMode = 1;
    // The draw must return to these values and not to the defaults: mode 1 and a held lock are
    // what the enclosing draw still needs.
    draws.blendingLock = true;
    for (int u = 0; u < 4; ++u) {
      // Releasing before acquiring gives exactly the wanted pattern, whatever the previous case
      // left behind.
      draws.ReleaseTextureUnit(u);
      if (c.keptBefore[static_cast<size_t>(u)] == '1') draws.AcquireTextureUnit(u);
    }
    draws.log.clear();
    GlossMapDraw gloss{object, blending, texture, c.unit};
    draws.DrawGlossMap(gloss);
    ASSERT_FALSE(draws.log.empty());
    // The last line is "blend gloss off", so the second pass's mesh draw is the one before it.
    // With unit -1 the draw takes unit 0, hence "0001" is not a match for unit 0 but for the unit
    // at that place in the string.
    EXPECT_EQ(draws.log[draws.log.size() - 2], "obj mode=3 lock=B- bump=n kept=" + c.keptDuring);
    EXPECT_EQ(draws.lightingMode, 1);
    EXPECT_TRUE(draws.blendingLock);
    // A unit that was kept on entry is still kept on return; the draw releases only what it
    // acquired itself.
    EXPECT_EQ(Kept(draws), c.keptBefore);
  }
}

TEST_F(MultiPassTest, BumpMapRunsTheDot3PassThenTheTexturedPassOrDrawsPlainly) {
  blending->SetName("bump");
  texture->SetName("dot3");
  BumpMapDraw bump{object, blending, texture, nullptr, nullptr};
  // Stands for an enclosing bump map draw. Only its address matters here: it marks the renderer as
  // busy and must still be there afterwards.
  BumpMapDraw outer{};
  // In the first pass the texture lock is held, so objtex is not set and the bump map's textures
  // stay. The second pass drops the bump map, locks the bump blending and sets objtex over it. The
  // other two cases draw the mesh once in mode 0 with its own states.
  struct Case {
    const char* name;
    bool dot3;
    bool nested;
    std::vector<std::string> log;
  } cases[] = {
      {"dot3 and texture units",
       true,
       false,
       {"blend objblend off", "obj mode=1 lock=-T bump=y kept=0000", "blend bump on", "texture objtex",
        "obj mode=1 lock=B- bump=n kept=0000", "blend bump off"}},
      {"no dot3", false, false, {"blend objblend off", "texture objtex", "obj mode=0 lock=-- bump=n kept=0000"}},
      {"inside another bump map",
       true,
       true,
       {"blend objblend off", "texture objtex", "obj mode=0 lock=-- bump=y kept=0000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    draws.SetCapabilities(true, true, c.dot3, 4);
    draws.currentBumpMap = c.nested ? &outer : nullptr;
    draws.log.clear();
    draws.DrawBumpMap(bump);
    EXPECT_EQ(draws.log, c.log);
    EXPECT_EQ(draws.lightingMode, 0);
    EXPECT_FALSE(draws.blendingLock);
    EXPECT_FALSE(draws.textureLock);
    EXPECT_EQ(draws.currentBumpMap, c.nested ? &outer : nullptr);
    EXPECT_FALSE(blending->enabled);
  }
}

// ---- projected texture ----

TEST_F(MultiPassTest, ProjectedTextureGeneratesWorldCoordinatesThroughTheProjectorFrustum) {
  SmartPointer<Camera> projector(new Camera);
  // The window is off centre so that the shift terms are not zero: (r + l) / (r - l) = 0.2 and (t
  // + b) / (t - b) = 0.25. A symmetric frustum would hide a mistake in them. SetFrustum takes top
  // before bottom.
  const float l = -0.4f, r = 0.6f, b = -0.3f, t = 0.5f, n = 1.0f, f = 9.0f;
  projector->SetFrustum(n, f, l, r, t, b);
  SmartPointer<Texture> projected(new Texture);
  SmartPointer<Texture> old(new Texture);
  ProjectedTextureDraw projection{object, projector, projected, texture};

  // bias (0.5 translate, 0.5 scale) times the frustum, column order.
  float frustum[16] = {2 * n / (r - l), 0, 0, 0, 0, 2 * n / (t - b), 0, 0, (r + l) / (r - l), (t + b) / (t - b),
                       -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
  float expectedMatrix[16];
  // Adding half of w to half of x and y turns the clip range -w..w into 0..w, so the division by q
  // ends in 0..1. On the near plane, x = 0.6 gives clip x 1.2 - 0.2 = 1 with w = 1, so s = 1; x =
  // -0.4 gives -1, so s = 0.
  for (int c = 0; c < 4; ++c) {
    expectedMatrix[4 * c + 0] = 0.5f * frustum[4 * c + 0] + 0.5f * frustum[4 * c + 3];
    expectedMatrix[4 * c + 1] = 0.5f * frustum[4 * c + 1] + 0.5f * frustum[4 * c + 3];
    expectedMatrix[4 * c + 2] = frustum[4 * c + 2];
    expectedMatrix[4 * c + 3] = frustum[4 * c + 3];
  }

  // The draw takes the highest free unit: 3 when none is kept, 2 when unit 3 is. With all four
  // kept there is none to take.
  struct Case {
    const char* name;
    std::string keptBefore;
    int unit;  // -1: no free unit
    bool slotHeldTexture;
  } cases[] = {
      {"all free", "0000", 3, false},
      {"highest kept", "0001", 2, true},
      {"all kept", "1111", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int u = 0; u < 4; ++u) {
      draws.ReleaseTextureUnit(u);
      if (c.keptBefore[static_cast<size_t>(u)] == '1') draws.AcquireTextureUnit(u);
    }
    texture->RemoveAllTextures();
    // Fills the slot the draw is about to borrow, so the check after the draw can tell whether the
    // earlier texture came back.
    if (c.slotHeldTexture) texture->SetTexture(c.unit, old);
    // The view the scene is seen through: eye planes go in under it.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.1f, 0.2f, 0.3f);

    // The checks below sit in a callback and would pass unnoticed if it never ran, so this flag
    // proves that it did.
    bool seen = false;
    draws.onTextureState = [&](TextureState* state) {
      // The mesh's own texture state comes through the same hook; only the projection's state is
      // examined.
      if (state != texture.Get()) return;
      seen = true;
      GLint active = 0;
      glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
      EXPECT_EQ(active, static_cast<GLint>(GL_TEXTURE0 + c.unit));
      EXPECT_EQ(state->GetTexture(c.unit), projected.Get());
      const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
      const GLenum gen[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
      const float view[3] = {0.1f, 0.2f, 0.3f};
      for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(glIsEnabled(gen[i])) << i;
        GLint mode = 0;
        glGetTexGeniv(coords[i], GL_TEXTURE_GEN_MODE, &mode);
        EXPECT_EQ(mode, GL_EYE_LINEAR) << i;
        // Identity rows given under the view: eye-space planes that give back world
        // coordinates.
        GLfloat plane[4];
        glGetTexGenfv(coords[i], GL_EYE_PLANE, plane);
        for (int k = 0; k < 4; ++k) {
          float want = (k == i ? 1.0f : 0.0f);
          // GL multiplies an eye plane by the inverse of the current model-view matrix when it is
          // set. Under a translation by 0.1 the S plane becomes (1, 0, 0, -0.1), which takes eye x
          // = world x + 0.1 back to world x.
          if (k == 3 && i < 3) want = -view[i];
          EXPECT_NEAR(plane[k], want, 1e-6) << i << "," << k;
        }
      }
      GLfloat matrix[16];
      glGetFloatv(GL_TEXTURE_MATRIX, matrix);
      for (int k = 0; k < 16; ++k) EXPECT_NEAR(matrix[k], expectedMatrix[k], 1e-5) << k;
    };
    draws.log.clear();
    draws.DrawProjectedTexture(projection);
    // The callback refers to locals of this loop pass and must not outlive it.
    draws.onTextureState = nullptr;

    // With no unit to borrow the draw does nothing at all: no state is set and the mesh is not
    // drawn.
    if (c.unit < 0) {
      EXPECT_TRUE(draws.log.empty());
      EXPECT_FALSE(seen);
    } else {
      EXPECT_TRUE(seen);
      std::string keptDuring = c.keptBefore;
      keptDuring[static_cast<size_t>(c.unit)] = '1';
      EXPECT_EQ(draws.log.back(), "obj mode=0 lock=-- bump=n kept=" + keptDuring);
      EXPECT_EQ(texture->GetTexture(c.unit), c.slotHeldTexture ? old.Get() : nullptr);
      // Coordinate generation and the texture matrix stack belong to the active unit, so the
      // borrowed one is selected before they are read. A depth of 1 means that no pushed matrix
      // was left behind.
      glActiveTexture(GL_TEXTURE0 + c.unit);
      GLint stack = 0;
      glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &stack);
      EXPECT_EQ(stack, 1);
      for (GLenum g : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
        EXPECT_FALSE(glIsEnabled(g));
      glActiveTexture(GL_TEXTURE0);
    }
    GLint active = 0, mode = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(active, static_cast<GLint>(GL_TEXTURE0));
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(Kept(draws), c.keptBefore);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
