// Terrain pages: heights, the block quadtree, the view-dependent simplification (crack
// freedom, the tolerance bound, merges), world-space visibility, neighbour links and the
// stream record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Node.hpp"
#include "engine/surfaces/TerrainPage.hpp"
#include "tests/support/engine/RecordingRenderer.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

constexpr float kMax = std::numeric_limits<float>::max();

std::vector<uint16_t> RandomHeights(int size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint16_t> h(size_t(size * size));
  for (auto& v : h) v = uint16_t(random() % 65536);
  return h;
}

SmartPointer<TerrainPage> RandomPage(int size, unsigned seed = 5, float spacing = 1.0f) {
  return new TerrainPage(size, RandomHeights(size, seed), -0.5f * spacing * float(size - 1),
                         -0.5f * spacing * float(size - 1), 0.0f, 8.0f, spacing);
}

// A renderer of the given width whose camera looks from `eye` towards `at`, z up.
struct View {
  RecordingRenderer renderer{320, 200};
  SmartPointer<Camera> camera{new Camera};
  View(const Vector3& eye, const Vector3& at, float nearDistance = 1.0f) {
    Vector3 d = at - eye;
    d = d / d.Length();
    Vector3 up0 = std::fabs(d.z) > 0.99f ? Vector3(0, 1, 0) : Vector3(0, 0, 1);
    Vector3 left = up0.Cross(d);
    left = left / left.Length();
    Vector3 up = d.Cross(left);
    camera->SetFrustum(60.0f, 320.0f / 200.0f, nearDistance, 1000.0f);
    camera->SetFrame(eye, left, up, d);
    renderer.SetCamera(camera);
  }
  float Right() const {
    float n, f, l, r, t, b;
    camera->GetFrustum(n, f, l, r, t, b);
    return r;
  }
  float Near() const {
    float n, f, l, r, t, b;
    camera->GetFrustum(n, f, l, r, t, b);
    return n;
  }
};

// One frame driven by hand, with the page at the identity.
void Frame(TerrainPage& page, View& view, float pixels, bool nearView = false) {
  page.SetScreenTolerance(view.renderer, pixels);
  page.ResetBlockQueue();
  page.SimplifyForView(view.renderer, view.camera->GetLocation(), view.camera->GetDirection(), nearView);
  page.BuildTriangles();
}

using Tri = std::array<int, 3>;

// The emitted triangles as grid-vertex triples (the vertex positions turned back into grid
// coordinates), rotated so that the smallest comes first.
std::vector<Tri> GridTriangles(const TerrainPage& page) {
  const auto& v = page.GetVertices()->GetElements();
  const auto& idx = page.GetIndices()->GetElements();
  auto grid = [&](int i) {
    const Vector3& p = v[size_t(i)];
    int c = int(std::lround((p.x - page.GetOriginX()) / page.GetSpacing()));
    int r = int(std::lround((p.y - page.GetOriginY()) / page.GetSpacing()));
    return c + page.GetSize() * r;
  };
  std::vector<Tri> out;
  for (int t = 0; t < page.GetTriangleQuantity(); ++t) {
    int a = grid(idx[size_t(3 * t)]), b = grid(idx[size_t(3 * t + 1)]), c = grid(idx[size_t(3 * t + 2)]);
    if (b < a && b < c) out.push_back({b, c, a});
    else if (c < a && c < b) out.push_back({c, a, b});
    else out.push_back({a, b, c});
  }
  return out;
}

TEST(TerrainPage, HeightsFollowTheCellTriangles) {
  const int size = 9;
  SmartPointer<TerrainPage> page = new TerrainPage(size, RandomHeights(size, 3), 2.0f, -1.0f, -5.0f, 20.0f, 0.5f);
  auto vertex = [&](int c, int r) {
    return Vector3(2.0f + 0.5f * c, -1.0f + 0.5f * r, page->GetVertexHeight(c, r));
  };
  // The plane through three corners, evaluated at (x, y).
  auto plane = [](Vector3 a, Vector3 b, Vector3 c, float x, float y) {
    Vector3 n = (b - a).Cross(c - a);
    return a.z - (n.x * (x - a.x) + n.y * (y - a.y)) / n.z;
  };
  std::mt19937 random(11);
  std::uniform_real_distribution<float> any(0.0f, float(size - 1) - 1e-3f);
  int parities[2] = {0, 0};
  for (int k = 0; k < 400; ++k) {
    const float gx = any(random), gy = any(random);
    const int c = int(gx), r = int(gy);
    const float dx = gx - c, dy = gy - r;
    Vector3 a = vertex(c, r), b, d;
    if ((c + r) % 2 == 0) {
      // Split from (c, r) to (c+1, r+1).
      b = dx > dy ? vertex(c + 1, r) : vertex(c, r + 1);
      d = vertex(c + 1, r + 1);
    } else {
      a = vertex(c + 1, r);
      b = vertex(c, r + 1);
      d = dx + dy <= 1.0f ? vertex(c, r) : vertex(c + 1, r + 1);
    }
    ++parities[(c + r) % 2];
    const float x = 2.0f + 0.5f * gx, y = -1.0f + 0.5f * gy;
    EXPECT_NEAR(page->GetHeight(x, y), plane(a, b, d, x, y), 2e-3f) << gx << "," << gy;
  }
  EXPECT_GT(parities[0], 100);
  EXPECT_GT(parities[1], 100);

  EXPECT_FLOAT_EQ(page->GetHeight(2.0f, -1.0f), page->GetVertexHeight(0, 0));
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The upper bound is exclusive; outside and non-finite points answer the largest float.
  for (auto [x, y] : {std::pair{2.0f + 0.5f * (size - 1), -1.0f}, {2.0f, -1.0f + 0.5f * (size - 1)}, {1.99f, 0.0f},
                      {3.0f, -1.01f}, {nan, 0.0f}, {3.0f, nan}, {inf, 0.0f}, {-inf, -inf}})
    EXPECT_EQ(page->GetHeight(x, y), kMax) << x << "," << y;
}

TEST(TerrainPage, SizesGiveBlocksAndQueueAsATable) {
  for (int size : {3, 5, 9, 17, 33, 65, 129}) {
    SmartPointer<TerrainPage> page = RandomPage(size);
    const int leaves = ((size - 1) / 2) * ((size - 1) / 2);
    int leafBlocks = 0;
    for (int i = 0; i < page->GetBlockQuantity(); ++i) leafBlocks += page->GetBlock(i).stride == 1;
    EXPECT_EQ(page->GetBlockQuantity(), size * (size - 2) / 3) << size;
    EXPECT_EQ(page->GetQueueCapacity(), leaves) << size;
    EXPECT_EQ(leafBlocks, leaves) << size;
    EXPECT_EQ(page->GetQueueCount(), 1);
    EXPECT_EQ(page->GetQueuedBlock(0), 0);
    EXPECT_FALSE(page->GetBlock(0).Visible());
    EXPECT_EQ(page->GetVertexQuantity(), size * size);
  }
  for (int size : {0, 1, 2, 4, 6, 130, 257}) {
    SmartPointer<TerrainPage> page = new TerrainPage(size, std::vector<uint16_t>(size_t(size * size), 0), 0, 0, 0, 1, 1);
    EXPECT_EQ(page->GetBlockQuantity(), 0) << size;
    EXPECT_EQ(page->GetSize(), 0) << size;
  }
}

// A 5 x 5 page of known samples: heights are the samples (scale 1 / 65535 * 65535).
TEST(TerrainPage, DeltasAndBoxesOfASmallPage) {
  std::vector<uint16_t> h(25, 0);
  auto set = [&](int c, int r, uint16_t v) { h[size_t(c + 5 * r)] = v; };
  set(2, 0, 4);   // top of the root
  set(2, 2, 10);  // centre of the root
  set(1, 1, 6);   // centre of child 1
  set(3, 1, 2);   // centre of child 2 (odd)
  set(4, 4, 8);   // corner
  SmartPointer<TerrainPage> page = new TerrainPage(5, h, 0.0f, 0.0f, 0.0f, 65535.0f, 1.0f);
  ASSERT_EQ(page->GetBlockQuantity(), 5);
  auto near = [](float a, float b) { return std::fabs(a - b) < 1e-2f * std::max(1.0f, std::fabs(b)); };
  const PageBlock& root = page->GetBlock(0);
  // Root: stride 2, top (2,0) against (0,0) and (4,0); centre (2,2) against the (4,0)-(0,4)
  // diagonal (even).
  EXPECT_TRUE(near(root.delta[PageBlock::TOP], 16.0f));
  // Right (4,2) against (4,0) and (4,4): 16; bottom (2,4) against (0,4) and (4,4): 16.
  EXPECT_TRUE(near(root.delta[PageBlock::RIGHT], 16.0f));
  EXPECT_TRUE(near(root.delta[PageBlock::CENTER], 100.0f));
  EXPECT_TRUE(near(root.delta[PageBlock::BOTTOM], 16.0f));
  EXPECT_TRUE(near(root.delta[PageBlock::LEFT], 0.0f));
  // Child 1 (even, (0,0)): centre (1,1) against (2,0) and (0,2): ((4 + 0) / 2 - 6)^2 = 16;
  // top (1,0) against (0,0), (2,0): 4.
  const PageBlock& c1 = page->GetBlock(1);
  EXPECT_TRUE(c1.Even());
  EXPECT_TRUE(near(c1.delta[PageBlock::CENTER], 16.0f));
  EXPECT_TRUE(near(c1.delta[PageBlock::TOP], 4.0f));
  // Child 2 (odd, (2,0)): centre (3,1) against (2,0)-(4,2): ((4 + 0) / 2 - 2)^2 = 0; left
  // (2,1) against (2,0), (2,2): ((4 + 10) / 2 - 0)^2 = 49.
  const PageBlock& c2 = page->GetBlock(2);
  EXPECT_FALSE(c2.Even());
  EXPECT_TRUE(near(c2.delta[PageBlock::CENTER], 0.0f));
  EXPECT_TRUE(near(c2.delta[PageBlock::LEFT], 49.0f));
  // Child 4 (even, (2,2)): centre (3,3) against (4,2)-(2,4): 0; its box reaches z = 10.
  const PageBlock& c4 = page->GetBlock(4);
  EXPECT_TRUE(c4.Even());
  EXPECT_TRUE(near(c4.boxMin.z, 0.0f) && near(c4.boxMax.z, 10.0f));
  EXPECT_EQ(std::tie(c4.boxMin.x, c4.boxMin.y, c4.boxMax.x, c4.boxMax.y), std::make_tuple(2.0f, 2.0f, 4.0f, 4.0f));
  EXPECT_TRUE(near(root.deltaMax, 100.0f));
  EXPECT_TRUE(near(c2.deltaMax, 49.0f));
  EXPECT_TRUE(near(root.boxMax.z, 10.0f) && near(root.boxMin.z, 0.0f));
  EXPECT_EQ(std::tie(root.boxMax.x, root.boxMax.y), std::make_tuple(4.0f, 4.0f));
  EXPECT_TRUE(near(page->GetModelBound().center.z, 5.0f));
}

TEST(TerrainPage, AnEdgeMidpointEnablesTheCentreAndTheSplitDiagonal) {
  SmartPointer<TerrainPage> page = RandomPage(5);
  // Child 2 of the root is odd at (2,0), stride 1: its top vertex (3,0) depends on its
  // centre (3,1), which depends on (2,0) and (4,2).
  page->GetVertex(3, 0).Enable();
  std::set<std::pair<int, int>> on;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      if (page->GetVertex(c, r).enabled) on.insert({c, r});
  // (2,0) is also the root's top vertex: it leans on the root's centre (2,2), which leans on
  // (4,0) and (0,4).
  EXPECT_EQ(on, (std::set<std::pair<int, int>>{{3, 0}, {3, 1}, {2, 0}, {4, 2}, {2, 2}, {4, 0}, {0, 4}}));
  page->GetVertex(3, 0).Disable();
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_FALSE(page->GetVertex(c, r).enabled);
}

TEST(TerrainPage, AFlatPageDrawsTwoTrianglesAndZeroToleranceDrawsTheFullGrid) {
  View view({0.0f, -40.0f, 30.0f}, {0.0f, 0.0f, 0.0f});
  SmartPointer<TerrainPage> flat = new TerrainPage(17, std::vector<uint16_t>(17 * 17, 1000), -8, -8, 0, 10, 1);
  Frame(*flat, view, 1.0f);
  EXPECT_EQ(flat->GetTriangleQuantity(), 2);
  EXPECT_EQ(flat->GetVertexQuantity(), 4);
  EXPECT_EQ(flat->GetQueueCount(), 1);

  SmartPointer<TerrainPage> page = RandomPage(17);
  Frame(*page, view, 0.0f);
  EXPECT_EQ(page->GetSquaredTolerance(), 0.0f);
  EXPECT_EQ(page->GetQueueCount(), 64);  // every leaf
  std::vector<Tri> got = GridTriangles(*page);
  // The full grid split by the height rule's diagonal.
  std::vector<Tri> expected;
  const int n = 17;
  for (int r = 0; r + 1 < n; ++r)
    for (int c = 0; c + 1 < n; ++c) {
      const int v00 = c + n * r, v10 = v00 + 1, v01 = v00 + n, v11 = v01 + 1;
      std::vector<Tri> two = (c + r) % 2 == 0 ? std::vector<Tri>{{v00, v10, v11}, {v00, v11, v01}}
                                              : std::vector<Tri>{{v00, v10, v01}, {v10, v11, v01}};
      for (Tri t : two) {
        // Winding does not matter here: the set is compared as sorted vertex triples.
        std::sort(t.begin(), t.end());
        expected.push_back(t);
      }
    }
  for (Tri& t : got) std::sort(t.begin(), t.end());
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(page->GetVertexQuantity(), n * n);
}

TEST(TerrainPage, FourSiblingsMergeWhenTheCameraMovesAway) {
  SmartPointer<TerrainPage> page = RandomPage(9, 8, 1.0f);
  View close({0.0f, -6.0f, 9.0f}, {0.0f, 0.0f, 4.0f});
  Frame(*page, close, 4.0f);
  const int before = page->GetQueueCount();
  ASSERT_GT(before, 1);
  // Far away, every error is below a pixel: the leaves fold back to fewer blocks.
  View far({0.0f, -600.0f, 400.0f}, {0.0f, 0.0f, 0.0f}, 1.0f);
  Frame(*page, far, 4.0f);
  EXPECT_LT(page->GetQueueCount(), before);
  for (int k = 0; k < 4; ++k) Frame(*page, far, 4.0f);
  EXPECT_EQ(page->GetQueueCount(), 1);
  EXPECT_EQ(page->GetTriangleQuantity(), 2);
}

// Random cameras over a random page: no emitted edge has an emitted vertex strictly inside
// it, and every inner vertex of a visible queued block that stayed off is within the
// tolerance. Every third view uses the near-view test, for the cracks alone.
TEST(TerrainPage, RandomViewsAreCrackFreeAndWithinTheTolerance) {
  SmartPointer<TerrainPage> page = RandomPage(33, 17, 1.0f);
  std::mt19937 random(23);
  std::uniform_real_distribution<float> any(-1.0f, 1.0f);
  const int n = page->GetSize();
  for (int round = 0; round < 30; ++round) {
    Vector3 eye(30.0f * any(random), 30.0f * any(random), 10.0f + 8.0f * (any(random) + 1.0f));
    Vector3 at(10.0f * any(random), 10.0f * any(random), 2.0f);
    View view(eye, at);
    const float pixels = 0.5f + 2.0f * (any(random) + 1.0f);
    const bool nearView = round % 3 == 2;
    Frame(*page, view, pixels, nearView);
    const float tau = std::pow(2.0f * view.Right() * pixels / (320.0f * view.Near()), 2.0f);
    ASSERT_FLOAT_EQ(page->GetSquaredTolerance(), tau);

    std::vector<Tri> triangles = GridTriangles(*page);
    std::set<int> emitted;
    for (const Tri& t : triangles) emitted.insert(t.begin(), t.end());
    for (const Tri& t : triangles)
      for (int k = 0; k < 3; ++k) {
        const int a = t[size_t(k)], b = t[size_t((k + 1) % 3)];
        const int ac = a % n, ar = a / n, bc = b % n, br = b / n;
        const int steps = std::max(std::abs(bc - ac), std::abs(br - ar));
        for (int s = 1; s < steps; ++s) {
          const int c = ac + (bc - ac) / steps * s, r = ar + (br - ar) / steps * s;
          ASSERT_FALSE(emitted.count(c + n * r)) << "T-junction at " << c << "," << r << " round " << round;
        }
      }

    if (nearView) continue;
    const int which[5][2] = {{1, 0}, {2, 1}, {1, 2}, {0, 1}, {1, 1}};
    for (int i = 0; i < page->GetQueueCount(); ++i) {
      const PageBlock& b = page->GetBlock(page->GetQueuedBlock(i));
      if (!b.Visible()) continue;
      for (int k = 0; k < 5; ++k) {
        const int c = b.x + which[k][0] * b.stride, r = b.y + which[k][1] * b.stride;
        if (page->GetVertex(c, r).enabled) continue;
        const float dx = eye.x - (page->GetOriginX() + c), dy = eye.y - (page->GetOriginY() + r);
        const float dz = eye.z - page->GetVertexHeight(c, r);
        const float h = dx * dx + dy * dy, rr = h + dz * dz;
        EXPECT_LE(b.delta[k] * h, rr * rr * tau * 1.0001f) << "round " << round << " vertex " << c << "," << r;
      }
    }
  }
}

// The page's box is placed with its world transform: under a turned, scaled and moved
// parent, it shows where the parent puts it.
TEST(TerrainPage, VisibilityFollowsTheWorldTransform) {
  SmartPointer<Node> parent = new Node;
  SmartPointer<TerrainPage> page = RandomPage(9);
  parent->AddChild(page);
  // The z-up grid turned to y-up, scaled by 4 and moved 100 along x.
  parent->localRotate.FromAngleAxis(-1.5707964f, Vector3(1, 0, 0));
  parent->localScale = Vector3(4, 4, 4);
  parent->localTranslate = Vector3(100, 0, 0);
  parent->ComputeWorldTransform(0.0f);
  View there({100.0f, 60.0f, 60.0f}, {100.0f, 0.0f, 0.0f});
  // Where the page would be with its local transform alone.
  View origin({0.0f, 20.0f, 20.0f}, {0.0f, 0.0f, 0.0f});
  EXPECT_TRUE(page->TestVisibility(*there.camera));
  EXPECT_FALSE(page->TestVisibility(*origin.camera));
}

TEST(TerrainPage, LinkingCarriesAnEnableAcrossThePageEdge) {
  SmartPointer<TerrainPage> a = RandomPage(9, 1), b = RandomPage(9, 2), c = RandomPage(9, 3);
  a->LinkNextRow(*b);
  a->GetVertex(4, 8).Enable();
  EXPECT_TRUE(b->GetVertex(4, 0).enabled);
  b->GetVertex(3, 0).Enable();
  EXPECT_TRUE(a->GetVertex(3, 8).enabled);
  a->GetVertex(4, 8).Disable();
  b->GetVertex(3, 0).Disable();
  a->UnlinkNextRow(*b);
  a->GetVertex(4, 8).Enable();
  EXPECT_FALSE(b->GetVertex(4, 0).enabled);

  a->LinkNextColumn(*c);
  c->GetVertex(0, 5).Enable();
  EXPECT_TRUE(a->GetVertex(8, 5).enabled);
  c->GetVertex(0, 5).Disable();
  EXPECT_FALSE(a->GetVertex(8, 5).enabled);
  a->UnlinkNextColumn(*c);
  c->GetVertex(0, 6).Enable();
  EXPECT_FALSE(a->GetVertex(8, 6).enabled);
}

TEST(TerrainPage, DrawRunsTheFrameItselfAndSimplifiesWithTheCamera) {
  SmartPointer<TerrainPage> page = RandomPage(17);
  page->ComputeWorldTransform(0.0f);
  RecordingRenderer bare;
  page->Draw(bare);  // no camera: only block 0, not visible, nothing drawn
  EXPECT_EQ(page->GetTriangleQuantity(), 0);
  View view({0.0f, -30.0f, 25.0f}, {0.0f, 0.0f, 0.0f});
  page->Draw(view.renderer);
  const int first = page->GetTriangleQuantity();
  EXPECT_GT(first, 2);
  EXPECT_LT(first, 2 * 16 * 16);
  EXPECT_EQ(view.renderer.calls.back(), "DrawTriMesh");
  // Frame after frame with the same camera: the same mesh.
  page->Draw(view.renderer);
  EXPECT_EQ(page->GetTriangleQuantity(), first);
  // No camera at all: the simplification does nothing.
  page->SimplifyForView(bare, Vector3(), Vector3(0, 0, -1), false);
}

// ---- stream ----

TEST(TerrainPageStream, SavesAndLoadsByteForByte) {
  for (bool rich : {false, true}) {
    SCOPED_TRACE(rich ? "17" : "3");
    SmartPointer<TerrainPage> page = rich ? RandomPage(17, 9, 2.0f) : RandomPage(3, 1, 1.0f);
    if (rich) {
      page->SetName("hills");
      View view({0.0f, -30.0f, 25.0f}, {0.0f, 0.0f, 0.0f});
      Frame(*page, view, 1.0f);  // a partial mesh in memory; the full quantities are stored
    }
    Stream stream;
    stream.Insert(page);
    std::vector<uint8_t> image;
    ExpectExactImage(stream, &image);
    OfferStreamSeed(rich ? "terrain_page_17" : "terrain_page_3", image);
    Stream again;
    ASSERT_TRUE(again.Load(0, int(image.size()), image.data()));
    auto* loaded = static_cast<TerrainPage*>(again.GetObjectAt(0));
    ASSERT_TRUE(loaded->IsExactType(TerrainPage::TYPE));
    EXPECT_EQ(loaded->GetHeights(), page->GetHeights());
    EXPECT_EQ(std::make_tuple(loaded->GetOriginX(), loaded->GetOriginY(), loaded->GetMinElevation(),
                              loaded->GetMaxElevation(), loaded->GetSpacing()),
              std::make_tuple(page->GetOriginX(), page->GetOriginY(), page->GetMinElevation(), page->GetMaxElevation(),
                              page->GetSpacing()));
    if (rich) {
      EXPECT_EQ(loaded->GetVertexQuantity(), 17 * 17);
      EXPECT_EQ(loaded->GetTriangleQuantity(), 2 * 16 * 16);
      EXPECT_LT(page->GetTriangleQuantity(), 2 * 16 * 16);  // restored after the save
      // Derived data are rebuilt.
      EXPECT_EQ(loaded->GetBlockQuantity(), page->GetBlockQuantity());
      EXPECT_EQ(loaded->GetBlock(5).deltaMax, page->GetBlock(5).deltaMax);
      EXPECT_EQ(loaded->GetQueueCount(), 1);
      EXPECT_TRUE(loaded->GetRebuildNeeded());
      EXPECT_EQ(loaded->GetHeight(1.3f, -2.7f), page->GetHeight(1.3f, -2.7f));
    }
    EXPECT_EQ(page->GetDiskUsed(), page->TriMesh::GetDiskUsed() + 22 + 2 * page->GetSize() * page->GetSize());
  }
  SmartPointer<TerrainPage> page = RandomPage(5);
  auto tree = page->GetStringTree(true);
  EXPECT_EQ(tree->GetStringCount(), 1);
  EXPECT_EQ(tree->GetChildCount(), 1);
}

TEST(TerrainPageStream, CorruptRecordsFailCleanly) {
  SmartPointer<TerrainPage> page = RandomPage(5, 4, 1.0f);
  Stream stream;
  stream.Insert(page);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));
  stream.RegisterAll();
  size_t at = 0, fields = 0;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) {
    Object* object = stream.GetRegisteredAt(i);
    if (stream.IsTopLevel(object)) at += 13;
    if (object == page.Get()) fields = at + size_t(page->TriMesh::GetDiskUsed());
    at += size_t(object->GetDiskUsed());
  }
  stream.ClearRegistry();
  const size_t floats = fields + 2 + 2 * 25;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    size_t at;
    int width;
    float f;
    uint16_t u;
  } cases[] = {
      {"size 0", fields, 2, 0, 0},      {"size 2", fields, 2, 0, 2},   {"size 4", fields, 2, 0, 4},
      {"size 130", fields, 2, 0, 130},  {"size 9 (too few samples)", fields, 2, 0, 9},
      {"spacing 0", floats + 16, 4, 0.0f, 0}, {"spacing -1", floats + 16, 4, -1.0f, 0},
      {"spacing NaN", floats + 16, 4, nan, 0}, {"minimum infinite", floats + 8, 4, inf, 0},
      {"maximum NaN", floats + 12, 4, nan, 0}, {"origin NaN", floats, 4, nan, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = image;
    if (c.width == 2) std::memcpy(bytes.data() + c.at, &c.u, 2);
    else std::memcpy(bytes.data() + c.at, &c.f, 4);
    Stream s;
    EXPECT_FALSE(s.Load(0, int(bytes.size()), bytes.data()));
    EXPECT_EQ(s.GetObjectCount(), 0);
  }
  for (size_t cut = 0; cut < image.size(); ++cut) {
    Stream s;
    if (!s.Load(0, int(cut), image.data())) {
      EXPECT_EQ(s.GetObjectCount(), 0);
      continue;
    }
    // A page that loads without some of its containers still runs a frame and draws; the
    // containers it makes for itself keep the bound of its blocks, so what it saves loads
    // and saves again to the same bytes.
    for (int i = 0; i < s.GetObjectCount(); ++i) {
      auto* loaded = static_cast<TerrainPage*>(s.GetObjectAt(i));
      const Sphere bound = loaded->GetModelBound();
      View view({0.0f, -10.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
      loaded->ComputeWorldTransform(0.0f);
      loaded->Draw(view.renderer);
      EXPECT_GT(loaded->GetTriangleQuantity(), 0);
      EXPECT_EQ(loaded->GetModelBound().center, bound.center);
      EXPECT_EQ(loaded->GetModelBound().radius, bound.radius);
      loaded->GetHeight(0.1f, 0.2f);
    }
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(s.SaveToMemory(first));
    Stream again;
    ASSERT_TRUE(again.Load(0, int(first.size()), first.data()));
    ASSERT_TRUE(again.SaveToMemory(second));
    EXPECT_EQ(first, second) << "cut at " << cut;
  }
}

}  // namespace
