// The Bezier mesh: assembly of the patches' blocks, the channels it keeps, the checks
// before a tessellation, and picking through the inner mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <tuple>

#include "SurfaceSamples.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/Node.hpp"
#include "tests/support/engine/RecordingRenderer.hpp"

using namespace surface_test;

namespace {

// Returns a fresh container that nothing owns yet, so each call should go straight into a mesh
// constructor.
SmartVector3fDataContainer* Points(const std::vector<Vector3>& points) {
  auto* c = new SmartVector3fDataContainer;
  c->GetElements() = points;
  return c;
}

// Red rises and blue falls with the index, so a colour tells which control point it came from.
// Point 14 gets (1.4, 0.5, 0.3), and values above 1 are left unclamped.
SmartColorRGBDataContainer* Colors(int count) {
  auto* c = new SmartColorRGBDataContainer(count);
  for (int i = 0; i < count; ++i) c->GetElements()[i] = {0.1f * i, 0.5f, 1.0f - 0.05f * i};
  return c;
}

SmartVector2fDataContainer* Texcoords(int count) {
  auto* c = new SmartVector2fDataContainer(count);
  for (int i = 0; i < count; ++i) c->GetElements()[i] = {0.1f * i, 1.0f};
  return c;
}

// A 5 x 3 grid of control points in the z = 0 plane with the middle row raised: two
// biquadratic rectangles side by side, sharing their middle column. A graph over (x, y).
std::vector<Vector3> TwoRectangleNet() {
  // Points are stored row by row, so column i of row j has index 5 * j + i.
  std::vector<Vector3> net;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 5; ++i) net.push_back({float(i), float(j), j == 1 ? 0.6f : 0.0f});
  return net;
}

// The left patch takes 0, 1, 2, 5, 6, 7, 10, 11, 12 and the right one 2, 3, 4, 7, 8, 9, 12, 13,
// 14. Column 2, 7, 12 is in both. In {1, 2} the 1 selects a rectangle and the 2 its degree, hence
// (2 + 1) * (2 + 1) = 9 indices.
std::vector<SmartPointer<BezierPatch>> TwoRectangles() {
  std::vector<int32_t> left, right;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      left.push_back(5 * j + i);
      right.push_back(5 * j + i + 2);
    }
  return {MakePatch({1, 2}, left), MakePatch({1, 2}, right)};
}

// Normals are a mere flag because the tessellation derives them from the surface. Colours and
// texture coordinates need an input array with one entry per control point, and a null array
// leaves the channel out.
SmartPointer<BezierMesh> TwoRectangleMesh(bool normals = true, bool colors = false, bool texcoords = false) {
  return SmartPointer<BezierMesh>(new BezierMesh(15, Points(TwoRectangleNet()), normals, colors ? Colors(15) : nullptr,
                                                 texcoords ? Texcoords(15) : nullptr, TwoRectangles()));
}

TEST(BezierMesh, TwoQuadraticTrianglesAtLevelOneLieOneAfterTheOther) {
  std::vector<Vector3> net;
  // x equals the index k, so comparing x alone identifies a control point in the checks below.
  for (int k = 0; k < 9; ++k) net.push_back({float(k), float(k * k % 5), 0.5f * k});
  SmartPointer<BezierMesh> mesh(new BezierMesh(
      9, Points(net), true, nullptr, nullptr,
      {MakePatch({0, 2}, {0, 1, 2, 3, 4, 5}), MakePatch({0, 2}, {3, 4, 5, 6, 7, 8})}));
  ASSERT_TRUE(mesh->SetTessellationLevel(1));
  TriMesh* inner = mesh->GetMesh();
  ASSERT_NE(inner, nullptr);
  // Level 1 halves each side, which gives 3 + 2 + 1 = 6 vertices and 4 triangles per patch. The
  // patches share control points 3, 4 and 5, but their vertices are not merged, so the totals are
  // 12 and 8.
  EXPECT_EQ(inner->GetVertexQuantity(), 12);
  EXPECT_EQ(inner->GetTriangleQuantity(), 8);
  EXPECT_TRUE(inner->IsDrawable());
  for (int t = 0; t < 8; ++t) {
    int i[3];
    ASSERT_TRUE(inner->GetTriangleIndices(t, i[0], i[1], i[2]));
    // Triangles 0 to 3 may use only vertices 0 to 5, and triangles 4 to 7 only 6 to 11, so the
    // second patch's indices must be shifted by the first patch's vertex count.
    for (int k : i) {
      EXPECT_GE(k, t < 4 ? 0 : 6) << "triangle " << t;
      EXPECT_LT(k, t < 4 ? 6 : 12) << "triangle " << t;
    }
  }
  // The second patch's corners are its own control points 3, 5 and 8.
  EXPECT_EQ(inner->GetVertices()->GetElements()[6].x, net[3].x);
  // The second block starts at vertex 6 and its rows hold 3, 2 and 1 vertices, so the corners are
  // local vertices 0, 2 and 5, that is 6, 8 and 11.
  EXPECT_EQ(inner->GetVertices()->GetElements()[8].x, net[5].x);
  EXPECT_EQ(inner->GetVertices()->GetElements()[11].x, net[8].x);
}

// The channels of the inner mesh follow the mesh's own choice, before and after every
// re-tessellation.
TEST(BezierMesh, EveryTessellationKeepsTheChannelsOfTheMesh) {
  for (int choice = 0; choice < 8; ++choice) {
    // Three bits of the counter cover all eight combinations of the channels.
    const bool normals = choice & 1, colors = choice & 2, texcoords = choice & 4;
    SCOPED_TRACE(choice);
    SmartPointer<BezierMesh> mesh = TwoRectangleMesh(normals, colors, texcoords);
    for (int level : {0, 2}) {
      ASSERT_TRUE(mesh->SetTessellationLevel(level));
      TriMesh* inner = mesh->GetMesh();
      const int vertices = inner->GetVertexQuantity();
      // A rectangle has 2^level + 1 vertices along each side: 2 * 2 * 2 = 8 at level 0 and 2 * 5 *
      // 5 = 50 at level 2.
      EXPECT_EQ(vertices, 2 * ((1 << level) + 1) * ((1 << level) + 1));
      EXPECT_EQ(HasElements(inner->GetNormals()), normals);
      EXPECT_EQ(HasElements(inner->GetColors()), colors);
      EXPECT_EQ(HasElements(inner->GetTexcoords(0)), texcoords);
      for (int set = 1; set < Geometry::TEXCOORD_SETS; ++set) EXPECT_FALSE(HasElements(inner->GetTexcoords(set)));
      EXPECT_FALSE(HasElements(inner->GetTexcoordsB()));
      EXPECT_FALSE(HasElements(inner->GetGroups()));
      if (colors) {
        // The far corner of the second patch is control point 14.
        const ColorRGB& c = inner->GetColors()->GetElements()[vertices - 1];
        EXPECT_FLOAT_EQ(c.r, 1.4f);
        EXPECT_FLOAT_EQ(c.b, 0.3f);
      }
    }
  }
}

TEST(BezierMesh, RetessellatingGivesTheSameArraysAgain) {
  SmartPointer<BezierMesh> mesh = TwoRectangleMesh(true, true, true);
  ASSERT_TRUE(mesh->SetTessellationLevel(3));
  // make_tuple stores copies of the arrays, so the first snapshot survives the two tessellations
  // that follow. GetMesh is asked again on each call and no inner mesh pointer is kept across
  // levels.
  auto snapshot = [&] {
    TriMesh* m = mesh->GetMesh();
    return std::make_tuple(m->GetVertices()->GetElements(), m->GetNormals()->GetElements(),
                           m->GetIndices()->GetElements(), m->GetColors()->GetElements().size());
  };
  auto first = snapshot();
  // Going down to level 1 in between, with 2 * 3 * 3 = 18 vertices, forces the level 3 arrays to
  // be built anew.
  ASSERT_TRUE(mesh->SetTessellationLevel(1));
  EXPECT_EQ(mesh->GetMesh()->GetVertexQuantity(), 18);
  ASSERT_TRUE(mesh->SetTessellationLevel(3));
  auto again = snapshot();
  EXPECT_EQ(std::get<2>(again), std::get<2>(first));
  EXPECT_EQ(std::get<3>(again), std::get<3>(first));
  ASSERT_EQ(std::get<0>(again).size(), std::get<0>(first).size());
  for (size_t v = 0; v < std::get<0>(first).size(); ++v) {
    // Compared exactly and not within a tolerance: the same input and level must repeat the same
    // arithmetic.
    EXPECT_EQ(std::get<0>(again)[v].x, std::get<0>(first)[v].x);
    EXPECT_EQ(std::get<0>(again)[v].z, std::get<0>(first)[v].z);
    EXPECT_EQ(std::get<1>(again)[v].z, std::get<1>(first)[v].z);
  }
}

TEST(BezierMesh, WithoutPatchesTheInnerMeshIsEmptyAndPicksNothing) {
  SmartPointer<BezierMesh> mesh(new BezierMesh(15, Points(TwoRectangleNet()), true, nullptr, nullptr, {}));
  // A mesh with control points but no patches accepts the level. Its inner mesh exists with zero
  // counts, so bounds and picks must cope with an empty mesh.
  EXPECT_TRUE(mesh->SetTessellationLevel(4));
  EXPECT_EQ(mesh->GetMesh()->GetVertexQuantity(), 0);
  EXPECT_EQ(mesh->GetMesh()->GetTriangleQuantity(), 0);
  mesh->ComputeWorldTransform(0.0f);
  mesh->ComputeWorldBound();
  std::vector<RayHit*> hits;
  mesh->CollectRayHits({1, 1, 5}, {0, 0, -1}, hits);
  EXPECT_TRUE(hits.empty());
}

// Whatever a tessellation cannot do, it refuses before touching the level or the inner mesh.
TEST(BezierMesh, ATessellationThatCannotRunChangesNothing) {
  // Each case holds a function, so the mesh is built, and its constructor's tessellation runs,
  // only when the loop reaches that case.
  struct Case {
    const char* what;
    std::function<SmartPointer<BezierMesh>()> make;
    int level;
  } cases[] = {
      {"level 13", [] { return TwoRectangleMesh(); }, 13},
      {"level -1", [] { return TwoRectangleMesh(); }, -1},
      {"an index past the positions",
       [] {
         auto patches = TwoRectangles();
         // The faulty patch comes last, after two good ones. A check made patch by patch during
         // the writing would already have changed something, so all patches must be checked first.
         // Index 15 is one past the last position, 14.
         patches.push_back(MakePatch({1, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 15}));
         return SmartPointer<BezierMesh>(new BezierMesh(15, Points(TwoRectangleNet()), true, nullptr, nullptr, patches));
       },
       1},
      {"an index past the colours",
       [] {
         // Fourteen colours end at index 13, while the right rectangle uses control point 14. The
         // positions alone would pass.
         return SmartPointer<BezierMesh>(
             new BezierMesh(15, Points(TwoRectangleNet()), true, Colors(14), nullptr, TwoRectangles()));
       },
       1},
      {"a negative index",
       [] {
         auto patches = TwoRectangles();
         // A cubic triangle takes 4 + 3 + 2 + 1 = 10 indices, so the count is right and only the
         // -1 is wrong.
         patches.push_back(MakePatch({0, 3}, {0, 1, 2, 3, 4, 5, 6, 7, 8, -1}));
         return SmartPointer<BezierMesh>(new BezierMesh(15, Points(TwoRectangleNet()), true, nullptr, nullptr, patches));
       },
       1},
      {"a null patch",
       [] {
         auto patches = TwoRectangles();
         patches.push_back(nullptr);
         return SmartPointer<BezierMesh>(new BezierMesh(15, Points(TwoRectangleNet()), true, nullptr, nullptr, patches));
       },
       1},
      {"more vertices than int32 holds",
       [] {
         // 128 times one shared patch: at level 12 over 2^31 vertices.
         std::vector<SmartPointer<BezierPatch>> patches(128, TwoRectangles()[0]);
         // One patch has 4097 * 4097 = 16785409 vertices at level 12, and 128 of them make
         // 2148532352, just above the int32 limit of 2147483647. The check has to come from the
         // counts, before anything is allocated.
         return SmartPointer<BezierMesh>(new BezierMesh(15, Points(TwoRectangleNet()), true, nullptr, nullptr, patches));
       },
       12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmartPointer<BezierMesh> mesh = c.make();
    const bool built = mesh->GetMesh()->GetVertexQuantity() > 0;
    // Kept to compare addresses: the same container afterwards shows that the refused call did not
    // replace the positions.
    SmartVector3fDataContainer* before = mesh->GetMesh()->GetVertices();
    EXPECT_FALSE(mesh->SetTessellationLevel(c.level));
    EXPECT_EQ(mesh->GetTessellationLevel(), 0);
    EXPECT_EQ(mesh->GetMesh()->GetVertices(), before);
    // The constructor's own level-0 tessellation was refused the same way, except for the
    // level cases and the count case.
    EXPECT_EQ(built, c.level == 13 || c.level == -1 || c.level == 12);
  }
}

// Picks report the patch and its triangle; the inner mesh lies where the Bezier mesh is.
TEST(BezierMesh, APickReportsThePatchAndItsTriangleUnderAnyTransform) {
  for (bool transformed : {false, true}) {
    SCOPED_TRACE(transformed ? "under a rotated, scaled, moved parent" : "untransformed");
    SmartPointer<BezierMesh> mesh = TwoRectangleMesh();
    ASSERT_TRUE(mesh->SetTessellationLevel(1));
    SmartPointer<Node> parent(new Node);
    parent->AddChild(mesh);
    if (transformed) {
      const float half = 0.6f;
      // Since 1 + 4 + 4 = 9, dividing by 3 makes the axis a unit vector, as the quaternion needs.
      // The full turn is 1.2 radians.
      const Vector3 axis = Vector3(1, 2, 2) / 3.0f;
      parent->localRotate = Quaternion(std::cos(half), axis.x * std::sin(half), axis.y * std::sin(half),
                                       axis.z * std::sin(half));
      parent->localScale = {2.5f, 2.5f, 2.5f};
      parent->localTranslate = {3.0f, -1.0f, 4.0f};
    }
    parent->ComputeWorldTransform(1.25f);
    parent->ComputeWorldBound();
    TriMesh* inner = mesh->GetMesh();
    // Exact equality is wanted here: the inner mesh must take over the matrices of the Bezier
    // mesh, and below also the update time 1.25 passed to the parent.
    EXPECT_TRUE(inner->worldMatrix == mesh->worldMatrix);
    EXPECT_TRUE(inner->offsetWorldMatrix == mesh->offsetWorldMatrix);
    EXPECT_EQ(inner->GetLastUpdateTime(), 1.25f);
    EXPECT_EQ(inner->nodeBound.radius, mesh->nodeBound.radius);

    // Triangle 2 of patch 1 is triangle 8 + 2 of the inner mesh; aim at its centroid.
    Vector3 p0, p1, p2;
    // Level 1 cuts a rectangle into 2 * 2 cells of two triangles, so patch 1 starts at triangle 8.
    ASSERT_TRUE(inner->GetTriangleVertices(10, p0, p1, p2));
    const Vector3 centroid = mesh->worldMatrix.TransformPoint((p0 + p1 + p2) / 3.0f);
    // Subtracting two transformed points removes the translation, and the division below removes
    // the scale of 2.5, leaving the world direction of the local z axis.
    Vector3 up = mesh->worldMatrix.TransformPoint({0, 0, 1}) - mesh->worldMatrix.TransformPoint({0, 0, 0});
    up = up / up.Length();
    std::vector<RayHit*> hits;
    // The ray runs along the local z axis. The surface is a graph over (x, y), so it can be
    // crossed only once.
    mesh->CollectRayHits(centroid + up * 20.0f, -up, hits);
    ASSERT_EQ(hits.size(), 1u);
    auto* hit = static_cast<BezierMeshRayHit*>(hits[0]);
    // The hit must name the Bezier mesh and not the inner mesh that was searched. Inner triangle
    // 10 is reported as patch 1, triangle 2.
    EXPECT_EQ(hit->GetObject(), mesh.Get());
    EXPECT_EQ(hit->patch, 1);
    EXPECT_EQ(hit->triangle, 2);
    EXPECT_NEAR(hit->b0, 1.0f / 3, 1e-4);
    EXPECT_NEAR(hit->b1, 1.0f / 3, 1e-4);
    EXPECT_NEAR(hit->b2, 1.0f / 3, 1e-4);
    delete hit;

    // A ray beside the bound meets nothing.
    hits.clear();
    // The helper axis must not be parallel to up, or the cross product would vanish.
    // Untransformed, up is (0, 0, 1), its x is small, and the x axis gives the side (0, 1, 0).
    Vector3 side = up.Cross(std::fabs(up.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0));
    side = side / side.Length();
    // The centroid is at most one radius from the bound's centre, so a ray moved sideways by three
    // radii stays at least two radii away from it.
    mesh->CollectRayHits(centroid + up * 20.0f + side * (3.0f * mesh->nodeBound.radius), -up, hits);
    EXPECT_TRUE(hits.empty());
  }
}

}  // namespace

namespace {

// Drawing goes through the inner mesh with the states in force at the Bezier mesh's place;
// without an inner mesh nothing is drawn.
TEST(BezierMesh, DrawsItsInnerMeshWithTheStatesOfItsPlace) {
  SmartPointer<BezierMesh> mesh = TwoRectangleMesh();
  SmartPointer<Node> parent(new Node);
  parent->AddChild(mesh);
  SmartPointer<MaterialState> gold(new MaterialState);
  gold->SetName("gold");
  parent->PutRenderState(gold);
  parent->UpdateRenderStates(nullptr);
  // The inner mesh is not attached to the parent, so the state reaches it only if the Bezier mesh
  // passes its own states on.
  EXPECT_EQ(mesh->GetMesh()->effectiveStates[RenderState::MATERIAL].Get(), gold.Get());
  RecordingRenderer renderer;
  mesh->Draw(renderer);
  ASSERT_FALSE(renderer.calls.empty());
  EXPECT_EQ(renderer.calls.back(), "DrawTriMesh");
  EXPECT_NE(std::find(renderer.calls.begin(), renderer.calls.end(), "Material gold"), renderer.calls.end());

  // Default construction leaves no inner mesh. Drawing and resolving states must both accept that,
  // and the renderer is cleared first so that earlier calls do not count.
  SmartPointer<BezierMesh> shell(new BezierMesh);
  renderer.Clear();
  shell->Draw(renderer);
  RenderStateStack stack;
  InitStateStack(stack);
  shell->ResolveRenderStates(stack);
  EXPECT_TRUE(renderer.calls.empty());
}

}  // namespace
