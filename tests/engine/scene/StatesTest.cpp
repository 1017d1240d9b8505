/*
 * Checks that render states, textures and images keep their contents through a save and a load,
 * and fixes the states' defaults, tree text, parameter ids and light handling. A table of
 * factories feeds two tests: one streams every sample object alone, the other hangs the Rich ones
 * on a small node tree and resolves them at the leaves after loading. The record tests go the
 * other way: they build bytes by hand, then compare the loaded fields and the bytes a save gives
 * back. The light tests use live states, and load images where they need slot contents or sharing
 * that only a stream can show.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SceneSamples.hpp"
#include "engine/core/Controller.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/AlphaState.hpp"
#include "engine/scene/AmbientLight.hpp"
#include "engine/scene/BlendingState.hpp"
#include "engine/scene/CullState.hpp"
#include "engine/scene/DitherState.hpp"
#include "engine/scene/FogState.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/PointLight.hpp"
#include "engine/scene/PolygonOffsetState.hpp"
#include "engine/scene/ShadeState.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/VertexColorState.hpp"
#include "engine/scene/WireframeState.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

// ---- every class through the stream ----

struct StateCase {
  // Ends up in the test's name and in the seed's name, and the tree test picks its states by
  // looking for "Rich" in it.
  const char* name;
  // Builds a new object on each call and hands it over unowned; the caller has to put it in a
  // SmartPointer or attach it to something that holds it.
  std::function<Object*()> make;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the message
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const StateCase& c) { return os << c.name; }

Object* RichLightState() {
  // Leaves a hole between two held slots, so the stream has to record which slot a light sits in
  // and not just the list of lights. The two lights that remain are of different classes, so the
  // loader also has to create the right class for each slot.
  auto* state = new LightState;
  state->SetName("lamps");
  auto* a = new PointLight;
  a->SetName("a");
  a->location = {1, 2, 3};
  auto* b = new AmbientLight;
  auto* c = new AmbientLight;
  c->intensity = 0.5f;
  state->AttachLight(a);
  state->AttachLight(b);
  state->AttachLight(c);
  state->RemoveLight(1);  // slots 0 and 2 held, 1 empty
  return state;
}

Texture* FullTexture(const char* name, const char* imageName) {
  // Gives the texture an image of its own, so saving it also has to follow the link from texture
  // to image. The caller owns the returned texture.
  auto* t = new Texture;
  t->SetName(name);
  t->correction = Texture::CM_AFFINE;
  t->apply = Texture::AM_COMBINE;
  t->blendColor = {0.1f, 0.2f, 0.3f};
  t->uvMode = Texture::WM_WRAP_S_CLAMP_T;
  t->filter = Texture::FM_LINEAR;
  t->mipmap = Texture::MM_LINEAR_NEAREST;
  t->envmap = Texture::EM_SPHERE;
  t->priority = 0.25f;
  t->borderColor = {1, 0.5f, 0.25f};
  t->combineFunctionRGB = Texture::ACF_INTERPOLATE;
  t->combineFunctionAlpha = Texture::ACF_SUBTRACT;
  for (int i = 0; i < 3; ++i) {
    // The four arrays run in different directions: the RGB sources become 1, 2, 3 and the alpha
    // sources 3, 2, 1, while the operands become 0, 1, 2 and 2, 1, 0. A mix-up between the RGB and
    // alpha arrays, or a reversed order, therefore changes the first and last elements.
    t->combineSourceRGB[i] = i + 1;
    t->combineSourceAlpha[i] = 3 - i;
    t->combineOperandRGB[i] = i;
    t->combineOperandAlpha[i] = 2 - i;
  }
  t->combineScaleRGB = Texture::ACSC_TWO;
  t->combineScaleAlpha = 7;  // outside the list, kept
  auto* image = new Image;
  image->SetName(imageName);
  t->SetImage(image);
  return t;
}

Object* RichTextureState() {
  // Fills units 0 and 2 and passes over unit 1, so an empty unit lies between two used ones. Unit
  // 0 has a texture with an image, unit 2 a default texture that was given none.
  auto* state = new TextureState;
  state->SetName("units");
  state->SetTexture(0, FullTexture("base", "wall.png"));
  state->SetTexture(2, new Texture);
  return state;
}

// Both stream tests read this table. An entry whose name contains "Rich" is also put on a node as
// a render state by the tree test, so that word must be kept for objects that really derive from
// RenderState.
const StateCase STATE_CASES[] = {
    {"AlphaDefault", [] { return static_cast<Object*>(new AlphaState); }},
    {"AlphaRich",
     [] {
       auto* s = new AlphaState;
       s->SetName("cutout");
       s->testEnabled = true;
       s->testFunction = AlphaState::CF_GREATER;
       s->reference = 0.5f;
       return static_cast<Object*>(s);
     }},
    {"BlendingDefault", [] { return static_cast<Object*>(new BlendingState); }},
    {"BlendingRich",
     [] {
       auto* s = new BlendingState;
       s->SetName("glass");
       s->enabled = true;
       s->equation = BlendingState::EQ_MAX;
       // The four factors are all different, so two of them swapped between writing and reading
       // would show in the tree lines.
       s->source = BlendingState::BF_SRC_ALPHA;
       s->destination = BlendingState::BF_ONE_MINUS_SRC_ALPHA;
       s->sourceAlpha = BlendingState::BF_DST_COLOR;
       s->destinationAlpha = BlendingState::BF_CONSTANT_ALPHA;
       s->color = {0.1f, 0.2f, 0.3f};
       s->alpha = 0.75f;
       return static_cast<Object*>(s);
     }},
    {"DitherDefault", [] { return static_cast<Object*>(new DitherState); }},
    {"DitherRich",
     [] {
       auto* s = new DitherState;
       s->SetName("d");
       s->enabled = true;
       return static_cast<Object*>(s);
     }},
    {"CullDefault", [] { return static_cast<Object*>(new CullState); }},
    {"CullRich",
     [] {
       auto* s = new CullState;
       s->SetName("front");
       s->enabled = false;
       s->frontFace = CullState::FF_CW;
       s->cullFace = CullState::CF_FRONT;
       return static_cast<Object*>(s);
     }},
    {"FogDefault", [] { return static_cast<Object*>(new FogState); }},
    {"FogRich",
     [] {
       auto* s = new FogState;
       s->SetName("mist");
       s->enabled = true;
       s->start = 2;
       s->end = 40;
       s->density = 0.25f;
       s->color = {0.5f, 0.6f, 0.7f};
       s->densityFunction = FogState::DF_EXPSQR;
       s->applyFunction = FogState::AF_PIXEL;
       return static_cast<Object*>(s);
     }},
    {"PolygonOffsetDefault", [] { return static_cast<Object*>(new PolygonOffsetState); }},
    {"PolygonOffsetRich",
     [] {
       auto* s = new PolygonOffsetState;
       s->SetName("decal");
       s->fillEnabled = true;
       s->pointEnabled = true;
       s->scale = 1.5f;
       s->bias = 4;
       return static_cast<Object*>(s);
     }},
    {"ShadeDefault", [] { return static_cast<Object*>(new ShadeState); }},
    {"ShadeRich",
     [] {
       auto* s = new ShadeState;
       s->SetName("flat");
       s->mode = ShadeState::SM_FLAT;
       return static_cast<Object*>(s);
     }},
    {"WireframeDefault", [] { return static_cast<Object*>(new WireframeState); }},
    {"WireframeRich",
     [] {
       auto* s = new WireframeState;
       s->SetName("w");
       s->enabled = true;
       return static_cast<Object*>(s);
     }},
    {"ZBufferDefault", [] { return static_cast<Object*>(new ZBufferState); }},
    {"ZBufferRich",
     [] {
       auto* s = new ZBufferState;
       s->SetName("depth");
       s->enabled = true;
       s->writable = true;
       // The depth comparison uses the comparison constants of AlphaState; ZBufferState is given
       // no list of its own here.
       s->compareFunction = AlphaState::CF_LEQUAL;
       return static_cast<Object*>(s);
     }},
    {"LightDefault", [] { return static_cast<Object*>(new LightState); }},
    {"LightRich", RichLightState},
    {"MaterialDefault", [] { return static_cast<Object*>(new MaterialState); }},
    {"MaterialRich",
     [] {
       auto* s = new MaterialState;
       s->SetName("brass");
       s->emissive = {0.1f, 0, 0};
       s->ambient = {0.3f, 0.2f, 0.1f};
       s->diffuse = {0.9f, 0.7f, 0.2f};
       s->specular = {1, 1, 0.8f};
       s->shininess = 0.4f;
       s->alpha = 0.5f;
       return static_cast<Object*>(s);
     }},
    {"VertexColorDefault", [] { return static_cast<Object*>(new VertexColorState); }},
    {"VertexColorRich",
     [] {
       auto* s = new VertexColorState;
       s->SetName("painted");
       // The flag is a byte and not a bool, so it can hold a value other than 0 and 1. The tree
       // prints any such value simply as true, as GoldenLines shows for 2.
       s->enabled = 5;
       s->mode = VertexColorState::VM_EMISSION;
       s->face = VertexColorState::VF_BACK;
       return static_cast<Object*>(s);
     }},
    {"TextureStateDefault", [] { return static_cast<Object*>(new TextureState); }},
    {"TextureStateRich", RichTextureState},
    // Textures and images on their own (not render states).
    {"TextureDefault", [] { return static_cast<Object*>(new Texture); }},
    {"TextureFull", [] { return static_cast<Object*>(FullTexture("full", "full.png")); }},
    {"ImageNamed", [] { return static_cast<Object*>(new Image("named.png")); }},
    // Enumerations outside their lists are kept and saved as read.
    {"OutOfRangeEnumerations",
     [] {
       auto* s = new BlendingState;
       s->equation = 9;
       s->source = -1;
       s->destination = 14;
       return static_cast<Object*>(s);
     }},
};

// Every line of an object's expanded tree, children's titles included.
std::vector<std::string> TreeLines(const Object& object) {
  // The result is the object's own strings followed by one "child ..." line per child, holding
  // only that child's first string. Two objects can then be compared as plain vectors, and a
  // failure prints the lines that differ. A null string becomes "<null>", because building a
  // std::string from a null pointer is undefined.
  std::vector<std::string> lines;
  auto tree = object.GetStringTree(true);
  for (int i = 0; i < tree->GetStringCount(); ++i) lines.emplace_back(tree->GetString(i) ? tree->GetString(i) : "<null>");
  for (int i = 0; i < tree->GetChildCount(); ++i)
    lines.push_back(std::string("child ") + (tree->GetChild(i) ? tree->GetChild(i)->GetString(0) : "<null>"));
  return lines;
}

// Carries no state of its own; it exists so that the test below can run once per entry of
// STATE_CASES.
class StateStream : public testing::TestWithParam<StateCase> {};

TEST_P(StateStream, ExactImageSameFieldsAndCleanTruncation) {
  Stream s;
  // Takes ownership of the new object and keeps it alive to the end of the test, where its type
  // and tree lines are still needed for the comparison with the loaded copy.
  SmartPointer<Object> original(GetParam().make());
  s.Insert(original);
  std::vector<uint8_t> image;
  ExpectExactImage(s, &image);
  // A fatal assertion inside a helper leaves only the helper, so the test has to stop by itself
  // here. Otherwise it would go on with an image that may be empty or wrong.
  if (HasFailure()) return;
  OfferStreamSeed(std::string("state_") + GetParam().name, image);

  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  ASSERT_EQ(again.GetObjectCount(), 1);
  EXPECT_TRUE(again.GetObjectAt(0)->IsExactType(original->GetTypeRecord()));
  EXPECT_EQ(TreeLines(*again.GetObjectAt(0)), TreeLines(*original));
  // Registering collects the inserted object and the objects it links to, which gives the number
  // of records the cut loop below expects. The registry is needed only for that count and is
  // emptied right after it.
  s.RegisterAll();
  const int records = s.GetRegisteredCount();
  s.ClearRegistry();

  // A cut image loads only when it ends between whole records (the empty image included).
  int successes = 0;
  // Tries every proper prefix, from 0 bytes up to one byte short of the whole. An image of three
  // records has three prefixes that end between records: the empty one, the one after the first
  // record and the one after the second. So the number of successful loads equals the number of
  // records, and a cut inside a record must fail.
  for (size_t cut = 0; cut < image.size(); ++cut) {
    Stream cutStream;
    if (cutStream.Load(0, static_cast<int>(cut), image.data())) ++successes;
  }
  EXPECT_EQ(successes, records);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs each to be
// unique, which is a rule for the name of every new entry in STATE_CASES.
INSTANTIATE_TEST_SUITE_P(EveryState, StateStream, testing::ValuesIn(STATE_CASES),
                         [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// Every state on a small tree: saved and loaded with the spatials that list them, and
// resolved for the leaves after the load.
TEST(StateStreamTree, EveryStateOnNodesSurvivesTheStream) {
  // The tree is root with children child and other, and child with the single child leaf. The
  // order of the AddChild calls matters, since the loaded tree is read back by index: child is 0
  // and other is 1.
  SmartPointer<Node> root(new Node(2, 1)), child(new Node(1, 1));
  SmartPointer<TestLeaf> leaf(new TestLeaf), other(new TestLeaf);
  for (const StateCase& c : STATE_CASES) {
    // The filter also guards the cast below it. That static_cast from Object to RenderState is
    // unchecked, and the table holds textures and an image too, for which it would be undefined
    // behaviour.
    if (std::strstr(c.name, "Rich") == nullptr) continue;
    root->PutRenderState(static_cast<RenderState*>(c.make()));
  }
  SmartPointer<LightState> inner(new LightState);
  inner->AttachLight(new PointLight);
  child->PutRenderState(inner);
  // Stands in the way of the root's depth state for everything under child. The leaf must end up
  // with this one, whose enabled is false, while other hangs directly under root and must see the
  // root's enabled one. Lights behave differently: the root's two and the child's one add up to
  // three.
  child->PutRenderState(new ZBufferState);
  root->AddChild(child);
  root->AddChild(other);
  child->AddChild(leaf);

  Stream s;
  s.Insert(root);
  std::vector<uint8_t> image;
  ExpectExactImage(s, &image);
  if (HasFailure()) return;
  OfferStreamSeed("states_on_a_tree", image);

  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  // CastTo checks the type at run time, and the assertion stops the test if the first object is no
  // Node. The casts further down are unchecked and rely on the tree having the shape built above.
  auto* loaded = static_cast<Node*>(again.GetObjectAt(0)->CastTo(Node::TYPE));
  ASSERT_NE(loaded, nullptr);
  // The loaded leaves are read through their effective states, which this call fills in for the
  // whole tree; it has to run before the lookups below.
  loaded->UpdateRenderStates(nullptr);
  auto* loadedChild = static_cast<Node*>(loaded->GetChildAt(0).Get());
  auto* loadedLeaf = static_cast<TestLeaf*>(loadedChild->GetChildAt(0).Get());
  auto* lights = static_cast<LightState*>(loadedLeaf->effective[RenderState::LIGHT].Get());
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(lights->GetLightCount(), 3);  // two from the root's state, one from the child's
  auto* z = static_cast<ZBufferState*>(loadedLeaf->effective[RenderState::ZBUFFER].Get());
  EXPECT_FALSE(z->enabled);  // the child's default-valued state, not the root's
  auto* otherLeaf = static_cast<TestLeaf*>(loaded->GetChildAt(1).Get());
  EXPECT_TRUE(static_cast<ZBufferState*>(otherLeaf->effective[RenderState::ZBUFFER].Get())->enabled);
}

// ---- hand-assembled records ----

ByteBuilder AmbientLightRecord(int32_t linkId, int32_t id) {
  // Builds the record of one ambient light without a top-level mark, so it can follow the record
  // of a state that refers to it. The link id is what a light slot in the same image names, while
  // the id is what the loaded light returns from GetID.
  ByteBuilder b;
  b.Record("QelAmbientLight", linkId, "", 0, id);
  // These 13 floats take 52 bytes; the three flags, the integer and the last float add 11, so the
  // part after the object fields is 63 bytes long.
  for (int i = 0; i < 13; ++i) b.F32(0.5f);
  b.U8(0).U8(1).U8(1).I32(0).F32(0);
  return b;
}

TEST(StateRecords, HandBuiltPayloadsLoadIntoTheirFields) {
  // One class per row. The payload is the number of bytes the class itself adds after the common
  // object part, bytes writes them, and check looks at the fields after the load. When saved is
  // null, the save must reproduce exactly what bytes wrote.
  struct Row {
    const char* className;
    int payload;
    std::function<void(ByteBuilder&)> bytes;
    std::function<void(Object&)> check;
    // The bytes a save gives when they differ from the loaded ones.
    std::function<void(ByteBuilder&)> saved;
  } rows[] = {
      {"QelAlphaState", 9, [](ByteBuilder& b) { b.U8(1).I32(3).F32(0.25f); },
       [](Object& o) {
         auto& s = static_cast<AlphaState&>(o);
         EXPECT_TRUE(s.testEnabled);
         EXPECT_EQ(s.testFunction, AlphaState::CF_LEQUAL);
         EXPECT_EQ(s.reference, 0.25f);
       },
       nullptr},
      {"QelBlendingState", 37,
       [](ByteBuilder& b) { b.U8(1).I32(2).I32(6).I32(7).I32(8).I32(9).F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f); },
       [](Object& o) {
         auto& s = static_cast<BlendingState&>(o);
         EXPECT_TRUE(s.enabled);
         EXPECT_EQ(s.equation, 2);
         EXPECT_EQ(s.source, 6);
         EXPECT_EQ(s.destination, 7);
         EXPECT_EQ(s.sourceAlpha, 8);
         EXPECT_EQ(s.destinationAlpha, 9);
         EXPECT_EQ(s.color, ColorRGB(0.1f, 0.2f, 0.3f));
         EXPECT_EQ(s.alpha, 0.4f);
       },
       nullptr},
      {"QelDitherState", 1, [](ByteBuilder& b) { b.U8(1); },
       [](Object& o) { EXPECT_TRUE(static_cast<DitherState&>(o).enabled); }, nullptr},
      // Any non-zero flag reads as true and saves as 1.
      {"QelCullState", 9, [](ByteBuilder& b) { b.U8(2).I32(1).I32(0); },
       [](Object& o) {
         auto& s = static_cast<CullState&>(o);
         EXPECT_TRUE(s.enabled);
         EXPECT_EQ(s.frontFace, CullState::FF_CW);
         EXPECT_EQ(s.cullFace, CullState::CF_FRONT);
       },
       [](ByteBuilder& b) { b.U8(1).I32(1).I32(0); }},
      {"QelFogState", 33,
       [](ByteBuilder& b) { b.U8(1).F32(2).F32(9).F32(0.5f).F32(0.1f).F32(0.2f).F32(0.3f).I32(2).I32(1); },
       [](Object& o) {
         auto& s = static_cast<FogState&>(o);
         EXPECT_TRUE(s.enabled);
         EXPECT_EQ(s.start, 2);
         EXPECT_EQ(s.end, 9);
         EXPECT_EQ(s.density, 0.5f);
         EXPECT_EQ(s.color, ColorRGB(0.1f, 0.2f, 0.3f));
         EXPECT_EQ(s.densityFunction, FogState::DF_EXPSQR);
         EXPECT_EQ(s.applyFunction, FogState::AF_PIXEL);
       },
       nullptr},
      {"QelPolygonOffsetState", 11, [](ByteBuilder& b) { b.U8(1).U8(0).U8(1).F32(1.5f).F32(3); },
       [](Object& o) {
         auto& s = static_cast<PolygonOffsetState&>(o);
         EXPECT_TRUE(s.fillEnabled);
         EXPECT_FALSE(s.lineEnabled);
         EXPECT_TRUE(s.pointEnabled);
         EXPECT_EQ(s.scale, 1.5f);
         EXPECT_EQ(s.bias, 3);
       },
       nullptr},
      {"QelShadeState", 4, [](ByteBuilder& b) { b.I32(0); },
       [](Object& o) { EXPECT_EQ(static_cast<ShadeState&>(o).mode, ShadeState::SM_FLAT); }, nullptr},
      {"QelWireframeState", 1, [](ByteBuilder& b) { b.U8(1); },
       [](Object& o) { EXPECT_TRUE(static_cast<WireframeState&>(o).enabled); }, nullptr},
      {"QelZBufferState", 6, [](ByteBuilder& b) { b.U8(0).U8(1).I32(3); },
       [](Object& o) {
         auto& s = static_cast<ZBufferState&>(o);
         EXPECT_FALSE(s.enabled);
         EXPECT_TRUE(s.writable);
         EXPECT_EQ(s.compareFunction, AlphaState::CF_LEQUAL);
       },
       nullptr},
      // Slot 1 names the light saved under link id 2; the others are empty.
      {"QelLightState", 32,
       [](ByteBuilder& b) {
         // A zero link id means an empty slot. These two entries and the six zeros after them make
         // eight slots of 4 bytes, the 32 bytes in the row. The light's record comes after them
         // and is not part of the state's own size.
         b.I32(0).I32(2);
         for (int i = 0; i < 6; ++i) b.I32(0);
         // Both temporary builders live until the end of the whole statement, so the pointer taken
         // from the first one still holds while Raw copies from it. The two calls build equal
         // bytes, so the size from the second fits the data of the first.
         b.Raw(AmbientLightRecord(2, 500).data(), static_cast<size_t>(AmbientLightRecord(2, 500).size()));
       },
       [](Object& o) {
         auto& s = static_cast<LightState&>(o);
         EXPECT_EQ(s.GetLight(0), nullptr);
         ASSERT_NE(s.GetLight(1), nullptr);
         EXPECT_EQ(s.GetLight(1)->GetID(), 500);
         EXPECT_EQ(s.GetLightCount(), 1);
       },
       nullptr},
      {"QelMaterialState", 56,
       [](ByteBuilder& b) {
         // Each float gets its own multiple of 1/16, which a float holds exactly, so the checks
         // can compare with plain equality and a shifted field shows at once. Shininess is the
         // thirteenth value, 13/16 or 0.8125.
         for (int i = 1; i <= 14; ++i) b.F32(static_cast<float>(i) / 16);
       },
       [](Object& o) {
         auto& s = static_cast<MaterialState&>(o);
         EXPECT_EQ(s.emissive, ColorRGB(1 / 16.0f, 2 / 16.0f, 3 / 16.0f));
         EXPECT_EQ(s.ambient, ColorRGB(4 / 16.0f, 5 / 16.0f, 6 / 16.0f));
         EXPECT_EQ(s.diffuse, ColorRGB(7 / 16.0f, 8 / 16.0f, 9 / 16.0f));
         EXPECT_EQ(s.specular, ColorRGB(10 / 16.0f, 11 / 16.0f, 12 / 16.0f));
         EXPECT_EQ(s.shininess, 13 / 16.0f);
         EXPECT_EQ(s.alpha, 14 / 16.0f);
       },
       nullptr},
      // The vertex-colour flag is kept as the byte it was: 2 saves as 2.
      {"QelVertexColorState", 9, [](ByteBuilder& b) { b.U8(2).I32(2).I32(1); },
       [](Object& o) {
         auto& s = static_cast<VertexColorState&>(o);
         EXPECT_EQ(s.enabled, 2);
         EXPECT_TRUE(s.IsEnabled());
         EXPECT_EQ(s.mode, VertexColorState::VM_DIFFUSE);
         EXPECT_EQ(s.face, VertexColorState::VF_BACK);
       },
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.className);
    ByteBuilder b;
    // Only the state's record gets the top-level mark. In the light row the linked light is
    // therefore loaded but not counted, and the object count stays 1. The state uses link id 1,
    // which is why the light row gives its light link id 2.
    b.TopLevel().Record(row.className, 1, "x");
    ByteBuilder payload;
    row.bytes(payload);
    b.Raw(payload.data(), static_cast<size_t>(payload.size()));
    Stream s;
    ASSERT_TRUE(s.Load(0, b.size(), b.data()));
    ASSERT_EQ(s.GetObjectCount(), 1);
    Object& object = *s.GetObjectAt(0);
    EXPECT_EQ(std::string(object.GetTypeRecord().GetName()), row.className);
    // Object part: the name's length, class name, link id, name "x", flag, ID, controller.
    const int objectPart = 4 + static_cast<int>(std::strlen(row.className)) + 4 + 5 + 1 + 4 + 4;
    EXPECT_EQ(object.GetDiskUsed(), objectPart + row.payload);
    row.check(object);

    std::vector<uint8_t> saved;
    // Saves from the same stream that did the load. Comparing whole images also fixes the link ids
    // a save gives out: 1 for the state and, in the light row, 2 for its light.
    ASSERT_TRUE(s.SaveToMemory(saved));
    ByteBuilder expected;
    expected.TopLevel().Record(row.className, 1, "x");
    // An empty std::function tests as false, so a row without a saved writer falls back to its
    // input bytes. Only the cull row supplies one: its flag goes in as 2 and comes out as 1.
    ByteBuilder expectedPayload;
    (row.saved ? row.saved : row.bytes)(expectedPayload);
    expected.Raw(expectedPayload.data(), static_cast<size_t>(expectedPayload.size()));
    EXPECT_EQ(saved, expected.bytes);
    // The seed is the hand-built input and not the saved image; for the cull row the two differ in
    // the flag byte.
    OfferStreamSeed(std::string("record_") + row.className, b.bytes);
  }
}

TEST(StateRecords, DefaultTableHoldsDefaultConstructedStates) {
  // Ties each state type number to the class expected at that place in the default table. The
  // casts to concrete classes further down rest on this pairing.
  const struct {
    int type;
    const TypeRecord* record;
  } rows[] = {
      {RenderState::ALPHA, &AlphaState::TYPE},
      {RenderState::BLENDING, &BlendingState::TYPE},
      {RenderState::DITHER, &DitherState::TYPE},
      {RenderState::CULL, &CullState::TYPE},
      {RenderState::FOG, &FogState::TYPE},
      {RenderState::LIGHT, &LightState::TYPE},
      {RenderState::MATERIAL, &MaterialState::TYPE},
      {RenderState::POLYGON_OFFSET, &PolygonOffsetState::TYPE},
      {RenderState::SHADE, &ShadeState::TYPE},
      {RenderState::TEXTURE, &TextureState::TYPE},
      {RenderState::VERTEX_COLOR, &VertexColorState::TYPE},
      {RenderState::WIREFRAME, &WireframeState::TYPE},
      {RenderState::ZBUFFER, &ZBufferState::TYPE},
  };
  for (const auto& row : rows) {
    RenderState* state = RenderState::GetDefaultState(row.type);
    ASSERT_NE(state, nullptr) << row.type;
    // The type number alone does not settle the class, since a state of another class can be made
    // for the same number, as TestState is for lights further down. That is why both the record
    // and the number are checked.
    EXPECT_TRUE(state->IsExactType(*row.record)) << row.type;
    EXPECT_EQ(state->GetStateType(), row.type);
  }
  // Back faces culled; depth test and writes, blending, alpha test, fog, dithering, offset
  // and wireframe off; smooth shading.
  auto* cull = static_cast<CullState*>(RenderState::GetDefaultState(RenderState::CULL));
  EXPECT_TRUE(cull->enabled);
  EXPECT_EQ(cull->frontFace, CullState::FF_CCW);
  EXPECT_EQ(cull->cullFace, CullState::CF_BACK);
  auto* z = static_cast<ZBufferState*>(RenderState::GetDefaultState(RenderState::ZBUFFER));
  EXPECT_FALSE(z->enabled);
  EXPECT_FALSE(z->writable);
  EXPECT_EQ(z->compareFunction, AlphaState::CF_ALWAYS);
  EXPECT_FALSE(static_cast<BlendingState*>(RenderState::GetDefaultState(RenderState::BLENDING))->enabled);
  EXPECT_FALSE(static_cast<AlphaState*>(RenderState::GetDefaultState(RenderState::ALPHA))->testEnabled);
  EXPECT_FALSE(static_cast<FogState*>(RenderState::GetDefaultState(RenderState::FOG))->enabled);
  EXPECT_EQ(static_cast<ShadeState*>(RenderState::GetDefaultState(RenderState::SHADE))->mode, ShadeState::SM_SMOOTH);
  EXPECT_EQ(static_cast<LightState*>(RenderState::GetDefaultState(RenderState::LIGHT))->GetLightCount(), 0);
  auto* offset = static_cast<PolygonOffsetState*>(RenderState::GetDefaultState(RenderState::POLYGON_OFFSET));
  EXPECT_EQ(offset->scale, -1.0f);
  EXPECT_EQ(offset->bias, -2.0f);
  auto* material = static_cast<MaterialState*>(RenderState::GetDefaultState(RenderState::MATERIAL));
  // The ambient and diffuse values appear again as text in GoldenLines, so a change of the
  // material's defaults has to be made in both tests.
  EXPECT_EQ(material->ambient, ColorRGB(0.2f, 0.2f, 0.2f));
  EXPECT_EQ(material->diffuse, ColorRGB(0.8f, 0.8f, 0.8f));
  auto* vertex = static_cast<VertexColorState*>(RenderState::GetDefaultState(RenderState::VERTEX_COLOR));
  EXPECT_EQ(vertex->mode, VertexColorState::VM_AMBIENT_AND_DIFFUSE);
  EXPECT_EQ(vertex->face, VertexColorState::VF_FRONT_AND_BACK);
}

// ---- inspection trees ----

std::vector<std::string> OwnLines(const Object& object) {
  // Leaves the children out, unlike TreeLines, so the golden lists hold only what the class itself
  // prints. The base class part arrives as a child and would otherwise have to be repeated in
  // every list.
  std::vector<std::string> lines;
  auto tree = object.GetStringTree(true);
  for (int i = 0; i < tree->GetStringCount(); ++i) lines.emplace_back(tree->GetString(i) ? tree->GetString(i) : "<null>");
  return lines;
}

TEST(StateTrees, GoldenLines) {
  ZBufferState z;
  EXPECT_EQ(OwnLines(z), (std::vector<std::string>{"QelZBufferState", "enabled = false", "write = false",
                                                   "compare func = ALWAYS"}));

  // Equation 9 and destination 14 lie outside their lists: no line for either. The tree
  // lists source alpha before destination, unlike the stream.
  BlendingState blend;
  blend.SetName("b");
  blend.equation = 9;
  blend.destination = BlendingState::BF_SRC_ALPHA_SATURATE;
  // The same constant that gets no line as a destination does print as a source alpha factor, so
  // which values have a name depends on the field and not on the number alone.
  blend.sourceAlpha = BlendingState::BF_SRC_ALPHA_SATURATE;
  EXPECT_EQ(OwnLines(blend),
            (std::vector<std::string>{"QelBlendingState <b>", "enabled = false", "src func = ONE",
                                      "src alpha func = SRC_ALPHA_SATURATE", "dst alpha func = ZERO",
                                      "color = (r: 0.000000, g: 0.000000, b: 0.000000)", "alpha = 0.000000"}));

  AlphaState alpha;
  alpha.testFunction = AlphaState::CF_NOTEQUAL;
  EXPECT_EQ(OwnLines(alpha),
            (std::vector<std::string>{"QelAlphaState", "test = false", "test func = NOTEQUAL", "test ref = 0.000000"}));

  VertexColorState vertex;
  vertex.enabled = 2;
  vertex.mode = VertexColorState::VM_SPECULAR;
  // Face 3 is in no list either, so the tree ends after the mode line. Once the face is a listed
  // value again, its line is the last one, and the mode stays at index 2, after the title and the
  // flag.
  vertex.face = 3;
  EXPECT_EQ(OwnLines(vertex), (std::vector<std::string>{"QelVertexColorState", "enabled = true", "mode = SPECULAR"}));
  vertex.face = VertexColorState::VF_FRONT_AND_BACK;
  vertex.mode = VertexColorState::VM_AMBIENT_AND_DIFFUSE;
  EXPECT_EQ(OwnLines(vertex).back(), "face = FRONT_AND_BACK");
  EXPECT_EQ(OwnLines(vertex)[2], "mode = AMBIENT_AND_DIFFUSE");

  FogState fog;
  EXPECT_EQ(OwnLines(fog),
            (std::vector<std::string>{"QelFogState", "enabled = false", "start = 0.000000", "end = 1.000000",
                                      "density = 1.000000", "color = (r: 0.000000, g: 0.000000, b: 0.000000)",
                                      "density func = LINEAR", "apply func = VERTEX"}));

  MaterialState material;
  EXPECT_EQ(OwnLines(material),
            (std::vector<std::string>{"QelMaterialState", "emissive = (r: 0.000000, g: 0.000000, b: 0.000000)",
                                      "ambient = (r: 0.200000, g: 0.200000, b: 0.200000)",
                                      "diffuse = (r: 0.800000, g: 0.800000, b: 0.800000)",
                                      "specular = (r: 0.000000, g: 0.000000, b: 0.000000)", "shininess = 1.000000",
                                      "alpha = 1.000000"}));
}

TEST(StateTrees, TheRenderStatePartComesLastAndLightsFollowIt) {
  CullState cull;
  auto tree = cull.GetStringTree(true);
  ASSERT_EQ(tree->GetChildCount(), 1);
  ASSERT_TRUE(tree->GetChild(0)->IsDeferred());
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix and accepts whatever the title has after the class name.
  EXPECT_EQ(std::string(tree->GetChild(0)->GetString(0)).rfind("QelRenderState", 0), 0u);

  LightState lights;
  SmartPointer<PointLight> a(new PointLight), b(new PointLight);
  a->SetName("a");
  b->SetName("b");
  lights.AttachLight(a);
  lights.AttachLight(b);
  lights.DetachLight(a);  // slot 0 empty: only b is shown
  auto lightTree = lights.GetStringTree(true);
  // The state has no name and prints no fields of its own, so the title is its only string. The
  // two children are the render state part and the one light still attached; the empty slot adds
  // none.
  EXPECT_EQ(lightTree->GetStringCount(), 1);
  ASSERT_EQ(lightTree->GetChildCount(), 2);
  EXPECT_EQ(std::string(lightTree->GetChild(0)->GetString(0)).rfind("QelRenderState", 0), 0u);
  EXPECT_EQ(std::string(lightTree->GetChild(1)->GetString(0)).rfind("QelPointLight <b>", 0), 0u);
}

// ---- parameters ----

// Writes its value into one float parameter of its target on every update.
class FloatWriter : public Controller {
 public:
  // The id names the parameter to write, and perSecond is multiplied by the time passed to each
  // update.
  FloatWriter(int32_t id, float perSecond) : m_id(id), m_perSecond(perSecond) {}
  bool Update(float time) override {
    // Looks the field up anew on every update. The pointer is null when there is no target or when
    // the target has no float under this id; nothing is written then and Update returns false. The
    // value is computed from the time and replaces the old one, so repeated updates do not add up.
    float* field = GetTarget() ? GetTarget()->GetParamAs<float>(m_id) : nullptr;
    if (field) *field = time * m_perSecond;
    return field != nullptr;
  }

 private:
  int32_t m_id;
  float m_perSecond;
};

TEST(StateParams, AnimatingTheAlphaReference) {
  SmartPointer<AlphaState> alpha(new AlphaState);
  ASSERT_TRUE(alpha->AttachController(new FloatWriter(1179, 0.25f)));
  // At time 2 the writer stores 2 * 0.25 = 0.5 in the field that parameter 1179 stands for.
  alpha->UpdateControllers(2);
  EXPECT_EQ(alpha->reference, 0.5f);
}

TEST(StateParams, EveryIdPointsAtItsFieldWithItsType) {
  AlphaState alpha;
  BlendingState blend;
  DitherState dither;
  CullState cull;
  FogState fog;
  PolygonOffsetState offset;
  ShadeState shade;
  WireframeState wire;
  ZBufferState z;
  MaterialState material;
  VertexColorState vertex;
  // Each row gives the address GetParam must return for an id asked for with its right type, and
  // the size in bytes of that type. A new parameter needs a row here with the field's own address,
  // since comparing values would not tell two equal fields apart.
  const struct {
    Object* object;
    int32_t id;
    ParamType type;
    const void* field;
    size_t size;
  } rows[] = {
      {&alpha, 1177, ParamType::Bool, &alpha.testEnabled, sizeof alpha.testEnabled},
      {&alpha, 1178, ParamType::Int32, &alpha.testFunction, 4},
      {&alpha, 1179, ParamType::Float, &alpha.reference, 4},
      {&blend, 1824, ParamType::Bool, &blend.enabled, 1},
      {&blend, 1825, ParamType::Int32, &blend.source, 4},
      {&blend, 1826, ParamType::Int32, &blend.destination, 4},
      {&blend, 1827, ParamType::Int32, &blend.equation, 4},
      {&blend, 1828, ParamType::ColorRGB, &blend.color, 12},
      {&blend, 1829, ParamType::Int32, &blend.sourceAlpha, 4},
      {&blend, 1830, ParamType::Int32, &blend.destinationAlpha, 4},
      {&blend, 1831, ParamType::Float, &blend.alpha, 4},
      {&dither, 1324, ParamType::Bool, &dither.enabled, 1},
      {&cull, 1274, ParamType::Bool, &cull.enabled, 1},
      {&cull, 1275, ParamType::Int32, &cull.frontFace, 4},
      {&cull, 1276, ParamType::Int32, &cull.cullFace, 4},
      {&fog, 1374, ParamType::Bool, &fog.enabled, 1},
      {&fog, 1375, ParamType::Float, &fog.start, 4},
      {&fog, 1376, ParamType::Float, &fog.end, 4},
      {&fog, 1377, ParamType::Float, &fog.density, 4},
      {&fog, 1378, ParamType::ColorRGB, &fog.color, 12},
      {&fog, 1379, ParamType::Int32, &fog.densityFunction, 4},
      {&fog, 1380, ParamType::Int32, &fog.applyFunction, 4},
      {&offset, 1424, ParamType::Bool, &offset.fillEnabled, 1},
      {&offset, 1425, ParamType::Bool, &offset.lineEnabled, 1},
      {&offset, 1426, ParamType::Bool, &offset.pointEnabled, 1},
      {&offset, 1427, ParamType::Float, &offset.scale, 4},
      {&offset, 1428, ParamType::Float, &offset.bias, 4},
      {&shade, 1474, ParamType::Int32, &shade.mode, 4},
      {&wire, 1574, ParamType::Bool, &wire.enabled, 1},
      {&z, 1624, ParamType::Bool, &z.enabled, 1},
      {&z, 1625, ParamType::Bool, &z.writable, 1},
      {&z, 1626, ParamType::Int32, &z.compareFunction, 4},
      {&material, 1074, ParamType::ColorRGB, &material.diffuse, 12},
      {&material, 1075, ParamType::ColorRGB, &material.ambient, 12},
      {&material, 1076, ParamType::ColorRGB, &material.specular, 12},
      {&material, 1077, ParamType::ColorRGB, &material.emissive, 12},
      {&material, 1078, ParamType::Float, &material.shininess, 4},
      {&material, 1079, ParamType::Float, &material.alpha, 4},
      // The raw byte is a one-byte boolean field: an integer or colour writer gets nothing.
      {&vertex, 1526, ParamType::Bool, &vertex.enabled, 1},
      {&vertex, 1524, ParamType::Int32, &vertex.mode, 4},
      {&vertex, 1525, ParamType::Int32, &vertex.face, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(row.object->GetParam(row.id, row.type), row.field);
    EXPECT_EQ(row.object->GetParamType(row.id), row.type);
    EXPECT_EQ(static_cast<size_t>(Object::GetParamSize(row.type)), row.size);
    // Asking for the right id with any of the other three types must give null. This keeps a
    // controller that writes one type from storing its bytes over a field of another, such as a
    // 12-byte colour over a 4-byte float.
    for (ParamType other : {ParamType::Bool, ParamType::Int32, ParamType::Float, ParamType::ColorRGB})
      if (other != row.type) {
        EXPECT_EQ(row.object->GetParam(row.id, other), nullptr);
      }
  }
  EXPECT_EQ(alpha.GetParam(1824), nullptr);  // another state's ID
}

// ---- light states ----

TEST(LightStates, AttachDetachAndSlots) {
  LightState state;
  // Nine lights for eight slots, so one is left over to try on a full state. The array holds one
  // reference to each, which makes a count of 1 below mean that the state holds none.
  SmartPointer<AmbientLight> lights[9];
  for (auto& l : lights) l = new AmbientLight;
  // Slots are numbered 0 to 7, and 8 is the answer for "no slot". A null light, a light already
  // attached and a full state all get it from AttachLight, and DetachLight gives it for a null or
  // unknown light.
  EXPECT_EQ(state.AttachLight(nullptr), 8);
  EXPECT_EQ(state.AttachLight(lights[0]), 0);
  EXPECT_EQ(state.AttachLight(lights[0]), 8);  // the same ID again
  for (int i = 1; i < 8; ++i) EXPECT_EQ(state.AttachLight(lights[i]), i);
  EXPECT_EQ(state.AttachLight(lights[8]), 8);  // full
  EXPECT_EQ(state.GetLightCount(), 8);
  EXPECT_EQ(lights[8]->GetReferences(), 1);

  EXPECT_EQ(state.DetachLight(lights[8]), 8);  // a stranger changes nothing
  EXPECT_EQ(state.GetLightCount(), 8);
  EXPECT_EQ(state.DetachLight(nullptr), 8);
  EXPECT_EQ(state.DetachLight(lights[3]), 3);
  EXPECT_EQ(lights[3]->GetReferences(), 1);
  EXPECT_EQ(state.GetLight(3), nullptr);
  EXPECT_EQ(state.AttachLight(lights[8]), 3);  // the first empty slot
  EXPECT_EQ(state.GetLight(8), nullptr);
  EXPECT_EQ(state.RemoveLight(8).Get(), nullptr);
  // The removed light comes back to the caller in a SmartPointer. The state was full again after
  // lights[8] took the slot freed by lights[3], so taking out slot 0 leaves 7.
  SmartPointer<Light> removed = state.RemoveLight(0);
  EXPECT_EQ(removed.Get(), lights[0].Get());
  EXPECT_EQ(state.GetLightCount(), 7);
  state.RemoveAllLights();
  EXPECT_EQ(state.GetLightCount(), 0);
  EXPECT_EQ(lights[5]->GetReferences(), 1);
}

TEST(LightStates, TheEffectiveStateIsTheUnionAlongThePath) {
  // root [A, B] -> child [B, C] -> leaf ; root -> sibling ; child -> crowded [D..K]
  SmartPointer<Node> root(new Node(2, 1)), child(new Node(2, 1));
  SmartPointer<TestLeaf> leaf(new TestLeaf), sibling(new TestLeaf), crowded(new TestLeaf);
  SmartPointer<PointLight> a(new PointLight), b(new PointLight), c(new PointLight);
  SmartPointer<LightState> top(new LightState), inner(new LightState), many(new LightState);
  top->AttachLight(a);
  top->AttachLight(b);
  // Light b is in both states on the path to the leaf. It must appear once, at its place from the
  // root in slot 1, so that c follows it in slot 2.
  inner->AttachLight(b);
  inner->AttachLight(c);
  std::vector<SmartPointer<PointLight>> extra;
  for (int i = 0; i < 8; ++i) {
    extra.emplace_back(new PointLight);
    many->AttachLight(extra.back());
  }
  root->PutRenderState(top);
  child->PutRenderState(inner);
  crowded->PutRenderState(many);
  root->AddChild(child);
  root->AddChild(sibling);
  child->AddChild(leaf);
  child->AddChild(crowded);
  // Runs once all states and children are in place, because the effective states read below are
  // the result of this walk.
  root->UpdateRenderStates(nullptr);

  // Returns all eight slots, empty ones included, so the comparisons check order and packing as
  // well as which lights are there. If there is no state the vector stays empty and cannot equal
  // any expected list.
  auto lightsOf = [](TestLeaf& l) {
    std::vector<Light*> held;
    auto* state = static_cast<LightState*>(l.effective[RenderState::LIGHT].Get());
    EXPECT_TRUE(state && state->IsExactType(LightState::TYPE));
    if (state)
      for (int i = 0; i < 8; ++i) held.push_back(state->GetLight(i));
    return held;
  };
  EXPECT_EQ(lightsOf(*leaf), (std::vector<Light*>{a, b, c, nullptr, nullptr, nullptr, nullptr, nullptr}));
  EXPECT_EQ(lightsOf(*sibling), (std::vector<Light*>{a, b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}));
  // Eleven distinct lights on the path: the outermost eight.
  EXPECT_EQ(lightsOf(*crowded), (std::vector<Light*>{a, b, c, extra[0], extra[1], extra[2], extra[3], extra[4]}));

  // Each resolution makes a state of its own, held only by the leaf.
  LightState* first = static_cast<LightState*>(leaf->effective[RenderState::LIGHT].Get());
  EXPECT_NE(first, top.Get());
  EXPECT_NE(first, inner.Get());
  EXPECT_EQ(first->GetReferences(), 1);
  EXPECT_NE(leaf->effective[RenderState::LIGHT].Get(), sibling->effective[RenderState::LIGHT].Get());
}

TEST(LightStates, UnionSkipsEntriesThatAreNoLightStatesAndPassesUpdatesOn) {
  auto* defaults = RenderState::GetDefaultState(RenderState::LIGHT);
  ASSERT_NE(defaults, nullptr);
  SmartPointer<TestState> stranger(new TestState(RenderState::LIGHT));
  SmartPointer<LightState> lit(new LightState);
  SmartPointer<PointLight> light(new PointLight);
  lit->AttachLight(light);
  RenderState* row[3] = {defaults, stranger, lit};
  // The first argument is the index of the last entry and not the number of entries: 2 for these
  // three, and 1 for the two entries in the last test of this file. The result is a new state,
  // which the SmartPointer takes over.
  SmartPointer<RenderState> combined(defaults->SelectFromStack(2, row));
  ASSERT_TRUE(combined->IsExactType(LightState::TYPE));
  EXPECT_EQ(static_cast<LightState*>(combined.Get())->GetLight(0), light.Get());

  // A state with a hole (slots 0 and 2) resolves packed into slots 0 and 1.
  SmartPointer<PointLight> second(new PointLight), third(new PointLight);
  lit->AttachLight(second);
  lit->AttachLight(third);
  lit->DetachLight(second);
  SmartPointer<RenderState> packed(defaults->SelectFromStack(2, row));
  auto* packedLights = static_cast<LightState*>(packed.Get());
  EXPECT_EQ(packedLights->GetLight(0), light.Get());
  EXPECT_EQ(packedLights->GetLight(1), third.Get());
  EXPECT_EQ(packedLights->GetLightCount(), 2);

  // The state's controllers run, then each light's.
  SceneLog().clear();
  SmartPointer<LightState> state(new LightState);
  SmartPointer<PointLight> target(new PointLight);
  state->AttachLight(target);
  ASSERT_TRUE(state->AttachController(new FloatWriter(Light::PARAM_INTENSITY, 1)));  // no such field: no write
  ASSERT_TRUE(target->AttachController(new FloatWriter(Light::PARAM_INTENSITY, 2)));
  // The state's own writer finds no float under that id and returns false, yet the update still
  // goes on to the light, whose writer stores 1.5 * 2 = 3.
  state->UpdateControllers(1.5f);
  EXPECT_EQ(target->intensity, 3.0f);
}

TEST(LightStates, NamesAndRegistrationReachTheLights) {
  SmartPointer<LightState> a(new LightState), b(new LightState);
  SmartPointer<PointLight> shared(new PointLight);
  shared->SetName("sun");
  a->AttachLight(shared);
  b->AttachLight(shared);
  // The state compares its own name first and then asks its lights. While it has no name the
  // search reaches the light; once it is called "sun" too, it is found first, and the search for
  // all matches lists it before the light.
  EXPECT_EQ(a->GetObjectByName("sun"), shared.Get());
  a->SetName("sun");
  EXPECT_EQ(a->GetObjectByName("sun"), a.Get());
  std::vector<Object*> found;
  a->GetAllObjectsByName("sun", found);
  EXPECT_EQ(found, (std::vector<Object*>{a.Get(), shared.Get()}));

  // Two states share one light: saved once, and both link to it again.
  Stream s;
  s.Insert(a);
  s.Insert(b);
  std::vector<uint8_t> image;
  ExpectExactImage(s, &image);
  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  auto* la = static_cast<LightState*>(again.GetObjectAt(0));
  auto* lb = static_cast<LightState*>(again.GetObjectAt(1));
  // Without this check two empty slots would also compare equal below. Equal non-null pointers
  // show that the load made one light and linked both states to it.
  ASSERT_NE(la->GetLight(0), nullptr);
  EXPECT_EQ(la->GetLight(0), lb->GetLight(0));
}

// A light-state slot whose id names an object that is no light stays empty.
TEST(LightStates, ASlotNamingANonLightStaysEmpty) {
  ByteBuilder b;
  b.TopLevel().Record("QelLightState", 1).I32(1);  // slot 0 names the state itself
  for (int i = 0; i < 7; ++i) b.I32(0);
  Stream s;
  ASSERT_TRUE(s.Load(0, b.size(), b.data()));
  // The load itself succeeds; a link to an object of the wrong class only leaves its slot empty
  // and does not reject the image.
  EXPECT_EQ(static_cast<LightState*>(s.GetObjectAt(0))->GetLightCount(), 0);
}

// Lights are told apart by ID. A hostile image can give two lights one ID: the state keeps
// both slots as saved, and a resolution counts them as one light.
TEST(LightStates, TwoLoadedLightsOfOneIdResolveAsOne) {
  ByteBuilder b;
  b.TopLevel().Record("QelLightState", 1).I32(2).I32(3);
  for (int i = 0; i < 6; ++i) b.I32(0);
  // The link ids differ, so the slots lead to two separate objects, while both records carry the
  // light ID 900. AttachLight refuses a second light with an ID it already holds, so the test
  // reaches this state through a load.
  for (int32_t link : {2, 3}) {
    ByteBuilder light = AmbientLightRecord(link, 900);
    b.Raw(light.data(), static_cast<size_t>(light.size()));
  }
  Stream s;
  ASSERT_TRUE(s.Load(0, b.size(), b.data()));
  auto* state = static_cast<LightState*>(s.GetObjectAt(0));
  ASSERT_EQ(state->GetLightCount(), 2);
  EXPECT_NE(state->GetLight(0), state->GetLight(1));
  RenderState* row[2] = {RenderState::GetDefaultState(RenderState::LIGHT), state};
  SmartPointer<RenderState> combined(row[0]->SelectFromStack(1, row));
  auto* lights = static_cast<LightState*>(combined.Get());
  EXPECT_EQ(lights->GetLightCount(), 1);
  // Of two lights with the same ID the one met first is kept, here the light from slot 0.
  EXPECT_EQ(lights->GetLight(0), state->GetLight(0));
}

}  // namespace
