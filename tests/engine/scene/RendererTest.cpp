/*
 * Checks the renderer through a recording subclass whose setters add a line such as "Alpha 0" to a
 * call log, so a test can compare which setters ran, in what order and with which object. The
 * cases cover render states and their locks, shaders and their constants, texture unit
 * reservations, the four-float shader constants, the camera and drawing area, and the list that
 * reaches live renderers. Most of them are tables run through one loop. Calls add up in the log,
 * so a test clears it between steps that it wants to judge apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MeshSamples.hpp"
#include "SceneSamples.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/PointLight.hpp"
#include "engine/scene/SpotLight.hpp"

namespace {

using Calls = std::vector<std::string>;

// A state of the class the type's setter takes (texture and effect states: a test state).
RenderState* StateOfType(int type) {
  switch (type) {
    case RenderState::ALPHA: return new AlphaState;
    case RenderState::BLENDING: return new BlendingState;
    case RenderState::DITHER: return new DitherState;
    case RenderState::CULL: return new CullState;
    case RenderState::FOG: return new FogState;
    case RenderState::LIGHT: return new LightState;
    case RenderState::MATERIAL: return new MaterialState;
    case RenderState::POLYGON_OFFSET: return new PolygonOffsetState;
    case RenderState::SHADE: return new ShadeState;
    case RenderState::TEXTURE: return new TextureState;
    case RenderState::VERTEX_COLOR: return new VertexColorState;
    case RenderState::WIREFRAME: return new WireframeState;
    case RenderState::ZBUFFER: return new ZBufferState;
    // The cases above take types 0 to 12, so in NamedStates only type 13 ends here. The test state
    // reports whatever number it is given.
    default: return new TestState(type);
  }
}

// Fourteen named states, one per type, so the log shows which entry went to which setter.
struct NamedStates {
  // Indexed by type number, which is the layout ApplyRenderStates takes. The smart pointers keep
  // the states alive while a test runs.
  SmartPointer<RenderState> states[RenderState::TYPE_COUNT];
  NamedStates() {
    for (int t = 0; t < RenderState::TYPE_COUNT; ++t) {
      states[t] = StateOfType(t);
      // The name is the index in decimal: entry 4 must log as "Fog 4". A word and a number that do
      // not belong together would show an entry that reached the wrong setter.
      states[t]->SetName(std::to_string(t).c_str());
    }
  }
};

TEST(Renderer, ApplyRenderStatesInTypeOrderWithLocksAndOverride) {
  NamedStates named;
  // Type order, 0 to 13. Dither comes before Cull here, while the default pass logs them the other
  // way round.
  const Calls all = {"Alpha 0",        "Blending 1", "Dither 2",  "Cull 3",         "Fog 4",
                     "Light 5",        "Material 6", "PolygonOffset 7", "Shade 8",  "Texture 9",
                     "VertexColor 10", "Wireframe 11", "ZBuffer 12", "CgFX 13"};
  struct Case {
    const char* name;
    // The word override is reserved only in certain places of a declaration, so it is a valid
    // member name here.
    bool alpha, blending, texture, override;
    // Entries that must be absent from the log. With the override that is all fourteen, so nothing
    // is expected.
    Calls skipped;
  } cases[] = {
      {"no lock", false, false, false, false, {}},
      {"alpha lock", true, false, false, false, {"Alpha 0"}},
      {"blending lock", false, true, false, false, {"Blending 1"}},
      {"texture lock", false, false, true, false, {"Texture 9"}},
      {"override", false, false, false, true, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new renderer for each case, so that no lock or override carries over to the next one.
    RecordingRenderer r;
    r.alphaLock = c.alpha;
    r.blendingLock = c.blending;
    r.textureLock = c.texture;
    r.SetStateOverride(c.override);
    r.ApplyRenderStates(named.states);
    // Everything but the skipped entries, in the same order: the alpha lock leaves thirteen calls
    // that start with "Blending 1".
    Calls expected;
    for (const auto& call : all)
      if (std::find(c.skipped.begin(), c.skipped.end(), call) == c.skipped.end()) expected.push_back(call);
    EXPECT_EQ(r.calls, expected);
    r.Clear();
    r.ApplyDefaultStates();
    // The locks and the override must hold back as many default setters as named ones. Only the
    // number is compared, because the default pass has an order of its own.
    EXPECT_EQ(r.calls.size(), expected.size());
  }
}

// The test state in the alpha entry reports ALPHA as its type number and is still refused, so the
// decision goes by class and not by number.
TEST(Renderer, ASetterGetsOnlyAStateOfItsOwnClass) {
  NamedStates named;
  // Entries of the wrong class: a test state of the alpha type, a fog state in the light
  // entry, a cull state in the z-buffer entry.
  named.states[RenderState::ALPHA] = new TestState(RenderState::ALPHA);
  named.states[RenderState::LIGHT] = new FogState;
  named.states[RenderState::ZBUFFER] = new CullState;
  named.states[RenderState::MATERIAL] = nullptr;
  RecordingRenderer r;
  r.ApplyRenderStates(named.states);
  // A dash marks a setter called with null. A wrong class and a null entry have the same effect:
  // the setter still runs, so there are fourteen calls whatever the entries hold.
  EXPECT_EQ(r.calls, (Calls{"Alpha -", "Blending 1", "Dither 2", "Cull 3", "Fog 4", "Light -", "Material -",
                            "PolygonOffset 7", "Shade 8", "Texture 9", "VertexColor 10", "Wireframe 11",
                            "ZBuffer -", "CgFX 13"}));
}

TEST(Renderer, DefaultStatesGoInSetterOrder) {
  RecordingRenderer r;
  r.ApplyDefaultStates();
  Calls names;
  // Cuts each entry at its first space, so the comparison does not depend on how the default
  // states are named.
  for (const auto& call : r.calls) names.push_back(call.substr(0, call.find(' ')));
  EXPECT_EQ(names, (Calls{"Alpha", "Blending", "Cull", "Dither", "Fog", "Light", "Material", "PolygonOffset", "Shade",
                          "Texture", "VertexColor", "Wireframe", "ZBuffer", "CgFX"}));
}

TEST(Renderer, ShadersAndTheirConstantsReachTheSetters) {
  SmartPointer<TriMesh> mesh = UnitTriangle();
  SmartPointer<VertexShader> vs(new VertexShader);
  vs->SetName("vs");
  SmartPointer<ShaderConstants> vc(new ShaderConstants);
  vc->SetName("vc");
  mesh->SetVertexShader(vs);
  mesh->SetVertexShaderConstants(vc);

  RecordingRenderer r;
  // Without a mesh both setters still run, each with null.
  r.ApplyShaders(nullptr);
  EXPECT_EQ(r.calls, (Calls{"VertexShader -", "PixelShader -"}));
  r.Clear();
  // Not current: nothing is uploaded.
  r.ApplyShaderConstants(mesh);
  EXPECT_TRUE(r.calls.empty());
  r.acceptShaders = true;
  r.ApplyShaders(mesh);
  EXPECT_EQ(r.calls, (Calls{"VertexShader vs", "PixelShader -"}));
  r.Clear();
  // ApplyShaders has to come first, as constants go out only while the mesh's own shader is the
  // current one. The mesh has no pixel shader, so the vertex constants are the only entry.
  r.ApplyShaderConstants(mesh);
  EXPECT_EQ(r.calls, (Calls{"VertexConstants vc"}));
  r.Clear();
  // Both null on both sides count as equal: no shader current, nothing to upload.
  SmartPointer<TriMesh> plain = UnitTriangle();
  r.DisableShaders();
  // Drops whatever DisableShaders logged, so that the empty log below speaks only for the two
  // constant calls.
  r.Clear();
  r.ApplyShaderConstants(plain);
  r.ApplyShaderConstants(nullptr);
  EXPECT_TRUE(r.calls.empty());
}

TEST(Renderer, TextureUnitReservations) {
  struct Step {
    int count, ask, expected;
  } steps[] = {
      {0, -1, -1},  // no units detected
      {4, -1, 3}, {4, -1, 2}, {4, 3, -1}, {4, 0, 0}, {4, -1, 1}, {4, -1, -1}, {4, 4, -1},
  };
  // One renderer serves all steps, so reservations build up. With four units, -1 gives 3 and then
  // 2; asking for 3 fails because it is taken; 0 is free; the next -1 gives 1; then none is left,
  // and 4 lies outside 0 to 3. Setting the same count again must not drop earlier reservations.
  RecordingRenderer r;
  for (const Step& s : steps) {
    r.SetTextureUnitCount(s.count);
    EXPECT_EQ(r.AcquireTextureUnit(s.ask), s.expected) << s.count << " " << s.ask;
  }
  r.ReleaseTextureUnit(2);
  EXPECT_FALSE(r.IsTextureUnitKept(2));
  EXPECT_TRUE(r.IsTextureUnitKept(3));
  // Unit 2 is the only free one now, so the automatic choice has to come back to it.
  EXPECT_EQ(r.AcquireTextureUnit(-1), 2);
  // Two units: the search starts at unit 1.
  RecordingRenderer two;
  two.SetTextureUnitCount(2);
  // A negative number other than -1 also asks for any free unit.
  EXPECT_EQ(two.AcquireTextureUnit(-5), 1);
}

TEST(Renderer, ShaderConstantValues) {
  RecordingRenderer r;
  SmartPointer<TriMesh> mesh = UnitTriangle();
  SmartPointer<Camera> camera(new Camera);
  // The four vectors differ so that a mix-up shows. Type 0 returns the first with w 1, as for a
  // point; type 1 returns the third and type 2 the second, both with w 0, as for directions.
  camera->SetFrame({1, 2, 3}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0});
  r.SetCamera(camera);
  struct Case {
    int type;
    float expected[4];
  } cases[] = {
      {0, {1, 2, 3, 1}}, {1, {0, 1, 0, 0}}, {2, {0, 0, 1, 0}}, {3, {9, 9, 9, 9}}, {5, {1, 2, 3, 1}},
      {22, {9, 9, 9, 9}},
      // Without a light state of its own the mesh has the default one, which holds no light.
      {15, {0, 0, 0, 1}}, {16, {1, 0, 0, 0}}, {18, {0, 0, 0, 1}}, {20, {0, 1, 0, 1}}, {21, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The default light state is empty, so slot 0 and the out-of-range slot 8 must give the same
    // answers. The types that do not concern lights must ignore the option.
    for (int option : {0, 8}) {
      // Filled with 9 so that a component the call leaves alone can be told from one it sets to 0:
      // types 3 and 22 must return all four untouched.
      float out[4] = {9, 9, 9, 9};
      r.GetShaderConstantValue(out, *mesh, c.type, option);
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << "type " << c.type << " [" << i << "]";
    }
  }
}

TEST(Renderer, ShaderConstantValuesReadTheEffectiveStates) {
  RecordingRenderer r;
  SmartPointer<TriMesh> mesh = UnitTriangle();
  struct Case {
    int type, option;
    float expected[4];
  };
  // Takes the renderer and the mesh by reference, so each use reads the effective states as they
  // stand at that moment.
  auto check = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      float out[4] = {9, 9, 9, 9};
      r.GetShaderConstantValue(out, *mesh, c.type, c.option);
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << "type " << c.type << " option " << c.option << " [" << i << "]";
    }
  };
  // Before any state pass the defaults answer: fog off over [0, 1] with density 1, the
  // default material, no lights.
  const std::vector<Case> defaults = {
      {8, 0, {0, 0, 0, 1}},      {9, 0, {0, 1, 1, 0}},        {12, 0, {0.8f, 0.8f, 0.8f, 9}},
      {14, 0, {1, 9, 9, 9}},     {15, 0, {0, 0, 0, 1}},       {20, 0, {0, 1, 0, 1}},
      {21, 0, {0, 0, 0, 0}},
  };
  check(defaults);

  SmartPointer<FogState> fog(new FogState);
  // Type 9 packs start, end, density and the enabled flag, so this fog reads {2, 10, 0.5, 1} where
  // the default one reads {0, 1, 1, 0}.
  fog->enabled = true;
  fog->start = 2;
  fog->end = 10;
  fog->density = 0.5f;
  fog->color = {0.1f, 0.2f, 0.3f};
  SmartPointer<MaterialState> material(new MaterialState);
  material->emissive = {1, 0, 0};
  material->ambient = {0, 1, 0};
  material->diffuse = {0, 0, 1};
  material->specular = {0.5f, 0.5f, 0.5f};
  material->shininess = 0.25f;
  SmartPointer<SpotLight> spot(new SpotLight);
  spot->location = {1, 2, 3};
  // Type 20 returns the angle in degrees, its cosine, its sine and the exponent: 60 gives {60,
  // 0.5, 0.866, 2}. The point light has no cone and answers {0, 1, 0, 1}, the same as no light.
  spot->angle = 60.0f;
  spot->exponent = 2.0f;
  spot->intensity = 3.0f;
  SmartPointer<PointLight> lamp(new PointLight);
  lamp->location = {4, 5, 6};
  lamp->diffuse = {0.25f, 0.5f, 0.75f};
  SmartPointer<LightState> lights(new LightState);
  // The order of attaching fixes the slots that the options below select: 0 is the spot light, 1
  // the point light.
  ASSERT_EQ(lights->AttachLight(spot), 0);
  ASSERT_EQ(lights->AttachLight(lamp), 1);
  // Written straight into the mesh's effective states, so no state pass over a scene is needed.
  mesh->effectiveStates[RenderState::FOG] = fog;
  mesh->effectiveStates[RenderState::MATERIAL] = material;
  mesh->effectiveStates[RenderState::LIGHT] = lights;
  check({
      {8, 0, {0.1f, 0.2f, 0.3f, 1}},
      {9, 0, {2, 10, 0.5f, 1}},
      // The colours keep w, the shininess keeps y, z and w.
      {10, 0, {1, 0, 0, 9}},
      {11, 0, {0, 1, 0, 9}},
      {12, 0, {0, 0, 1, 9}},
      {13, 0, {0.5f, 0.5f, 0.5f, 9}},
      {14, 0, {0.25f, 9, 9, 9}},
      // The option picks the light slot; an empty slot and 8 or more answer as none.
      {15, 0, {1, 2, 3, 1}},
      {15, 1, {4, 5, 6, 1}},
      {15, 2, {0, 0, 0, 1}},
      {15, 8, {0, 0, 0, 1}},
      {18, 1, {0.25f, 0.5f, 0.75f, 1}},
      {20, 0, {60.0f, 0.5f, std::sqrt(3.0f) / 2.0f, 2.0f}},
      {20, 1, {0, 1, 0, 1}},
      {21, 0, {1, 0, 0, 3}},
      {21, 8, {0, 0, 0, 0}},
      {21, -1, {0, 0, 0, 0}},
  });

  // An entry of another class counts as none: the default answers again.
  mesh->effectiveStates[RenderState::FOG] = new CullState;
  mesh->effectiveStates[RenderState::MATERIAL] = nullptr;
  // The fog state is a valid object in the wrong entry, so the light constants have to fall back
  // as they do for an empty one.
  mesh->effectiveStates[RenderState::LIGHT] = fog;
  // The full default table must hold again, which also shows that no answer was kept from the
  // states just replaced.
  check(defaults);
}

TEST(Renderer, LightConstantValues) {
  SmartPointer<SpotLight> spot(new SpotLight);
  spot->location = {1, 2, 3};
  spot->direction = {0, -1, 0};
  spot->angle = 60.0f;
  spot->exponent = 2.0f;
  spot->diffuse = {0.5f, 0.25f, 1.0f};
  spot->intensity = 4.0f;
  SmartPointer<DirectionalLight> sun(new DirectionalLight);
  sun->direction = {0, 0, -1};
  // A light that is switched off still reports its direction.
  sun->on = false;
  struct Case {
    // A raw pointer is enough, as the smart pointers above hold the lights until the test ends.
    const Light* light;
    int type;
    float expected[4];
  } cases[] = {
      {spot, 15, {1, 2, 3, 1}},
      {spot, 16, {0, -1, 0, 0}},
      // The stored diffuse, not scaled by the intensity.
      {spot, 18, {0.5f, 0.25f, 1.0f, 1}},
      // Degrees: cos 60 = 0.5.
      {spot, 20, {60.0f, 0.5f, std::sqrt(3.0f) / 2.0f, 2.0f}},
      {spot, 21, {1, 0, 0, 4}},
      {sun, 15, {0, 0, 0, 1}},
      {sun, 16, {0, 0, -1, 0}},
      {sun, 17, {0, 0, 0, 1}},
      {sun, 20, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    float out[4] = {9, 9, 9, 9};
    Renderer::GetLightConstantValue(out, c.light, c.type);
    // Sine and cosine are computed from degrees in floating point, so they are compared with a
    // tolerance.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << "type " << c.type << " [" << i << "]";
  }
}

TEST(Renderer, CameraAreaAndStringTree) {
  RecordingRenderer r(64, 48);
  auto tree = r.GetStringTree(true);
  EXPECT_EQ(tree->GetChildCount(), 1);
  EXPECT_STREQ(tree->GetString(1), "width = 64");
  EXPECT_STREQ(tree->GetString(2), "height = 48");

  SmartPointer<Camera> a(new Camera), b(new Camera);
  // SetCamera hands back the camera it replaces, which is null the first time.
  EXPECT_EQ(r.SetCamera(a).Get(), nullptr);
  EXPECT_EQ(r.SetCamera(a).Get(), a.Get());  // the same camera again: still one reference
  // One reference is held by the variable and one by the renderer. Replacing the camera below
  // brings the count back to 1.
  EXPECT_EQ(a->GetReferences(), 2);
  EXPECT_EQ(r.SetCamera(b).Get(), a.Get());
  EXPECT_EQ(a->GetReferences(), 1);
  EXPECT_EQ(r.GetStringTree(true)->GetChildCount(), 2);

  // Three changes that must be refused: a width of zero, a rectangle whose left and right edges
  // are equal, and a negative position. The size stays 64 by 48 at the origin.
  r.Resize(0, 100);
  r.SetRectangle(10, 10, 10, 50);
  r.SetPosition(-1, 5);
  // Checks both sides with one number: 64 * 1000 + 48 = 64048.
  EXPECT_EQ(r.GetWidth() * 1000 + r.GetHeight(), 64048);
  EXPECT_EQ(r.GetX() + r.GetY(), 0);
  EXPECT_EQ(r.GetQuantity(), 64 * 48);
  // The rectangle is given by its edges, so it is 110 - 10 = 100 wide and 70 - 20 = 50 high.
  r.SetRectangle(10, 20, 110, 70);
  EXPECT_EQ(r.GetX(), 10);
  EXPECT_EQ(r.GetY(), 20);
  EXPECT_EQ(r.GetQuantity(), 100 * 50);
  r.SetCamera(nullptr);
}

TEST(Renderer, TheListReachesOnlyLiveRenderers) {
  int marker = 0;
  // Only an address to compare. It points to an int, so nothing on this path may dereference it as
  // a texture.
  auto* texture = reinterpret_cast<Texture*>(&marker);
  RecordingRenderer kept;
  {
    // Lives only to the end of the block. Its destructor must take it off the list, or the next
    // release call would reach a destroyed object.
    RecordingRenderer gone;
    Renderer::ReleaseTextureOnAllRenderers(texture);
    EXPECT_EQ(gone.releasedTextures.size(), 1u);
  }
  Renderer::ReleaseTextureOnAllRenderers(texture);
  // One entry from the call made while both renderers lived, and one from the call after the other
  // was gone.
  EXPECT_EQ(kept.releasedTextures, (std::vector<const void*>{texture, texture}));

  // A scene's shaders, walked through its nodes.
  SmartPointer<Node> root(new Node);
  SmartPointer<TriMesh> mesh = UnitTriangle();
  SmartPointer<PixelShader> ps(new PixelShader);
  mesh->SetPixelShader(ps);
  root->AddChild(mesh);
  kept.ReleaseSceneShaders(root);
  // The mesh has no vertex shader, and the missing one must not add a null entry.
  EXPECT_EQ(kept.releasedShaders, (std::vector<const Shader*>{ps.Get()}));
}

}  // namespace
