// Streams of the extras' classes: exact images of plain and full instances, record sizes,
// truncated and corrupt records, and the parts' cull flags and links after a load.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "PartitionSamples.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

using namespace partition_test;

struct Sample {
  const char* name;
  std::function<SmartPointer<Node>()> make;
  int ownBytes;  // after the Node part, for the instance made
};

int PortalBytes(const ConvexRegion& r) { return 20 + 4 * r.GetPortalQuantity(); }

std::vector<Sample> Samples() {
  return {
      {"BspNode", [] { return SmartPointer<Node>(new BspNode); }, 16},
      {"BspTree", [] { return SmartPointer<Node>(SmallTree().Get()); }, 16},
      {"ConvexRegion", [] { return SmartPointer<Node>(new ConvexRegion); }, 20},
      {"ConvexRegionManager", [] { return SmartPointer<Node>(TwoRegionManager().Get()); }, 17},
      {"PlanarReflection", [] { return SmartPointer<Node>(new PlanarReflection); }, 40},
      {"PlanarReflectionRich", [] { return SmartPointer<Node>(RichReflection().Get()); }, 40},
      {"PlanarShadow", [] { return SmartPointer<Node>(new PlanarShadow); }, 40},
      {"PlanarShadowRich", [] { return SmartPointer<Node>(RichShadow().Get()); }, 40},
      {"BumpMap", [] { return SmartPointer<Node>(new BumpMap); }, 25},
      {"BumpMapRich", [] { return SmartPointer<Node>(RichBump().Get()); }, 25},
      {"GlossMap", [] { return SmartPointer<Node>(new GlossMap); }, 16},
      {"GlossMapRich", [] { return SmartPointer<Node>(RichGloss().Get()); }, 16},
  };
}

TEST(PartitionStream, ImagesAreExactAndEveryTruncationFails) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    SmartPointer<Node> node = sample.make();
    EXPECT_EQ(node->GetDiskUsed(), node->Node::GetDiskUsed() + sample.ownBytes);
    Stream stream;
    stream.Insert(node);
    std::vector<uint8_t> image;
    ExpectExactImage(stream, &image);
    ASSERT_FALSE(image.empty());
    OfferStreamSeed(std::string("extras_") + sample.name, image);
    // A cut image loads only when it ends between whole records, and what it loads is
    // safe to describe and draw.
    std::set<size_t> boundaries = {0};
    stream.RegisterAll();
    size_t at = 13;
    for (int i = 0; i + 1 < stream.GetRegisteredCount(); ++i) {
      at += static_cast<size_t>(stream.GetRegisteredAt(i)->GetDiskUsed());
      boundaries.insert(at);
    }
    stream.ClearRegistry();
    for (size_t cut = 0; cut < image.size(); ++cut) {
      Stream truncated;
      const bool loaded = truncated.Load(0, static_cast<int>(cut), image.data());
      EXPECT_EQ(loaded, boundaries.count(cut) == 1) << "cut at " << cut;
      if (!loaded) {
        EXPECT_EQ(truncated.GetObjectCount(), 0);
        continue;
      }
      for (int i = 0; i < truncated.GetObjectCount(); ++i) {
        auto* spatial = static_cast<Spatial*>(truncated.GetObjectAt(i)->CastTo(Spatial::TYPE));
        if (!spatial) continue;
        spatial->GetStringTree(true);
        spatial->UpdateRenderStates(nullptr);
        spatial->ComputeWorldTransform(0.0f);
        spatial->ComputeWorldBound();
        NameLog renderer;
        spatial->DrawIfVisible(renderer);
      }
    }
  }
}

TEST(PartitionStream, RegionsAndPortalsCountTheirRecords) {
  SmartPointer<ConvexRegionManager> manager = TwoRegionManager();
  auto* a = static_cast<ConvexRegion*>(manager->GetPositiveChild().Get());
  auto* b = static_cast<ConvexRegion*>(manager->GetNegativeChild().Get());
  EXPECT_EQ(b->GetDiskUsed(), b->Node::GetDiskUsed() + PortalBytes(*b));
  EXPECT_EQ(b->GetPortalQuantity(), 2);
  Portal* ab = a->GetPortal(0);
  EXPECT_EQ(ab->GetDiskUsed(), ab->Object::GetDiskUsed() + 9 + 12 * 4);

  // Loaded: the portals' vertices, flags and adjacent regions come back.
  Stream stream;
  stream.Insert(manager);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));
  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  auto* loaded = static_cast<ConvexRegionManager*>(again.GetObjectAt(0));
  ASSERT_TRUE(loaded->IsExactType(ConvexRegionManager::TYPE));
  EXPECT_TRUE(loaded->useNearPlaneEyePoint);
  auto* la = static_cast<ConvexRegion*>(loaded->GetPositiveChild().Get());
  auto* lb = static_cast<ConvexRegion*>(loaded->GetNegativeChild().Get());
  ASSERT_TRUE(la && lb);
  EXPECT_EQ(la->modelPlane.normal, Vector3::UNIT_Y);
  ASSERT_NE(la->GetPortal(0), nullptr);
  EXPECT_EQ(la->GetPortal(0)->GetAdjacentRegion(), lb);
  EXPECT_TRUE(la->GetPortal(0)->open);
  EXPECT_EQ(la->GetPortal(0)->GetModelVertices()[1], (Vector3{0, -1, -1}));
  EXPECT_EQ(lb->GetPortal(0)->GetAdjacentRegion(), la);
  EXPECT_EQ(lb->GetPortal(1), nullptr);
  EXPECT_EQ(loaded->GetContainingRegion({1, 0, 0}), la);
}

TEST(PartitionStream, ALoadedPortalLooksOnlyIntoARegionOfItsHoldersScene) {
  // The adjacent region of an image lives on only through its own holders; a portal whose
  // region lies outside the scene of the region holding it, or a portal that no region
  // holds, must not keep a pointer that outlives what it points at.
  SmartPointer<ConvexRegion> elsewhere(new ConvexRegion({}, Triangle("elsewhere")));
  SmartPointer<Portal> door(new Portal({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, elsewhere, true));
  SmartPointer<ConvexRegion> room(new ConvexRegion({door}, Triangle("room")));
  SmartPointer<Portal> loose(new Portal({{0, 0, 0}}, elsewhere, true));
  Stream stream;
  stream.Insert(room);
  stream.Insert(elsewhere);
  stream.Insert(loose);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));

  SmartPointer<ConvexRegion> loadedRoom;
  SmartPointer<Portal> loadedLoose;
  {
    Stream load;
    ASSERT_TRUE(load.Load(0, static_cast<int>(image.size()), image.data()));
    ASSERT_EQ(load.GetObjectCount(), 3);
    loadedRoom = static_cast<ConvexRegion*>(load.GetObjectAt(0));
    loadedLoose = static_cast<Portal*>(load.GetObjectAt(2));
  }
  ASSERT_NE(loadedRoom->GetPortal(0), nullptr);
  EXPECT_EQ(loadedRoom->GetPortal(0)->GetAdjacentRegion(), nullptr);
  EXPECT_EQ(loadedLoose->GetAdjacentRegion(), nullptr);
  NameLog renderer;
  renderer.Place({0, 0, 5}, {0, 0, -1});
  loadedRoom->Draw(renderer);
  EXPECT_EQ(renderer.log, std::vector<std::string>{"mesh room"});
}

// The record of one Portal with `count` vertices and no more bytes than `vertexBytes`.
ByteBuilder PortalImage(int32_t count, int vertexBytes) {
  ByteBuilder b;
  b.TopLevel().Record("QelPortal", 1).I32(count);
  for (int i = 0; i < vertexBytes / 4; ++i) b.F32(1.0f);
  return b;
}

TEST(PartitionStream, CorruptCountsFailBeforeAllocating) {
  const struct {
    const char* name;
    ByteBuilder image;
  } cases[] = {
      {"negative portal vertex count", PortalImage(-1, 0).U8(1).I32(0)},
      {"huge portal vertex count", PortalImage(0x7fffffff, 24).U8(1).I32(0)},
      {"portal vertices past the end", PortalImage(3, 24).U8(1).I32(0)},
  };
  for (const auto& c : cases) {
    Stream stream;
    EXPECT_FALSE(stream.Load(0, c.image.size(), c.image.data())) << c.name;
  }
  // A region claiming more portals than bytes remain, or a negative quantity.
  SmartPointer<ConvexRegion> region(new ConvexRegion);
  Stream stream;
  stream.Insert(region);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));
  for (int32_t count : {-1, 2, 0x40000000}) {
    std::vector<uint8_t> bad = image;
    std::memcpy(bad.data() + bad.size() - 4, &count, 4);
    Stream load;
    EXPECT_FALSE(load.Load(0, static_cast<int>(bad.size()), bad.data())) << count;
  }
  // A well-formed portal loads.
  ByteBuilder good = PortalImage(2, 24).U8(7).I32(0);
  Stream load;
  ASSERT_TRUE(load.Load(0, good.size(), good.data()));
  auto* portal = static_cast<Portal*>(load.GetObjectAt(0));
  EXPECT_EQ(portal->GetVertexQuantity(), 2);
  EXPECT_TRUE(portal->open);
}

TEST(PartitionStream, ABumpMapsModulatedByteReadsAsAFlag) {
  SmartPointer<BumpMap> bump(new BumpMap);
  Stream stream;
  stream.Insert(bump);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));
  // The flag precedes the six link ids at the record's end.
  const size_t at = image.size() - 25;
  ASSERT_EQ(image[at], 0);
  image[at] = 7;
  Stream load;
  ASSERT_TRUE(load.Load(0, static_cast<int>(image.size()), image.data()));
  auto* loaded = static_cast<BumpMap*>(load.GetObjectAt(0));
  EXPECT_TRUE(loaded->modulated);
  std::vector<uint8_t> again;
  ASSERT_TRUE(load.SaveToMemory(again));
  EXPECT_EQ(again[at], 1);
}

// The loaded copy of the only top-level object of `node`'s image.
template <class T>
SmartPointer<T> RoundTrip(Node* node, Stream& load) {
  Stream stream;
  stream.Insert(node);
  std::vector<uint8_t> image;
  EXPECT_TRUE(stream.SaveToMemory(image));
  EXPECT_TRUE(load.Load(0, static_cast<int>(image.size()), image.data()));
  return SmartPointer<T>(static_cast<T*>(load.GetObjectAt(0)));
}

TEST(PartitionStream, LoadedNodesHideTheirPartsAndGiveTheFlagsBackWhenDestroyed) {
  // The cull flags are not stored: the loaded parts come back visible, so the node's
  // saved flags are 0 and the parts end visible again.
  std::vector<std::function<std::vector<Spatial*>(Node*)>> partsOf = {
      [](Node* n) { auto* r = static_cast<PlanarReflection*>(n); return std::vector<Spatial*>{r->GetObject(), r->GetPlane()}; },
      [](Node* n) { auto* s = static_cast<PlanarShadow*>(n); return std::vector<Spatial*>{s->GetCaster(), s->GetPlane()}; },
      [](Node* n) { return std::vector<Spatial*>{static_cast<BumpMap*>(n)->GetObjects()}; },
      [](Node* n) { return std::vector<Spatial*>{static_cast<GlossMap*>(n)->GetObjects()}; },
  };
  std::vector<SmartPointer<Node>> built = {RichReflection().Get(), RichShadow().Get(), RichBump().Get(),
                                           RichGloss().Get()};
  for (size_t i = 0; i < built.size(); ++i) {
    SCOPED_TRACE(built[i]->GetTypeRecord().GetName());
    std::vector<SmartPointer<Spatial>> parts;
    {
      Stream load;
      SmartPointer<Node> loaded = RoundTrip<Node>(built[i], load);
      ASSERT_TRUE(loaded);
      for (Spatial* part : partsOf[i](loaded)) {
        ASSERT_NE(part, nullptr);
        EXPECT_TRUE(part->forceCull);
        parts.emplace_back(part);
      }
      // The node's own children are the parts: take them out so the parts outlive it.
      for (int s = 0; s < loaded->GetQuantity(); ++s) loaded->TakeChildAt(s);
    }
    for (auto& part : parts) EXPECT_FALSE(part->forceCull);
  }
}

TEST(PartitionStream, APartThatHoldsTheNodeLoadsAsNull) {
  // root -> reflection; the image is changed to name root as the reflection's object, so
  // that the reflection would hold its own ancestor.
  SmartPointer<Node> root(new Node);
  SmartPointer<PlanarReflection> reflection = RichReflection();
  root->AddChild(reflection);
  Stream stream;
  stream.Insert(root);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));
  stream.RegisterAll();
  size_t at = 13;  // the top-level root's prefix
  for (int i = 0; i < stream.GetRegisteredCount() && stream.GetRegisteredAt(i) != reflection.Get(); ++i)
    at += static_cast<size_t>(stream.GetRegisteredAt(i)->GetDiskUsed());
  const int32_t rootId = stream.GetLinkId(root);
  stream.ClearRegistry();
  const size_t objectId = at + static_cast<size_t>(reflection->GetDiskUsed()) - 8;
  int32_t stored = 0;
  std::memcpy(&stored, image.data() + objectId, 4);
  ASSERT_NE(stored, 0);
  std::memcpy(image.data() + objectId, &rootId, 4);

  Stream load;
  ASSERT_TRUE(load.Load(0, static_cast<int>(image.size()), image.data()));
  auto* loadedRoot = static_cast<Node*>(load.GetObjectAt(0));
  auto* loaded = static_cast<PlanarReflection*>(loadedRoot->GetChildAt(0).Get());
  ASSERT_TRUE(loaded && loaded->IsExactType(PlanarReflection::TYPE));
  EXPECT_EQ(loaded->GetObject(), nullptr);
  EXPECT_NE(loaded->GetPlane(), nullptr);
  EXPECT_FALSE(loadedRoot->forceCull);
}

}  // namespace
