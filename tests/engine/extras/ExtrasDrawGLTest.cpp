// The extras' nodes drawn by the OpenGL renderer, checked on pixels read back: BSP order
// with the depth buffer off, rooms seen through portals, the mirror image in a planar
// reflection, the projected shadow of a planar shadow, a bump map's dot3 lighting, a gloss
// map's masked highlight, and each node's plain draw when a capability is missing.
//
// Every scene is seen by a camera at (0, 0, 5) looking down -z (or from the other side),
// with a frustum of near distance 1 and half-width 0.5: a point (x, y, z) lands on pixel
// 32 + 64 x / (5 - z), 32 + 64 y / (5 - z) of the 64 x 64 target.
#include <GL/glew.h>

#include "tests/support/engine/RendererGLFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/extras/BspNode.hpp"
#include "engine/extras/BumpMap.hpp"
#include "engine/extras/ConvexRegion.hpp"
#include "engine/extras/ConvexRegionManager.hpp"
#include "engine/extras/GlossMap.hpp"
#include "engine/extras/PlanarReflection.hpp"
#include "engine/extras/PlanarShadow.hpp"
#include "engine/render/OpenGLCamera.hpp"
#include "engine/scene/AmbientLight.hpp"
#include "engine/scene/CullState.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/time_base.hpp"
#include "tests/support/engine/ImporterBindApi.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"
#include "tests/support/stand_in_image.hpp"

namespace {

using testgl::Rgba;

// The player's renderer with its capabilities open to the test.
class TestRenderer : public OstiOGLRenderer {
 public:
  TestRenderer() : OstiOGLRenderer(64, 64) {}
  void Clear(bool blendColor, bool stencil, bool dot3 = true) {
    m_hasBlendColor = blendColor;
    m_hasStencil = stencil;
    m_canDot3BumpMap = dot3;
  }
  bool Full() const { return m_hasBlendColor && m_hasStencil && m_canDot3BumpMap; }
};

int Px(float x, float z) { return static_cast<int>(std::floor(32.0f + 64.0f * x / (5.0f - z))); }

class ExtrasDrawGLTest : public testgl::RendererGLTest {
 protected:
  void SetUp() override {
    RendererGLTest::SetUp();
    if (HasFatalFailure()) return;
    draws.DetectCapabilities();
    ASSERT_TRUE(draws.Full()) << "llvmpipe offers stencil, blend colour and dot3";
    camera = new OpenGLCamera(static_cast<float>(kWidth), static_cast<float>(kHeight));
    camera->SetFrustum(1.0f, 20.0f, -0.5f, 0.5f, 0.5f, -0.5f);
    Front();
  }
  void TearDown() override {
    camera = nullptr;
    RendererGLTest::TearDown();
  }

  void Front() {
    camera->SetFrame({0, 0, 5}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    view = [] { glTranslatef(0, 0, -5); };
  }
  void Back() {
    camera->SetFrame({0, 0, -5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    view = [] {
      glRotatef(180.0f, 0, 1, 0);
      glTranslatef(0, 0, 5);
    };
  }

  // A quad over [x0, x1] x [y0, y1] in the plane z, facing +z, of one colour, drawn by the
  // model effect's draw.
  static SmartPointer<TriMesh> Quad(const char* name, float x0, float x1, float y0, float y1, float z, ColorRGB c) {
    auto* vertices = new SmartVector3fDataContainer;
    vertices->GetElements() = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    auto* normals = new SmartVector3fDataContainer;
    normals->GetElements().assign(4, Vector3::UNIT_Z);
    auto* colours = new SmartColorRGBDataContainer;
    colours->GetElements().assign(4, c);
    auto* indices = new SmartIntDataContainer;
    indices->GetElements() = {0, 1, 2, 0, 2, 3};
    SmartPointer<TriMesh> mesh(new TriMesh(4, vertices, normals, colours, nullptr, 2, indices));
    mesh->SetName(name);
    AttachDrawEffect(*mesh);
    return mesh;
  }

  // A root with the depth test on or off and no culling.
  static SmartPointer<Node> Root(bool depth) {
    SmartPointer<Node> root(new Node);
    auto* z = new ZBufferState;
    z->enabled = depth;
    z->writable = depth;
    z->compareFunction = AlphaState::CF_LEQUAL;
    root->PutRenderState(z);
    auto* cull = new CullState;
    cull->enabled = false;
    root->PutRenderState(cull);
    return root;
  }

  void Frame(Node& root, ColorRGB background = {0, 0, 1}) {
    glClearColor(background.r, background.g, background.b, 1);
    glClearStencil(0);
    glStencilMask(~0u);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_DITHER);
    camera->UpdateFrustum();
    camera->UpdateViewport();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    view();
    root.UpdateRenderStates(nullptr);
    root.ComputeWorldTransform(0.0f);
    root.ComputeWorldBound();
    draws.SetCamera(camera);
    draws.EnableVertexArray();
    draws.SetStateOverride(false);
    draws.ApplyDefaultStates();
    if (draws.BeginDraw()) {
      draws.DrawScene(root);
      draws.EndDraw();
    }
    draws.DisableShaders();
    draws.SetCamera(nullptr);
  }

  static Rgba Byte(ColorRGB c) {
    auto b = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {b(c.r), b(c.g), b(c.b), 255};
  }
  void ExpectPixel(int x, int y, ColorRGB expected, const char* what) {
    const Rgba p = pixel(x, y);
    EXPECT_TRUE(testgl::near({p.r, p.g, p.b, 255}, Byte(expected), 3)) << what << " at " << x << "," << y << ": " << p;
  }

  TestRenderer draws;
  SmartPointer<OpenGLCamera> camera;
  std::function<void()> view;
};

const ColorRGB kRed{1, 0, 0}, kGreen{0, 1, 0}, kGrey{0.5f, 0.5f, 0.5f}, kBlue{0, 0, 1};

TEST_F(ExtrasDrawGLTest, BspDrawsBackToFrontWithoutTheDepthBuffer) {
  // Splitting plane z = 0: a red quad in front of it, a green one behind, overlapping.
  {
    SmartPointer<Node> root = Root(false);
    SmartPointer<BspNode> bsp(new BspNode);
    bsp->modelPlane = Plane(Vector3::UNIT_Z, 0.0f);
    bsp->SetPositiveChild(Quad("red", -1, 1, -1, 1, 0.5f, kRed));
    bsp->SetNegativeChild(Quad("green", -1, 1, -1, 1, -0.5f, kGreen));
    root->AddChild(bsp);
    Frame(*root);
    ExpectPixel(32, 32, kRed, "seen from the front, the front quad");
    Back();
    Frame(*root);
    ExpectPixel(32, 32, kGreen, "seen from the back, the back quad");
  }
  // Splitting plane x = 0, looked along: both sides are in view and both are drawn.
  Front();
  {
    SmartPointer<Node> root = Root(false);
    SmartPointer<BspNode> bsp(new BspNode);
    bsp->modelPlane = Plane(Vector3::UNIT_X, 0.0f);
    bsp->SetPositiveChild(Quad("red", 0.2f, 1.2f, -0.5f, 0.5f, 0, kRed));
    bsp->SetNegativeChild(Quad("green", -1.2f, -0.2f, -0.5f, 0.5f, 0, kGreen));
    root->AddChild(bsp);
    Frame(*root);
    ExpectPixel(Px(0.7f, 0), 32, kRed, "positive side");
    ExpectPixel(Px(-0.7f, 0), 32, kGreen, "negative side");
  }
}

// Rooms along the view: A (z > 3) holds the eye, B (1 < z < 3) shows a small green wall
// at z = 1.5, C (z < 1) a large red wall at z = -1. A looks into B through a square
// opening at z = 3, x, y in [-0.5, 0.5], whose wedge is x in [-1, 1] at z = 1; B looks
// into C through a small opening at z = 1 centred on x = `doorX`.
TEST_F(ExtrasDrawGLTest, PortalsShowTheRoomsBehindThemOnlyThroughTheNarrowedView) {
  auto square = [](float cx, float half, float z) {
    return std::vector<Vector3>{{cx - half, -half, z}, {cx + half, -half, z}, {cx + half, half, z}, {cx - half, half, z}};
  };
  const float wedge = 0.5f * (5.0f - 1.0f) / (5.0f - 3.0f);
  for (float doorX : {1.5f * wedge, 0.0f}) {
    SCOPED_TRACE(doorX);
    SmartPointer<Node> root = Root(true);
    SmartPointer<ConvexRegion> c(new ConvexRegion({}, Quad("C", -3, 3, -3, 3, -1, kRed)));
    SmartPointer<ConvexRegion> b(new ConvexRegion({new Portal(square(doorX, 0.25f, 1), c, true)},
                                                  Quad("B", -0.3f, 0.3f, -0.3f, 0.3f, 1.5f, kGreen)));
    SmartPointer<ConvexRegion> a(new ConvexRegion({new Portal(square(0, 0.5f, 3), b, true)}, nullptr));
    SmartPointer<ConvexRegionManager> manager(new ConvexRegionManager);
    manager->modelPlane = Plane(Vector3::UNIT_Z, 3.0f);
    SmartPointer<BspNode> inner(new BspNode);
    inner->modelPlane = Plane(Vector3::UNIT_Z, 1.0f);
    inner->SetPositiveChild(b);
    inner->SetNegativeChild(c);
    manager->SetPositiveChild(a);
    manager->SetNegativeChild(inner);
    root->AddChild(manager);
    Frame(*root, {0, 0, 0});

    ExpectPixel(32, 32, kGreen, "room B through the first opening");
    const bool throughB = doorX == 0.0f;
    ExpectPixel(Px(1.7f, -1), 32, throughB ? kRed : ColorRGB{0, 0, 0}, "room C");
  }
}

// A grey floor in z = 0 over x in [-2, edge], y in [-2, 2].
SmartPointer<TriMesh> Floor(float edge) {
  auto* vertices = new SmartVector3fDataContainer;
  vertices->GetElements() = {{-2, -2, 0}, {edge, -2, 0}, {edge, 2, 0}, {-2, 2, 0}};
  auto* colours = new SmartColorRGBDataContainer;
  colours->GetElements().assign(4, kGrey);
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  SmartPointer<TriMesh> mesh(new TriMesh(4, vertices, nullptr, colours, nullptr, 2, indices));
  mesh->SetName("floor");
  mesh->AppendEffectState(new testgl::MeshDrawEffect);
  return mesh;
}

TEST_F(ExtrasDrawGLTest, AReflectionShowsTheMirrorImageOnlyInsideTheFloorBlendedByReflectance) {
  // A red quad at z = 3 over x in [0.5, 1]: its mirror image lies at z = -3.
  const float x0 = 0.5f, x1 = 1.0f, zObject = 3.0f, reflectance = 0.5f;
  // The floor's edge falls between the mirror image's two screen ends.
  const int mirror0 = Px(x0, -zObject), mirror1 = Px(x1, -zObject);
  const float edge = (static_cast<float>(mirror0 + mirror1) / 2.0f - 32.0f) * 5.0f / 64.0f;
  for (bool blendColor : {true, false}) {
    SCOPED_TRACE(blendColor);
    draws.Clear(blendColor, true);
    SmartPointer<Node> root = Root(true);
    SmartPointer<TriMesh> floor = Floor(edge);
    SmartPointer<TriMesh> object = Quad("object", x0, x1, -0.25f, 0.25f, zObject, kRed);
    SmartPointer<PlanarReflection> mirror(new PlanarReflection(object, floor, reflectance));
    mirror->AddChild(object);
    mirror->AddChild(floor);
    root->AddChild(mirror);
    Frame(*root);

    const ColorRGB image = blendColor ? ColorRGB{(1 - reflectance) * kGrey.r + reflectance * kRed.r,
                                                 (1 - reflectance) * kGrey.g, (1 - reflectance) * kGrey.b}
                                      : kGrey;
    ExpectPixel(mirror0 + 1, 32, image, "mirror image inside the floor");
    ExpectPixel(mirror1 - 1, 32, kBlue, "no mirror image beyond the floor's edge");
    ExpectPixel(Px(-1, 0), 32, kGrey, "the floor");
    ExpectPixel(Px(0.75f, zObject), 32, kRed, "the object itself");
    EXPECT_TRUE(object->forceCull && floor->forceCull);
  }
  draws.Clear(true, true);
}

TEST_F(ExtrasDrawGLTest, AShadowDarkensTheFloorWhereTheCasterProjectsAndNowhereElse) {
  // A red caster at z = 1 over x, y in [-0.25, 0.25]; a light along (0.6, 0, -0.8) throws
  // its footprint onto z = 0 moved by 1 * 0.6 / 0.8 = 0.75 in x: x in [0.5, 1].
  const Vector3 direction{0.6f, 0, -0.8f};
  const float shift = 1.0f * direction.x / -direction.z;
  const float f0 = -0.25f + shift, f1 = 0.25f + shift;
  const float edge = 0.5f * (f0 + f1);  // the floor ends in the middle of the footprint
  const struct {
    const char* name;
    bool ambient, stencil, blendColor, shadow;
  } cases[] = {
      {"directional", false, true, true, true},
      {"ambient", true, true, true, false},
      {"no stencil", false, false, true, false},
      {"no blend colour", false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    draws.Clear(c.blendColor, c.stencil);
    SmartPointer<Node> root = Root(true);
    SmartPointer<TriMesh> floor = Floor(edge);
    SmartPointer<TriMesh> caster = Quad("caster", -0.25f, 0.25f, -0.25f, 0.25f, 1.0f, kRed);
    SmartPointer<Light> light;
    if (c.ambient) {
      light = new AmbientLight;
    } else {
      auto* sun = new DirectionalLight;
      sun->direction = direction;
      light = sun;
    }
    SmartPointer<PlanarShadow> shadow(new PlanarShadow(caster, floor, light));
    shadow->AddChild(caster);
    shadow->AddChild(floor);
    root->AddChild(shadow);
    Frame(*root);

    const ColorRGB darkened = c.shadow ? ColorRGB{kGrey.r * 0.5f, kGrey.g * 0.5f, kGrey.b * 0.5f} : kGrey;
    ExpectPixel(Px(f0 + 0.1f, 0), 32, darkened, "inside the footprint, on the floor");
    ExpectPixel(Px(f1 - 0.05f, 0), 32, kBlue, "inside the footprint, beyond the floor");
    ExpectPixel(Px(-1, 0), 32, kGrey, "the floor away from the footprint");
    ExpectPixel(Px(f0 + 0.1f, 0), Px(0.6f, 0), kGrey, "the floor above the footprint");
    ExpectPixel(32, 32, kRed, "the caster");
    EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
  }
  draws.Clear(true, true);
}

// ---- bump and gloss maps: a 2 x 2 texture bound through a stand-in image ----

GLuint g_normalMap = 0;
void BindNormalMap(uint32_t) { glBindTexture(GL_TEXTURE_2D, g_normalMap); }

// A 2 x 2 normal map: the left column encodes (0, 0, 1), the right one (1, 0, 0).
constexpr uint8_t kUp[3] = {128, 128, 255}, kSide[3] = {255, 128, 128};

class TexturedDrawGLTest : public ExtrasDrawGLTest {
 protected:
  void SetUp() override {
    ExtrasDrawGLTest::SetUp();
    if (HasFatalFailure()) return;
    m_previousBind = ImageBindApi::Install(&m_bindApi);
    context.fileList = &m_host;
    context.timeBase = &m_timeBase;
    context.sceneParams = &m_params;
    glGenTextures(1, &g_normalMap);
    glBindTexture(GL_TEXTURE_2D, g_normalMap);
    const uint8_t texels[12] = {kUp[0], kUp[1], kUp[2], kSide[0], kSide[1], kSide[2],
                                kUp[0], kUp[1], kUp[2], kSide[0], kSide[1], kSide[2]};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
    m_standIn.on_bind = BindNormalMap;
    m_handle.set_importable(&m_standIn);
    m_host.files["normals"] = &m_handle;
  }
  void TearDown() override {
    ImageBindApi::Install(m_previousBind);
    if (g_normalMap) glDeleteTextures(1, &g_normalMap);
    g_normalMap = 0;
    ExtrasDrawGLTest::TearDown();
  }

  SmartPointer<Texture> NormalMap() {
    SmartPointer<Image> image(new Image);
    image->SetName("normals");
    EXPECT_TRUE(image->PublishFileParam(&context, m_params.find_or_add_named_group("?")));
    SmartPointer<Texture> texture(new Texture);
    texture->SetImage(image.Get());
    texture->filter = Texture::FM_NEAREST;
    texture->mipmap = Texture::MM_NONE;
    return texture;
  }

  // A white quad over [-1, 1]^2 in z = 0 with normals, coordinate set 0 for the tangent
  // frames and set B for the normal map.
  static SmartPointer<TriMesh> BumpQuad() {
    auto* vertices = new SmartVector3fDataContainer;
    vertices->GetElements() = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    auto* normals = new SmartVector3fDataContainer;
    normals->GetElements().assign(4, Vector3::UNIT_Z);
    auto* colours = new SmartColorRGBDataContainer;
    colours->GetElements().assign(4, ColorRGB{1, 1, 1});
    auto* uv = new SmartVector2fDataContainer;
    uv->GetElements() = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    auto* indices = new SmartIntDataContainer;
    indices->GetElements() = {0, 1, 2, 0, 2, 3};
    SmartPointer<TriMesh> mesh(new TriMesh(4, vertices, normals, colours, uv, 2, indices, nullptr, nullptr, nullptr, uv));
    mesh->SetName("bumped");
    mesh->AppendEffectState(new testgl::MeshDrawEffect);
    return mesh;
  }

 private:
  engine_test::ImporterBindApi m_bindApi;
  ImageBindApi* m_previousBind = nullptr;
  engine_test::TableImportHost m_host;
  engine_test::RecordingSceneParams m_params;
  TimeBaseC m_timeBase{120, 4, 2};
  standin::ImageC m_standIn{2, 2};
  FileHandleC m_handle;
};

// The dot3 combiner: 4 sum (a - 1/2)(b - 1/2) over the channels, clamped to [0, 1].
float Dot3(const uint8_t texel[3], const ColorRGB& vector) {
  const float v[3] = {vector.r, vector.g, vector.b};
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) sum += (texel[i] / 255.0f - 0.5f) * (v[i] - 0.5f);
  return std::clamp(4.0f * sum, 0.0f, 1.0f);
}

TEST_F(TexturedDrawGLTest, TheNormalMapLitAlongTheQuadsNormalGivesLightAndDarkHalves) {
  SmartPointer<DirectionalLight> light(new DirectionalLight);
  light->direction = {0, 0, -1};
  for (bool dot3 : {true, false}) {
    SCOPED_TRACE(dot3);
    draws.Clear(true, true, dot3);
    SmartPointer<Node> root = Root(true);
    SmartPointer<TriMesh> quad = BumpQuad();
    SmartPointer<BumpMap> bump(new BumpMap(quad, NormalMap(), light, false));
    bump->AddChild(quad);
    root->AddChild(bump);
    Frame(*root);

    // The light along the normal: every vertex's light vector encodes (0, 0, 1).
    std::vector<ColorRGB> vectors;
    ASSERT_TRUE(bump->ComputeLightVectors(*quad, vectors));
    const ColorRGB up = vectors[0];
    const float left = dot3 ? Dot3(kUp, up) : 1.0f, right = dot3 ? Dot3(kSide, up) : 1.0f;
    ExpectPixel(Px(-0.5f, 0), 32, {left, left, left}, "the texels encoding the normal");
    ExpectPixel(Px(0.5f, 0), 32, {right, right, right}, "the texels encoding a sideways direction");
    for (const ColorRGB& c : quad->GetColors()->GetElements()) EXPECT_EQ(c, (ColorRGB{1, 1, 1}));
  }
  draws.Clear(true, true, true);
}

TEST_F(TexturedDrawGLTest, AGlossMapLetsTheSpecularLightThroughOnlyWhereItsAlphaIsOne) {
  // The same 2 x 2 texture, now black with alpha 1 in the left column and 0 in the right.
  const uint8_t texels[16] = {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0};
  glBindTexture(GL_TEXTURE_2D, g_normalMap);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glBindTexture(GL_TEXTURE_2D, 0);

  // Only specular light: a white light along the view onto a quad facing it gives the
  // full specular colour at every pixel, whatever the shininess.
  SmartPointer<Node> root = Root(true);
  auto* material = new MaterialState;
  material->ambient = {0, 0, 0};
  material->diffuse = {0, 0, 0};
  material->specular = {1, 1, 1};
  root->PutRenderState(material);
  auto* sun = new DirectionalLight;
  sun->ambient = {0, 0, 0};
  sun->diffuse = {0, 0, 0};
  sun->specular = {1, 1, 1};
  sun->direction = {0, 0, -1};
  auto* lights = new LightState;
  lights->AttachLight(sun);
  root->PutRenderState(lights);

  auto* vertices = new SmartVector3fDataContainer;
  vertices->GetElements() = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  auto* normals = new SmartVector3fDataContainer;
  normals->GetElements().assign(4, Vector3::UNIT_Z);
  auto* uv = new SmartVector2fDataContainer;
  uv->GetElements() = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  SmartPointer<TriMesh> quad(new TriMesh(4, vertices, normals, nullptr, uv, 2, indices));
  quad->AppendEffectState(new testgl::MeshDrawEffect);
  SmartPointer<GlossMap> gloss(new GlossMap(quad, NormalMap(), 0));
  gloss->AddChild(quad);
  root->AddChild(gloss);
  Frame(*root, {0, 0, 0});

  // The gloss pass replaces the colour by the texel and adds the specular pass weighted by
  // the texel's alpha.
  ExpectPixel(Px(-0.5f, 0), 32, {1, 1, 1}, "alpha 1: the highlight");
  ExpectPixel(Px(0.5f, 0), 32, {0, 0, 0}, "alpha 0: no highlight");
}

}  // namespace
