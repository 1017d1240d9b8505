/*
 * Checks the model effect as a stream class, without any rendering: its name must lead to a
 * working creator, and an effect, its owner mesh and the rest of the effect list must travel
 * through streams together. One test asks the factory map directly. The other walks the registry
 * from a single effect, then saves the mesh, loads the image and compares the result with the
 * objects it started from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/FactoryMap.hpp"
#include "engine/core/Stream.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/TriMesh.hpp"
#include "tests/engine/effects/MeshSamples.hpp"
#include "tests/support/engine/StreamNames.hpp"

namespace {

TEST(EffectModelRegistration, IsAKnownCreatableEffectWithARealEmptyCreator) {
  // Stays false when the name is absent from the list and also when it is listed as not creatable.
  bool known = false;
  for (const engine_test::KnownClass& k : engine_test::KNOWN_STREAM_NAMES)
    if (std::string(k.name) == "EffectModel") known = k.creatable;
  EXPECT_TRUE(known);
  const FactoryEntry* entry = FactoryMap::Find("QelEffectModel");
  ASSERT_NE(entry, nullptr);
  SmartPointer<Object> made(entry->createEmpty());
  ASSERT_NE(made.Get(), nullptr);
  EXPECT_TRUE(made->IsExactType(EffectModel::TYPE));
  EXPECT_EQ(EffectModel::TYPE.GetBase(), &EffectState::TYPE);
  EXPECT_EQ(static_cast<EffectModel*>(made.Get())->GetEffectType(), 0);
  // The base stays abstract: neither of its creators makes anything.
  const FactoryEntry* base = FactoryMap::Find("QelEffectState");
  ASSERT_NE(base, nullptr);
  Stream stream;
  EXPECT_EQ(base->streamFactory(stream), nullptr);
  EXPECT_EQ(base->createEmpty(), nullptr);
}

TEST(EffectModelStream, SavingAnEffectSavesItsMeshAndTheRestOfTheList) {
  SmartPointer<TriMesh> mesh = effects_test::MakeStripedSquare(2);
  auto* first = new EffectModel;
  auto* second = new EffectModel;
  first->SetName("first");
  second->SetName("second");
  mesh->AppendEffectState(first);
  mesh->AppendEffectState(second);

  // Only the first effect goes in. The mesh, the second effect and the index container must be
  // found by following links from it.
  Stream stream;
  stream.Insert(first);
  stream.RegisterAll();
  // The pointers are copied out because the registry is cleared before the checks run.
  std::vector<const Object*> registered;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) registered.push_back(stream.GetRegisteredAt(i));
  stream.ClearRegistry();
  auto holds = [&](const Object* o) {
    return std::find(registered.begin(), registered.end(), o) != registered.end();
  };
  EXPECT_TRUE(holds(mesh.Get()));
  EXPECT_TRUE(holds(second));
  EXPECT_TRUE(holds(mesh->GetIndices()));

  // Through a whole image and back: the mesh, its list in order, the owners.
  Stream whole;
  whole.Insert(mesh);
  std::vector<uint8_t> image;
  ASSERT_TRUE(whole.SaveToMemory(image));
  Stream loaded;
  ASSERT_TRUE(loaded.Load(0, static_cast<int>(image.size()), image.data()));
  // The image holds several objects, but only the inserted mesh comes back as a top-level one.
  ASSERT_EQ(loaded.GetObjectCount(), 1);
  auto* back = static_cast<TriMesh*>(loaded.GetObjectAt(0)->CastTo(TriMesh::TYPE));
  ASSERT_NE(back, nullptr);
  EffectState* e1 = back->GetFirstEffectState();
  ASSERT_NE(e1, nullptr);
  EXPECT_TRUE(e1->IsExactType(EffectModel::TYPE));
  EXPECT_STREQ(e1->GetName(), "first");
  // The owner must be the newly loaded mesh, not the one that was saved.
  EXPECT_EQ(e1->GetOwner(), back);
  ASSERT_NE(e1->GetNext(), nullptr);
  EXPECT_STREQ(e1->GetNext()->GetName(), "second");
  EXPECT_EQ(e1->GetDiskUsed(), first->GetDiskUsed());
  std::vector<uint8_t> again;
  ASSERT_TRUE(loaded.SaveToMemory(again));
  EXPECT_EQ(again, image);
}

}  // namespace
