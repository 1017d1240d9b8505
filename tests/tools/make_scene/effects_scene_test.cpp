// The procedural effects' scene as the document tool imports it: it saves an exact image
// that loads and saves again byte for byte, and every keyed effect field is published under
// its effect's name (an unnamed target publishes nothing, and its keys would never play).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/OstiController.hpp"
#include "engine/core/Stream.hpp"
#include "engine/scene/EffectState.hpp"
#include "engine/scene/Node.hpp"
#include "tests/support/engine/StreamCheck.hpp"
#include "tools/make_scene/effects_scene.hpp"

namespace {

TEST(EffectsScene, SavesAnExactImageThatLoadsAndSavesByteForByte) {
  Stream stream;
  stream.Insert(effects_scene::build());
  std::vector<uint8_t> image;
  ExpectExactImage(stream, &image);
  OfferStreamSeed("effects_scene", image);
  Stream loaded;
  ASSERT_TRUE(loaded.Load(0, int(image.size()), image.data()));
  std::vector<uint8_t> again;
  ASSERT_TRUE(loaded.SaveToMemory(again));
  EXPECT_EQ(again, image);
}

TEST(EffectsScene, EveryKeyedEffectFieldHasANamedTarget) {
  SmartPointer<Node> root = effects_scene::build();
  int keyed = 0;
  for (int i = 0; i < root->GetQuantity(); ++i) {
    SmartPointer<Spatial> cell = root->GetChildAt(i);
    if (!cell || !cell->IsDerivedFrom(Node::TYPE)) continue;
    SmartPointer<Spatial> piece = static_cast<Node*>(cell.Get())->GetChildAt(0);
    if (!piece) continue;
    for (EffectState* e = piece->GetFirstEffectState(); e; e = e->GetNext())
      for (Controller* c = e->GetFirstController(); c; c = c->GetNext()) {
        if (!c->IsDerivedFrom(OstiController::TYPE)) continue;
        SCOPED_TRACE(piece->GetName());
        const char* target = static_cast<OstiController*>(c)->GetTargetName();
        ASSERT_NE(target, nullptr);
        EXPECT_STREQ(target, e->GetName());
        EXPECT_FALSE(std::string(target).empty());
        ++keyed;
      }
  }
  // Flare width and alpha, relief height, ten ball centre coordinates, curve end, morph,
  // texture translate and rotate.
  EXPECT_EQ(keyed, 17);
}

}  // namespace
