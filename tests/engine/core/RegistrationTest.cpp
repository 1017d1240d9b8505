#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SampleClasses.hpp"
#include "engine/core/FactoryMap.hpp"

namespace {

// Every class the stream can name, and whether the stream may create it. Renderers are
// built by code and never appear. Engine folders add their classes as they are built.
struct KnownClass {
  const char* name;
  bool creatable;
};
const KnownClass KNOWN[] = {
    {"Object", false}, {"Spatial", false}, {"Node", true}, {"BillboardNode", true}, {"CameraNode", true},
    {"CameraTargetNode", true}, {"LightNode", true}, {"SwitchNode", true}, {"DlodNode", true},
    {"BspNode", true}, {"BspTree", true}, {"ConvexRegion", true}, {"ConvexRegionManager", true},
    {"BumpMap", true}, {"GlossMap", true}, {"LightTargetNode", true}, {"PlanarReflection", true},
    {"PlanarShadow", true}, {"Geometry", false}, {"TriMesh", true}, {"ClodMesh", true},
    {"TerrainPage", true}, {"Polypoint", true}, {"Polyline", true}, {"Particles", true},
    {"BezierMesh", true}, {"ScreenPolygon", true}, {"RenderState", false}, {"AlphaState", true},
    {"BlendingState", true}, {"CullState", true}, {"DitherState", true}, {"FogState", true},
    {"LightState", true}, {"MaterialState", true}, {"PolygonOffsetState", true}, {"ShadeState", true},
    {"TextureState", true}, {"VertexColorState", true}, {"WireframeState", true}, {"ZBufferState", true},
    {"CgFXState", true}, {"Light", false}, {"AmbientLight", true}, {"DirectionalLight", true},
    {"PointLight", true}, {"SpotLight", true}, {"Camera", true}, {"OpenGLCamera", true},
    {"Texture", true}, {"Image", true}, {"SmartDataContainer", false}, {"SmartIntDataContainer", true},
    {"SmartVector3fDataContainer", true}, {"SmartVector2fDataContainer", true},
    {"SmartColorRGBDataContainer", true}, {"Controller", false}, {"KeyframeController", true},
    {"OstiController", false}, {"FloatOstiController", true}, {"IntOstiController", true},
    {"ColorRGBOstiController", true}, {"QuaternionOstiController", true}, {"Vector2OstiController", true},
    {"Vector3OstiController", true}, {"EulerOstiController", true}, {"MorphOstiController", true},
    {"IVector3OstiController", true}, {"IKController", true}, {"SkinController", true},
    {"ParticleController", true}, {"PointController", true}, {"EffectState", false},
    {"EffectModel", true}, {"EffectBillboard", true}, {"EffectStream", true}, {"EffectMetaballs", true},
    {"EffectSpikes", true}, {"EffectTexDisplacement", true}, {"EffectBillboardWithTrail", true},
    {"EffectTCBCurveField", true}, {"EffectTCBCurveMorph", true}, {"EffectTexTransformer", true},
    {"Shader", false}, {"VertexShader", true}, {"PixelShader", true}, {"ShaderConst", true},
    {"ShaderConstants", true}, {"IKJoint", true}, {"IKGoal", true}, {"Portal", true},
    {"BezierPatch", false}, {"BezierTriangle", false}, {"BezierRectangle", false},
    {"BezierCylinder", false}, {"BezierTriangle2", true}, {"BezierTriangle3", true},
    {"BezierRectangle2", true}, {"BezierRectangle3", true}, {"BezierCylinder2", true},
    {"BezierCylinder3", true},
};
const char* const SAMPLES[] = {"QelSampleNode", "QelSampleController", "QelSampleOstiController",
                               "QelSampleEffect"};

TEST(FactoryMap, TheKnownListHoldsExactlyTheStreamNames) {
  std::set<std::string> names;
  for (const KnownClass& k : KNOWN) names.insert(k.name);
  EXPECT_EQ(names.size(), 101u);
  EXPECT_EQ(std::size(KNOWN), 101u);
}

TEST(FactoryMap, HoldsOnlyKnownNamesWithTheRightCreators) {
  const FactoryMap::Map* map = FactoryMap::Get();
  ASSERT_NE(map, nullptr);
  std::set<std::string> expected(std::begin(SAMPLES), std::end(SAMPLES));
  for (const KnownClass& k : KNOWN) expected.insert(std::string("Qel") + k.name);
  for (const auto& [name, entry] : *map) {
    EXPECT_TRUE(expected.count(name)) << name << " is no engine stream name";
    ASSERT_NE(entry.streamFactory, nullptr) << name;
    ASSERT_NE(entry.createEmpty, nullptr) << name;
    for (const KnownClass& k : KNOWN) {
      if (name != std::string("Qel") + k.name || k.creatable) {
        continue;
      }
      Stream stream;
      EXPECT_EQ(entry.streamFactory(stream), nullptr) << name;
    }
  }
  for (const char* renderer : {"QelRenderer", "QelOpenGLRenderer", "QelOstiOGLRenderer"})
    EXPECT_EQ(FactoryMap::Find(renderer), nullptr);
}

TEST(FactoryMap, EveryClassBuiltSoFarIsEntered) {
  for (const TypeRecord* type : {&Object::TYPE, &Controller::TYPE, &OstiController::TYPE, &SampleNode::TYPE,
                                 &SampleController::TYPE, &SampleOstiController::TYPE}) {
    const FactoryEntry* entry = FactoryMap::Find(type->GetName());
    ASSERT_NE(entry, nullptr) << type->GetName();
    EXPECT_EQ(entry->createEmpty(), nullptr) << type->GetName();
  }
  EXPECT_EQ(FactoryMap::Find("qelobject"), nullptr);
  EXPECT_EQ(OstiController::TYPE.GetBase(), &Controller::TYPE);
  EXPECT_EQ(Controller::TYPE.GetBase(), &Object::TYPE);
}

TEST(FactoryMap, EmptyCreatorMakesADefaultObject) {
  const FactoryEntry* entry = FactoryMap::Find("QelSampleEffect");
  ASSERT_NE(entry, nullptr);
  SmartPointer<Object> made(entry->createEmpty());
  ASSERT_NE(made.Get(), nullptr);
  EXPECT_TRUE(made->IsExactType(SampleEffect::TYPE));
  EXPECT_EQ(made->GetName(), nullptr);
}

TEST(FactoryMap, RegisteringAgainKeepsTheSize) {
  size_t before = FactoryMap::Get()->size();
  Object::RegisterStreamFactory();
  OstiController::RegisterStreamFactory();
  EXPECT_EQ(FactoryMap::Get()->size(), before);
}

}  // namespace
