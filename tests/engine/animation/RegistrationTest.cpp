/*
 * Checks that nine controller types can be looked up by stream name and built from that lookup.
 * For each type the test goes from its type record to the factory entry, then to an object made
 * from an empty stream, whose exact type must match the record it started from.
 */
#include <gtest/gtest.h>

#include "engine/animation/MorphOstiController.hpp"
#include "engine/animation/PerAxisOstiController.hpp"
#include "engine/animation/QuaternionOstiController.hpp"
#include "engine/animation/RawKeyOstiController.hpp"
#include "engine/core/FactoryMap.hpp"
#include "engine/core/Stream.hpp"
#include "tests/support/engine/StreamNames.hpp"

namespace {

TEST(AnimationRegistration, TheNineControllersAreKnownStreamClassesUnderOstiController) {
  const TypeRecord* const types[] = {&FloatOstiController::TYPE,    &IntOstiController::TYPE,
                                     &ColorRGBOstiController::TYPE, &Vector3OstiController::TYPE,
                                     &Vector2OstiController::TYPE,  &QuaternionOstiController::TYPE,
                                     &EulerOstiController::TYPE,    &IVector3OstiController::TYPE,
                                     &MorphOstiController::TYPE};
  int known = 0;
  for (const TypeRecord* type : types) {
    EXPECT_EQ(type->GetBase(), &OstiController::TYPE) << type->GetName();
    const FactoryEntry* entry = FactoryMap::Find(type->GetName());
    ASSERT_NE(entry, nullptr) << type->GetName();
    EXPECT_EQ(entry->createEmpty(), nullptr) << type->GetName();
    // The listed names lack the Qel prefix, so it is added before comparing. A type missing from
    // the list fails nothing here; the count after the loop catches it.
    for (const engine_test::KnownClass& k : engine_test::KNOWN_STREAM_NAMES)
      if (std::string("Qel") + k.name == type->GetName()) {
        EXPECT_TRUE(k.creatable) << k.name;
        ++known;
      }
    // The stream factory makes the object and lets it load (here from nothing).
    Stream stream;
    SmartPointer<Object> made(entry->streamFactory(stream));
    ASSERT_NE(made.Get(), nullptr);
    EXPECT_TRUE(made->IsExactType(*type));
  }
  EXPECT_EQ(known, 9);
  const FactoryEntry* base = FactoryMap::Find("QelOstiController");
  ASSERT_NE(base, nullptr);
  Stream stream;
  // The base is registered like the others, yet its stream factory yields null.
  EXPECT_EQ(base->streamFactory(stream), nullptr);
}

}  // namespace
