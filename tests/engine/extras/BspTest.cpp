// BSP nodes and trees: the construction's classification and cuts, the containing-node
// search, and the draw order with the far-side rule.
#include <gtest/gtest.h>

#include <cmath>

#include "ExtrasTestSupport.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/extras/BspTree.hpp"

namespace {

using partition_test::NameLog;
using partition_test::Triangle;

// Attributes that are affine in the position, so that every cut point must carry the
// values of its own position when the interpolation parameter is right.
ColorRGB ColorAt(const Vector3& p) { return {p.x, p.y, 0.5f + 0.25f * p.z}; }
Vector2f UvAt(const Vector3& p) { return {p.x + p.z, p.y - 0.5f * p.z}; }

// A triangle over (0,0) (1,0) (0,1) whose corners lie at the given heights above z = 0.
BspTriangle Raised(float d0, float d1, float d2) {
  // The corners run counter-clockwise seen from above, so with equal heights the triangle faces
  // +z. The normals are UNIT_Z whatever the heights, which lets a test expect unit length at cut
  // points too.
  BspTriangle t;
  const Vector3 p[3] = {{0, 0, d0}, {1, 0, d1}, {0, 1, d2}};
  t.hasNormals = t.hasColors = t.hasTexcoords = true;
  for (int c = 0; c < 3; ++c) {
    t.position[c] = p[c];
    t.normal[c] = Vector3::UNIT_Z;
    t.color[c] = ColorAt(p[c]);
    t.texcoord[c] = UvAt(p[c]);
  }
  return t;
}

// The unnormalised cross product serves three checks: its direction gives the winding, its length
// is twice the area, and its z part is twice the signed area of the xy shadow.
Vector3 Facing(const BspTriangle& t) {
  return (t.position[1] - t.position[0]).Cross(t.position[2] - t.position[0]);
}

float Area(const BspTriangle& t) { return 0.5f * Facing(t).Length(); }

// With this plane the signed distance of a point is its z, so the heights passed to Raised are
// directly the distances that Classify works with.
const Plane kGround(Vector3::UNIT_Z, 0.0f);

TEST(BspTreeClassify, EachSplitCaseGivesPiecesOnTheirSideWithTheWindingAndAttributesKept) {
  // A corner alone on its side is cut off as one triangle, and the four-sided rest becomes two:
  // heights 1, -1, -1 give one piece above and two below. When a corner lies in the plane, the cut
  // runs through it and leaves one piece on each side.
  const struct {
    const char* name;
    float d0, d1, d2;
    size_t positives, negatives;
  } cases[] = {
      // The straddling pair is (0,1) in the first six rows: j = 0, k = 1, i = 2.
      {"j+ i-", 1, -1, -1, 1, 2},     {"j+ i0", 1, -1, 0, 1, 1},   {"j+ i+", 1, -1, 1, 2, 1},
      {"j- i+", -1, 1, 1, 2, 1},      {"j- i0", -1, 1, 0, 1, 1},   {"j- i-", -1, 1, -1, 1, 2},
      {"pair (0,2)", 1, 0, -2, 1, 1}, {"pair (1,2)", 0, 2, -1, 1, 1},
      // A corner within the epsilon lies in the plane: two pieces, not three.
      {"corner near the plane", 1e-8f, 1, -1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BspTriangle original = Raised(c.d0, c.d1, c.d2);
    std::vector<BspTriangle> positive, negative, coplanar;
    BspTree::Classify(kGround, original, positive, negative, coplanar);
    EXPECT_EQ(positive.size(), c.positives);
    EXPECT_EQ(negative.size(), c.negatives);
    EXPECT_TRUE(coplanar.empty());
    float area = 0.0f;
    for (auto* list : {&positive, &negative}) {
      // Multiplying z by this sign lets one comparison serve both lists: a corner may stray past
      // the plane by no more than 1e-6.
      const float side = list == &positive ? 1.0f : -1.0f;
      for (const BspTriangle& piece : *list) {
        area += Area(piece);
        EXPECT_GT(Facing(piece).Dot(Facing(original)), 0.0f) << "winding turned";
        for (int k = 0; k < 3; ++k) {
          const Vector3& p = piece.position[k];
          EXPECT_GE(side * p.z, -1e-6f) << "corner on the wrong side";
          // A cut point has z = 0, so its blue must come out as 0.5 and its red as its own x. An
          // interpolation parameter taken from the wrong end of the edge would give other values
          // wherever the two heights differ in size, as in the row with 1 and -2.
          EXPECT_NEAR(piece.color[k].r, ColorAt(p).r, 1e-6f);
          EXPECT_NEAR(piece.color[k].b, ColorAt(p).b, 1e-6f);
          EXPECT_NEAR(piece.texcoord[k].x, UvAt(p).x, 1e-6f);
          EXPECT_NEAR(piece.texcoord[k].y, UvAt(p).y, 1e-6f);
          EXPECT_NEAR(piece.normal[k].Length(), 1.0f, 1e-6f);
          EXPECT_TRUE(piece.hasColors && piece.hasNormals && piece.hasTexcoords);
        }
      }
    }
    // The pieces tile the original's projection onto z = 0 (its xy shadow has area 1/2).
    float projected = 0.0f;
    // Taking the absolute value of each shadow means that a gap lowers the sum below 1/2 and an
    // overlap raises it, so pieces cannot cancel each other out.
    for (auto* list : {&positive, &negative})
      for (const BspTriangle& piece : *list) projected += 0.5f * std::fabs(Facing(piece).z);
    EXPECT_NEAR(projected, 0.5f, 1e-5f);
    EXPECT_GT(area, 0.0f);
  }
}

TEST(BspTreeClassify, PiecesComeInTheirFixedOrder) {
  // j = 0 above, k = 1 and i = 2 below: P halfway on 0->1, Q halfway on 2->0.
  std::vector<BspTriangle> positive, negative, coplanar;
  BspTree::Classify(kGround, Raised(1, -1, -1), positive, negative, coplanar);
  ASSERT_EQ(positive.size(), 1u);
  ASSERT_EQ(negative.size(), 2u);
  const Vector3 P{0.5f, 0, 0}, Q{0, 0.5f, 0}, p0{0, 0, 1}, p1{1, 0, -1}, p2{0, 1, -1};
  // The part below is the quadrilateral P, p1, p2, Q, split along the diagonal from P to p2. Each
  // triple keeps the turning sense of p0, p1, p2.
  const Vector3 expected[3][3] = {{P, Q, p0}, {P, p1, p2}, {P, p2, Q}};
  const BspTriangle* pieces[3] = {&positive[0], &negative[0], &negative[1]};
  for (int t = 0; t < 3; ++t)
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR((pieces[t]->position[k] - expected[t][k]).Length(), 0.0f, 1e-6f) << t << " " << k;
    }
}

TEST(BspTreeClassify, WholeTrianglesGoToOneListWithinTheEpsilon) {
  // Corners within the epsilon take no side, so the remaining corners decide: distances -1, -2,
  // -1e-8 are behind, and only when all three are that small is the triangle coplanar.
  const struct {
    const char* name;
    float d0, d1, d2;
    int list;  // 0 positive, 1 negative, 2 coplanar
  } cases[] = {
      {"in front", 1, 2, 3, 0},         {"in front, one corner within the epsilon", 1e-7f, 2, 3, 0},
      {"behind", -1, -2, -1e-8f, 1},    {"in the plane", 0, 1e-7f, -1e-7f, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BspTriangle> lists[3];
    BspTree::Classify(kGround, Raised(c.d0, c.d1, c.d2), lists[0], lists[1], lists[2]);
    for (int l = 0; l < 3; ++l) EXPECT_EQ(lists[l].size(), l == c.list ? 1u : 0u) << l;
  }
  // A coplanar triangle joins the set whatever its facing.
  std::vector<BspTriangle> lists[3];
  // Swapping two corners turns the facing to -z but leaves every corner in the plane.
  BspTriangle flipped = Raised(0, 0, 0);
  std::swap(flipped.position[1], flipped.position[2]);
  BspTree::Classify(kGround, flipped, lists[0], lists[1], lists[2]);
  EXPECT_EQ(lists[2].size(), 1u);
}

TEST(BspTree, BuildsNodesWithPlanesCoplanarMeshesAndSides) {
  // One triangle: one node, its mesh in slot 1.
  {
    // The constructor takes its triangles out of the caller's list and leaves it empty, so a
    // caller that still needs them must copy them first.
    std::vector<BspTriangle> list = {Raised(0, 0, 0)};
    SmartPointer<BspTree> tree(new BspTree(list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(tree->modelPlane.normal, Vector3::UNIT_Z);
    EXPECT_FLOAT_EQ(tree->modelPlane.constant, 0.0f);
    EXPECT_FALSE(tree->GetPositiveChild());
    EXPECT_FALSE(tree->GetNegativeChild());
    SmartPointer<Spatial> middle = tree->GetChildAt(1);
    ASSERT_TRUE(middle && middle->IsDerivedFrom(TriMesh::TYPE));
    auto& mesh = static_cast<TriMesh&>(*middle);
    EXPECT_EQ(mesh.GetTriangleQuantity(), 1);
    EXPECT_EQ(mesh.GetVertexQuantity(), 3);
    ASSERT_TRUE(mesh.GetColors() && mesh.GetNormals() && mesh.GetTexcoords(0));
    // Vertex 1 of the mesh is corner 1 of the triangle, so the corner order survives the move into
    // the mesh arrays.
    EXPECT_EQ(mesh.GetColors()->GetElements()[1], ColorAt({1, 0, 0}));
  }
  // The first triangle's plane, one coplanar triangle more, one in front and one cut.
  {
    BspTriangle plain = Raised(0, 0, 0);
    plain.hasColors = plain.hasNormals = plain.hasTexcoords = false;
    // The list splits up as follows: the first and third triangles share the plane z = 0 and form
    // the root mesh, the second lies wholly in front, and the last is cut into one piece above and
    // two below.
    std::vector<BspTriangle> list = {Raised(0, 0, 0), Raised(1, 1, 1), plain, Raised(1, -1, -1)};
    SmartPointer<BspTree> tree(new BspTree(list));
    auto& mesh = static_cast<TriMesh&>(*tree->GetChildAt(1));
    EXPECT_EQ(mesh.GetTriangleQuantity(), 2);
    EXPECT_FALSE(mesh.GetColors()) << "a set with a triangle without colours has none";
    SmartPointer<Spatial> positive = tree->GetPositiveChild(), negative = tree->GetNegativeChild();
    ASSERT_TRUE(positive && positive->IsDerivedFrom(BspTree::TYPE));
    ASSERT_TRUE(negative && negative->IsDerivedFrom(BspTree::TYPE));
    // The positive side: the raised triangle and the cut's piece above.
    int positiveTriangles = 0;
    // The test counts over the whole positive subtree, because the cut piece and the raised
    // triangle lie in different planes and so cannot share one node's mesh. Slots 0 and 2 hold the
    // sides and slot 1 the node's own mesh; an explicit stack replaces recursion.
    std::vector<Spatial*> open = {positive};
    while (!open.empty()) {
      auto* node = static_cast<BspNode*>(open.back());
      open.pop_back();
      positiveTriangles += static_cast<TriMesh&>(*node->GetChildAt(1)).GetTriangleQuantity();
      for (int s : {0, 2})
        if (Spatial* c = node->GetChildAt(s)) open.push_back(c);
    }
    EXPECT_EQ(positiveTriangles, 2);
  }
}

TEST(BspTree, AStaircaseAsDeepAsItsListBuildsAndIsSearchedWithoutRecursion) {
  // Triangle k lies at z = k, so each one is in front of all before it and the tree becomes a
  // single chain of 20000 positive children. A recursive build or search would need one call level
  // per triangle.
  constexpr int N = 20000;
  std::vector<BspTriangle> list;
  list.reserve(N);
  for (int k = 0; k < N; ++k) {
    BspTriangle t;
    t.position[0] = {0, 0, float(k)};
    t.position[1] = {1, 0, float(k)};
    t.position[2] = {0, 1, float(k)};
    list.push_back(t);
  }
  SmartPointer<BspTree> tree(new BspTree(list));
  // The search runs without a ComputeWorldTransform call first, so a tree must be searchable as
  // soon as it is built. The point lies above every step and ends at the last plane, z = 19999.
  BspNode* leaf = tree->GetContainingNode({0.1f, 0.1f, float(N) + 5.0f});
  ASSERT_NE(leaf, nullptr);
  EXPECT_FLOAT_EQ(leaf->modelPlane.constant, float(N - 1));
  // This point is behind the first plane, where the root has no child, so the search ends without
  // a node.
  EXPECT_EQ(tree->GetContainingNode({0, 0, -1}), nullptr);
}

TEST(BspNode, ContainingNodeFollowsTheSidesToALeaf) {
  // The root splits at z = 0. Above it, lonely splits at x = 1 and has a child only where x is
  // smaller; below it, withMesh splits at y = 0 and has a plain mesh on its positive side.
  SmartPointer<BspNode> root(new BspNode), leaf(new BspNode), lonely(new BspNode);
  root->modelPlane = root->worldPlane = Plane(Vector3::UNIT_Z, 0.0f);
  lonely->modelPlane = lonely->worldPlane = Plane(Vector3::UNIT_X, 1.0f);
  root->SetPositiveChild(lonely);
  lonely->SetNegativeChild(leaf);  // only a negative side
  SmartPointer<BspNode> withMesh(new BspNode);
  withMesh->worldPlane = Plane(Vector3::UNIT_Y, 0.0f);
  withMesh->SetPositiveChild(Triangle("mesh"));
  root->SetNegativeChild(withMesh);

  const struct {
    Vector3 point;
    const BspNode* expected;
  } cases[] = {
      {{0, 0, 1}, leaf.Get()},       // positive, then x < 1
      {{0, 0, 0}, leaf.Get()},       // on the plane counts as positive
      {{2, 0, 1}, nullptr},          // x > 1: that side is missing
      {{0, 1, -1}, nullptr},         // a mesh, not a node
      {{0, -1, -1}, nullptr},        // the missing side of withMesh
  };
  for (const auto& c : cases) EXPECT_EQ(root->GetContainingNode(c.point), c.expected) << c.point.x << c.point.z;
  // A node without children contains any point, so the search returns the node it was called on.
  EXPECT_EQ(leaf->GetContainingNode({5, 5, 5}), leaf.Get());
}

TEST(BspNode, ComputesItsWorldPlaneFromTheWorldFrame) {
  SmartPointer<BspNode> node(new BspNode);
  node->modelPlane = Plane(Vector3::UNIT_Z, 1.0f);
  node->localTranslate = {0, 0, 2};
  node->localScale = {3, 3, 3};
  node->ComputeWorldTransform(0.0f);
  EXPECT_EQ(node->worldPlane.normal, Vector3::UNIT_Z);
  // The plane z = 1 scaled by 3 becomes z = 3, and moving it by 2 gives z = 5. Uniform scale
  // leaves the normal at unit length.
  EXPECT_FLOAT_EQ(node->worldPlane.constant, 2.0f + 3.0f);
}

TEST(BspNode, DrawsFarSideThenCoplanarThenNearSideAndSkipsOnlyAFarSideOutOfView) {
  SmartPointer<BspNode> node(new BspNode);
  node->modelPlane = Plane(Vector3::UNIT_Z, 0.0f);
  node->SetPositiveChild(Triangle("positive"));
  node->PutChildAt(1, Triangle("coplanar"));
  node->SetNegativeChild(Triangle("negative"));
  node->UpdateRenderStates(nullptr);
  // The node keeps its default transform, so the world plane is z = 0 as well and the z of each
  // camera location below tells its side.
  node->ComputeWorldTransform(0.0f);

  // The default frustum's half-angle is about 35 degrees (sine 0.577).
  const float s30 = 0.5f, c30 = 0.8660254f;
  // With the camera above the plane the negative side is the far one, so it is drawn first and the
  // positive side last.
  const std::vector<std::string> both = {"mesh negative", "mesh coplanar", "mesh positive"};
  const std::vector<std::string> nearOnly = {"mesh coplanar", "mesh positive"};
  // The far side is dropped when the whole view cone points away from the plane. Looking away with
  // a z part of 0.5 is a 30 degree tilt, less than the half-angle, so part of the view still
  // crosses the plane; 0.866 is 60 degrees and none does. With the camera in the plane its
  // location names no side, and the view direction picks the near one.
  const struct {
    const char* name;
    Vector3 location, direction, up;
    std::vector<std::string> expected;
  } cases[] = {
      {"facing the plane", {0, 0, 5}, {0, 0, -1}, {0, 1, 0}, both},
      {"along the plane", {0, 0, 5}, {1, 0, 0}, {0, 1, 0}, both},
      {"away by 30 degrees less than a right angle", {0, 0, 5}, {c30, 0, s30}, {0, 1, 0}, both},
      {"away beyond the half-angle", {0, 0, 5}, {s30, 0, c30}, {0, 1, 0}, nearOnly},
      {"straight away", {0, 0, 5}, {0, 0, 1}, {0, 1, 0}, nearOnly},
      {"in the plane, along the normal", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, nearOnly},
      {"in the plane, against the normal", {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {"mesh coplanar", "mesh negative"}},
      {"behind, facing the plane", {0, 0, -5}, {0, 0, 1}, {0, 1, 0}, {"mesh positive", "mesh coplanar", "mesh negative"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh renderer for each case keeps the log to the meshes of one Draw, in drawing order.
    NameLog renderer;
    renderer.Place(c.location, c.direction, c.up);
    node->Draw(renderer);
    EXPECT_EQ(renderer.log, c.expected);
  }
}

TEST(BspTree, StringTreesNameTheClassAndItsParts) {
  std::vector<BspTriangle> list = {Raised(0, 0, 0)};
  SmartPointer<BspTree> tree(new BspTree(list));
  tree->SetName("tree");
  // The title string must hold both the class name and the object's name, and the tree must have
  // at least one child for its parts.
  auto text = tree->GetStringTree(true);
  ASSERT_TRUE(text);
  EXPECT_NE(std::string(text->GetString(0)).find("BspTree"), std::string::npos);
  EXPECT_NE(std::string(text->GetString(0)).find("tree"), std::string::npos);
  ASSERT_NE(text->GetChild(0), nullptr);
}

}  // namespace
