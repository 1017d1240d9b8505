// The multi-pass nodes without a context: what they build, what they hand the renderer,
// the cull flags around their draws, their bounds and name searches, and the bump map's
// light vectors.
#include <gtest/gtest.h>

#include <cmath>

#include "PartitionSamples.hpp"
#include "engine/scene/AmbientLight.hpp"
#include "engine/scene/PointLight.hpp"

namespace {

using namespace partition_test;

// The counters last for the whole process and other tests draw from them too, so only the
// differences between consecutive nodes are checked, not absolute values.
TEST(PlanarNodes, TakeStencilValuesFromACounterPerClassAndThePlaneFromTriangleZero) {
  SmartPointer<TriMesh> plane = Triangle("plane");
  SmartPointer<PlanarReflection> r1(new PlanarReflection(nullptr, plane, 0.5f));
  SmartPointer<PlanarReflection> r2(new PlanarReflection(nullptr, plane, 0.5f));
  SmartPointer<PlanarShadow> s1(new PlanarShadow(nullptr, plane, nullptr));
  SmartPointer<PlanarShadow> s2(new PlanarShadow(nullptr, plane, nullptr));
  EXPECT_GE(r1->GetStencilValue(), 1);
  EXPECT_EQ(r2->GetStencilValue(), r1->GetStencilValue() + 1);
  EXPECT_EQ(s2->GetStencilValue(), s1->GetStencilValue() + 1);
  EXPECT_EQ(SmartPointer<PlanarReflection>(new PlanarReflection)->GetStencilValue(), 0);
  SmartPointer<PlanarReflection> r3(new PlanarReflection(nullptr, plane, 0.5f));
  EXPECT_EQ(r3->GetStencilValue(), r2->GetStencilValue() + 1) << "the default constructor takes none";

  // The normal is the cross product of the edges from the first vertex to the second and third,
  // and the point is the first vertex. For "raised" the edges are (0, 1, 0) and (0, 0, 1), giving
  // (1, 0, 0). The degenerate triangle has parallel edges, whose product is zero, and it stays a
  // zero vector.
  const struct {
    SmartPointer<TriMesh> mesh;
    Vector3 normal, point;
  } cases[] = {
      {Triangle("ccw", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {0, 0, 1}, {0, 0, 0}},
      {Triangle("cw", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}), {0, 0, -1}, {0, 0, 0}},
      {Triangle("raised", {1, 2, 3}, {1, 3, 3}, {1, 2, 4}), {1, 0, 0}, {1, 2, 3}},
      {Triangle("degenerate", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}), {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SmartPointer<PlanarShadow> s(new PlanarShadow(nullptr, c.mesh, nullptr));
    EXPECT_EQ(s->GetNormal(), c.normal) << c.mesh->GetName();
    EXPECT_EQ(s->GetPointOnPlane(), c.point) << c.mesh->GetName();
  }
}

// The parts' cull flags seen while the renderer runs the node's multi-pass call.
struct FlagProbe : NameLog {
  std::vector<Spatial*> parts;
  // One entry per part for each multi-pass call, in the order of `parts`; it is not cleared
  // between calls.
  std::vector<bool> seen;
  void DrawPlanarReflection(const PlanarReflectionDraw& d) override {
    // The base version runs first so that the call is still logged and its arguments kept.
    NameLog::DrawPlanarReflection(d);
    Look();
  }
  void DrawPlanarShadow(const PlanarShadowDraw& d) override {
    NameLog::DrawPlanarShadow(d);
    Look();
  }
  void Look() {
    for (Spatial* p : parts) seen.push_back(p->forceCull);
  }
};

TEST(PlanarNodes, DrawThroughTheRendererWithThePartsShownOnlyMeanwhile) {
  SmartPointer<PlanarReflection> reflection = RichReflection();
  reflection->UpdateRenderStates(nullptr);
  FlagProbe renderer;
  // These parts were culled by the node when it was built, so an ordinary traversal passes over
  // them. The node clears the flags just for its own renderer call, and the checks below look at
  // them before, during and after it.
  renderer.parts = {reflection->GetObject(), reflection->GetPlane()};
  EXPECT_TRUE(reflection->GetObject()->forceCull && reflection->GetPlane()->forceCull);
  reflection->DrawIfVisible(renderer);
  EXPECT_EQ(renderer.log, std::vector<std::string>{"reflection"}) << "the node's children are not drawn";
  EXPECT_EQ(renderer.seen, (std::vector<bool>{false, false}));
  EXPECT_TRUE(reflection->GetObject()->forceCull && reflection->GetPlane()->forceCull);
  EXPECT_EQ(renderer.reflection.plane, reflection->GetPlane());
  EXPECT_EQ(renderer.reflection.objects, reflection->GetObject());
  EXPECT_FLOAT_EQ(renderer.reflection.reflectance, 0.4f);
  EXPECT_EQ(renderer.reflection.stencil, reflection->GetStencilValue());
  EXPECT_EQ(renderer.reflection.normal, Vector3::UNIT_Z);

  // Without an object, the plane alone, plainly.
  SmartPointer<TriMesh> plane = Triangle("plane");
  SmartPointer<PlanarReflection> planeOnly(new PlanarReflection(nullptr, plane, 0.5f));
  NameLog plain;
  // The plane's own flag is set, yet it reaches the renderer: the node lifts the flag for the
  // plain draw too and sets it again afterwards.
  planeOnly->Draw(plain);
  EXPECT_EQ(plain.log, std::vector<std::string>{"mesh plane"});
  EXPECT_TRUE(plane->forceCull);

  // A shadow hands over its light and plane; under an ambient light it draws caster and
  // plane plainly.
  SmartPointer<PlanarShadow> shadow = RichShadow();
  shadow->UpdateRenderStates(nullptr);
  NameLog lit;
  shadow->Draw(lit);
  EXPECT_EQ(lit.log, std::vector<std::string>{"shadow"});
  EXPECT_EQ(lit.shadow.light, shadow->GetLight());
  EXPECT_EQ(lit.shadow.stencil, shadow->GetStencilValue());
  EXPECT_EQ(lit.shadow.normal, Vector3::UNIT_Z);

  SmartPointer<TriMesh> caster = Triangle("caster"), floor = Triangle("floor");
  // An ambient light has no position or direction to cast a shadow from, so no DrawPlanarShadow
  // call is made. The caster is drawn before the plane.
  SmartPointer<PlanarShadow> ambient(new PlanarShadow(caster, floor, new AmbientLight));
  NameLog dim;
  ambient->Draw(dim);
  EXPECT_EQ(dim.log, (std::vector<std::string>{"mesh caster", "mesh floor"}));
  EXPECT_TRUE(caster->forceCull && floor->forceCull);
}

TEST(MultiPassNodes, GiveTheirPartsTheirFlagsBackWhenDestroyed) {
  SmartPointer<TriMesh> culled = Triangle("culled"), shown = Triangle("shown");
  // One part starts out culled and the other shown, so a destructor that simply cleared the flag
  // would fail on the first, and one that left it alone on the second.
  culled->forceCull = true;
  {
    SmartPointer<PlanarReflection> r(new PlanarReflection(culled, shown, 0.5f));
    // Two nodes hold the same mesh at once. Locals are destroyed in reverse order, so the gloss
    // map, which found the mesh already culled, lets go first, and the reflection, which found it
    // shown, has the last word.
    SmartPointer<GlossMap> g(new GlossMap(shown, nullptr, 0));
    EXPECT_TRUE(shown->forceCull);
  }
  EXPECT_TRUE(culled->forceCull);
  EXPECT_FALSE(shown->forceCull);
  {
    SmartPointer<BumpMap> b(new BumpMap(shown, nullptr, nullptr, false));
    EXPECT_TRUE(shown->forceCull);
  }
  EXPECT_FALSE(shown->forceCull);
}

TEST(MultiPassNodes, BoundsMergeTheirPartsAndNameSearchesSkipTheFirstPart) {
  SmartPointer<TriMesh> object = Triangle("object", {10, 0, 0}, {11, 0, 0}, {10, 1, 0});
  SmartPointer<TriMesh> plane = Triangle("plane");
  SmartPointer<PlanarReflection> node(new PlanarReflection(object, plane, 0.5f));
  // A child that is not one of the parts. Merging it would stretch the bound to x = 101 and a
  // radius of about 50, far past the limits checked below.
  node->AddChild(Triangle("far away", {100, 0, 0}, {101, 0, 0}, {100, 1, 0}));
  // Only the node's own ComputeWorldBound is called further down, so the parts' transforms and
  // bounds have to be current before it merges them.
  for (Spatial* s : {static_cast<Spatial*>(object.Get()), static_cast<Spatial*>(plane.Get())}) {
    s->ComputeWorldTransform(0.0f);
    s->ComputeWorldBound();
  }
  node->ComputeWorldBound();
  // The plane spans x from 0 to 1 and the object from 10 to 11, so a merged bound is centred near
  // 5.5 with a radius a little above that. The limits are loose because the exact sphere depends
  // on how the two are merged.
  EXPECT_LT(node->nodeBound.center.x, 12.0f);
  EXPECT_GT(node->nodeBound.center.x, 0.0f);
  EXPECT_LT(node->nodeBound.radius, 10.0f);

  // The reflected object is the first part and is not found by name, although the node holds it;
  // the plane, the second part, is.
  EXPECT_EQ(node->GetObjectByName("object"), nullptr);
  EXPECT_EQ(node->GetObjectByName("plane"), plane.Get());
  SmartPointer<PlanarShadow> shadow = RichShadow();
  EXPECT_EQ(shadow->GetObjectByName("sun"), shadow->GetLight());

  SmartPointer<BumpMap> bump = RichBump();
  EXPECT_EQ(bump->GetObjectByName("normal map"), bump->GetBumpTexture());
}

TEST(BumpMap, BuildsTheCombinerStatesAndChoosesTheFirstPassState) {
  for (bool modulated : {false, true}) {
    SmartPointer<BumpMap> bump = RichBump(modulated);
    // Both texture states are built in either mode; the flag only selects which one the first pass
    // uses.
    EXPECT_EQ(bump->GetTextureState(), modulated ? bump->GetLitTextureState() : bump->GetPlainTextureState());
    Texture* normals = bump->GetBumpTexture();
    EXPECT_EQ(normals->apply, Texture::AM_COMBINE);
    // The light vectors travel as vertex colours, so the dot product combines the normal map's
    // texel with the primary colour.
    EXPECT_EQ(normals->combineFunctionRGB, Texture::ACF_DOT3_RGB);
    EXPECT_EQ(normals->combineSourceRGB[0], Texture::ACS_TEXTURE);
    EXPECT_EQ(normals->combineSourceRGB[1], Texture::ACS_PRIMARY_COLOR);
    EXPECT_EQ(bump->GetPlainTextureState()->GetTexture(0), normals);
    TextureState* lit = bump->GetLitTextureState();
    EXPECT_EQ(lit->GetTexture(0), normals);
    ASSERT_TRUE(lit->GetTexture(1) && lit->GetTexture(2));
    EXPECT_EQ(lit->GetTexture(1)->combineFunctionRGB, Texture::ACF_MODULATE);
    EXPECT_EQ(lit->GetTexture(1)->combineSourceRGB[0], Texture::ACS_CONSTANT);
    EXPECT_EQ(lit->GetTexture(2)->combineFunctionRGB, Texture::ACF_ADD);
    EXPECT_EQ(lit->GetTexture(2)->combineSourceRGB[1], Texture::ACS_CONSTANT);
    BlendingState* blend = bump->GetBlendingState();
    EXPECT_TRUE(blend->enabled);
    // Source times destination colour with a zero destination factor multiplies the pass into what
    // is already drawn: 0.5 over 0.8 leaves 0.4.
    EXPECT_EQ(blend->source, BlendingState::BF_DST_COLOR);
    EXPECT_EQ(blend->destination, BlendingState::BF_ZERO);

    NameLog renderer;
    bump->Draw(renderer);
    EXPECT_EQ(renderer.log, std::vector<std::string>{"bump"});
    EXPECT_EQ(renderer.bump.dot3Texture, bump->GetTextureState());
    EXPECT_EQ(renderer.bump.blending, blend);
  }
}

TEST(GlossMap, ReservesItsUnitOrDrawsPlainlyWithoutOne) {
  SmartPointer<GlossMap> gloss = RichGloss(1);
  NameLog renderer;
  gloss->UpdateRenderStates(nullptr);
  gloss->Draw(renderer);
  EXPECT_EQ(renderer.log, std::vector<std::string>{"gloss"});
  EXPECT_EQ(renderer.gloss.unit, 1);
  EXPECT_NE(gloss->GetTextureState()->GetTexture(1), nullptr);
  // The frame buffer's share of the blend is scaled by the alpha of the incoming pass.
  EXPECT_EQ(gloss->GetBlendingState()->destination, BlendingState::BF_SRC_ALPHA);

  // Units just past the upper end and below zero. Neither may claim a slot in the texture state,
  // and the mesh is then drawn as an ordinary one instead of not at all.
  for (int unit : {4, -1}) {
    SmartPointer<GlossMap> outside = RichGloss(unit);
    outside->UpdateRenderStates(nullptr);
    EXPECT_EQ(outside->GetTextureState()->GetTextureCount(), 0);
    NameLog plain;
    outside->Draw(plain);
    EXPECT_EQ(plain.log, std::vector<std::string>{"mesh glossy"}) << unit;
  }
}

// ---- light vectors ----

SmartPointer<TriMesh> BumpMesh(std::vector<Vector3> positions, std::vector<Vector2f> uvs, std::vector<int32_t> index,
                               bool colors = true) {
  // Builds a mesh in which all normals are +z and the same container serves as both the ordinary
  // and the bump texture coordinates. `uvs` needs one entry per position, and the length of
  // `index` has to be a multiple of three.
  const int n = static_cast<int>(positions.size());
  auto* vertices = new SmartVector3fDataContainer;
  vertices->GetElements() = positions;
  auto* normals = new SmartVector3fDataContainer;
  normals->GetElements().assign(positions.size(), Vector3::UNIT_Z);
  auto* texcoords = new SmartVector2fDataContainer;
  texcoords->GetElements() = uvs;
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = index;
  SmartColorRGBDataContainer* colours = nullptr;
  if (colors) {
    colours = new SmartColorRGBDataContainer;
    colours->GetElements().assign(positions.size(), ColorRGB{0.25f, 0.75f, 0.5f});
  }
  return SmartPointer<TriMesh>(new TriMesh(n, vertices, normals, colours, texcoords,
                                           static_cast<int>(index.size() / 3), indices, nullptr, nullptr, nullptr,
                                           texcoords));
}

void ExpectColor(const ColorRGB& actual, const ColorRGB& expected, const char* what) {
  EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what;
  EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what;
  EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what;
}

TEST(BumpMap, LightVectorsAreTheLightInEachVertexsTangentFrame) {
  SmartPointer<DirectionalLight> down(new DirectionalLight);
  down->direction = {0, 0, -1};
  SmartPointer<BumpMap> bump(new BumpMap(nullptr, nullptr, down, false));
  std::vector<ColorRGB> colors;

  // One triangle facing the light: (0.5, 0.5, 1) everywhere, moved or not.
  SmartPointer<TriMesh> mesh = BumpMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2});
  // A directional light has no position, so moving the mesh must not change the result. The vector
  // towards the light is (0, 0, 1), and mapping -1..1 to 0..1 by (v + 1) / 2 turns it into (0.5,
  // 0.5, 1).
  for (Vector3 t : {Vector3{0, 0, 0}, Vector3{5, 5, 5}}) {
    mesh->worldTranslate = t;
    ASSERT_TRUE(bump->ComputeLightVectors(*mesh, colors));
    ASSERT_EQ(colors.size(), 3u);
    for (const ColorRGB& c : colors) ExpectColor(c, {0.5f, 0.5f, 1.0f}, "facing");
  }
  mesh->worldTranslate = {};

  // A slanted light: (1, 0, 1)/sqrt 2 towards it. Vertex 0 takes the frame of the first
  // triangle that reaches it: tangent x in the first, y in the second.
  down->direction = {-0.70710678f, 0, -0.70710678f};
  // The encoded form of 1/sqrt 2, about 0.854; a component of zero encodes as 0.5.
  const float h = (0.70710678f + 1.0f) / 2.0f;
  const std::vector<Vector3> fan = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {-1, 0, 0}};
  const std::vector<Vector2f> uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 1}};
  SmartPointer<TriMesh> first = BumpMesh(fan, uvs, {0, 1, 2, 0, 3, 4});
  // The same two triangles in the opposite order. Only vertex 0 is shared by both, so it is the
  // only one whose frame depends on that order.
  SmartPointer<TriMesh> second = BumpMesh(fan, uvs, {0, 3, 4, 0, 1, 2});
  ASSERT_TRUE(bump->ComputeLightVectors(*first, colors));
  ExpectColor(colors[0], {h, 0.5f, h}, "first triangle's frame");
  ASSERT_TRUE(bump->ComputeLightVectors(*second, colors));
  // Here the tangent is y, and green is h because the second axis is +x, the cross product of
  // tangent y and normal z. It does not follow the texture's v direction, which runs towards
  // vertex 4 along -x.
  ExpectColor(colors[0], {0.5f, h, h}, "second triangle's frame");

  // Equal texture coordinates: no tangent, (0, 0, 1) unencoded; an unused vertex keeps 0.
  SmartPointer<TriMesh> flat = BumpMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 3, 3}}, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}}, {0, 1, 2});
  ASSERT_TRUE(bump->ComputeLightVectors(*flat, colors));
  for (int v = 0; v < 3; ++v) ExpectColor(colors[v], {0, 0, 1}, "equal coordinates");
  ExpectColor(colors[3], {0, 0, 0}, "unused");

  // A point light is carried into the mesh's model space, translation included.
  SmartPointer<PointLight> lamp(new PointLight);
  lamp->location = {5, 0, 1};
  SmartPointer<BumpMap> lamped(new BumpMap(nullptr, nullptr, lamp, false));
  // In model space the lamp is at (5, 0, 1) - (5, 0, 0) = (0, 0, 1), right above vertex 0. Were
  // the translation ignored, red would come out near 0.99 instead of 0.5. The other vertices see
  // the lamp at an angle and are not checked.
  mesh->worldTranslate = {5, 0, 0};
  ASSERT_TRUE(lamped->ComputeLightVectors(*mesh, colors));
  ExpectColor(colors[0], {0.5f, 0.5f, 1.0f}, "point light straight above vertex 0");

  // Nothing for an ambient light or a mesh without normals.
  SmartPointer<BumpMap> dim(new BumpMap(nullptr, nullptr, new AmbientLight, false));
  // Failure is reported by the return value, so `colors` should not be read after it.
  EXPECT_FALSE(dim->ComputeLightVectors(*mesh, colors));
  EXPECT_FALSE(bump->ComputeLightVectors(*Triangle("no normals"), colors));
}

TEST(BumpMap, HandsOutLightVectorsOfItsOwnAndLeavesTheMeshColoursAlone) {
  SmartPointer<DirectionalLight> down(new DirectionalLight);
  down->direction = {0, 0, -1};
  for (bool colors : {true, false}) {
    SCOPED_TRACE(colors);
    SmartPointer<TriMesh> mesh = BumpMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2}, colors);
    SmartPointer<BumpMap> bump(new BumpMap(mesh, nullptr, down, false));
    // The onBump hook is a plain function pointer, which only a lambda without captures converts
    // to. Statics carry the mesh in and the result out, since a lambda can use them without
    // capturing.
    static TriMesh* s_mesh;
    static const ColorRGB* s_vectors;
    s_mesh = mesh;
    // Reset on both rounds, because a static keeps its value and the pointer from the first round
    // would otherwise satisfy the null check in the second.
    s_vectors = nullptr;
    NameLog renderer;
    // The vectors are requested inside the renderer's call, while the draw description is valid.
    // Afterwards the pointer is only compared and not read through.
    renderer.onBump = [](const BumpMapDraw& d) { s_vectors = d.lightVectors(d, *s_mesh); };
    bump->Draw(renderer);
    ASSERT_NE(s_vectors, nullptr);
    // A mesh built with bump coordinates and no colours gets a colour array of zeros.
    const ColorRGB own = colors ? ColorRGB{0.25f, 0.75f, 0.5f} : ColorRGB{0, 0, 0};
    ASSERT_TRUE(mesh->GetColors());
    EXPECT_NE(static_cast<const void*>(s_vectors), mesh->GetColors()->GetData());
    // The colours are inspected after the draw, so this also catches light vectors written into
    // the mesh and not taken out again.
    for (const ColorRGB& c : mesh->GetColors()->GetElements()) ExpectColor(c, own, "mesh colour");
  }
}

}  // namespace
