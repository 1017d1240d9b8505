/*
 * Checks the geometry classes other than plain meshes: polyline normals and segments, the triangle
 * fan a screen polygon builds, the point indices of a polypoint, and the text trees that describe
 * geometry. Small shapes with known answers are built in place, the method under test is run, and
 * the stored containers are compared with hand-worked values. Several tests change a public field
 * such as closed and run the method again on the same object, so their steps depend on order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MeshSamples.hpp"
#include "SceneSamples.hpp"
#include "engine/scene/Polypoint.hpp"
#include "engine/scene/ScreenPolygon.hpp"
#include "engine/core/StringTree.hpp"

namespace {

void ExpectVector(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

// The normals container is sized to the vertex count up front, because the tests read and preset
// its elements directly, while the colour container stays empty.
SmartPointer<Polyline> MakeLine(std::initializer_list<Vector3> points, bool closed) {
  int n = static_cast<int>(points.size());
  return SmartPointer<Polyline>(
      new Polyline(n, Positions(points), new SmartVector3fDataContainer(n), new SmartColorRGBDataContainer, closed));
}

TEST(Polyline, NormalsBisectTheBends) {
  // Each expected normal equals the incoming direction minus the outgoing one, scaled to unit
  // length. At the bend (1,0,0) that is (1,0) - (0,1) = (1,-1), hence (h, -h). The two ends have
  // no bend of their own and share this one.
  const float h = 1.0f / std::sqrt(2.0f);
  SmartPointer<Polyline> l = MakeLine({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
  l->ComputeNormals();
  for (const Vector3& n : l->GetNormals()->GetElements()) ExpectVector(n, h, -h, 0);

  SmartPointer<Polyline> square = MakeLine({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
  square->ComputeNormals();
  const auto& n = square->GetNormals()->GetElements();
  // Closing the line makes the last edge the incoming one here: (0,-1) - (1,0) = (-1,-1), so the
  // normal points away from the square, as at the other corners.
  ExpectVector(n[0], -h, -h, 0);
  ExpectVector(n[1], h, -h, 0);
  ExpectVector(n[2], h, h, 0);
  ExpectVector(n[3], -h, h, 0);

  // A straight run gives zero inner normals.
  SmartPointer<Polyline> straight = MakeLine({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false);
  straight->ComputeNormals();
  // The two directions cancel, and the result must be a true zero vector: a NaN from scaling zero
  // length would fail the comparison.
  ExpectVector(straight->GetNormals()->GetElements()[1], 0, 0, 0);
}

TEST(Polyline, ShortPolylinesAndSegments) {
  // No vertex, one vertex: nothing to compute and nothing read past the arrays.
  SmartPointer<Polyline> none = MakeLine({}, false);
  none->ComputeNormals();
  SmartPointer<Polyline> one = MakeLine({{1, 2, 3}}, false);
  // A preset value that no computation would yield shows that the lone vertex's normal is left
  // untouched.
  one->GetNormals()->GetElements()[0] = {4, 5, 6};
  one->ComputeNormals();
  ExpectVector(one->GetNormals()->GetElements()[0], 4, 5, 6);
  // Two open vertices have no bend: zero normals.
  SmartPointer<Polyline> two = MakeLine({{0, 0, 0}, {1, 0, 0}}, false);
  // Here the preset value must be overwritten with zeros, unlike the single-vertex case.
  two->GetNormals()->GetElements()[0] = {4, 5, 6};
  two->ComputeNormals();
  for (const Vector3& n : two->GetNormals()->GetElements()) ExpectVector(n, 0, 0, 0);
  // Closed, they are opposite.
  two->closed = true;
  two->ComputeNormals();
  const auto& n = two->GetNormals()->GetElements();
  ExpectVector(n[0] + n[1], 0, 0, 0);

  Vector3 a{9, 9, 9}, b{9, 9, 9};
  two->closed = false;
  // Two open vertices have one segment, index 0. Closing the line adds segment 1, which runs from
  // the last vertex back to vertex 0, so b becomes the origin.
  EXPECT_TRUE(two->GetSegment(0, a, b));
  ExpectVector(b, 1, 0, 0);
  EXPECT_FALSE(two->GetSegment(1, a, b));
  EXPECT_FALSE(two->GetSegment(-1, a, b));
  two->closed = true;
  EXPECT_TRUE(two->GetSegment(1, a, b));
  ExpectVector(b, 0, 0, 0);
  ASSERT_NE(two->GetLineIndices(), nullptr);
  // The indices name each vertex once even while closed is true; the closing edge adds no entry.
  EXPECT_EQ(two->GetLineIndices()->GetElements(), (std::vector<int32_t>{0, 1}));
}

TEST(ScreenPolygon, FiveVerticesMakeAFanOfThree) {
  SmartPointer<ScreenPolygon> polygon(
      new ScreenPolygon(5, Positions({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}}), nullptr, nullptr,
                        nullptr, nullptr));
  TriMesh* mesh = polygon->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetTriangleQuantity(), 3);
  // Each triangle joins vertex 0 to two neighbouring vertices, so n vertices give n - 2 triangles:
  // 5 give 3, and the pair further down gives 0.
  EXPECT_EQ(mesh->GetIndices()->GetElements(), (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  EXPECT_TRUE(mesh->IsDrawable());
  LogRenderer renderer;
  polygon->Draw(renderer);
  // Drawing reaches the renderer as one polygon call, with no separate call for the inner mesh.
  EXPECT_EQ(renderer.calls, (std::vector<std::string>{"DrawScreenPolygon"}));

  SmartPointer<ScreenPolygon> two(new ScreenPolygon(2, Positions({{0, 0, 0}, {1, 0, 0}}), nullptr, nullptr,
                                                    nullptr, nullptr));
  EXPECT_EQ(two->GetMesh()->GetTriangleQuantity(), 0);

  // Name search: own name, then the mesh's.
  polygon->SetName("poly");
  mesh->SetName("fan");
  EXPECT_EQ(polygon->GetObjectByName("fan"), mesh);
  EXPECT_EQ(polygon->GetObjectByName("poly"), polygon.Get());
}

TEST(Polypoint, IndicesFollowTheStoredPositions) {
  SmartPointer<Polypoint> points(new Polypoint(4, Positions({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}), nullptr,
                                               nullptr, nullptr));
  EXPECT_EQ(points->GetPointIndices(), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(points->activeQuantity, 4);
  LogRenderer renderer;
  points->Draw(renderer);
  EXPECT_EQ(renderer.calls, (std::vector<std::string>{"DrawPolypoint"}));
  // A declared quantity beyond the positions is held to them.
  SmartPointer<Polypoint> liar(new Polypoint(1000000, Positions({{0, 0, 0}, {1, 0, 0}}), nullptr, nullptr, nullptr));
  // One index is made per stored position, so none points past the array, whatever quantity was
  // declared.
  EXPECT_EQ(liar->GetPointIndices().size(), 2u);
}

}  // namespace

namespace {

TEST(GeometryTrees, DescribeTheirOwnFieldsThenTheGeometryPart) {
  SmartPointer<TriMesh> strip = MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2}, 1, TriMesh::TRIANGLE_STRIP);
  strip->SetName("strip");
  auto tree = strip->GetStringTree(true);
  // The formatted title is a temporary that lives until the comparison has finished, so its raw
  // pointer must not be kept for later.
  EXPECT_STREQ(tree->GetString(0), StringTree::FormatTitle(TriMesh::TYPE, "strip").get());
  EXPECT_STREQ(tree->GetString(1), "triangle quantity = 1");
  EXPECT_STREQ(tree->GetString(2), "primitive type = TRIANGLE_STRIP");
  ASSERT_EQ(tree->GetChildCount(), 2);  // the geometry part and the indices (no groups)
  auto geometry = tree->GetChild(0)->Expand();
  EXPECT_STREQ(geometry->GetString(0), StringTree::FormatTitle(Geometry::TYPE, "strip").get());
  EXPECT_STREQ(geometry->GetString(2), "vertex quantity = 3");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the bound's numbers open.
  EXPECT_EQ(std::string(geometry->GetString(1)).rfind("model bound =", 0), 0u);
  // Spatial's part, then the one container that holds elements.
  EXPECT_EQ(geometry->GetChildCount(), 2);

  strip->SetPrimitiveType(42);
  // A value that is neither list nor strip is stored as it is and printed with an empty name.
  EXPECT_STREQ(strip->GetStringTree(true)->GetString(2), "primitive type = ");
  SmartPointer<Polyline> line(new Polyline);
  EXPECT_STREQ(line->GetStringTree(true)->GetString(1), "closed = false");
}

}  // namespace
