/*
 * Checks that the scene classes are registered for streaming under the expected names and with the
 * right base types. One test goes from a table of types to the factory map, another goes from the
 * map back to the list of known stream names, so a missing key and a stray key both show up. The
 * last test saves default-constructed objects to memory and loads them into a second stream, which
 * exercises the factories for real. The factory map is shared by the whole program, so it also
 * holds the sample classes linked in for other tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/FactoryMap.hpp"
#include "engine/core/Stream.hpp"
#include "engine/scene/AlphaState.hpp"
#include "engine/scene/AmbientLight.hpp"
#include "engine/scene/BillboardNode.hpp"
#include "engine/scene/BlendingState.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/CameraNode.hpp"
#include "engine/scene/CullState.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/DitherState.hpp"
#include "engine/scene/FogState.hpp"
#include "engine/scene/KeyframeController.hpp"
#include "engine/scene/LightNode.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/PointLight.hpp"
#include "engine/scene/PolygonOffsetState.hpp"
#include "engine/scene/Polypoint.hpp"
#include "engine/scene/ScreenPolygon.hpp"
#include "engine/scene/ShadeState.hpp"
#include "engine/scene/Shader.hpp"
#include "engine/scene/ShaderConstants.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/SpotLight.hpp"
#include "engine/scene/SwitchNode.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/VertexColorState.hpp"
#include "engine/scene/WireframeState.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "tests/support/engine/StreamNames.hpp"

namespace {

// The sample classes of the scene tests (SceneSamples.hpp), linked into this program.
const char* const SAMPLES[] = {"QelTestLeaf", "QelTestState", "QelTestEffect", "QelLogController"};

// Returns a pointer into the shared table of known names, or null when the key is not there. The
// table stores names without the "Qel" prefix, so it is added to each entry before comparing; a
// key that lacks the prefix cannot match.
const engine_test::KnownClass* FindKnown(const std::string& key) {
  for (const auto& k : engine_test::KNOWN_STREAM_NAMES)
    if (key == std::string("Qel") + k.name) return &k;
  return nullptr;
}

// Each row pairs a type with its direct base, not just some ancestor: SpotLight is listed under
// PointLight, although it also derives from Light. A class added to the scene needs a row here for
// its key and base to be checked.
TEST(SceneRegistration, EveryClassIsAKnownKeyWithTheRightCreatorsAndBases) {
  const struct {
    const TypeRecord* type;
    const TypeRecord* base;
  } rows[] = {
      {&Light::TYPE, &Object::TYPE},           {&AmbientLight::TYPE, &Light::TYPE},
      {&PointLight::TYPE, &Light::TYPE},       {&DirectionalLight::TYPE, &Light::TYPE},
      {&SpotLight::TYPE, &PointLight::TYPE},   {&Camera::TYPE, &Object::TYPE},
      {&Spatial::TYPE, &Object::TYPE},         {&Node::TYPE, &Spatial::TYPE},
      {&BillboardNode::TYPE, &Node::TYPE},     {&SwitchNode::TYPE, &Node::TYPE},
      {&CameraNode::TYPE, &Node::TYPE},        {&LightNode::TYPE, &Node::TYPE},
      {&CameraTargetNode::TYPE, &Node::TYPE},  {&RenderState::TYPE, &Object::TYPE},
      {&EffectState::TYPE, &Object::TYPE},     {&KeyframeController::TYPE, &Controller::TYPE},
      {&SmartDataContainer::TYPE, &Object::TYPE},
      {&SmartIntDataContainer::TYPE, &SmartDataContainer::TYPE},
      {&SmartVector3fDataContainer::TYPE, &SmartDataContainer::TYPE},
      {&SmartVector2fDataContainer::TYPE, &SmartDataContainer::TYPE},
      {&SmartColorRGBDataContainer::TYPE, &SmartDataContainer::TYPE},
      {&Shader::TYPE, &Object::TYPE},          {&VertexShader::TYPE, &Shader::TYPE},
      {&PixelShader::TYPE, &Shader::TYPE},     {&ShaderConst::TYPE, &Object::TYPE},
      {&ShaderConstants::TYPE, &Object::TYPE},
      {&Geometry::TYPE, &Spatial::TYPE},       {&TriMesh::TYPE, &Geometry::TYPE},
      {&Polypoint::TYPE, &Geometry::TYPE},     {&Polyline::TYPE, &Geometry::TYPE},
      {&ScreenPolygon::TYPE, &Object::TYPE},
      {&AlphaState::TYPE, &RenderState::TYPE},
      {&BlendingState::TYPE, &RenderState::TYPE},
      {&DitherState::TYPE, &RenderState::TYPE},
      {&CullState::TYPE, &RenderState::TYPE},
      {&FogState::TYPE, &RenderState::TYPE},
      {&LightState::TYPE, &RenderState::TYPE},
      {&MaterialState::TYPE, &RenderState::TYPE},
      {&PolygonOffsetState::TYPE, &RenderState::TYPE},
      {&ShadeState::TYPE, &RenderState::TYPE},
      {&VertexColorState::TYPE, &RenderState::TYPE},
      {&WireframeState::TYPE, &RenderState::TYPE},
      {&ZBufferState::TYPE, &RenderState::TYPE},
      {&TextureState::TYPE, &RenderState::TYPE},
      {&Texture::TYPE, &Object::TYPE},
      {&Image::TYPE, &Object::TYPE},
  };
  for (const auto& row : rows) {
    // The type's own name doubles as its key in the factory map, so a single string drives both
    // lookups.
    std::string key = row.type->GetName();
    const engine_test::KnownClass* known = FindKnown(key);
    // The entry is dereferenced further down, so a missing one has to end the test here; the
    // remaining rows then go unchecked. The same holds for the factory entry.
    ASSERT_NE(known, nullptr) << key << " is no engine stream name";
    const FactoryEntry* entry = FactoryMap::Find(key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(entry->createEmpty(), nullptr) << key;
    // Type records are compared by address, so the base must be the very record of that class and
    // not one with an equal name.
    EXPECT_EQ(row.type->GetBase(), row.base) << key;

    Stream stream;
    // The stream factory is called just for classes marked as not creatable, which must answer
    // null even when handed a fresh, empty stream. Creatable classes are left to the round trip,
    // where the stream has data for them to read.
    if (!known->creatable) {
      EXPECT_EQ(entry->streamFactory(stream), nullptr) << key;
    }
  }
  // These go beyond the table's single step: DirectionalLight reaches Object through Light, and
  // SpotLight reaches Light through PointLight. DirectionalLight and PointLight are siblings under
  // Light, so neither derives from the other.
  EXPECT_TRUE(DirectionalLight::TYPE.IsDerivedFrom(Object::TYPE));
  EXPECT_FALSE(DirectionalLight::TYPE.IsDerivedFrom(PointLight::TYPE));
  EXPECT_TRUE(SpotLight::TYPE.IsDerivedFrom(Light::TYPE));
}

TEST(SceneRegistration, NoKeyOutsideTheStreamNames) {
  const FactoryMap::Map* map = FactoryMap::Get();
  ASSERT_NE(map, nullptr);
  for (const auto& [name, entry] : *map) {
    // The sample classes register themselves in the same map but are not engine stream names, so
    // they are skipped by name. A new sample class linked into this program has to be added to
    // SAMPLES, or this test fails.
    if (std::find(std::begin(SAMPLES), std::end(SAMPLES), name) != std::end(SAMPLES)) continue;
    EXPECT_NE(FindKnown(name), nullptr) << name << " is no engine stream name";
  }
  EXPECT_EQ(FactoryMap::Find("QelRenderer"), nullptr);
}

TEST(SceneRegistration, CreatableClassesRoundTripByDefault) {
  // The order of insertion matters: the loaded objects are compared by index with the types array
  // below, so a class added here needs its type at the same position there.
  Stream s;
  s.Insert(new AmbientLight);
  s.Insert(new PointLight);
  s.Insert(new DirectionalLight);
  s.Insert(new SpotLight);
  s.Insert(new Camera);
  s.Insert(new SmartIntDataContainer);
  s.Insert(new SmartVector3fDataContainer);
  s.Insert(new SmartVector2fDataContainer);
  s.Insert(new SmartColorRGBDataContainer);
  s.Insert(new VertexShader);
  s.Insert(new PixelShader);
  s.Insert(new ShaderConst);
  s.Insert(new ShaderConstants);
  s.Insert(new TriMesh);
  s.Insert(new Polypoint);
  s.Insert(new Polyline);
  s.Insert(new ScreenPolygon);
  std::vector<uint8_t> image;
  ASSERT_TRUE(s.SaveToMemory(image));
  // Loading into a separate stream means that the objects examined can only have come from the
  // saved bytes.
  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  const TypeRecord* types[] = {&AmbientLight::TYPE,
                               &PointLight::TYPE,
                               &DirectionalLight::TYPE,
                               &SpotLight::TYPE,
                               &Camera::TYPE,
                               &SmartIntDataContainer::TYPE,
                               &SmartVector3fDataContainer::TYPE,
                               &SmartVector2fDataContainer::TYPE,
                               &SmartColorRGBDataContainer::TYPE,
                               &VertexShader::TYPE,
                               &PixelShader::TYPE,
                               &ShaderConst::TYPE,
                               &ShaderConstants::TYPE,
                               &TriMesh::TYPE,
                               &Polypoint::TYPE,
                               &Polyline::TYPE,
                               &ScreenPolygon::TYPE};
  const int count = static_cast<int>(std::size(types));
  // An exact count shows that nothing was lost and nothing extra was listed, and it keeps the loop
  // below within the loaded objects.
  ASSERT_EQ(again.GetObjectCount(), count);
  // An exact match is stricter than a derivation test: a SpotLight restored in place of a
  // PointLight would pass the latter and fail here.
  for (int i = 0; i < count; ++i) EXPECT_TRUE(again.GetObjectAt(i)->IsExactType(*types[i])) << i;
}

}  // namespace
