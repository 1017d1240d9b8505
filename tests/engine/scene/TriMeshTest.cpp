#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MeshSamples.hpp"
#include "SceneSamples.hpp"
#include "engine/core/Controller.hpp"
#include "engine/core/OstiController.hpp"
#include "engine/core/Stream.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/SphereOps.hpp"
#include "platform/debug.hpp"

namespace {

// Stands in for the morph controller of a later subsystem: the record carries the name the
// geometry looks for and is in no factory map.
class MorphStandIn : public Controller {
 public:
  static const TypeRecord TYPE;
  const TypeRecord& GetTypeRecord() const override { return TYPE; }
  bool Update(float) override { return false; }
};
// The base link is only an address, so constinit can demand a constant initialiser and the record
// is ready before any dynamic initialisation runs.
constinit const TypeRecord MorphStandIn::TYPE("MorphOstiController", &OstiController::TYPE);

// And a controller derived from it.
class DerivedMorph : public MorphStandIn {
 public:
  static const TypeRecord TYPE;
  const TypeRecord& GetTypeRecord() const override { return TYPE; }
};
// The name "MorphOstiController" is on the base record only. A lookup that compared just the
// controller's own record name would miss this class, so the tests attach it to make the search
// walk up the base links.
constinit const TypeRecord DerivedMorph::TYPE("DerivedMorph", &MorphStandIn::TYPE);

void ExpectVector(const Vector3& v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// Global because the sink is a plain function. The lines outlive the capture that collected them
// and are dropped when the next DebugCapture starts.
std::vector<std::string> g_debugLines;
void CaptureDebug(const char* text, void*) { g_debugLines.emplace_back(text); }

// Routes debug output into g_debugLines for one scope. The destructor sets a null sink and does
// not put back an earlier one, so captures must not be nested.
struct DebugCapture {
  DebugCapture() {
    g_debugLines.clear();
    plat::set_debug_sink(&CaptureDebug, nullptr);
  }
  ~DebugCapture() { plat::set_debug_sink(nullptr, nullptr); }
};

TEST(Geometry, BufferUsageFollowsTheControllersRecordNames) {
  for (bool morph : {false, true}) {
    SCOPED_TRACE(morph);
    SmartPointer<TriMesh> mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 1, TriMesh::TRIANGLES,
                                          nullptr, Positions({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
    // Filling set 0 and the colours gives them elements and therefore a usage. Set 1 and the
    // groups stay empty to show the other outcome.
    mesh->GetTexcoords(0)->GetElements().resize(3);
    mesh->GetColors()->GetElements().resize(3);
    if (morph) {
      ASSERT_TRUE(mesh->AttachController(new DerivedMorph));
    }
    mesh->SetBufferUsage();
    // Only positions and normals are expected to turn dynamic under the morph controller. Colours,
    // texture coordinates and indices stay static in both rounds.
    int32_t moving = morph ? SmartDataContainer::USAGE_DYNAMIC : SmartDataContainer::USAGE_STATIC;
    EXPECT_EQ(mesh->GetVertices()->GetUsage(), moving);
    EXPECT_EQ(mesh->GetNormals()->GetUsage(), moving);
    EXPECT_EQ(mesh->GetColors()->GetUsage(), SmartDataContainer::USAGE_STATIC);
    EXPECT_EQ(mesh->GetTexcoords(0)->GetUsage(), SmartDataContainer::USAGE_STATIC);
    EXPECT_EQ(mesh->GetIndices()->GetUsage(), SmartDataContainer::USAGE_STATIC);
    // Empty containers keep no usage.
    EXPECT_EQ(mesh->GetTexcoords(1)->GetUsage(), SmartDataContainer::USAGE_NONE);
    EXPECT_EQ(mesh->GetGroups()->GetUsage(), SmartDataContainer::USAGE_NONE);
  }
}

TEST(Geometry, TheAfterLoadPassSetsTheBufferUsageOfEveryGeometry) {
  SmartPointer<TriMesh> mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 1, TriMesh::TRIANGLES,
                                        nullptr, Positions({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
  ASSERT_TRUE(mesh->AttachController(new DerivedMorph));
  Stream s;
  s.Insert(mesh);
  // Registration comes before FinishLoad, and the registry is cleared after it. SetBufferUsage is
  // not called directly here, so the dynamic usage below has to come from the pass.
  s.RegisterAll();
  s.FinishLoad();
  s.ClearRegistry();
  EXPECT_EQ(mesh->GetVertices()->GetUsage(), SmartDataContainer::USAGE_DYNAMIC);
  EXPECT_EQ(mesh->GetNormals()->GetUsage(), SmartDataContainer::USAGE_DYNAMIC);
  EXPECT_EQ(mesh->GetIndices()->GetUsage(), SmartDataContainer::USAGE_STATIC);
}

TEST(Geometry, BumpCoordinatesWithoutColoursBringAColourArray) {
  auto* b = new SmartVector2fDataContainer(3);
  SmartPointer<TriMesh> mesh(new TriMesh(3, Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), nullptr, nullptr, nullptr,
                                         1, Ints({0, 1, 2}), nullptr, nullptr, nullptr, b));
  ASSERT_NE(mesh->GetColors(), nullptr);
  // The constructor got null colours and three bump coordinates, so the array it adds must hold
  // one colour for each of the three vertices. A wrong length would also show in IsDrawable.
  EXPECT_EQ(mesh->GetColors()->GetCount(), 3);
  EXPECT_TRUE(mesh->IsDrawable());
}

TEST(Geometry, NodeBoundIsTheModelBoundInWorldSpace) {
  SmartPointer<TriMesh> mesh = MakeMesh({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {0, 1, 2}, 1);
  const Sphere model = mesh->GetModelBound();
  ASSERT_GT(model.radius, 0.0f);

  // Local scale (1, 3, 2) under an identity parent: three times the radius.
  SmartPointer<Node> root(new Node);
  root->AddChild(mesh);
  // The largest factor sits in the middle, so taking x or z for the radius would fail. The radius
  // has to grow by the largest of the three to go on enclosing the mesh.
  mesh->localScale = {1, 3, 2};
  root->ComputeWorldTransform(0.0f);
  EXPECT_NEAR(mesh->nodeBound.radius, 3.0f * model.radius, 1e-5f);

  // A rotated, scaled and translated parent carries the bound with it.
  mesh->localScale = {1, 1, 1};
  mesh->localTranslate = {0, 0, 1};
  root->localTranslate = {10, 0, 0};
  // The quaternion takes w first and uses half the angle: 0.785398 is a quarter of pi, for a turn
  // of half pi.
  root->localRotate = Quaternion(std::cos(0.785398f), 0, 0, std::sin(0.785398f));  // 90 degrees about z
  root->localScale = {2, 2, 2};
  root->ComputeWorldTransform(0.0f);
  root->ComputeWorldBound();
  // Parent: scale 2, then (x, y, z) -> (-y, x, z), then + (10, 0, 0).
  const Vector3 p = model.center + Vector3{0, 0, 1};
  ExpectVector(mesh->nodeBound.center, 10.0f - 2.0f * p.y, 2.0f * p.x, 2.0f * p.z);
  EXPECT_NEAR(mesh->nodeBound.radius, 2.0f * model.radius, 1e-5f);

  // Picked through the same parent: a ray down the world z axis through the world point of
  // model (0.5, 0.25, 0) hits triangle 0 there.
  Vector3 target = root->worldMatrix.TransformPoint(mesh->localTranslate + Vector3{0.25f, 0.25f, 0});
  std::vector<RayHit*> hits;
  // The target is (0.25, 0.25, 1) in the parent's space. Scaling gives (0.5, 0.5, 2), the turn
  // (-0.5, 0.5, 2) and the move (9.5, 0.5, 2), so the ray starts at z = 12.
  root->CollectRayHits(target + Vector3{0, 0, 10}, {0, 0, -1}, hits);
  ASSERT_EQ(hits.size(), 1u);
  auto* hit = static_cast<TriMeshRayHit*>(hits[0]);
  EXPECT_EQ(hit->triangle, 0);
  // The distance is in world units. Under the parent's scale of 2, a value left in model units
  // would be 5.
  EXPECT_NEAR(hit->GetT(), 10.0f, 1e-4f);
  // Triangle 0 is (1, 0, 0), (-1, 0, 0), (0, 1, 0). Weights 0.5, 0.25 and 0.25 give x = 0.5 - 0.25
  // = 0.25 and y = 0.25, the point aimed at.
  EXPECT_NEAR(hit->b1, 0.25f, 1e-5f);
  EXPECT_NEAR(hit->b2, 0.25f, 1e-5f);
  // CollectRayHits fills the list with raw pointers that the caller must delete.
  for (RayHit* h : hits) delete h;
}

TEST(Geometry, DrawAppliesNothingBeforeTheFirstStatePass) {
  SmartPointer<TriMesh> mesh = UnitTriangle();
  LogRenderer renderer;
  mesh->Draw(renderer);
  EXPECT_EQ(renderer.calls, (std::vector<std::string>{"DrawTriMesh"}));

  RenderStateStack stack;
  InitStateStack(stack);
  SmartPointer<RenderState> state(new TestState);
  PushState(stack, state);
  // Resolving the stack gives the mesh its states. From here on a draw applies them before the
  // triangles, where the first draw above went straight to DrawTriMesh.
  mesh->ResolveRenderStates(stack);
  renderer.Clear();
  mesh->Draw(renderer);
  // Two shader calls, fourteen state calls and the draw make 17. The assertion also guards the
  // indexed reads that follow.
  ASSERT_EQ(renderer.calls.size(), 2u + 14u + 1u);
  EXPECT_EQ(renderer.calls.front(), "VertexShader -");
  EXPECT_EQ(renderer.calls[1], "PixelShader -");
  EXPECT_EQ(renderer.calls.back(), "DrawTriMesh");
}

TEST(TriMesh, SmoothingGroupsShareNormalsByPositionAndGroup) {
  // Two triangles meeting along the edge x = 1 at an angle, with separate vertices on the
  // shared edge (indices 1, 2 and 3, 4 are at the same positions).
  const std::initializer_list<Vector3> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 1}};
  const Vector3 n0 = Vector3{1, 0, 0}.Cross(Vector3{1, 1, 0});             // (0, 0, 1)
  // The second triangle is listed as 3, 5, 4, so its edges from (1, 0, 0) are (1, 0, 1) and (0, 1,
  // 0).
  const Vector3 n1 = Vector3{1, 0, 1}.Cross(Vector3{0, 1, 0});  // (-1, 0, 1)
  // Group 0 means no smoothing: two triangles that both carry it still keep separate normals,
  // unlike two triangles in group 2.
  struct Case {
    const char* name;
    int32_t g0, g1;
    bool shared;
  } cases[] = {{"same group", 2, 2, true}, {"different groups", 1, 2, false}, {"group 0", 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPointer<TriMesh> mesh = MakeMesh(points, {0, 1, 2, 3, 5, 4}, 2, TriMesh::TRIANGLES, Ints({c.g0, c.g1}));
    // The mesh was made without normals, so those read below are the ones this call computes.
    mesh->OnLoaded();
    ASSERT_TRUE(mesh->IsDrawable());
    ASSERT_NE(mesh->GetNormals(), nullptr);
    const auto& n = mesh->GetNormals()->GetElements();
    ASSERT_EQ(n.size(), 6u);
    // Unnormalised: the sums of twice the areas.
    ExpectVector(n[0], n0.x, n0.y, n0.z);
    ExpectVector(n[5], n1.x, n1.y, n1.z);
    if (c.shared) {
      // The sum is (-1, 0, 2). Vertices 1 and 3 share a position, as do 2 and 4, so all four get
      // this value although no index is used twice.
      Vector3 sum = n0 + n1;
      for (int v : {1, 2, 3, 4}) ExpectVector(n[v], sum.x, sum.y, sum.z);
    } else {
      for (int v : {1, 2}) ExpectVector(n[v], n0.x, n0.y, n0.z);
      for (int v : {3, 4}) ExpectVector(n[v], n1.x, n1.y, n1.z);
    }
  }
}

TEST(TriMesh, StripNormalsFaceOneSideAndDegenerateTrianglesAddNothing) {
  SmartPointer<TriMesh> strip =
      MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 3}, 2, TriMesh::TRIANGLE_STRIP, Ints({0, 0}));
  strip->OnLoaded();
  for (const Vector3& n : strip->GetNormals()->GetElements()) EXPECT_GE(n.z, 0.0f);
  ExpectVector(strip->GetNormals()->GetElements()[3], 0, 0, 1);
  // Vertex 1 belongs to both triangles and collects (0, 0, 1) twice, even in group 0, because the
  // index itself is shared. Taken in plain order, 1, 2, 3 would face -z and cancel the first
  // triangle here, so the normal pass has to turn every odd triangle round.
  ExpectVector(strip->GetNormals()->GetElements()[1], 0, 0, 2);

  SmartPointer<TriMesh> degenerate =
      MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 0, 1}, 2, TriMesh::TRIANGLES, Ints({1, 1}));
  degenerate->OnLoaded();
  EXPECT_EQ(degenerate->GetSmoothingList(1), nullptr);
  // The second triangle, 0, 0, 1, has no area, so vertex 0 keeps the normal of the first triangle
  // alone.
  ExpectVector(degenerate->GetNormals()->GetElements()[0], 0, 0, 1);

  // Groups but no triangles and no positions: nothing to smooth, nothing read.
  SmartPointer<TriMesh> bare(new TriMesh);
  bare->SetArrays(0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, Ints({1, 2}));
  EXPECT_TRUE(bare->IsDrawable());
  bare->OnLoaded();
  bare->ComputeNormals();
  EXPECT_EQ(bare->GetNormals()->GetCount(), 0);
}

TEST(TriMesh, RayTriangleTest) {
  SmartPointer<TriMesh> mesh = UnitTriangle();
  // Picking works through the world transform, so it is computed once before the rays, even for a
  // mesh without a parent.
  mesh->ComputeWorldTransform(0.0f);
  const float third = 1.0f / 3.0f;
  struct Case {
    const char* name;
    Vector3 origin, direction;
    bool hit;
  } cases[] = {
      {"centre from above", {third, third, 5}, {0, 0, -1}, true},
      {"centre from below (both faces)", {third, third, -5}, {0, 0, 1}, true},
      {"origin on the plane (t = 0)", {third, third, 0}, {0, 0, 1}, true},
      {"parallel", {third, third, 1}, {1, 0, 0}, false},
      {"behind the origin", {third, third, 5}, {0, 0, 1}, false},
      {"outside the edge", {0.8f, 0.8f, 5}, {0, 0, -1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RayHit*> hits;
    mesh->CollectRayHits(c.origin, c.direction, hits);
    ASSERT_EQ(hits.size(), c.hit ? 1u : 0u);
    if (c.hit) {
      auto* h = static_cast<TriMeshRayHit*>(hits[0]);
      EXPECT_NEAR(h->b0, third, 1e-6f);
      EXPECT_NEAR(h->b1, third, 1e-6f);
      EXPECT_NEAR(h->b2, third, 1e-6f);
      EXPECT_EQ(h->GetObject(), mesh.Get());
    }
    for (RayHit* h : hits) delete h;
  }

  // The ray below is the first case again, which hit before the type changed. A fan yields no
  // triangles to the accessors, so nothing can be picked.
  mesh->SetPrimitiveType(TriMesh::TRIANGLE_FAN);
  std::vector<RayHit*> hits;
  mesh->CollectRayHits({third, third, 5}, {0, 0, -1}, hits);
  EXPECT_TRUE(hits.empty());
  // The sevens are markers: a refused triangle must leave the output arguments as they were.
  Vector3 p0{7, 7, 7}, p1 = p0, p2 = p0;
  EXPECT_FALSE(mesh->GetTriangleVertices(0, p0, p1, p2));
  ExpectVector(p0, 7, 7, 7);
}

TEST(TriMesh, ResizeAndCloneKeepThePrimitiveType) {
  SmartPointer<TriMesh> strip = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 3}, 2,
                                         TriMesh::TRIANGLE_STRIP);
  SmartPointer<Object> copy(strip->Clone());
  auto* mesh = static_cast<TriMesh*>(copy.Get());
  EXPECT_EQ(mesh->GetPrimitiveType(), TriMesh::TRIANGLE_STRIP);
  // Equal pointers show that the clone shares the containers and does not copy their elements.
  EXPECT_EQ(mesh->GetIndices(), strip->GetIndices());
  EXPECT_EQ(mesh->GetVertices(), strip->GetVertices());
  int i0 = 0, i1 = 0, i2 = 0;
  ASSERT_TRUE(mesh->GetTriangleIndices(1, i0, i1, i2));
  // The three indices are packed into one number. Strip triangle 1 is 1, 2, 3 in plain order, with
  // no swap for odd triangles at this level.
  EXPECT_EQ(i0 * 100 + i1 * 10 + i2, 123);

  strip->Resize(8, 4);
  // A strip needs two indices more than it has triangles: 4 + 2 = 6. As a plain list, the same
  // four triangles need 3 * 4 = 12, which the second Resize gives because it goes by the type set
  // at that moment.
  EXPECT_EQ(strip->GetIndices()->GetCount(), 6);
  EXPECT_EQ(strip->GetGroups()->GetCount(), 4);
  EXPECT_EQ(strip->GetVertices()->GetCount(), 8);
  EXPECT_TRUE(strip->IsDrawable());
  strip->SetPrimitiveType(TriMesh::TRIANGLES);
  strip->Resize(8, 4);
  EXPECT_EQ(strip->GetIndices()->GetCount(), 12);
}

TEST(TriMesh, InvalidMeshesAreNotDrawableAndNeverThrow) {
  const std::initializer_list<Vector3> square = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  // Each case breaks one rule against four vertices: indices run from 0 to 3, two triangles need
  // six indices or a strip of four, and groups need one entry per triangle. Normals, where
  // present, need one entry per vertex.
  struct Case {
    const char* name;
    SmartPointer<TriMesh> mesh;
  } cases[] = {
      {"index at the vertex count", MakeMesh(square, {0, 1, 4}, 1)},
      {"negative index", MakeMesh(square, {0, -1, 2}, 1)},
      {"short index container", MakeMesh(square, {0, 1, 2, 1, 3}, 2)},
      {"short strip", MakeMesh(square, {0, 1, 2}, 2, TriMesh::TRIANGLE_STRIP)},
      {"short group container", MakeMesh(square, {0, 1, 2, 1, 3, 2}, 2, TriMesh::TRIANGLES, Ints({1}))},
      {"normals shorter than the positions",
       MakeMesh(square, {0, 1, 2, 1, 3, 2}, 2, TriMesh::TRIANGLES, nullptr, Positions({{0, 0, 1}, {0, 0, 1}}))},
      {"negative triangle quantity", MakeMesh(square, {0, 1, 2}, -1)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture per case empties the list, and the meshes were all built before the loop, so
    // the last line belongs to the checks on this mesh.
    DebugCapture capture;
    TriMesh& mesh = *c.mesh;
    EXPECT_FALSE(mesh.Validate());
    EXPECT_FALSE(mesh.IsDrawable());
    ASSERT_FALSE(g_debugLines.empty());
    EXPECT_EQ(g_debugLines.back(), "TriMesh '': indices out of range\n");
    LogRenderer renderer;
    mesh.Draw(renderer);
    EXPECT_TRUE(renderer.calls.empty());
    std::vector<RayHit*> hits;
    mesh.ComputeWorldTransform(0.0f);
    mesh.CollectRayHits({0.25f, 0.25f, 5}, {0, 0, -1}, hits);
    EXPECT_TRUE(hits.empty());
    // A copy by value, so that the comparison below notices any write to the existing normals.
    std::vector<Vector3> before = mesh.GetNormals() ? mesh.GetNormals()->GetElements() : std::vector<Vector3>{};
    mesh.ComputeNormals();
    mesh.OnLoaded();
    EXPECT_EQ(mesh.GetSmoothingListCount(), 0);
    if (mesh.GetNormals()) {
      EXPECT_EQ(mesh.GetNormals()->GetElements(), before);
    }
    // The accessors refuse a triangle whose indices are missing or out of range.
    int i0 = 9, i1 = 9, i2 = 9;
    for (int t = 0; t < 2; ++t) {
      // An invalid mesh may still hold good triangles: with five indices for two triangles,
      // triangle 0 is complete and triangle 1 is not. The bounds are therefore checked only when
      // the accessor accepts.
      if (mesh.GetTriangleIndices(t, i0, i1, i2)) {
        EXPECT_GE(i0, 0);
        EXPECT_LT(i2, 4);
      }
    }
  }
}

}  // namespace
