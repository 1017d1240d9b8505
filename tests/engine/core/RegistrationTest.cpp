/*
 * Checks the factory map, which gives for a class name the functions that create its objects. One
 * list of known names without prefix, plus the sample classes, bounds what the map may hold.
 * Tables of type records then check in the other direction, that given classes are entered, and
 * under the right base. No test but the last registers anything itself, so the entries must be in
 * place before the first test runs.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SampleClasses.hpp"
#include "engine/core/FactoryMap.hpp"
#include "engine/effects/EffectBillboard.hpp"
#include "engine/effects/EffectBillboardWithTrail.hpp"
#include "engine/effects/EffectMetaballs.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/effects/EffectSpikes.hpp"
#include "engine/effects/EffectStream.hpp"
#include "engine/effects/EffectTCBCurveField.hpp"
#include "engine/effects/EffectTCBCurveMorph.hpp"
#include "engine/effects/EffectTexDisplacement.hpp"
#include "engine/effects/EffectTexTransformer.hpp"
#include "engine/extras/BspNode.hpp"
#include "engine/extras/BspTree.hpp"
#include "engine/extras/BumpMap.hpp"
#include "engine/extras/CgFXState.hpp"
#include "engine/extras/ConvexRegion.hpp"
#include "engine/extras/ConvexRegionManager.hpp"
#include "engine/extras/DlodNode.hpp"
#include "engine/extras/GlossMap.hpp"
#include "engine/extras/IKController.hpp"
#include "engine/extras/LightTargetNode.hpp"
#include "engine/extras/ParticleController.hpp"
#include "engine/extras/Particles.hpp"
#include "engine/extras/PlanarReflection.hpp"
#include "engine/extras/PlanarShadow.hpp"
#include "engine/extras/PointController.hpp"
#include "engine/extras/Portal.hpp"
#include "engine/extras/SkinController.hpp"
#include "engine/surfaces/BezierCylinder.hpp"
#include "engine/surfaces/BezierMesh.hpp"
#include "engine/surfaces/BezierRectangle.hpp"
#include "engine/surfaces/BezierTriangle.hpp"
#include "engine/surfaces/ClodMesh.hpp"
#include "engine/surfaces/TerrainPage.hpp"
#include "tests/support/engine/StreamNames.hpp"

namespace {

// These classes exist for the tests and carry the prefix already, while the known names are stored
// without it and get "Qel" put in front before a comparison.
const char* const SAMPLES[] = {"QelSampleNode", "QelSampleController", "QelSampleOstiController",
                               "QelSampleEffect", "QelSampleTimedController"};

// The two sizes work as a pair: the array length counts rows and the set size counts distinct
// names, so 101 for both also proves that no name is listed twice. A new row needs both numbers
// raised.
TEST(FactoryMap, TheKnownListHoldsExactlyTheStreamNames) {
  std::set<std::string> names;
  for (const engine_test::KnownClass& k : engine_test::KNOWN_STREAM_NAMES) names.insert(k.name);
  EXPECT_EQ(names.size(), 101u);
  EXPECT_EQ(std::size(engine_test::KNOWN_STREAM_NAMES), 101u);
}

TEST(FactoryMap, HoldsOnlyKnownNamesWithTheRightCreators) {
  // The check runs one way. An entry outside the expected set fails, but an expected name that has
  // no entry passes here.
  const FactoryMap::Map* map = FactoryMap::Get();
  ASSERT_NE(map, nullptr);
  std::set<std::string> expected(std::begin(SAMPLES), std::end(SAMPLES));
  for (const engine_test::KnownClass& k : engine_test::KNOWN_STREAM_NAMES) expected.insert(std::string("Qel") + k.name);
  for (const auto& [name, entry] : *map) {
    EXPECT_TRUE(expected.count(name)) << name << " is no engine stream name";
    // Both pointers must be set even for classes that cannot be created; their functions return
    // null when called.
    ASSERT_NE(entry.streamFactory, nullptr) << name;
    ASSERT_NE(entry.createEmpty, nullptr) << name;
    // Looks up the row that belongs to this entry and goes on only if it is marked as not
    // creatable. Creatable classes are left out because their stream factory would try to read a
    // record, and the stream here is empty.
    for (const engine_test::KnownClass& k : engine_test::KNOWN_STREAM_NAMES) {
      if (name != std::string("Qel") + k.name || k.creatable) {
        continue;
      }
      Stream stream;
      EXPECT_EQ(entry.streamFactory(stream), nullptr) << name;
    }
  }
  // Renderers have entries under none of these names, so a lookup must give null and not an entry
  // whose creator returns null.
  for (const char* renderer : {"QelRenderer", "QelOpenGLRenderer", "QelOstiOGLRenderer"})
    EXPECT_EQ(FactoryMap::Find(renderer), nullptr);
}

TEST(FactoryMap, EveryClassBuiltSoFarIsEntered) {
  // These types have no empty creator of their own, so the call itself must work and return null.
  // The assertion before it stops the test, since the entry is used right after.
  for (const TypeRecord* type : {&Object::TYPE, &Controller::TYPE, &OstiController::TYPE, &SampleNode::TYPE,
                                 &SampleController::TYPE, &SampleOstiController::TYPE}) {
    const FactoryEntry* entry = FactoryMap::Find(type->GetName());
    ASSERT_NE(entry, nullptr) << type->GetName();
    EXPECT_EQ(entry->createEmpty(), nullptr) << type->GetName();
  }
  // Lookup is case-sensitive: the same name with a small first letter finds nothing.
  EXPECT_EQ(FactoryMap::Find("qelobject"), nullptr);
  EXPECT_EQ(OstiController::TYPE.GetBase(), &Controller::TYPE);
  EXPECT_EQ(Controller::TYPE.GetBase(), &Object::TYPE);

  // The curved surfaces (the patch classes and the mesh) and the extras, each under its base.
  const struct {
    const TypeRecord* type;
    const TypeRecord* base;
  } surfaces[] = {
      {&BezierPatch::TYPE, &Object::TYPE},
      {&BezierTriangle::TYPE, &BezierPatch::TYPE},
      {&BezierRectangle::TYPE, &BezierPatch::TYPE},
      {&BezierCylinder::TYPE, &BezierPatch::TYPE},
      {&BezierTriangle2::TYPE, &BezierTriangle::TYPE},
      {&BezierTriangle3::TYPE, &BezierTriangle::TYPE},
      {&BezierRectangle2::TYPE, &BezierRectangle::TYPE},
      {&BezierRectangle3::TYPE, &BezierRectangle::TYPE},
      {&BezierCylinder2::TYPE, &BezierCylinder::TYPE},
      {&BezierCylinder3::TYPE, &BezierCylinder::TYPE},
      {&BezierMesh::TYPE, &Geometry::TYPE},
      // The scene-graph extras.
      {&Particles::TYPE, &Geometry::TYPE},
      {&ParticleController::TYPE, &Controller::TYPE},
      {&PointController::TYPE, &Controller::TYPE},
      {&IKGoal::TYPE, &Object::TYPE},
      {&IKJoint::TYPE, &Object::TYPE},
      {&IKController::TYPE, &Controller::TYPE},
      {&SkinController::TYPE, &Controller::TYPE},
      {&LightTargetNode::TYPE, &Node::TYPE},
      {&DlodNode::TYPE, &SwitchNode::TYPE},
      {&CgFXState::TYPE, &RenderState::TYPE},
      {&BspNode::TYPE, &Node::TYPE},
      {&BspTree::TYPE, &BspNode::TYPE},
      {&Portal::TYPE, &Object::TYPE},
      {&ConvexRegion::TYPE, &BspNode::TYPE},
      {&ConvexRegionManager::TYPE, &BspNode::TYPE},
      {&PlanarReflection::TYPE, &Node::TYPE},
      {&PlanarShadow::TYPE, &Node::TYPE},
      {&BumpMap::TYPE, &Node::TYPE},
      {&GlossMap::TYPE, &Node::TYPE},
      // Level of detail and terrain.
      {&ClodMesh::TYPE, &TriMesh::TYPE},
      {&TerrainPage::TYPE, &TriMesh::TYPE},
  };
  // Two things are checked for each row: the class is entered without a working empty creator, and
  // its type record names the listed class as direct base. A class moved to another base needs its
  // row changed too.
  for (const auto& row : surfaces) {
    const FactoryEntry* entry = FactoryMap::Find(row.type->GetName());
    ASSERT_NE(entry, nullptr) << row.type->GetName();
    EXPECT_EQ(entry->createEmpty(), nullptr) << row.type->GetName();
    EXPECT_EQ(row.type->GetBase(), row.base) << row.type->GetName();
  }

  // The effects: siblings under the effect base, each with an empty creator of its own.
  for (const TypeRecord* type : {&EffectModel::TYPE, &EffectBillboard::TYPE, &EffectStream::TYPE,
                                 &EffectTexDisplacement::TYPE, &EffectBillboardWithTrail::TYPE,
                                 &EffectMetaballs::TYPE, &EffectSpikes::TYPE, &EffectTCBCurveField::TYPE,
                                 &EffectTCBCurveMorph::TYPE, &EffectTexTransformer::TYPE}) {
    const FactoryEntry* entry = FactoryMap::Find(type->GetName());
    ASSERT_NE(entry, nullptr) << type->GetName();
    // The smart pointer takes the new object, so it is released at the end of each turn, also when
    // an assertion leaves the test early.
    SmartPointer<Object> made(entry->createEmpty());
    ASSERT_NE(made.Get(), nullptr) << type->GetName();
    // An exact match is needed here, because a creator that made a sibling effect would still
    // return a valid object.
    EXPECT_TRUE(made->IsExactType(*type)) << type->GetName();
    EXPECT_EQ(type->GetBase(), &EffectState::TYPE) << type->GetName();
  }
}

TEST(FactoryMap, EmptyCreatorMakesADefaultObject) {
  const FactoryEntry* entry = FactoryMap::Find("QelSampleEffect");
  ASSERT_NE(entry, nullptr);
  SmartPointer<Object> made(entry->createEmpty());
  ASSERT_NE(made.Get(), nullptr);
  EXPECT_TRUE(made->IsExactType(SampleEffect::TYPE));
  // An object that was never given a name reports null, not an empty string.
  EXPECT_EQ(made->GetName(), nullptr);
}

// Covers a base class and a derived one that are both entered already. Calling their registration
// again must not add a second entry, so repeated calls do no harm.
TEST(FactoryMap, RegisteringAgainKeepsTheSize) {
  size_t before = FactoryMap::Get()->size();
  Object::RegisterStreamFactory();
  OstiController::RegisterStreamFactory();
  EXPECT_EQ(FactoryMap::Get()->size(), before);
}

}  // namespace
